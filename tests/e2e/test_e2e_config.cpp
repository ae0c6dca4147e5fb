#include "tests/config/ConfigFixture.h"
#include "tests/e2e/AppProcess.h"
#include "tests/support/SimProcess.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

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
    void click(int x0, int y0)
    {
        const QString window = runXdotool(x.display(), {"search", "--onlyvisible", "--name", "^Tarvonix V7 Utility"})
                                   .split(u'\n').value(0);
        ASSERT_FALSE(window.isEmpty());
        const QString shell = runXdotool(x.display(), {"getwindowgeometry", "--shell", window});
        const int menuHeight = shell.section("HEIGHT=", 1).section(u'\n', 0, 0).toInt() - 580;
        ASSERT_GT(menuHeight, 0) << shell.toStdString();
        runXdotool(x.display(), {"mousemove", "--window", window, QString::number(x0), QString::number(menuHeight + y0),
                                 "click", "1"});
    }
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

    QTemporaryDir dir;
};

TEST_F(EndToEndConfigTest, SaveThenRestoreIntoAChangedDevice)
{
    const QByteArray memory = V7Device::defaultConfigMemory();
    const QString memoryPath = dir.filePath("memory.bin");
    QFile m(memoryPath);
    ASSERT_TRUE(m.open(QIODevice::WriteOnly));
    m.write(memory);
    m.close();
    const QString recordPath = dir.filePath("now.bin");
    SimProcess sim({"--config-memory", memoryPath, "--config-record", recordPath, "--restart-ms", "1000"}, link);
    ASSERT_TRUE(sim.started());

    AppProcess app;
    const QString folder = app.dataFolder() + "configs/";
    QDir().mkpath(folder);
    const QString portName = link.mid(5);
    app.writePrefs({"First", "1", "PortName", portName, "Tab", "2", "ConfigFolderPath", folder});
    ASSERT_TRUE(app.start(x));
    ASSERT_TRUE(app.waitForTitle(QString("on %1 at 38400 bit/s$").arg(portName), 30000))
        << app.mainWindowTitle().toStdString();

    // "Save V7 Configuration..."
    click(219, 119);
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

    // "Restore V7 Configuration..." waits 20 s for the device's restart.
    QThread::msleep(500);
    click(219, 169);
    answerFileDialog("Select V7Config file", saved);
    EXPECT_TRUE(waitUntil([&] { return readFile(recordPath) == memory; }, 20000)) << "the memory is back";
    EXPECT_TRUE(waitUntil([&] { return sim.record().contains("38400:#RST;"); }, 5000));
    EXPECT_TRUE(app.running());
    EXPECT_EQ(app.terminate(30000), 0) << "the close waits for the restart wait to end";
}

} // namespace
