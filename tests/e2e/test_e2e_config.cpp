#include "tests/config/ConfigFixture.h"
#include "tests/e2e/AppProcess.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class EndToEndConfigTest : public EndToEndFixture {
protected:
    EndToEndConfigTest() : EndToEndFixture("ttyV7config") {}

    // Clicks a control of the main window at its design place (content
    // coordinates, below the menu bar).
    void click(int x0, int y0) { ASSERT_TRUE(clickMainWindow(x.display(), x0, y0)); }
    // Waits for the file dialog of that title and answers it with path.
    void answerFileDialog(const QString& title, const QString& path)
    {
        QString dialog;
        ASSERT_TRUE(waitUntil(
            [&] {
                dialog = runXdotool(x.display(), {"search", "--onlyvisible", "--name", "^" + title + "$"})
                             .split(u'\n').value(0);
                return !dialog.isEmpty();
            },
            10000))
            << "the dialog \"" << title.toStdString() << "\" opens";
        runXdotool(x.display(), {"windowfocus", "--sync", dialog});
        runXdotool(x.display(), {"key", "ctrl+a"});
        runXdotool(x.display(), {"type", "--delay", "5", path});
        runXdotool(x.display(), {"key", "Return"});
    }

    // Starts the program on the simulator's port on the "Configuration" page
    // with its configuration folder, and waits until it has read the device.
    void startOnConfigurationPage(AppProcess& app, const QString& folder)
    {
        QDir().mkpath(folder);
        ASSERT_TRUE(startOnLink(app, {"Tab", "2", "ConfigFolderPath", folder})) << app.mainWindowTitle().toStdString();
    }
    // A new file at path with these bytes.
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QString memoryRecord() const { return dir.filePath("now.bin"); }
    // The simulator's options for a configuration memory that starts as
    // memory and is kept in memoryRecord() as it changes.
    QStringList configMemoryOptions(const QByteArray& memory)
    {
        const QString path = dir.filePath("memory.bin");
        writeFile(path, memory);
        return {"--config-memory", path, "--config-record", memoryRecord()};
    }
    void clickSave() { click(219, 119); }
    void clickRestore() { click(219, 169); }

    QTemporaryDir dir;
};

TEST_F(EndToEndConfigTest, SaveThenRestoreIntoAChangedDevice)
{
    const QByteArray memory = V7Device::defaultConfigMemory();
    const QString recordPath = memoryRecord();
    SimProcess sim(configMemoryOptions(memory) + QStringList{"--restart-ms", "1000"}, link);
    ASSERT_TRUE(sim.started());

    AppProcess app;
    const QString folder = app.dataFolder() + "configs/";
    startOnConfigurationPage(app, folder);
    if (HasFatalFailure())
        return;

    // "Save V7 Configuration..."
    clickSave();
    const QString saved = folder + "radio.V7Config";
    answerFileDialog("Save As", folder + "radio");
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(saved); }, 20000)) << "the file appears whole";
    const QStringList lines = QString::fromLatin1(readFile(saved)).split("\r\n");
    ASSERT_EQ(lines.size(), 135) << "134 lines, each with CR LF";
    const QStringList expected = expectedLines(memory);
    EXPECT_EQ(lines.mid(1, 132), expected.mid(1, 132));
    EXPECT_EQ(lines[133], crcLineFor(lines.mid(0, 133)));

    sim.changeConfiguration();
    ASSERT_TRUE(waitUntil([&] { return readFile(recordPath) != memory; }, 5000));

    // The save has ended once its progress window has closed; nothing of it
    // runs after that. "Restore V7 Configuration..." waits 20 s for the
    // device's restart.
    ASSERT_TRUE(app.waitForNoWindow("^Saving V7 Configuration$", 20000));
    clickRestore();
    answerFileDialog("Select V7Config file", saved);
    EXPECT_TRUE(waitUntil([&] { return readFile(recordPath) == memory; }, 20000)) << "the memory is back";
    EXPECT_TRUE(waitUntil([&] { return sim.record().contains("38400:#RST;"); }, 5000));
    EXPECT_TRUE(app.running());
    EXPECT_EQ(app.terminate(30000), 0) << "the termination ends the restart wait";
}

// SIGTERM once a restore writes to the device: the write pass goes on to its
// end and "#RST;" follows, so the device is not left half-written; then the
// program ends without sitting out the 20 s restart wait.
TEST_F(EndToEndConfigTest, ATerminationDuringARestoreEndsTheProgramSoonAfterTheRestartCommand)
{
    constexpr int kEndsAfterTheRestartCommandMs = 5000;
    const QByteArray memory = V7Device::defaultConfigMemory();
    const QString recordPath = memoryRecord();
    SimProcess sim(configMemoryOptions(memory), link);
    ASSERT_TRUE(sim.started());
    AppProcess app;
    const QString folder = app.dataFolder() + "configs/";
    startOnConfigurationPage(app, folder);
    if (HasFatalFailure())
        return;
    const QString saved = folder + "radio.V7Config";
    writeFile(saved, configFile(memory));
    sim.changeConfiguration();
    ASSERT_TRUE(waitUntil([&] { return readFile(recordPath) != memory; }, 5000));

    clickRestore();
    answerFileDialog("Select V7Config file", saved);
    ASSERT_TRUE(waitUntil([&] { return sim.record().join(u'|').contains("#EW"); }, 20000)) << "the write pass runs";
    ASSERT_EQ(::kill(pid_t(app.pid()), SIGTERM), 0);
    ASSERT_TRUE(waitUntil([&] { return sim.record().contains("38400:#RST;"); }, 20000)) << "the restart command";
    EXPECT_EQ(app.waitForExit(kEndsAfterTheRestartCommandMs), 0) << "killed, or still running";
    EXPECT_EQ(readFile(recordPath), memory) << "the write pass went on to its end";
    EXPECT_EQ(sim.record().value(sim.record().size() - 1), "38400:#RST;") << "written after the restart command";
}

// A FIFO chosen for the restore, which nothing ever writes, is refused
// without being opened: nothing reaches the device and the program goes on
// answering, so a save right after it works.
TEST_F(EndToEndConfigTest, AFifoChosenForTheRestoreIsRefusedAndTheProgramGoesOn)
{
    SimProcess sim({}, link);
    ASSERT_TRUE(sim.started());
    AppProcess app;
    const QString folder = app.dataFolder() + "configs/";
    QDir().mkpath(folder);
    const QString fifo = folder + "x.V7Config";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    startOnConfigurationPage(app, folder);
    if (HasFatalFailure())
        return;

    clickRestore();
    answerFileDialog("Select V7Config file", fifo);
    // The refused restore still logs its end, and a click on "Save" in that
    // moment is refused: the click is repeated until the dialog opens.
    ASSERT_TRUE(app.waitForNoWindow("^Select V7Config file$", 10000));
    const auto saveDialogShown = [&] { return !app.xdotool({"search", "--onlyvisible", "--name", "^Save As$"}).isEmpty(); };
    ASSERT_TRUE(repeatUntil([&] { clickSave(); }, saveDialogShown, 20000))
        << "the program takes the click after the refused restore";
    answerFileDialog("Save As", folder + "after");
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(folder + "after.V7Config"); }, 20000))
        << "the program answers after the refused restore";
    EXPECT_FALSE(sim.record().join(u'|').contains("#EW")) << "nothing was written to the device";
    EXPECT_EQ(app.terminate(10000), 0);
}

// A save onto a full file system fails: a box reports it, the main log ends
// with the reason, and the old file stays as it was, with no new file
// beside it.
TEST_F(EndToEndConfigTest, ASaveOntoAFullFileSystemFailsAndKeepsTheOldFile)
{
    if (QStandardPaths::findExecutable("xclip").isEmpty())
        GTEST_SKIP() << "no xclip here";
    SimProcess sim({}, link);
    ASSERT_TRUE(sim.started());
    AppProcess app;
    const QString folder = app.dataFolder() + "configs/";
    FolderWithoutRoom full(NoRoom::FullFileSystem, folder);
    if (!full.notMade().isEmpty())
        GTEST_SKIP() << full.notMade().toStdString();
    const QString saved = folder + "radio.V7Config";
    const QByteArray old = "the old configuration\r\n";
    QFile oldFile(saved);
    ASSERT_TRUE(oldFile.open(QIODevice::WriteOnly));
    oldFile.write(old);
    oldFile.close();

    QString log;
    full.whileFull([&] {
        startOnConfigurationPage(app, folder);
        if (HasFatalFailure())
            return;
        clickSave();
        answerFileDialog("Save As", folder + "radio");
        // The program asks before it replaces the old file; Return answers
        // "Replace".
        QString question;
        ASSERT_TRUE(waitUntil([&] { return !(question = app.untitledWindows().value(0)).isEmpty(); }, 10000))
            << "the question about the old file";
        ASSERT_TRUE(repeatUntil([&] { app.pressReturnIn(question); },
                                [&] { return !app.untitledWindows().contains(question); }, 10000));
        ASSERT_TRUE(waitUntil([&] { return !app.untitledWindows().isEmpty(); }, 30000)) << "the failure's box";
        ASSERT_TRUE(app.pressReturnInBoxesUntil([&] { return app.untitledWindows().isEmpty(); }, 10000));
        ASSERT_TRUE(app.waitForNoWindow("^Saving V7 Configuration$", 10000));
        // The main log is on the "Firmware" page (its tab the second); it is
        // copied as the user would, again until the clipboard holds it:
        // typed in the log, Ctrl+A needs a selection first.
        app.clickInMainWindow(70, 13);
        const auto copied = [&] {
            log = runOnDisplay(x.display(), "xclip", {"-o", "-selection", "clipboard", "-t", "UTF8_STRING"});
            return !log.isEmpty();
        };
        repeatUntil(
            [&] {
                app.dragInMainWindow(40, 425, 300, 440);
                app.xdotool({"key", "ctrl+a", "ctrl+c"});
            },
            copied, 10000);
    });

    const QStringList lines = log.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty()) << "the main log was copied";
    EXPECT_EQ(lines.last().mid(9), "Configuration was not saved - " + full.reason()) << log.toStdString();
    EXPECT_EQ(readFile(saved), old);
    EXPECT_EQ(full.entries(), QStringList{"radio.V7Config"}) << "no temporary file left";
    EXPECT_EQ(app.terminate(10000), 0);
}

} // namespace
