#include "tests/e2e/AppProcess.h"
#include "tests/loader/LoaderFixture.h"
#include "tests/support/SimProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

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

    // Clicks the main window at a design place of the "Firmware" page, below the menu bar.
    void clickFirmwarePage(int designY, int designX = 455) { ASSERT_TRUE(clickMainWindow(x.display(), designX, designY)); }
    void clickSendAll() { clickFirmwarePage(261); }
    void clickSendNew() { clickFirmwarePage(297); }
    // Clicks the loading window's button ("Cancel" while the run goes on).
    void clickLoadingButton()
    {
        const QString window =
            runXdotool(x.display(), {"search", "--onlyvisible", "--name", "^Loading V7 Firmware$"}).split(u'\n').value(0);
        ASSERT_FALSE(window.isEmpty());
        runXdotool(x.display(), {"mousemove", "--window", window, "435", "219", "click", "1"});
    }
    // The cancel question: a third window of the program, over the main
    // and the loading window.
    static bool questionShown(const AppProcess& app) { return app.windows().size() > 2; }
    bool loadingShown() const
    {
        return !runXdotool(x.display(), {"search", "--onlyvisible", "--name", "^Loading V7 Firmware$"}).isEmpty();
    }

    // Puts firmware files (name and content) in a folder below the program's data folder.
    static void writeFirmware(const AppProcess& app, const QString& folder, const QMap<QString, QByteArray>& files)
    {
        QDir().mkpath(app.dataFolder() + folder);
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            QFile file(app.dataFolder() + folder + it.key());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(it.value());
        }
    }

    static QString firmwareFolder(const AppProcess& app) { return app.dataFolder() + "fw/"; }
    // Starts the program on the linked port with the firmware folder "fw/"
    // and waits until it has read the device.
    void startOnFirmwareFolder(AppProcess& app, const QStringList& morePrefs = {})
    {
        const QString folder = firmwareFolder(app);
        QDir().mkpath(folder);
        ASSERT_TRUE(startOnLink(app, QStringList{"Tab", "1", "FolderPath", folder} + morePrefs))
            << app.mainWindowTitle().toStdString();
    }

    // Puts the firmware file in the program's folder, starts the program on
    // the linked port and waits until it has read the device.
    void startWithFirmware(AppProcess& app, const QString& name, const QByteArray& content)
    {
        writeFirmware(app, "fw/", {{name, content}});
        if (!HasFatalFailure())
            startOnFirmwareFolder(app);
    }

    // Waits until the host has written nothing for a second: a time in which
    // nothing must happen, since no last write of an action looks different
    // from the others.
    static void waitForQuietLine(const SimProcess& sim)
    {
        constexpr int kQuietMs = 900;
        qsizetype seen = -1;
        EXPECT_TRUE(waitUntil(
            [&] {
                const qsizetype now = sim.record().size();
                const bool quiet = now == seen;
                seen = now;
                if (!quiet)
                    QThread::msleep(kQuietMs);
                return quiet;
            },
            20000));
    }

    // A click on "Send All New Firmware to V7" starts nothing: it is followed
    // by one on "Check Versions Now", and only that one reads the device.
    void expectSendNewDoesNothing(const SimProcess& sim)
    {
        const auto count = [&](const QString& entry) { return sim.record().count(entry); };
        waitForQuietLine(sim);
        const qsizetype reads = count("38400:#RVM;");
        const QStringList before = sim.record();
        clickSendNew();
        clickFirmwarePage(181, 131);
        ASSERT_TRUE(waitUntil([&] { return count("38400:#RVM;") > reads; }, 15000)) << "the clicks are taken";
        // Whatever the first click might have started has its time.
        waitForQuietLine(sim);
        EXPECT_EQ(count("38400:#RVM;"), reads + 1) << "the device was read for more than \"Check Versions Now\"";
        const QStringList after = sim.record().mid(before.size());
        EXPECT_FALSE(after.contains("38400:#LDM;") || after.contains("38400:#LDS;")) << "no load starts";
        EXPECT_FALSE(loadingShown());
    }

    // Presses "Send All Firmware To V7" for a run that fails at once, and
    // sees its loading window stay open for "Close" instead of closing itself.
    // Nothing outside shows the run's end (the button's caption is not the
    // X server's), so this is a second in which nothing must happen.
    void runFailingLoad()
    {
        constexpr int kStaysOpenMs = 1000;
        clickSendAll();
        ASSERT_TRUE(waitUntil([&] { return loadingShown(); }, 10000)) << "the loading window opens";
        QThread::msleep(kStaysOpenMs);
        ASSERT_TRUE(loadingShown());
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
    startWithFirmware(app, "v7m0136.hex", hexImage(runs));
    if (HasFatalFailure())
        return;

    clickSendAll();
    ASSERT_TRUE(waitUntil([&] { return loadingShown(); }, 10000)) << "the loading window opens";
    EXPECT_TRUE(waitUntil([&] { return !loadingShown(); }, 120000)) << "and closes itself after a clean run";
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
    startWithFirmware(app, "v7m0136.hex", QByteArray("not an Intel HEX file\n"));
    if (HasFatalFailure())
        return;

    runFailingLoad();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(app.terminate(5000), 0) << "still running 5 s after the request";
    const QStringList prefs = app.prefsLines();
    EXPECT_TRUE(prefs.contains("winLEFT")) << "the settings are written";
}

// The adapter is pulled out at the MCU image's third block and plugged back
// 2 s later: "Close" on the failed loading window asks the device again.
TEST_F(EndToEndLoadTest, CloseAfterAnUnpluggedLoadAsksTheDeviceAgain)
{
    SimProcess sim({"--value", "#RVS;=99.99", "--vanish-after-blocks", "2", "--return-after-ms", "2000"}, link);
    ASSERT_TRUE(sim.started());
    AppProcess app;
    startWithFirmware(app, "v7m0136.hex", hexImage({{0x4000, pattern(6144, 7)}}));
    if (HasFatalFailure())
        return;

    clickSendAll();
    ASSERT_TRUE(waitUntil([&] { return loadingShown(); }, 10000)) << "the loading window opens";
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(link); }, 30000)) << "the adapter is pulled out";
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(link); }, 10000)) << "and plugged back";
    ASSERT_TRUE(loadingShown()) << "the failed load waits for \"Close\"";
    const qsizetype probes = sim.record().count("38400:;=");
    EXPECT_TRUE(repeatUntil([&] { clickLoadingButton(); }, [&] { return !loadingShown(); }, 20000));
    EXPECT_TRUE(waitUntil([&] { return sim.record().count("38400:;=") > probes; }, 10000))
        << "the device is asked again after \"Close\"";
    EXPECT_EQ(app.terminate(), 0);
}

// A FIFO under the image's name, which nothing ever writes, fails the load
// like a missing file; the program goes on answering.
TEST_F(EndToEndLoadTest, AFifoInPlaceOfTheImageFailsTheLoadCleanly)
{
    SimProcess sim({}, link);
    ASSERT_TRUE(sim.started());
    AppProcess app;
    QDir().mkpath(firmwareFolder(app));
    ASSERT_EQ(::mkfifo(QFile::encodeName(firmwareFolder(app) + "v7m0136.hex").constData(), 0644), 0);
    startOnFirmwareFolder(app);
    if (HasFatalFailure())
        return;

    runFailingLoad();
    if (HasFatalFailure())
        return;
    // A run that a loaded machine has not ended yet takes the first click as
    // its "Cancel".
    EXPECT_TRUE(repeatUntil([&] { clickLoadingButton(); }, [&] { return !loadingShown(); }, 20000))
        << "the program answers the click";
    EXPECT_FALSE(sim.record().join(u'|').contains("#LDM;")) << "the device was never asked to load";
    EXPECT_EQ(app.terminate(5000), 0);
}

// A device that takes 0.8 s a block: a real click on "Cancel" during an FPGA
// image's data blocks is seen at the next block, not at the final one.
TEST_F(EndToEndLoadTest, CancelClickIsSeenAtTheNextBlock)
{
    SimProcess sim({"--block-time-us", "800000", "--pass-through-ms", "500"}, link);
    ASSERT_TRUE(sim.started());
    AppProcess app;
    startWithFirmware(app, "v7f01_0102.bin", fpgaImageFile(16 * 512, 1));
    if (HasFatalFailure())
        return;

    // The FPGA blocks the host has written so far, the final one included.
    const auto blocks = [&] {
        QStringList out;
        for (const QString& entry : sim.record()) {
            if (entry.size() == 6 + 531)
                out << entry;
        }
        return out;
    };
    clickSendNew();
    ASSERT_TRUE(waitUntil([&] { return loadingShown(); }, 10000)) << "the loading window opens";
    ASSERT_TRUE(waitUntil([&] { return blocks().size() >= 3; }, 15000)) << "into the data blocks";
    const qsizetype atClick = blocks().size();
    clickLoadingButton();
    // The loader asks before its next block and sends nothing while it asks:
    // at most the block in flight went on.
    ASSERT_TRUE(waitUntil([&] { return questionShown(app); }, 30000)) << "the cancel is asked about";
    const QStringList after = blocks();
    EXPECT_LE(after.size() - atClick, 1) << after.size() - atClick << " blocks were sent after the click";
    for (const QString& block : after)
        EXPECT_FALSE(block.mid(6).startsWith("\xFF\xFF")) << "no final block after a cancel";
}

// The same for the MCU image, whose loader asks before its next block.
TEST_F(EndToEndLoadTest, CancelClickIsAskedAboutBeforeTheNextMcuBlock)
{
    SimProcess sim({"--block-time-us", "800000", "--value", "#RVS;=99.99"}, link);
    ASSERT_TRUE(sim.started());
    AppProcess app;
    startWithFirmware(app, "v7m0136.hex", hexImage({{0x4000, pattern(128 * 16, 3)}}));
    if (HasFatalFailure())
        return;

    const auto blocks = [&] {
        qsizetype n = 0;
        for (const QString& entry : sim.record())
            n += entry.size() == 6 + 133;
        return n;
    };
    clickSendAll();
    ASSERT_TRUE(waitUntil([&] { return loadingShown(); }, 10000)) << "the loading window opens";
    ASSERT_TRUE(waitUntil([&] { return blocks() >= 3; }, 15000)) << "into the data blocks";
    const qsizetype atClick = blocks();
    clickLoadingButton();
    // Counted in blocks, not in time: the question comes before the block
    // after the one in flight, and nothing is sent while it is open.
    ASSERT_TRUE(waitUntil([&] { return questionShown(app); }, 30000));
    EXPECT_LE(blocks() - atClick, 1) << "blocks sent before the question";
    // Escape answers "No": the load goes on.
    runXdotool(x.display(), {"key", "Escape"});
    EXPECT_TRUE(waitUntil([&] { return !questionShown(app); }, 10000));
    const qsizetype atAnswer = blocks();
    EXPECT_TRUE(waitUntil([&] { return blocks() > atAnswer; }, 15000));
}

// The saved folder holds a newer MCU image than the device's 01.35; the
// typed one an older. Return takes the typed folder with its scan, so "Send
// All New Firmware to V7" has nothing to load from it.
TEST_F(EndToEndLoadTest, TypedFolderIsScannedAtOnce)
{
    SimProcess sim({}, link);
    ASSERT_TRUE(sim.started());
    AppProcess app;
    writeFirmware(app, "older/", {{"v7m0120.hex", hexImage({{0x4000, pattern(128, 1)}})}});
    startWithFirmware(app, "v7m0136.hex", hexImage({{0x4000, pattern(128, 2)}}));
    if (HasFatalFailure())
        return;

    clickFirmwarePage(106, 300);
    runXdotool(x.display(), {"key", "ctrl+a"});
    runXdotool(x.display(), {"type", "--delay", "20", app.dataFolder() + "older"});
    runXdotool(x.display(), {"key", "Return"});
    expectSendNewDoesNothing(sim);
    EXPECT_EQ(app.terminate(), 0);
    const QStringList prefs = app.prefsLines();
    EXPECT_EQ(prefs.value(prefs.indexOf("FolderPath") + 1), app.dataFolder() + "older/");
}

// Only the SVGA file is newer than the device. Once "Send Checked Items To
// V7" has loaded it, "Send All New Firmware to V7" does not load it again.
TEST_F(EndToEndLoadTest, SendNewAfterALoadLeavesTheLoadedImage)
{
    SimProcess sim({"--after-load", "#RVS;=01.21", "--restart-ms", "1000", "--pass-through-ms", "500"}, link);
    ASSERT_TRUE(sim.started());
    AppProcess app;
    QMap<QString, QByteArray> files{{"v7m0135.hex", hexImage({{0x4000, pattern(128, 1)}})},
                                    {"v7s0121.hex", hexImage({{0x1D000000, pattern(704, 2)}})}};
    for (int k = 0; k < 5; ++k)
        files.insert(QString("v7f0%1_010%1.bin").arg(k), fpgaImageFile(600, k));
    writeFirmware(app, "fw/", files);
    if (HasFatalFailure())
        return;
    startOnFirmwareFolder(app, {"AdvancedMode", "true"});
    if (HasFatalFailure())
        return;

    clickFirmwarePage(279, 279); // the SVGA box
    clickSendAll();
    ASSERT_TRUE(waitUntil([&] { return loadingShown(); }, 10000)) << "the loading window opens";
    ASSERT_TRUE(waitUntil([&] { return !loadingShown(); }, 120000)) << "and closes itself after a clean run";
    ASSERT_EQ(sim.record().count("38400:#LDS;"), 1);
    ASSERT_EQ(sim.record().count("38400:#LDM;"), 0) << "only the checked image was loaded";
    expectSendNewDoesNothing(sim);
    EXPECT_EQ(app.terminate(), 0);
}

} // namespace
