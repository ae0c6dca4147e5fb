#include "tests/e2e/AppProcess.h"
#include "tests/loader/LoaderFixture.h"
#include "tests/support/SimProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Runs xdotool on the display; returns its output.
QString xdotool(const QString& display, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("xdotool"), args);
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (condition())
            return true;
        QThread::msleep(100);
    }
    return false;
}

// The runs of bytes the simulator recorded for a kind of image.
QMap<quint32, quint8> recordedImage(const QString& path, const QByteArray& kind)
{
    QMap<quint32, quint8> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    while (!f.atEnd()) {
        const QList<QByteArray> parts = f.readLine().trimmed().split(' ');
        if (parts.size() != 3 || parts[0] != kind)
            continue;
        const quint32 start = parts[1].toUInt(nullptr, 16);
        const QByteArray bytes = QByteArray::fromHex(parts[2]);
        for (qsizetype i = 0; i < bytes.size(); ++i)
            out[start + quint32(i)] = quint8(bytes[i]);
    }
    return out;
}

class EndToEndLoadTest : public EndToEndFixture {
protected:
    EndToEndLoadTest() : EndToEndFixture("ttyV7load") {}

    // Clicks "Send All Firmware To V7" at its design place below the menu bar.
    void clickSendAll()
    {
        const QString window = xdotool(x.display(), {"search", "--onlyvisible", "--name", "^Tarvonix V7 Utility"})
                                   .split(u'\n').value(0);
        ASSERT_FALSE(window.isEmpty());
        const QString shell = xdotool(x.display(), {"getwindowgeometry", "--shell", window});
        const int height = shell.section("HEIGHT=", 1).section(u'\n', 0, 0).toInt();
        const int menuHeight = height - 580;
        ASSERT_GT(menuHeight, 0) << shell.toStdString();
        xdotool(x.display(), {"mousemove", "--window", window, "455", QString::number(menuHeight + 261), "click", "1"});
    }
    bool loadingShown() const
    {
        return !xdotool(x.display(), {"search", "--onlyvisible", "--name", "^Loading V7 Firmware$"}).isEmpty();
    }

    QTemporaryDir dir;
};

TEST_F(EndToEndLoadTest, SendAllLoadsTheMcuImageIntoTheDevice)
{
    // An image with an extended address, a gap and a partly filled block.
    const QMap<quint32, QByteArray> runs{
        {0x4000, pattern(6144, 7)}, {0x6000, pattern(1040, 8)}, {0x12000, pattern(512, 9)}};
    const QString imagePath = dir.filePath("image.txt");
    SimProcess sim({"--value", "#RVS;=99.99", "--after-load", "#RVM;=01.36", "--restart-ms", "2000",
                    "--record-image", imagePath},
                   link);
    ASSERT_TRUE(sim.started());
    AppProcess app;
    const QString folder = app.dataFolder() + "fw/";
    QDir().mkpath(folder);
    QFile file(folder + "v7m0136.hex");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(hexImage(runs));
    file.close();
    const QString portName = link.mid(5);
    app.writePrefs({"First", "1", "PortName", portName, "Tab", "1", "FolderPath", folder});
    ASSERT_TRUE(app.start(x));
    ASSERT_TRUE(app.waitForTitle(QString("on %1 at 38400 bit/s$").arg(portName), 30000))
        << app.mainWindowTitle().toStdString();

    clickSendAll();
    ASSERT_TRUE(waitFor([&] { return loadingShown(); }, 10000)) << "the loading window opens";
    EXPECT_TRUE(waitFor([&] { return !loadingShown(); }, 120000)) << "and closes itself after a clean run";
    EXPECT_TRUE(app.running()) << "the program keeps working";
    EXPECT_EQ(app.terminate(), 0);
    sim.stop();

    // Every byte of the file at its address; the rest of the last block erased.
    const QMap<quint32, quint8> received = recordedImage(imagePath, "MCU");
    QMap<quint32, quint8> expected = memoryOf(runs);
    for (quint32 address = 0x6410; address < 0x6480; ++address)
        expected[address] = 0xFF;
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected);
    EXPECT_TRUE(sim.record().contains("38400:#LDM;"));
}

// A logout or kill while the loading window waits for "Close" after a failed
// load ends the program at once, and its settings are written.
TEST_F(EndToEndLoadTest, TerminationWhileTheLoadingWindowWaitsEndsTheProgram)
{
    SimProcess sim({}, link);
    ASSERT_TRUE(sim.started());
    AppProcess app;
    const QString folder = app.dataFolder() + "fw/";
    QDir().mkpath(folder);
    QFile file(folder + "v7m0136.hex");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not an Intel HEX file\n");
    file.close();
    const QString portName = link.mid(5);
    app.writePrefs({"First", "1", "PortName", portName, "Tab", "1", "FolderPath", folder});
    ASSERT_TRUE(app.start(x));
    ASSERT_TRUE(app.waitForTitle(QString("on %1 at 38400 bit/s$").arg(portName), 30000))
        << app.mainWindowTitle().toStdString();

    clickSendAll();
    ASSERT_TRUE(waitFor([&] { return loadingShown(); }, 10000)) << "the loading window opens";
    // The failed run leaves it open, waiting for "Close".
    QThread::msleep(1000);
    ASSERT_TRUE(loadingShown());
    EXPECT_EQ(app.terminate(5000), 0) << "still running 5 s after the request";
    const QStringList prefs = app.prefsLines();
    EXPECT_TRUE(prefs.contains("winLEFT")) << "the settings are written";
}

} // namespace
