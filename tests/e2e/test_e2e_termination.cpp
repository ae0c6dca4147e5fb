#include "tests/e2e/AppProcess.h"
#include "tests/e2e/CloseBox.h"
#include "tests/sim/FirmwareFiles.h"
#include "tests/support/SimProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A termination answers its prompts and ends the program at once; one
// that waits for a load has the rest of the running image to wait for (the
// restart waits, a load's and a restore's, end at the request).
constexpr int kPromptWaitMs = 20000;
constexpr int kExitWaitMs = 20000;
constexpr int kLoadExitWaitMs = 120000;
// Well below a restart wait, a capture's length or a revision read of every
// image from a boot loader: the program ends without them.
constexpr int kEndsSoonMs = 10000;
// The record's entries that are MCU blocks: "38400:" and 133 bytes.
QStringList mcuBlocks(const QStringList& record)
{
    QStringList blocks;
    for (const QString& entry : record) {
        if (entry.size() == 6 + 133)
            blocks << entry;
    }
    return blocks;
}
// The device reports the loaded image's revision after the load, so the
// loading window closes by itself at the end.
const QStringList kCleanLoad{"--after-load", "#RVM;=01.36"};

// A loopback port on which nothing listens.
int unusedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

class EndToEndTerminationTest : public EndToEndFixture {
public:
    EndToEndTerminationTest() : EndToEndFixture("ttyV7term") {}

    // Starts the program on a page of the main window with the given
    // settings; the firmware folder holds an MCU image newer than the
    // device's, the configuration folder is empty.
    void startOnPage(AppProcess& app, int page, const QStringList& settings = {})
    {
        firmware = app.dataFolder() + "fw/";
        configurations = app.dataFolder() + "configs/";
        QDir().mkpath(firmware);
        QDir().mkpath(configurations);
        QFile image(firmware + "v7m0136.hex");
        ASSERT_TRUE(image.open(QIODevice::WriteOnly));
        image.write(hexImage({{0x4000, pattern(128 * 8, 3)}}));
        image.close();
        ASSERT_TRUE(startOnLink(app, QStringList{"Tab", QString::number(page), "FolderPath", firmware,
                                                 "ConfigFolderPath", configurations}
                                         + settings))
            << app.mainWindowTitle().toStdString();
    }

    bool windowShown(const QString& title) const
    {
        return !runXdotool(x.display(), {"search", "--onlyvisible", "--name", title}).isEmpty();
    }
    bool loadingShown() const { return windowShown("^Loading V7 Firmware$"); }
    int visibleWindows(const AppProcess& app) const
    {
        return int(runXdotool(x.display(), {"search", "--onlyvisible", "--pid", QString::number(app.pid())})
                       .split(u'\n', Qt::SkipEmptyParts)
                       .size());
    }
    // Types a path into the file dialog of that title and takes it.
    void answerFileDialog(const QString& title, const QString& path)
    {
        const QString dialog = runXdotool(x.display(), {"search", "--onlyvisible", "--name", title}).split(u'\n').value(0);
        runXdotool(x.display(), {"windowfocus", "--sync", dialog});
        runXdotool(x.display(), {"key", "ctrl+a"});
        runXdotool(x.display(), {"type", "--delay", "5", path});
        runXdotool(x.display(), {"key", "Return"});
    }
    // "Send All New Firmware to V7", and waits until the device is told to
    // load the MCU image.
    void startLoad(AppProcess& app, const SimProcess& sim)
    {
        app.clickInMainWindow(455, 297);
        ASSERT_TRUE(waitUntil([&] { return loadingShown() && sim.record().contains("38400:#LDM;"); }, kPromptWaitMs))
            << "the load runs";
    }
    // Starts the program on the "Firmware" page and the load there.
    void startAndLoad(AppProcess& app, const SimProcess& sim)
    {
        startOnPage(app, 1);
        if (!HasFatalFailure())
            startLoad(app, sim);
    }
    // SIGTERM, and the program's end soon after with its settings; returns
    // what the host wrote from the request on.
    QStringList terminateAndRecordAfter(AppProcess& app, const SimProcess& sim)
    {
        const qsizetype atRequest = sim.record().size();
        EXPECT_EQ(terminate(app), 0);
        EXPECT_EQ(app.waitForExit(kEndsSoonMs), 0) << "still running";
        EXPECT_TRUE(app.prefsLines().contains("winLEFT")) << "the settings are written";
        return sim.record().mid(atRequest);
    }
    // The loading window's "Cancel".
    void clickCancel()
    {
        const QString window = runXdotool(x.display(), {"search", "--onlyvisible", "--name", "^Loading V7 Firmware$"})
                                   .split(u'\n')
                                   .value(0);
        runXdotool(x.display(), {"mousemove", "--window", window, "435", "219", "click", "1"});
    }
    // Whether the simulator recorded an MCU image: the load's final block was taken.
    static bool imageTaken(const QString& record)
    {
        QFile f(record);
        return f.open(QIODevice::ReadOnly) && f.readAll().startsWith("MCU ");
    }
    static int terminate(const AppProcess& app) { return ::kill(pid_t(app.pid()), SIGTERM); }
    QString imageRecord() const { return dir.filePath("image.txt"); }

    QTemporaryDir dir;
    QString firmware;
    QString configurations;
};

// A prompt that is open when the termination comes, and how it was opened.
struct OpenPrompt {
    const char* name;
    int page;
    QStringList simOptions;
    // Opens the prompt; true once it shows.
    std::function<bool(EndToEndTerminationTest&, AppProcess&, SimProcess&)> open;
    // The prompt was asked in the middle of a firmware load, which goes on to
    // its end before the program ends.
    bool duringALoad = false;
};

void PrintTo(const OpenPrompt& prompt, std::ostream* os) { *os << prompt.name; }

class TerminationWithAPromptOpen : public EndToEndTerminationTest,
                                   public ::testing::WithParamInterface<OpenPrompt> {};

// SIGTERM while a prompt waits for its answer: the prompt is answered as
// Escape would, what asked goes on from there, and the program ends by
// itself with its settings written and nothing saved that was not asked for.
TEST_P(TerminationWithAPromptOpen, EndsTheProgramWithoutAnAnswerFromAPerson)
{
    const OpenPrompt& prompt = GetParam();
    SimProcess sim(prompt.simOptions + QStringList{"--record-image", imageRecord()}, link);
    ASSERT_TRUE(sim.started());
    AppProcess app;
    startOnPage(app, prompt.page, {"FTPServer", QString("127.0.0.1:%1").arg(unusedPort())});
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(prompt.open(*this, app, sim)) << "the prompt shows";

    ASSERT_EQ(terminate(app), 0);
    EXPECT_EQ(app.waitForExit(prompt.duringALoad ? kLoadExitWaitMs : kExitWaitMs), 0) << "still running, or killed";
    EXPECT_EQ(imageTaken(imageRecord()), prompt.duringALoad) << "a load that asked went on to its end";
    EXPECT_TRUE(app.prefsLines().contains("winLEFT")) << "the settings are written";
    EXPECT_TRUE(QDir(configurations).entryList({"*.V7Config"}).isEmpty()) << "no configuration was saved";
    EXPECT_FALSE(sim.record().join(u'|').contains("#EW")) << "nothing was written into the configuration memory";
}

INSTANTIATE_TEST_SUITE_P(
    Prompts, TerminationWithAPromptOpen,
    ::testing::Values(
        OpenPrompt{"logonFailureBox", 1, {},
                   [](EndToEndTerminationTest& t, AppProcess& app, SimProcess&) {
                       app.clickInMainWindow(457, 181); // "Copy New Files from Tarvonix"
                       return waitUntil([&] { return t.visibleWindows(app) == 2; }, kPromptWaitMs);
                   }},
        OpenPrompt{"configurationSaveDialog", 2, {},
                   [](EndToEndTerminationTest& t, AppProcess& app, SimProcess&) {
                       app.clickInMainWindow(219, 119); // "Save V7 Configuration..."
                       return waitUntil([&] { return t.windowShown("^Save As$"); }, kPromptWaitMs);
                   }},
        OpenPrompt{"restoreOpenDialog", 2, {},
                   [](EndToEndTerminationTest& t, AppProcess& app, SimProcess&) {
                       app.clickInMainWindow(219, 169); // "Restore V7 Configuration..."
                       return waitUntil([&] { return t.windowShown("^Select V7Config file$"); }, kPromptWaitMs);
                   }},
        OpenPrompt{"restoreErrorBox", 2, {},
                   [](EndToEndTerminationTest& t, AppProcess& app, SimProcess&) {
                       // An empty file is incomplete: it has no CRC line.
                       const QString empty = t.configurations + "empty.V7Config";
                       QFile(empty).open(QIODevice::WriteOnly);
                       app.clickInMainWindow(219, 169);
                       if (!waitUntil([&] { return t.windowShown("^Select V7Config file$"); }, kPromptWaitMs))
                           return false;
                       t.answerFileDialog("^Select V7Config file$", empty);
                       const bool shown = waitUntil([&] { return !app.untitledWindows().isEmpty(); }, kPromptWaitMs);
                       QFile::remove(empty);
                       return shown;
                   }},
        OpenPrompt{"captureFailureBox", 4, {"--bitmap-stop-after", "0"},
                   [](EndToEndTerminationTest& t, AppProcess& app, SimProcess& sim) {
                       app.clickInMainWindow(488, 446); // "Capture Image"
                       return waitUntil([&] { return sim.record().contains("38400:#BMP;"); }, kPromptWaitMs)
                           && waitUntil([&] { return t.visibleWindows(app) == 2; }, kPromptWaitMs);
                   }},
        // The question comes before the next block; the answer "No" lets the
        // load go on to its end, and only then does the program end.
        OpenPrompt{"loadCancelQuestion", 1, kCleanLoad + QStringList{"--block-time-us", "800000"},
                   [](EndToEndTerminationTest& t, AppProcess& app, SimProcess& sim) {
                       t.startLoad(app, sim);
                       if (t.HasFatalFailure())
                           return false;
                       t.clickCancel();
                       return waitUntil([&] { return t.visibleWindows(app) == 3; }, kPromptWaitMs);
                   },
                   true}),
    [](const auto& info) { return std::string(info.param.name); });

// SIGTERM in the restart wait after an MCU image: the settings are written
// at once, and the program ends without waiting out the restart.
TEST_F(EndToEndTerminationTest, TerminationDuringALoadWritesTheSettingsAtOnce)
{
    SimProcess sim(kCleanLoad + QStringList{"--record-image", imageRecord()}, link);
    ASSERT_TRUE(sim.started());
    AppProcess app;
    startOnPage(app, 1);
    if (HasFatalFailure())
        return;
    startLoad(app, sim);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitUntil([&] { return imageTaken(imageRecord()); }, kPromptWaitMs)) << "the final block went out";

    ASSERT_EQ(terminate(app), 0);
    EXPECT_TRUE(waitUntil([&] { return app.prefsLines().contains("winLEFT"); }, kExitWaitMs))
        << "the settings are written";
    EXPECT_EQ(app.waitForExit(kEndsSoonMs), 0) << "still running: the restart wait was sat out";
    EXPECT_TRUE(app.prefsLines().contains("winLEFT"));
}

// SIGTERM during the MCU blocks of a run of two images: the MCU image goes
// on to its final block, and then the program ends: no restart wait, no
// revision read, no SVGA image.
TEST_F(EndToEndTerminationTest, TerminationDuringTheMcuBlocksEndsWithTheMcuImage)
{
    SimProcess sim(kCleanLoad + QStringList{"--block-time-us", "300000", "--record-image", imageRecord()}, link);
    ASSERT_TRUE(sim.started());
    AppProcess app;
    QDir().mkpath(app.dataFolder() + "fw/");
    QFile svga(app.dataFolder() + "fw/v7s0121.hex");
    ASSERT_TRUE(svga.open(QIODevice::WriteOnly));
    svga.write(hexImage({{0x1D000000, pattern(704, 4)}}));
    svga.close();
    startAndLoad(app, sim);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitUntil([&] { return mcuBlocks(sim.record()).size() >= 2; }, kPromptWaitMs)) << "into the MCU blocks";

    const QStringList after = terminateAndRecordAfter(app, sim);
    EXPECT_TRUE(imageTaken(imageRecord())) << "the MCU image went on to its final block";
    EXPECT_EQ(mcuBlocks(after).size(), after.size()) << "only MCU blocks after the request";
    EXPECT_FALSE(sim.record().contains("38400:#LDS;")) << "no SVGA command";
}

// SIGTERM while the loading window waits for "Close" after a load that left
// the device in its boot loader: the program ends at once, without the
// revision read that would ask the boot loader for every image in turn.
TEST_F(EndToEndTerminationTest, TerminationAtAFailedLoadsCloseReadsNoRevisions)
{
    SimProcess sim({"--no-download-echo"}, link);
    ASSERT_TRUE(sim.started());
    AppProcess app;
    startAndLoad(app, sim);
    if (HasFatalFailure())
        return;
    // "D" goes unanswered: the image fails and the window waits for "Close".
    ASSERT_TRUE(waitUntil([&] { return sim.record().contains("38400:D"); }, kPromptWaitMs));
    constexpr int kFailureShownMs = 1500;
    QThread::msleep(kFailureShownMs);
    ASSERT_TRUE(loadingShown());

    const QStringList after = terminateAndRecordAfter(app, sim);
    EXPECT_TRUE(after.isEmpty()) << "asked after the request: " << after.join(u' ').toStdString();
}

// SIGTERM a few seconds into a capture that takes half a minute (every byte
// costs its line time): the capture and the program end at once, nothing
// more goes to the device and no picture reaches the clipboard, which still
// holds what another program put there before.
TEST_F(EndToEndTerminationTest, TerminationDuringACaptureEndsTheProgramAtOnce)
{
    if (QStandardPaths::findExecutable("xclip").isEmpty())
        GTEST_SKIP() << "no xclip here";
    SimProcess sim({"--wire-time"}, link);
    ASSERT_TRUE(sim.started());
    AppProcess app;
    startOnPage(app, 4);
    if (HasFatalFailure())
        return;
    // xclip holds the clipboard until another program takes it.
    const QByteArray held = "held by another program";
    QProcess holder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", x.display());
    holder.setProcessEnvironment(env);
    holder.start("xclip", {"-quiet", "-selection", "clipboard", "-i"});
    ASSERT_TRUE(holder.waitForStarted());
    holder.write(held);
    holder.waitForBytesWritten();
    holder.closeWriteChannel();
    const auto clipboard = [&] { return runOnDisplay(x.display(), "xclip", {"-o", "-selection", "clipboard"}); };
    ASSERT_TRUE(waitUntil([&] { return clipboard() == held; }, kPromptWaitMs));

    app.clickInMainWindow(488, 446); // "Capture Image"
    ASSERT_TRUE(waitUntil([&] { return sim.record().contains("38400:#BMP;"); }, kPromptWaitMs));
    constexpr int kIntoTheCaptureMs = 3000;
    QThread::msleep(kIntoTheCaptureMs);
    ASSERT_TRUE(app.running());

    const QStringList after = terminateAndRecordAfter(app, sim);
    EXPECT_TRUE(after.isEmpty()) << "written after the request: " << after.join(u' ').toStdString();
    EXPECT_EQ(clipboard(), held) << "the program took the clipboard";
    holder.kill();
    holder.waitForFinished();
}

// The window manager's close message for the main window while the loading
// window blocks it: the program stays until the load has ended, then closes
// as usual.
TEST_F(EndToEndTerminationTest, CloseBoxDuringALoadClosesTheProgramAfterIt)
{
    SimProcess sim(kCleanLoad + QStringList{"--block-time-us", "300000", "--record-image", imageRecord()}, link);
    ASSERT_TRUE(sim.started());
    AppProcess app;
    startOnPage(app, 1);
    if (HasFatalFailure())
        return;
    const QString window = app.mainWindow();
    startLoad(app, sim);
    if (HasFatalFailure())
        return;

    ASSERT_TRUE(pressCloseBox(x.display(), window));
    EXPECT_TRUE(app.running() && loadingShown()) << "the load goes on";
    EXPECT_FALSE(app.prefsLines().contains("winLEFT")) << "nothing is closed yet";
    EXPECT_EQ(app.waitForExit(kLoadExitWaitMs), 0) << "the close came after the load";
    EXPECT_TRUE(imageTaken(imageRecord()));
    EXPECT_TRUE(app.prefsLines().contains("winLEFT")) << "the settings are written";
}

} // namespace
