#include "firmware/FTP.h"
#include "firmware/FTPSession.h"
#include "tests/sim/FirmwareFiles.h"
#include "tests/support/FtpServerProcess.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

constexpr int kStepTimeoutSeconds = 5;
constexpr int kOperationWaitMs = 20000;

// What the session reported, as the values it reported.
class RecordingStatus : public FTPStatusClass {
public:
    void Error_FTP(const QString& message) override
    {
        errors.append(message);
        ended = true;
    }
    void Progress_FTP(qint64) override {}
    void Successful_FTP(FTPOutcome outcome, const QString&) override
    {
        outcomes.push_back(outcome);
        ended = true;
        if (onSuccess)
            onSuccess(outcome);
    }
    void Response_FTP(const QString&) override {}
    void Status_FTP(FTPStep step, const QString&) override { steps.push_back(step); }

    bool ended = false;
    // Runs inside the delivery of each success.
    std::function<void(FTPOutcome)> onSuccess;
    std::vector<FTPOutcome> outcomes;
    std::vector<FTPStep> steps;
    QStringList errors;
};

class FTPSessionTest : public ::testing::Test {
protected:
    // Starts an operation of the session and waits until it has ended.
    void run(void (FTPSessionClass::*operation)())
    {
        status.ended = false;
        (session.*operation)();
        EXPECT_TRUE(QTest::qWaitFor([this] { return status.ended; }, kOperationWaitMs));
    }

    FtpServerProcess server;
    RecordingStatus status;
    FTPSessionClass session{&status};
};

// Each retrieval on the kept connection begins with PASV. A reply that is
// there at once (the server answers each PASV after the first ahead of
// time) leaves libcurl with no socket to wait on: every retrieval must
// still arrive, on the event loop alone.
TEST_F(FTPSessionTest, EveryOperationEndsWithItsOutcomeOnOneConnection)
{
    constexpr int kRetrievals = 4;
    const QByteArray image = fpgaImageFile(1056, 1);
    server.addFile("v7f01_0102.bin", image);
    ASSERT_TRUE(server.start({"--fault", "early-pasv"}));
    QTemporaryDir folder;
    session.SetLoginInfo(server.server(), "anonymous", "owner@example.org");
    session.SetStatusReporting(true);
    session.SetTimeoutSeconds(kStepTimeoutSeconds);
    session.SetLocalDirectoryPathName(folder.path());

    run(&FTPSessionClass::Logon);
    session.SetServerDirectoryPathName("/V7/firmware");
    run(&FTPSessionClass::ChangeDir);
    session.UseNameList = true;
    run(&FTPSessionClass::GetDirList);
    EXPECT_EQ(session.DirectoryFileList.trimmed(), "v7f01_0102.bin");
    session.AddFileName("v7f01_0102.bin");
    for (int i = 0; i < kRetrievals; ++i) {
        run(&FTPSessionClass::GetSingleFile);
        const std::unique_ptr<QTemporaryFile> file = session.takeRetrievedFile();
        ASSERT_TRUE(file) << "retrieval " << i << ": " << status.errors.join('\n').toStdString();
        ASSERT_TRUE(file->reset());
        EXPECT_EQ(file->readAll(), image) << "retrieval " << i;
    }
    run(&FTPSessionClass::Logoff);

    EXPECT_TRUE(status.errors.isEmpty()) << status.errors.join('\n').toStdString();
    std::vector<FTPOutcome> outcomes{FTPOutcome::Connected, FTPOutcome::DirectoryChanged,
                                     FTPOutcome::NameListTransferred};
    outcomes.insert(outcomes.end(), kRetrievals, FTPOutcome::FileTransferred);
    outcomes.push_back(FTPOutcome::LoggedOff);
    EXPECT_EQ(status.outcomes, outcomes);
    std::vector<FTPStep> steps{FTPStep::Connecting, FTPStep::ChangingDirectory, FTPStep::Listing};
    steps.insert(steps.end(), kRetrievals, FTPStep::Retrieving);
    steps.push_back(FTPStep::LoggingOff);
    EXPECT_EQ(status.steps, steps);
    server.stop();
    EXPECT_EQ(server.commands().count("USER anonymous"), 1) << "one control connection throughout";
    EXPECT_EQ(server.commands().count("RETR v7f01_0102.bin"), kRetrievals);
}

// Steps that the server refuses (a file's size or its content, a folder)
// leave the control connection up, and the log-off still says QUIT over it.
struct RefusedSteps {
    const char* name;
    QStringList serverOptions;
    QString directory;
    // Retrieved in turn from the server's two files and a missing one.
    QStringList files;
    int refusals;
};

void PrintTo(const RefusedSteps& steps, std::ostream* out) { *out << steps.name; }

class FTPSessionLogoffTest : public FTPSessionTest, public ::testing::WithParamInterface<RefusedSteps> {};

TEST_P(FTPSessionLogoffTest, SaysQuitOnTheOneConnectionAndClosesIt)
{
    constexpr int kServerSeesEndMs = 5000;
    const RefusedSteps& steps = GetParam();
    server.addFile("v7m0136.hex", "contents");
    server.addFile("v7fwnotes.rtf", "notes");
    ASSERT_TRUE(server.start(steps.serverOptions));
    QTemporaryDir folder;
    session.SetLoginInfo(server.server(), "anonymous", "owner@example.org");
    session.SetTimeoutSeconds(kStepTimeoutSeconds);
    session.SetLocalDirectoryPathName(folder.path());

    run(&FTPSessionClass::Logon);
    session.SetServerDirectoryPathName(steps.directory);
    run(&FTPSessionClass::ChangeDir);
    for (const QString& name : steps.files) {
        session.AddFileName(name);
        run(&FTPSessionClass::GetSingleFile);
    }
    ASSERT_EQ(status.errors.size(), steps.refusals) << status.errors.join('\n').toStdString();
    run(&FTPSessionClass::Logoff);

    EXPECT_EQ(status.errors.size(), steps.refusals) << "the log-off went well";
    EXPECT_EQ(status.outcomes.back(), FTPOutcome::LoggedOff);
    EXPECT_TRUE(QTest::qWaitFor([this] { return server.connectionsEnded() == 1; }, kServerSeesEndMs))
        << "the connection is closed";
    const QStringList commands = server.commands();
    EXPECT_EQ(commands.count("USER anonymous"), 1) << "one log-on throughout";
    EXPECT_EQ(commands.count("QUIT"), 1);
    EXPECT_EQ(commands.last(), "QUIT");
}

const QStringList kRefuseNotes{"--fault", "refuse-file", "--fault-file", "v7fwnotes.rtf", "--fault-count", "2"};

INSTANTIATE_TEST_SUITE_P(
    Refusals, FTPSessionLogoffTest,
    ::testing::Values(RefusedSteps{"refusedLastFile", kRefuseNotes, "/V7/firmware", {"v7fwnotes.rtf"}, 1},
                      RefusedSteps{"refusedGoodRefused", kRefuseNotes, "/V7/firmware",
                                   {"v7fwnotes.rtf", "v7m0136.hex", "v7fwnotes.rtf"}, 2},
                      RefusedSteps{"missingLastFile", {}, "/V7/firmware", {"v7m0136.hex", "v7m0137.hex"}, 1},
                      RefusedSteps{"refusedDirectory", {}, "/missing", {}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A server that never answers QUIT, and the program's own step time-out:
// however the session ends, waiting for that answer would show.
// Public, so that the table of states can drive it.
class FTPSessionEndTest : public ::testing::Test {
public:
    static constexpr int kEndMs = 1000;
    static constexpr int kServerSeesEndMs = 5000;

    void SetUp() override
    {
        server.addFile("v7m0136.hex", "contents");
        ASSERT_TRUE(server.start({"--ignore-quit"}));
        session = std::make_unique<FTPSessionClass>(&status);
        session->SetLoginInfo(server.server(), "anonymous", "owner@example.org");
        session->SetStatusReporting(true);
        session->SetTimeoutSeconds(FTPModule::kStepTimeoutSeconds);
        session->SetLocalDirectoryPathName(folder.path());
        session->SetServerDirectoryPathName("/V7/firmware");
        session->UseNameList = true;
        session->AddFileName("v7m0136.hex");
    }

    bool run(void (FTPSessionClass::*operation)())
    {
        status.ended = false;
        (session.get()->*operation)();
        return QTest::qWaitFor([this] { return status.ended; }, kOperationWaitMs);
    }

    // How long the destruction of the session took, in ms.
    qint64 destroySession()
    {
        QElapsedTimer timer;
        timer.start();
        session.reset();
        return timer.elapsed();
    }

    bool serverSawTheEnd()
    {
        return QTest::qWaitFor([this] { return server.connectionsEnded() == 1; }, kServerSeesEndMs);
    }

    FtpServerProcess server;
    QTemporaryDir folder;
    RecordingStatus status;
    std::unique_ptr<FTPSessionClass> session;
};

struct EndState {
    const char* name;
    // Brings the session to the state it is destroyed in.
    std::function<void(FTPSessionEndTest&)> reach;
};

void PrintTo(const EndState& state, std::ostream* out) { *out << state.name; }

class FTPSessionDestroyedTest : public FTPSessionEndTest, public ::testing::WithParamInterface<EndState> {};

TEST_P(FTPSessionDestroyedTest, DropsTheConnectionAtOnce)
{
    GetParam().reach(*this);
    if (HasFatalFailure())
        return;
    EXPECT_LT(destroySession(), kEndMs);
    EXPECT_TRUE(serverSawTheEnd());
}

INSTANTIATE_TEST_SUITE_P(
    States, FTPSessionDestroyedTest,
    ::testing::Values(
        EndState{"loggedOn", [](FTPSessionEndTest& t) { ASSERT_TRUE(t.run(&FTPSessionClass::Logon)); }},
        // A refused directory leaves the control connection as it was.
        EndState{"afterARefusedDirectory",
                 [](FTPSessionEndTest& t) {
                     ASSERT_TRUE(t.run(&FTPSessionClass::Logon));
                     t.session->SetServerDirectoryPathName("/missing");
                     ASSERT_TRUE(t.run(&FTPSessionClass::ChangeDir));
                     ASSERT_EQ(t.status.errors.size(), 1);
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// A close that comes while a finished step's report is being delivered
// (no operation runs at that moment) still drops the connection there and
// then, not only when the session goes.
class FTPSessionAbortInReportTest : public FTPSessionEndTest, public ::testing::WithParamInterface<FTPOutcome> {};

TEST_P(FTPSessionAbortInReportTest, DropsTheConnectionAtOnce)
{
    const FTPOutcome abortAt = GetParam();
    bool aborted = false;
    status.onSuccess = [&](FTPOutcome outcome) {
        if (outcome != abortAt)
            return;
        aborted = true;
        session->Abort("Error: The download was stopped.");
    };
    for (auto operation : {&FTPSessionClass::Logon, &FTPSessionClass::ChangeDir, &FTPSessionClass::GetSingleFile}) {
        ASSERT_TRUE(run(operation));
        if (aborted)
            break;
    }
    ASSERT_TRUE(aborted);
    EXPECT_TRUE(serverSawTheEnd()) << "the connection stayed after the close";
    EXPECT_TRUE(status.errors.isEmpty()) << "the step that had ended keeps its one outcome";
    EXPECT_EQ(status.outcomes.back(), abortAt);
    EXPECT_LT(destroySession(), kEndMs);
}

INSTANTIATE_TEST_SUITE_P(Steps, FTPSessionAbortInReportTest,
                         ::testing::Values(FTPOutcome::Connected, FTPOutcome::FileTransferred),
                         [](const auto& info) {
                             return std::string(info.param == FTPOutcome::Connected ? "connected" : "fileTransferred");
                         });

} // namespace
