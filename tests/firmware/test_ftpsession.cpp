#include "firmware/FTPSession.h"
#include "tests/sim/FirmwareFiles.h"
#include "tests/support/FtpServerProcess.h"

#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <gtest/gtest.h>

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
    }
    void Response_FTP(const QString&) override {}
    void Status_FTP(FTPStep step, const QString&) override { steps.push_back(step); }

    bool ended = false;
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

} // namespace
