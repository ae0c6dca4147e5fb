#include "app/Termination.h"
#include "core/EasyPrefs.h"
#include "core/Platform.h"
#include "core/VersionedFilename.h"
#include "firmware/FirmwarePage.h"
#include "loader/BlockExchange.h"
#include "loader/LoadWindow.h"
#include "tests/loader/LoaderFixture.h"
#include "tests/startup/StartupFixture.h"
#include "ui/LogTextArea.h"
#include "ui/Window1.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

using Target = V7Device::Target;

// Every text a label was painted with, in order.
class PaintedTexts : public QObject {
public:
    // Qt drops an event filter when the filter object is destroyed, so the label needs no explicit
    // removal.
    explicit PaintedTexts(QLabel* label) { label->installEventFilter(this); }
    QStringList texts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter sees the paint event before the label does, so text() is what is about to be
        // drawn.
        if (event->type() == QEvent::Paint) {
            const QString text = static_cast<QLabel*>(watched)->text();
            // Repaints of an unchanged text collapse into one entry: "01.35", "Loading",
            // "Loading", "01.36" is stored as three texts. A text that comes back later is stored
            // again.
            if (texts.isEmpty() || texts.last() != text)
                texts.append(text);
        }
        // False passes the event on; returning true would keep the label from painting.
        return false;
    }
};

// Runs an action whenever a widget is painted.
class OnPaint : public QObject {
public:
    // The action runs inside the event delivery, ahead of the painting itself, and again for each
    // later paint. An action meant to happen once has to guard itself.
    OnPaint(QWidget* widget, std::function<void()> action) : m_action(std::move(action))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            m_action();
        return false;
    }

private:
    std::function<void()> m_action;
};

// The started main window on a simulated device whose every image is older
// than the files in the firmware folder.
class LoadRunTest : public StartupTest {
protected:
    void SetUp() override
    {
        StartupTest::SetUp();
        // The trailing slash is needed, because file names are appended to this string as they
        // are.
        folder = home.path() + "/firmware/";
        QDir().mkpath(folder);
        // The position is the image number used throughout: 0 is MCU, 1 is SVGA and 2 to 6 are
        // FPGA 0 to 4. The digits before the extension give the revision, so "0136" is compared as
        // "01.36".
        files = {"v7m0136.hex", "v7s0121.hex", "v7f00_0105.bin", "v7f01_0106.bin",
                 "v7f02_0107.bin", "v7f03_0108.bin", "v7f04_0109.bin"};
        // 320 bytes fill two 128-byte MCU blocks and half of a third, so a run can be cancelled
        // after its first block with data still to send.
        writeImage(0, hexImage({{0x4000, pattern(320, 0)}}));
        writeImage(1, hexImage({{0x1D000000, pattern(704, 1)}}));
        for (int k = 0; k < 5; ++k)
            writeImage(2 + k, fpgaImageFile(1300, k));
        // These answers match the revisions in the file names, so the check after each image
        // passes unless a test changes an entry.
        auto& after = device.config().revisionsAfterLoad;
        after["#RVM;"] = "01.36";
        after["#RVS;"] = "01.21";
        // For k = 0 this sets "#RVF00;" to "01.05", and for k = 4 "#RVF04;" to "01.09". The
        // padding to two digits is what makes 5 read "05".
        for (int k = 0; k < 5; ++k)
            after[QStringLiteral("#RVF0%1;").arg(k)] = QStringLiteral("01.%1").arg(5 + k, 2, 10, QLatin1Char('0')).toLatin1();
        // A flat list of names and values in turn. Tests append in pairs, and do so before
        // startWindow() writes the list out.
        prefs = {"PortName", "ttyV7sim", "Tab", "1", "FolderPath", folder};
        // A run that ends waiting for "Close" never hangs a test.
        closeWhenDone();
    }

    // The number indexes files, so that list has to be filled first. Truncating lets a test
    // replace an image that SetUp() has already written.
    void writeImage(int image, const QByteArray& bytes)
    {
        QFile f(folder + files[image]);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    Window1* startWindow()
    {
        // The preferences must be on disk before start(), since the window takes its port, folder
        // and mode from them.
        writePrefs(prefs);
        Window1* w = start();
        // Lets events posted during the start be handled before a test touches the window.
        QApplication::processEvents();
        return w;
    }

    // Presses the loading window's "Close" once its run has ended, keeping
    // what its log showed.
    void closeWhenDone()
    {
        if (closer.isActive())
            return;
        closer.setInterval(5);
        QObject::connect(&closer, &QTimer::timeout, [this] {
            LoadWindow* lw = waitingForClose();
            if (lw && lw->ProgressBar1->maximum() == 100) {
                closedLog = lw->ActivityLog->toPlainText();
                lw->CloseIt->click();
            }
        });
        closer.start();
    }

    // The loading window once its run has ended and it waits for "Close".
    static LoadWindow* waitingForClose()
    {
        LoadWindow* lw = LoadWindow::existingInstance();
        if (!lw || !lw->isVisible() || lw->ProgressBar1->value() != 100 || lw->CloseIt->text() != "Close")
            return nullptr;
        return lw;
    }

    // Runs action every few milliseconds while the loading window waits for
    // "Close", in place of the closer.
    void whileWaitingForClose(std::function<void(LoadWindow*)> action)
    {
        closer.stop();
        QObject::connect(&waiting, &QTimer::timeout, [action = std::move(action)] {
            if (LoadWindow* lw = waitingForClose())
                action(lw);
        });
        waiting.setInterval(5);
        waiting.start();
    }

    // An image counts once its final block has arrived, so one that was cut short is left out. The
    // result covers everything the device took since the test began, not just the last run, and
    // its order is fixed rather than the order of arrival.
    QStringList loaded() const
    {
        QStringList out;
        if (device.received(Target::MCU).finalBlocks)
            out << "MCU";
        if (device.received(Target::SVGA).finalBlocks)
            out << "SVGA";
        for (int k : device.loadedFpgaImages().keys())
            out << QStringLiteral("FPGA %1").arg(k);
        return out;
    }

    QString folder;
    QStringList files;
    QStringList prefs;
    QTimer closer;
    QTimer waiting;
    // Filled when the timer presses "Close"; it stays empty if the run closes its window by
    // itself.
    QString closedLog;
};

// Listed in the order loaded() builds its result, so the two compare directly.
const QStringList kAll{"MCU", "SVGA", "FPGA 0", "FPGA 1", "FPGA 2", "FPGA 3", "FPGA 4"};

TEST_F(LoadRunTest, SendAllLoadsEveryImageAndShowsTheNewRevisions)
{
    Window1* w = startWindow();
    ASSERT_TRUE(w->isVisible());
    // The recorders are held by pointer because a QObject can be neither copied nor moved into a
    // vector.
    std::vector<std::unique_ptr<PaintedTexts>> painted;
    for (int i = 0; i < 7; ++i)
        painted.push_back(std::make_unique<PaintedTexts>(w->firmwarePage()->rows[i].installedText));

    // The whole run happens inside this call, so the expectations below need no waiting.
    w->firmwarePage()->SendV7Button->click();

    EXPECT_EQ(loaded(), kAll);
    EXPECT_EQ(device.received(Target::MCU).bytes.value(0x4000), quint8(pattern(320, 0)[0]));
    // Only the length of the file is compared; what the device holds beyond 1300 bytes does not
    // matter here.
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(device.loadedFpgaImages().value(k).left(1300), fpgaImageFile(1300, k)) << k;
    const QStringList revisions{"01.36", "01.21", "01.05", "01.06", "01.07", "01.08", "01.09"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(w->firmwarePage()->rows[i].installedText->text(), revisions[i]) << i;
        // By now the label shows a revision again, so the recorded paints are the evidence that
        // "Loading" was really drawn and not just set.
        EXPECT_TRUE(painted[i]->texts.contains("Loading")) << i;
    }
    EXPECT_EQ(LoadWindow::existingInstance(), nullptr) << "the run closed its window";
    EXPECT_FALSE(Globals.m_loadingfirmware);
    EXPECT_FALSE(Globals.m_sendAll);
    EXPECT_TRUE(w->firmwarePage()->SendV7Button->isEnabled());
    const QStringList log = logLines();
    EXPECT_TRUE(log.contains("Loading firmware from " + folder));
    EXPECT_TRUE(log.contains("MCU firmware load is complete"));
    EXPECT_TRUE(log.contains("FPGA 4 firmware load is complete"));
    EXPECT_FALSE(log.contains("Erasing flash memory")) << "the rest stays in the loading window";
}

TEST_F(LoadRunTest, VerboseRunWaitsWithCloseAndMirrorsAMismatch)
{
    prefs << "Verbose" << "true";
    // The file is 01.21, so an answer of 01.20 fails the SVGA check. The run still goes on to the
    // FPGA images.
    device.config().revisionsAfterLoad["#RVS;"] = "01.20";
    Window1* w = startWindow();
    w->firmwarePage()->SendV7Button->click();

    EXPECT_EQ(loaded(), kAll);
    // The kept log begins with the header and ends with FPGA 4, which shows that the loading
    // window's log starts anew for an image.
    EXPECT_TRUE(closedLog.endsWith("FPGA 4 firmware load is complete\nClick \"Close\" to close this window\n \n"));
    EXPECT_TRUE(closedLog.startsWith("Tarvonix V7 Utility for Linux Revision ")) << "the last image's lines";
    const QStringList log = logLines();
    EXPECT_TRUE(log.contains("SVGA verification failed. Reload SVGA firmware."));
    // The SVGA mismatch turns mirroring to the main log on, and the passed check of FPGA 0 turns
    // it off. FPGA 0 therefore appears there from start to end, and FPGA 1 does not.
    EXPECT_TRUE(log.contains("Starting FPGA 0 firmware load")) << "mirrored until an image's check passes";
    EXPECT_TRUE(log.contains("FPGA 0 firmware load is complete"));
    EXPECT_FALSE(log.contains("Starting FPGA 1 firmware load"));
    EXPECT_EQ(log.filter("Elapsed time: ").size(), 1);
}

TEST_F(LoadRunTest, FailedImageLeavesTheWindowOpenWithClose)
{
    // Number 3 is FPGA 1, whose file now holds what was built for FPGA 4. The load of that image
    // fails and the run ends there, leaving FPGA 2 to 4 unsent.
    writeImage(3, fpgaImageFile(1300, 4));
    Window1* w = startWindow();
    w->firmwarePage()->SendV7Button->click();
    EXPECT_EQ(loaded(), (QStringList{"MCU", "SVGA", "FPGA 0"}));
    EXPECT_TRUE(closedLog.endsWith("FPGA 1 firmware load failed\nClick \"Close\" to close this window\n \n"));
    EXPECT_TRUE(w->firmwarePage()->SendV7Button->isEnabled());
}

// The adapter is pulled out during the MCU blocks of a send-all or a
// send-new run; before "Close" it is back, or not. The check that follows
// the failed load is a device action of its own: it opens the port again by
// its name and asks the device, or ends with the port's message alone.
struct UnpluggedLoad {
    const char* name;
    QPushButton* FirmwarePage::*button;
    bool comesBack;
};

void PrintTo(const UnpluggedLoad& load, std::ostream* os) { *os << load.name; }

class CheckAfterAnUnpluggedLoad : public LoadRunTest, public ::testing::WithParamInterface<UnpluggedLoad> {};

TEST_P(CheckAfterAnUnpluggedLoad, OpensThePortAgainFirst)
{
    const UnpluggedLoad& load = GetParam();
    Window1* w = startWindow();
    clock.setOnAdvance([&] {
        if (device.received(Target::MCU).dataBlocks == 2)
            port->unplug();
    });
    qsizetype writesAtClose = -1;
    int opensAtClose = -1;
    qsizetype logAtClose = -1;
    whileWaitingForClose([&](LoadWindow* lw) {
        clock.setOnAdvance(nullptr);
        if (load.comesBack)
            port->plugBackIn();
        writesAtClose = device.wire().size();
        opensAtClose = port->openCount();
        logAtClose = logLines().size();
        prompts.messages.clear();
        lw->CloseIt->click();
    });
    (w->firmwarePage()->*load.button)->click();
    QApplication::processEvents();

    ASSERT_GE(writesAtClose, 0) << "the failed load waited for \"Close\"";
    EXPECT_TRUE(loaded().isEmpty());
    const QStringList logAfterClose = logLines().mid(logAtClose);
    if (load.comesBack) {
        EXPECT_EQ(port->openCount(), opensAtClose + 1) << "the port is opened again";
        EXPECT_TRUE(port->isOpen());
        ASSERT_GT(device.wire().size(), writesAtClose) << "the device is asked again";
        EXPECT_EQ(device.wire()[writesAtClose].bytes, ";=");
        EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join(" | ").toStdString();
    } else {
        EXPECT_EQ(device.wire().size(), writesAtClose) << "nothing is tried on the closed port";
        ASSERT_EQ(prompts.messages.size(), 1);
        EXPECT_TRUE(prompts.messages[0].startsWith("Unable to open serial port ttyV7sim"))
            << prompts.messages[0].toStdString();
        EXPECT_FALSE(logAfterClose.contains("V7 is not responding.")) << logAfterClose.join(" | ").toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CheckAfterAnUnpluggedLoad,
    ::testing::Values(UnpluggedLoad{"sendAllPortBack", &FirmwarePage::SendV7Button, true},
                      UnpluggedLoad{"sendNewPortBack", &FirmwarePage::SendV7AllButton, true},
                      UnpluggedLoad{"sendAllPortStillGone", &FirmwarePage::SendV7Button, false},
                      UnpluggedLoad{"sendNewPortStillGone", &FirmwarePage::SendV7AllButton, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A termination request (logout, kill) that comes while the window waits
// for "Close", or during the run, closes the window and then the main
// window as the user would, and the settings are written.
class TerminationAfterLoad : public LoadRunTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TerminationAfterLoad, ClosesBothWindowsAndWritesTheSettings)
{
    const bool duringRun = GetParam();
    writeImage(3, fpgaImageFile(1300, 4));
    Window1* w = startWindow();
    bool requested = false;
    bool waited = false;
    whileWaitingForClose([&](LoadWindow* lw) {
        if (!duringRun && !requested) {
            requested = true;
            Termination::request();
            return;
        }
        // Still waiting: the request was not acted on; end the run for it.
        waited = true;
        lw->CloseIt->click();
    });
    if (duringRun)
        clock.afterMs(1000, [] { Termination::request(); }, VirtualClock::ActionKind::NotUserInput);
    w->firmwarePage()->SendV7Button->click();
    QApplication::processEvents();
    EXPECT_FALSE(waited) << "the loading window waited for \"Close\"";
    // The request during the run comes before the MCU image's blocks: no image is begun after it.
    EXPECT_EQ(loaded(), duringRun ? QStringList() : (QStringList{"MCU", "SVGA", "FPGA 0"}));
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(prefsLines().contains("winLEFT")) << "the settings are written";
}

INSTANTIATE_TEST_SUITE_P(Moments, TerminationAfterLoad, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "DuringTheRun" : "WhileWaiting"); });

// A termination in the middle of the run writes the settings at once, as
// the close would, while the run ends; the close that follows the run
// writes them again, with what changed in between.
TEST_F(LoadRunTest, TerminationDuringTheRunWritesTheSettingsAtOnceAndAgainAtTheClose)
{
    Window1* w = startWindow();
    QStringList atRequest;
    bool loadingAtRequest = false;
    clock.afterMs(
        1000,
        [&] {
            Termination::request();
            atRequest = prefsLines();
            const LoadWindow* lw = LoadWindow::existingInstance();
            loadingAtRequest = lw && lw->isVisible();
            w->mCommandMacroButtonText[0] = "changed later";
        },
        VirtualClock::ActionKind::NotUserInput);
    w->firmwarePage()->SendV7Button->click();
    QApplication::processEvents();

    ASSERT_TRUE(loadingAtRequest) << "the request came during the run";
    EXPECT_TRUE(atRequest.contains("winLEFT")) << "the settings were written at the request";
    EXPECT_EQ(atRequest.value(atRequest.indexOf("Macro1Button") + 1), "Macro 1");
    EXPECT_TRUE(loaded().isEmpty()) << "the request came before the MCU image's blocks: no image is begun after it";
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(quits, 1);
    const QStringList atClose = prefsLines();
    EXPECT_EQ(atClose.value(atClose.indexOf("Macro1Button") + 1), "changed later") << "written again at the close";
}

// A moment of a send-all run at which a termination request comes, and
// what the host may still write after it: only the rest of an image whose
// blocks have begun, up to its final block. Nothing else is asked of the
// device, and the program ends.
struct TerminationMoment {
    const char* name;
    // Holds once the run has come that far; looked at whenever virtual time
    // moves. Empty: the moment is the window waiting for "Close".
    std::function<bool(const V7Device&)> reached;
    int delayMs;              // from reaching the moment to the request
    QStringList framesAfter;  // commands, and runs of an image's blocks
    QStringList loaded;       // images whose final block went out
};

void PrintTo(const TerminationMoment& moment, std::ostream* os) { *os << moment.name; }

class TerminationDuringASendAll : public LoadRunTest, public ::testing::WithParamInterface<TerminationMoment> {
protected:
    // What the host wrote from the write numbered first on: commands as
    // their text, a run of one image's blocks (final block included) as one
    // entry.
    QStringList framesFrom(qsizetype first) const
    {
        QStringList frames;
        const QList<V7Device::WireChunk>& wire = device.wire();
        for (qsizetype i = first; i < wire.size(); ++i) {
            const qsizetype size = wire[i].bytes.size();
            const QString frame = size == kMcuBlockLength    ? QStringLiteral("MCU blocks")
                                  : size == kSvgaBlockLength ? QStringLiteral("SVGA blocks")
                                  : size == kFpgaBlockLength ? QStringLiteral("FPGA blocks")
                                                             : QString::fromLatin1(wire[i].bytes);
            if (frames.isEmpty() || frames.last() != frame || !frame.endsWith(QLatin1String(" blocks")))
                frames << frame;
        }
        return frames;
    }
};

TEST_P(TerminationDuringASendAll, AsksNothingNewOfTheDeviceAndEndsTheProgram)
{
    const TerminationMoment& moment = GetParam();
    const bool atClose = !moment.reached;
    // FPGA 1's file carries FPGA 4's index: the run fails there and waits for "Close".
    if (atClose)
        writeImage(3, fpgaImageFile(1300, 4));
    Window1* w = startWindow();

    qint64 requestUs = -1;
    qsizetype writesAtRequest = -1;
    const auto request = [&] {
        requestUs = clock.microseconds();
        writesAtRequest = device.wire().size();
        Termination::request();
    };
    qint64 quitUs = -1;
    Platform::setQuitHandler([&] {
        ++quits;
        quitUs = clock.microseconds();
    });
    bool armed = false;
    if (!atClose)
        clock.setOnAdvance([&] {
            if (armed || !moment.reached(device))
                return;
            armed = true;
            clock.afterMs(moment.delayMs, request, VirtualClock::ActionKind::NotUserInput);
        });
    // The window waiting for "Close" gets the request; one that still waits
    // after it is closed so that the test ends.
    bool waited = false;
    whileWaitingForClose([&](LoadWindow* lw) {
        if (atClose && requestUs < 0) {
            request();
            return;
        }
        waited = true;
        lw->CloseIt->click();
    });

    w->firmwarePage()->SendV7Button->click();
    QApplication::processEvents();
    clock.setOnAdvance(nullptr);

    ASSERT_GE(requestUs, 0) << "the run came to the moment";
    EXPECT_EQ(framesFrom(writesAtRequest), moment.framesAfter);
    EXPECT_EQ(loaded(), moment.loaded);
    EXPECT_FALSE(waited) << "the loading window waited for \"Close\"";
    EXPECT_EQ(LoadWindow::existingInstance(), nullptr);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(quits, 1);
    // No restart wait, no further image and no revision read stand between
    // the request and the end.
    EXPECT_LT(quitUs - requestUs, 3'000'000) << "virtual microseconds from the request to the end";
    EXPECT_TRUE(prefsLines().contains("winLEFT")) << "the settings are written";
}

bool mcuLoadModeAsked(const V7Device& device)
{
    for (const V7Device::WireChunk& chunk : device.wire()) {
        if (chunk.bytes == "#LDM;")
            return true;
    }
    return false;
}

INSTANTIATE_TEST_SUITE_P(
    Moments, TerminationDuringASendAll,
    ::testing::Values(
        // In the pause after "#LDM;", while the boot loader comes up.
        TerminationMoment{"beforeTheBlocks", mcuLoadModeAsked, 500, {}, {}},
        TerminationMoment{"inTheMcuBlocks",
                          [](const V7Device& d) { return d.received(Target::MCU).dataBlocks >= 1; },
                          0,
                          {"MCU blocks"},
                          {"MCU"}},
        TerminationMoment{"inTheRestartWait",
                          [](const V7Device& d) { return d.received(Target::MCU).finalBlocks >= 1; },
                          3000,
                          {},
                          {"MCU"}},
        TerminationMoment{"inTheSvgaBlocks",
                          [](const V7Device& d) { return d.received(Target::SVGA).dataBlocks >= 1; },
                          0,
                          {"SVGA blocks"},
                          {"MCU", "SVGA"}},
        TerminationMoment{"atTheFailedLoadsClose", nullptr, 0, {}, {"MCU", "SVGA", "FPGA 0"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoadRunTest, McuBelow0110StopsAfterTheMcuImage)
{
    // 01.09 is just under the 01.10 limit. It also differs from the file's 01.36, but a mismatch
    // alone does not end a run, as the verbose test shows for SVGA.
    device.config().revisionsAfterLoad["#RVM;"] = "01.09";
    Window1* w = startWindow();
    w->firmwarePage()->SendV7Button->click();
    EXPECT_EQ(loaded(), QStringList{"MCU"});
    // The SVGA row loses its revision although no SVGA image was sent.
    EXPECT_EQ(w->firmwarePage()->row(FirmwareImage::SVGA).installedText->text(), "N/A");
}

TEST_F(LoadRunTest, AdvancedModeLoadsTheCheckedImages)
{
    // The mode is taken from the preferences, so it has to be set before the window starts.
    prefs << "AdvancedMode" << "true";
    Window1* w = startWindow();
    w->firmwarePage()->row(FirmwareImage::MCU).check->setChecked(true);
    w->firmwarePage()->row(FirmwareImage::FPGA3).check->setChecked(true);
    // Checking the boxes is what enables the button; without that the click below would do
    // nothing.
    ASSERT_TRUE(w->firmwarePage()->SendV7Button->isEnabled());
    ASSERT_EQ(w->firmwarePage()->SendV7Button->text(), "Send Checked Items To V7");
    w->firmwarePage()->SendV7Button->click();
    EXPECT_EQ(loaded(), (QStringList{"MCU", "FPGA 3"}));
}

TEST_F(LoadRunTest, SendNewLoadsTheFlaggedImagesDespiteAStaleCancel)
{
    // FPGA 2 at 01.07 is the one file here that counts as new; MCU at 01.35, for instance, equals
    // what the device has installed.
    files = {"v7m0135.hex", "v7s0120.hex", "v7f00_0100.bin", "v7f01_0101.bin",
             "v7f02_0107.bin", "v7f03_0103.bin", "v7f04_0104.bin"};
    // Numbers 0 and 1 become hex images at their own start addresses, and 2 to 6 become FPGA files
    // for k = 0 to 4.
    for (int i = 0; i < 7; ++i)
        writeImage(i, i < 2 ? hexImage({{i ? 0x1D000000u : 0x4000u, pattern(64, i)}}) : fpgaImageFile(600, i - 2));
    // The newer files from SetUp() would otherwise still be found and flagged. The 0107 file is
    // not listed because both sets share that name.
    for (const QString& name : QDir(folder).entryList({"*0136*", "*0121*", "*0105*", "*0106*", "*0108*", "*0109*"}))
        QFile::remove(folder + name);
    Window1* w = startWindow();
    // Both states are checked first, so that the result below can be put down to the flags.
    ASSERT_TRUE(w->firmwarePage()->row(FirmwareImage::FPGA2).newAvailable);
    ASSERT_FALSE(w->firmwarePage()->row(FirmwareImage::MCU).newAvailable);
    ASSERT_TRUE(w->firmwarePage()->SendV7AllButton->isEnabled());
    // A cancel that outlived an earlier run would end this one at once.
    Globals.m_cancelling = true;

    w->firmwarePage()->SendV7AllButton->click();

    EXPECT_EQ(loaded(), QStringList{"FPGA 2"});
    // The new revision is read back, the flag falls, and with nothing newer left the button goes
    // off.
    EXPECT_EQ(w->firmwarePage()->row(FirmwareImage::FPGA2).installedText->text(), "01.07");
    EXPECT_FALSE(w->firmwarePage()->row(FirmwareImage::FPGA2).newAvailable);
    EXPECT_FALSE(w->firmwarePage()->SendV7AllButton->isEnabled());
    EXPECT_FALSE(Globals.m_sendNew);
    EXPECT_TRUE(prompts.openedDocuments.isEmpty()) << "no release notes after the run";
}

TEST_F(LoadRunTest, SendNewWithASilentDeviceEndsBeforeTheLoad)
{
    Window1* w = startWindow();
    ASSERT_TRUE(w->firmwarePage()->SendV7AllButton->isEnabled());
    // Silenced after the start, because the button is enabled from the revisions that the device
    // reported then.
    device.config().silent = true;
    // The start has already logged lines; remembering their number lets the check below see just
    // what the click added.
    const qsizetype before = logLines().size();
    w->firmwarePage()->SendV7AllButton->click();
    EXPECT_EQ(logLines().mid(before), QStringList{"V7 is not responding."});
    // The button stays enabled, so the user can try again once the device answers.
    EXPECT_TRUE(w->firmwarePage()->SendV7AllButton->isEnabled());
    EXPECT_TRUE(loaded().isEmpty());
}

// After a load the new-revision flags follow what the device reports at its
// end, so "Send All New Firmware to V7" never takes what the load installed.
class FlagsAfterLoad : public LoadRunTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FlagsAfterLoad, FollowTheRevisionsReadAtItsEnd)
{
    const bool checkedOnly = GetParam();
    // Must precede startWindow(), which writes the preferences.
    if (checkedOnly)
        prefs << "AdvancedMode" << "true";
    Window1* w = startWindow();
    if (checkedOnly)
        w->firmwarePage()->row(FirmwareImage::SVGA).check->setChecked(true);

    w->firmwarePage()->SendV7Button->click();

    ASSERT_EQ(w->firmwarePage()->row(FirmwareImage::SVGA).installedText->text(), "01.21");
    QList<bool> flags;
    for (int i = 0; i < 7; ++i)
        flags.append(w->firmwarePage()->rows[i].newAvailable);
    if (!checkedOnly) {
        // Parentheses build seven false entries; braces would build a list of two.
        EXPECT_EQ(flags, QList<bool>(7, false));
        EXPECT_FALSE(w->firmwarePage()->SendV7AllButton->isEnabled());
        return;
    }
    // Position 1 is SVGA, the one image loaded, so its flag alone is down.
    EXPECT_EQ(flags, (QList<bool>{true, false, true, true, true, true, true}));
    ASSERT_TRUE(w->firmwarePage()->SendV7AllButton->isEnabled()) << "the other images are still newer";
    w->firmwarePage()->SendV7AllButton->click();
    EXPECT_EQ(loaded(), kAll);
    // loaded() adds up both runs and would read the same after a second SVGA load. The count of
    // final blocks tells the two apart.
    EXPECT_EQ(device.received(Target::SVGA).finalBlocks, 1) << "SVGA is not loaded again";
}

INSTANTIATE_TEST_SUITE_P(Runs, FlagsAfterLoad, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "SendChecked" : "SendAll"); });

TEST_F(LoadRunTest, SendNewComparesAfreshAfterItsOwnRead)
{
    Window1* w = startWindow();
    ASSERT_TRUE(w->firmwarePage()->row(FirmwareImage::SVGA).newAvailable);
    ASSERT_TRUE(w->firmwarePage()->SendV7AllButton->isEnabled());
    // The SVGA board was brought up to date since the program last looked.
    device.config().values["#RVS;"] = "01.21";

    w->firmwarePage()->SendV7AllButton->click();

    QStringList expected = kAll;
    expected.removeOne("SVGA");
    EXPECT_EQ(loaded(), expected);
    // Neither a beep nor release notes may come from the read that the run makes for itself.
    EXPECT_EQ(prompts.beeps, 0);
    EXPECT_TRUE(prompts.openedDocuments.isEmpty());
    EXPECT_FALSE(w->firmwarePage()->SendV7AllButton->isEnabled());
}

TEST_F(LoadRunTest, CloseBoxAndEscapeAskForACancelAndNeverCloseARun)
{
    Window1* w = startWindow();
    // Answers are used in order: "No" to the close box, then "Yes" to Escape.
    prompts.cautionAnswers = {false, true};
    bool stayedOpen = true;
    int raised = 0;
    std::unique_ptr<OnPaint> onBar;
    // The close box once the MCU label reads "Loading", Escape once a block
    // has moved the bar.
    OnPaint onLabel(w->firmwarePage()->row(FirmwareImage::MCU).installedText, [&] {
        // The label is painted at other times too, so the text picks the moment, and raised keeps
        // the close box from being used twice.
        if (w->firmwarePage()->row(FirmwareImage::MCU).installedText->text() != "Loading" || raised > 0)
            return;
        LoadWindow* lw = LoadWindow::existingInstance();
        lw->close();
        stayedOpen = stayedOpen && lw->isVisible();
        // The flag adds 1 when the close box has asked for a cancel. If it had not, raised would
        // stay 0 and the next paint would try again.
        raised += Globals.m_cancelling;
        // Created here because the loading window does not exist before the run. The pointer lives
        // outside the lambda, so the filter outlasts this call.
        onBar = std::make_unique<OnPaint>(lw->ProgressBar1, [&, lw] {
            // Waits until "No" has cleared the first request and a block has moved the bar;
            // otherwise Escape would merge with the close box into a single question.
            if (raised != 1 || Globals.m_cancelling || lw->ProgressBar1->value() == 0)
                return;
            QTest::keyClick(lw, Qt::Key_Escape);
            stayedOpen = stayedOpen && lw->isVisible() && lw->CloseIt->text() == "Cancel";
            raised += Globals.m_cancelling;
        });
    });
    w->firmwarePage()->SendV7Button->click();

    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(raised, 2);
    EXPECT_EQ(prompts.cautionMessages.size(), 2) << "\"No\" to the close box, \"Yes\" to Escape";
    // "Yes" takes effect before the second of the three MCU blocks.
    EXPECT_EQ(device.received(Target::MCU).dataBlocks, 1);
    EXPECT_TRUE(loaded().isEmpty()) << "the MCU cancel stops the run";
    EXPECT_EQ(LoadWindow::existingInstance(), nullptr);
}

TEST_F(StartupTest, LoadingWindowDesignAndPlacement)
{
    Window1* w = build();
    w->setGeometry(100, 120, 900, 600);
    // Set as if left over from an earlier run; show() has to clear it.
    Globals.m_cancelling = true;
    LoadWindow* lw = LoadWindow::instance();
    EXPECT_EQ(lw->windowTitle(), "Loading V7 Firmware");
    EXPECT_EQ(lw->size(), QSize(500, 240));
    EXPECT_EQ(lw->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(lw->CloseIt->text(), "Close");
    EXPECT_FALSE(lw->CloseIt->isDefault());
    EXPECT_EQ(lw->ProgressBar1->maximum(), 100);
    EXPECT_TRUE(lw->ActivityLog->isReadOnly());
    EXPECT_EQ(lw->Timer1->interval(), 25);
    EXPECT_TRUE(lw->Timer1->isSingleShot());

    lw->show();
    // Stopped before events are processed, so the timer cannot fire while the window is examined.
    lw->Timer1->stop();
    // Centred across the main window: 100 + (900 - 500) / 2 = 300. Downwards it is a fixed 40
    // below the top.
    EXPECT_EQ(lw->x(), 300);
    EXPECT_EQ(lw->y(), 120 + 40);
    EXPECT_TRUE(Globals.m_loadingfirmware);
    EXPECT_FALSE(Globals.m_cancelling) << "a stale cancel is cleared when the window opens";

    // While the loading flag is set, status text goes to this window's log; after closing it goes
    // to the main log again.
    Globals.SetStatusText("while loading");
    EXPECT_EQ(lw->ActivityLog->toPlainText(), "while loading\n");
    lw->CloseIt->click();
    // The window goes away through the event loop, so the instance is checked after a pass.
    QApplication::processEvents();
    EXPECT_EQ(LoadWindow::existingInstance(), nullptr);
    EXPECT_FALSE(Globals.m_loadingfirmware);
    Globals.SetStatusText("after closing");
    EXPECT_TRUE(logLines().contains("after closing"));
}

struct BoxCase {
    const char* name;
    const char* state;
    QList<int> checkedFirst; // boxes checked before the click
    int box;                 // the box clicked
    bool enabledBefore;
    bool enabledAfter;
};

class CheckBoxRule : public StartupTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(CheckBoxRule, ClickSetsTheSendButton)
{
    const BoxCase& c = GetParam();
    Window1* w = build();
    // The cases spell the state as "main" and as "Main", so the rule has to ignore case.
    Globals.m_FirmwareStatus = c.state;
    // A disabled box ignores click(), and the test would then pass or fail for the wrong reason.
    for (int i = 0; i < 7; ++i)
        w->firmwarePage()->rows[i].check->setEnabled(true);
    {
        const QSignalBlocker blocker(w);
        for (int i : c.checkedFirst) {
            // The box's own signals are blocked so that the preparation does not run the rule
            // under test.
            w->firmwarePage()->rows[i].check->blockSignals(true);
            w->firmwarePage()->rows[i].check->setChecked(true);
            w->firmwarePage()->rows[i].check->blockSignals(false);
        }
    }
    w->firmwarePage()->SendV7Button->setEnabled(c.enabledBefore);
    // click() toggles, so a box that was checked first is unchecked here. With {0, 4} and box 0,
    // box 4 remains and the button stays on; with {4} and box 4 none remains and it goes off.
    w->firmwarePage()->rows[c.box].check->click();
    EXPECT_EQ(w->firmwarePage()->SendV7Button->isEnabled(), c.enabledAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, CheckBoxRule,
    ::testing::Values(BoxCase{"CheckWhileUnknownChangesNothing", "Unknown", {}, 0, false, false},
                      BoxCase{"CheckInBootLoaderEnables", "BootLoader", {}, 4, false, true},
                      BoxCase{"CheckInMainEnables", "main", {}, 6, false, true},
                      BoxCase{"UncheckWithAnotherCheckedChangesNothing", "Main", {0, 4}, 0, true, true},
                      BoxCase{"UncheckingTheLastDisablesInAKnownState", "Main", {4}, 4, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartupTest, CheckBoxesStoreTheirStatesAsTheWindowCloses)
{
    Window1* w = build();
    w->mStartup = false;
    w->firmwarePage()->row(FirmwareImage::MCU).check->setChecked(true);
    w->firmwarePage()->row(FirmwareImage::FPGA2).check->setChecked(true);
    w->firmwarePage()->row(FirmwareImage::FPGA3).check->setChecked(false);
    // Stores true for FPGA 3 and false for the rest, the opposite of the box states of MCU, FPGA 2
    // and FPGA 3. A handler of those three that stored nothing would be noticed.
    for (int i = 0; i < 7; ++i)
        EasyPrefs.SetPrefBoolean(i == 0 ? "MCUChecked" : i == 1 ? "SVGAChecked" : QStringLiteral("FPGA%1Checked").arg(i - 2),
                                 i == 5);
    w->firmwarePage()->MCUcheck_Close();
    w->firmwarePage()->SVGAcheck_Close();
    w->firmwarePage()->FPGA0check_Close();
    w->firmwarePage()->FPGA1check_Close();
    w->firmwarePage()->FPGA2check_Close();
    w->firmwarePage()->FPGA3check_Close();
    w->firmwarePage()->FPGA4check_Close();
    // The defaults passed here are the reverse of the expected values, so a missing entry fails as
    // well.
    EXPECT_TRUE(EasyPrefs.GetPrefBoolean("MCUChecked", false));
    EXPECT_TRUE(EasyPrefs.GetPrefBoolean("FPGA2Checked", false));
    EXPECT_FALSE(EasyPrefs.GetPrefBoolean("FPGA3Checked", true));
    EXPECT_FALSE(EasyPrefs.GetPrefBoolean("SVGAChecked", true));
}

} // namespace
