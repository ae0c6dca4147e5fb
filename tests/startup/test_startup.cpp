#include "app/Termination.h"
#include "core/DeviceOperation.h"
#include "core/EasyPrefs.h"
#include "core/HelpFiles.h"
#include "core/Platform.h"
#include "core/RadioState.h"
#include "core/Resources.h"
#include "core/SettingsKeys.h"
#include "tester/ImagePage.h"
#include "tests/startup/StartupFixture.h"
#include "ui/LogTextArea.h"
#include "ui/MyMsgBoxWin.h"
#include "ui/initWin.h"
#include "ui/Window1.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>

#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

// The writes of one complete version check: the opening ";=" and then one query per image in row
// order, eight writes for seven revisions.
const QStringList kSevenReads{";=", "#RVM;", "#RVS;", "#RVF00;", "#RVF01;", "#RVF02;", "#RVF03;", "#RVF04;"};

QStringList installedLabels(Window1* w)
{
    QStringList out;
    for (int i = 0; i < 7; ++i)
        out.append(w->firmwarePage()->rows[i].installedText->text());
    return out;
}

// Presses the button with this caption in the modal dialog that opens next.
void answerNextDialog(const QString& caption, bool* mainWindowVisible = nullptr)
{
    // The timer fires only once an event loop runs, so the click is planned now and happens inside
    // the dialog's own modal loop. That is why this has to be called before the code that opens
    // the dialog, and why mainWindowVisible must still exist at that later time.
    QTimer::singleShot(0, [caption, mainWindowVisible] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        if (mainWindowVisible)
            *mainWindowVisible = Window1::existingInstance()->isVisible();
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->text() == caption) {
                button->click();
                // Leaves before the failure below, which is reached only if no button has the
                // caption.
                return;
            }
        }
        FAIL() << "no button " << caption.toStdString();
    });
}

// The saved name differs from the listed one in letter case and must still be found.
TEST_F(StartupTest, SavedPortPresentReadsTheDeviceAndShowsTheSavedPage)
{
    device.config().baud = 19200;
    writePrefs({"PortName", "ttyv7SIM", "Tab", "1"});
    Window1* w = start();

    // 38400 is tried first with a single ";=". The device is set to 19200 and does not answer
    // there, so the reads follow at its own speed.
    EXPECT_EQ(writesAt(38400), QStringList{";="});
    EXPECT_EQ(writesAt(19200), kSevenReads);
    EXPECT_EQ(installedLabels(w), (QStringList{"01.35", "01.20", "01.00", "01.01", "01.02", "01.03", "01.04"}));
    EXPECT_EQ(w->windowTitle(), "Tarvonix V7 Utility Revision 1.0.0 on ttyV7sim at 19200 bit/s");
    const QStringList log = logLines();
    ASSERT_EQ(log.size(), 3) << log.join(" | ").toStdString();
    EXPECT_EQ(log[0], "Tarvonix V7 Utility for Linux Revision 1.0.0");
    EXPECT_TRUE(log[1].contains(QRegularExpression("^Linux Version \\d+\\.\\d+\\.\\d+$")));
    EXPECT_EQ(log[2], "V7 MCU revision 01.35. ttyV7sim RS232 speed 19200 bit/s");
    EXPECT_TRUE(w->configurationPage()->SaveConfigButton->isEnabled());
    EXPECT_TRUE(w->configurationPage()->RestoreConfigButton->isEnabled());
    EXPECT_EQ(w->TabPanel1->currentIndex(), 1);
    EXPECT_EQ(Globals.m_TabPanel, 1);
    // The row in the list of ports, where ttyS0 is 0 and ttyV7sim is 1.
    EXPECT_EQ(w->portPage()->m_Port, 1);
    EXPECT_EQ(w->portPage()->SerialPortMenu->currentText(), "ttyV7sim");
    EXPECT_TRUE(port->isOpen());
    EXPECT_FALSE(port->rts());
    EXPECT_FALSE(w->mStartup);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(quits, 0);
}

// Without its port the start-up ignores the saved page 3 and shows page 0, where a port can be
// chosen.
TEST_F(StartupTest, SavedPortAbsentShowsThePortPageAndAsksNothing)
{
    writePrefs({"PortName", "ttyUSB9", "Tab", "3"});
    Window1* w = start();
    EXPECT_TRUE(device.wire().isEmpty());
    EXPECT_EQ(w->TabPanel1->currentIndex(), 0);
    EXPECT_EQ(w->portPage()->m_Port, -1);
    EXPECT_EQ(w->portPage()->SerialPortMenu->currentIndex(), -1);
    EXPECT_EQ(installedLabels(w), QStringList(7, "---"));
    EXPECT_EQ(Globals.m_TabPanel, 0) << "the shared page index follows the page shown";
    w->close();
    const QStringList lines = prefsLines();
    // The file alternates names and values, so a value stands one line after its name. The row is
    // saved as -1 while the port's name is kept, so a later start can find the port again.
    EXPECT_EQ(lines[lines.indexOf("Port") + 1], "-1");
    EXPECT_EQ(lines[lines.indexOf("PortName") + 1], "ttyUSB9");
    EXPECT_EQ(lines[lines.indexOf("Tab") + 1], "0");
}

TEST_F(StartupTest, PortNamedModemIsSelectedButNotOpened)
{
    // The path leads to the simulated device, so an attempt to open it would show in openCount();
    // the name alone keeps the port closed.
    ports.append(SerialPortEntry{"Modem", "/dev/ttyV7sim"});
    writePrefs({"PortName", "modem", "Tab", "2"});
    Window1* w = start();
    EXPECT_EQ(w->portPage()->SerialPortMenu->currentText(), "Modem");
    EXPECT_EQ(port->openCount(), 0);
    EXPECT_TRUE(logLines().contains("V7 is not responding."));
    EXPECT_EQ(w->TabPanel1->currentIndex(), 2);
    w->firmwarePage()->GetRevButton->click();
    EXPECT_EQ(port->openCount(), 0) << "nor by a later device action";
    EXPECT_TRUE(prompts.messages.isEmpty());
}

TEST_F(StartupTest, PortThatDoesNotOpenIsReportedAndTheStartupGoesOn)
{
    // The port is in the list, so it is chosen and fails only when it is opened. A port that is
    // not in the list is not tried and brings no message.
    ports = {{"ttyGone", "/dev/ttyGone"}};
    writePrefs({"PortName", "ttyGone", "Tab", "4"});
    Window1* w = start();
    EXPECT_EQ(prompts.messages, QStringList{"Error opening serial port\n/dev/ttyGone: No such file or directory."});
    EXPECT_GE(prompts.beeps, 1);
    EXPECT_TRUE(logLines().contains("V7 is not responding."));
    EXPECT_EQ(w->TabPanel1->currentIndex(), 4);
    EXPECT_EQ(installedLabels(w), QStringList(7, "---")) << "the start-up leaves the labels as they were";
    EXPECT_FALSE(w->configurationPage()->SaveConfigButton->isEnabled());
}

// A saved port that is not open (missing, held by another program, or a
// "modem" that the start-up leaves closed): the device check still runs and
// logs its line, but ends at once, without a write, a poll or a pause.
struct ClosedAtStartCase {
    const char* name;
    QList<SerialPortEntry> ports;
    const char* portName;
    bool heldElsewhere;
    int boxes;
};

void PrintTo(const ClosedAtStartCase& c, std::ostream* os) { *os << c.name; }

class ClosedAtStartTest : public StartupTest, public ::testing::WithParamInterface<ClosedAtStartCase> {};

TEST_P(ClosedAtStartTest, TheDeviceCheckEndsAtOnceWithItsNotRespondingLine)
{
    const ClosedAtStartCase& c = GetParam();
    ports = c.ports;
    portHeldElsewhere = c.heldElsewhere;
    writePrefs({"PortName", c.portName});
    start();
    EXPECT_EQ(prompts.messages.size(), c.boxes) << prompts.messages.join(" | ").toStdString();
    EXPECT_TRUE(logLines().contains("V7 is not responding.")) << logLines().join(" | ").toStdString();
    EXPECT_EQ(clock.microseconds(), 0) << "no virtual time passed";
    EXPECT_EQ(clock.sleptMs() + clock.pausedMs() + clock.waitedMs(), 0);
    EXPECT_TRUE(device.wire().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Ports, ClosedAtStartTest,
    ::testing::Values(ClosedAtStartCase{"missing", {{"ttyGone", "/dev/ttyGone"}}, "ttyGone", false, 1},
                      ClosedAtStartCase{"busy", {{"ttyV7sim", "/dev/ttyV7sim"}}, "ttyV7sim", true, 1},
                      ClosedAtStartCase{"modem", {{"modem", "/dev/ttyV7sim"}}, "modem", false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartupTest, LaterOfTwoPortsWithTheSavedNameIsUsed)
{
    // Both names match when letter case is ignored, but only the second path leads to the
    // simulated device, so an open port confirms the choice of row 1.
    ports = {{"ttyV7sim", "/dev/elsewhere"}, {"TTYV7SIM", "/dev/ttyV7sim"}};
    writePrefs({"PortName", "ttyV7sim"});
    Window1* w = start();
    EXPECT_EQ(w->portPage()->m_Port, 1);
    EXPECT_TRUE(port->isOpen());
}

TEST_F(StartupTest, FirstStartShowsTheAgreementBeforeTheWindowAndNoQuits)
{
    // With "First" at 0 the start-up asks for the agreement; writePrefs() would otherwise add a 1
    // and no dialog would open.
    writePrefs({"First", "0", "PortName", "ttyV7sim"});
    // Starts as true, so that a false afterwards must have been set while the dialog was open.
    bool mainVisible = true;
    answerNextDialog("No", &mainVisible);
    Window1* w = start();
    EXPECT_FALSE(mainVisible);
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(device.wire().isEmpty()) << "nothing of the start-up runs after a decline";
    const QStringList lines = prefsLines();
    EXPECT_EQ(lines[lines.indexOf("First") + 1], "0") << "a declined agreement stores no First";
    EXPECT_TRUE(lines.contains("winLEFT")) << "the settings are saved as the window closes";
}

// A logout while the agreement waits answers it as "No" does: the run ends
// with the closing values written and without "First".
TEST_F(StartupTest, TerminationAtTheAgreementEndsTheRunAsNoDoes)
{
    writePrefs({"First", "0", "PortName", "ttyV7sim"});
    QTimer::singleShot(0, [] {
        ASSERT_NE(QApplication::activeModalWidget(), nullptr);
        Termination::request();
    });
    Window1* w = start();
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(device.wire().isEmpty()) << "nothing of the start-up runs after the agreement";
    const QStringList lines = prefsLines();
    EXPECT_EQ(lines.value(lines.indexOf("First") + 1), "0") << "a declined agreement stores no First";
    EXPECT_TRUE(lines.contains("winLEFT")) << "the closing values are written";
    EXPECT_TRUE(lines.contains("Macro15Button"));
}

TEST_F(StartupTest, AcceptedAgreementIsStoredWithEverySetting)
{
    // No settings file is written here, so the agreement is asked for and everything saved later
    // comes from defaults.
    answerNextDialog("Yes");
    Window1* w = start();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(QDir(firmwareFolder()).exists());
    EXPECT_TRUE(QDir(home.data() + "Tarvonix/V7 Configuration").exists());
    EXPECT_EQ(w->firmwarePage()->FolderPath->text(), firmwareFolder());
    EXPECT_EQ(w->commandTesterPage()->CommandMacroButton[6]->text(), "Macro 7");
    w->close();

    // A fresh module reads the file again, so the values below come from the disk and not from
    // what the run left in memory.
    EasyPrefs = EasyPrefsModule{};
    EasyPrefs.InitPrefFile("V7UtilPrefs");
    EXPECT_EQ(EasyPrefs.GetPrefNumber("First", 0), 1);
    QStringList keys{"winLEFT", "winWIDTH", "winTOP", "winHEIGHT", "First", "Tab", "FolderPath",
                     "ConfigFolderPath", "Port", "PortName", "Verbose", "AdvancedMode", "MCUChecked",
                     "SVGAChecked"};
    for (int k = 0; k < 5; ++k)
        keys << QString("FPGA%1Checked").arg(k);
    for (int i = 1; i <= 15; ++i)
        keys << QString("Macro%1Button").arg(i) << QString("Macro%1Command").arg(i);
    // The default text tells a key that is absent from one stored with an empty value, such as
    // Macro15Command.
    for (const QString& key : keys)
        EXPECT_NE(EasyPrefs.GetPrefString(key, "<absent>"), "<absent>") << key.toStdString();
    EXPECT_EQ(EasyPrefs.GetPrefString("FolderPath", ""), firmwareFolder());
    EXPECT_EQ(EasyPrefs.GetPrefString("Macro15Button", ""), "Macro 15");
    EXPECT_EQ(EasyPrefs.GetPrefString("Macro15Command", "x"), "");
}

// The manual's settings page names every setting that a close writes and the
// two that only the user adds; numbered series by their first and last names.
TEST_F(StartupTest, TheManualsSettingsPageNamesEverySetting)
{
    writePrefs({});
    start()->close();
    const QStringList lines = prefsLines();
    QMap<QString, QList<int>> series; // name with "#" for its number -> the numbers
    // Names that differ only in a number are gathered: Macro1Button to Macro15Button become
    // "Macro#Button" with the numbers 1 to 15, and the page then has to name Macro1Button and
    // Macro15Button. A name without digits is entered with -1.
    for (qsizetype i = 0; i < lines.size(); i += 2) {
        const QRegularExpressionMatch number = QRegularExpression(QStringLiteral("\\d+")).match(lines[i]);
        QString name = lines[i];
        if (number.hasMatch())
            name.replace(number.capturedStart(), number.capturedLength(), u'#');
        series[name].append(number.hasMatch() ? number.captured().toInt() : -1);
    }
    series[SettingsKeys::FTPServer] = {-1};
    series[SettingsKeys::FTPPassword] = {-1};
    // With only a few names the loop below would pass while checking next to nothing.
    ASSERT_GE(series.size(), 16);

    const QString page = HelpFiles::pageText(applicationHelpFolder(), QStringLiteral("SettingsFile.htm")).text;
    for (auto it = series.cbegin(); it != series.cend(); ++it) {
        // For a name without a number both ends are -1, and the name is looked up as it stands.
        const auto [lowest, highest] = std::minmax_element(it.value().cbegin(), it.value().cend());
        for (const int n : {*lowest, *highest}) {
            QString name = it.key();
            if (n >= 0)
                name.replace(u'#', QString::number(n));
            EXPECT_TRUE(page.contains(name)) << name.toStdString();
        }
    }
}

TEST_F(StartupTest, SavedFrameAndModesAreApplied)
{
    writePrefs({"winLEFT", "100", "winTOP", "50", "winWIDTH", "700", "winHEIGHT", "640", "AdvancedMode", "true",
                "Verbose", "false", "Macro3Button", "Reset", "Macro3Command", "#RST;", "MCUChecked", "true",
                "FPGA2Checked", "true"});
    Window1* w = start();
    EXPECT_EQ(w->geometry(), QRect(100, 50, 700, 640));
    EXPECT_TRUE(Globals.m_AdvancedMode);
    // Settings count macros from 1 and the arrays from 0, so Macro3 is index 2.
    EXPECT_EQ(w->commandTesterPage()->CommandMacroButton[2]->text(), "Reset");
    EXPECT_EQ(w->mCommandMacroCommandText[2], "#RST;");
    EXPECT_FALSE(w->firmwarePage()->row(FirmwareImage::FPGA2).check->isChecked()) << "the first advanced-mode pass unchecks it again";
    w->close();
    const QStringList lines = prefsLines();
    // The box was unchecked during the start-up, and the close saves what the box shows, so the
    // "true" written above does not survive the run.
    EXPECT_EQ(lines[lines.indexOf("FPGA2Checked") + 1], "false");
    EXPECT_EQ(lines[lines.indexOf("Macro3Command") + 1], "#RST;");
}

// Saving the outer frame's position and restoring it as the inner one, or the reverse, would move
// the window by the size of its border at each start. Ten runs in a row would add such steps up.
TEST_F(StartupTest, TheFrameSurvivesTenRestartsUnchanged)
{
    writePrefs({"winLEFT", "100", "winTOP", "50", "winWIDTH", "700", "winHEIGHT", "640"});
    QRect firstFrame;
    for (int run = 0; run < 10; ++run) {
        Window1* w = start();
        // Lets pending move and resize events arrive before the frame is measured.
        QApplication::processEvents();
        ASSERT_TRUE(w->isVisible());
        EXPECT_EQ(w->geometry(), QRect(100, 50, 700, 640)) << "run " << run;
        if (run == 0)
            firstFrame = w->frameGeometry();
        EXPECT_EQ(w->frameGeometry(), firstFrame) << "run " << run;
        w->close();
        // Without this the next start() would return the closed window in place of building a new
        // one from the saved file.
        Window1::destroyInstance();
    }
    const QStringList lines = prefsLines();
    EXPECT_EQ(lines[lines.indexOf("winLEFT") + 1], "100");
    EXPECT_EQ(lines[lines.indexOf("winTOP") + 1], "50");
}

TEST_F(StartupTest, WithoutASavedFrameTheWindowManagerPlacesTheWindow)
{
    writePrefs({});
    Window1* w = start();
    // Qt sets this attribute on a widget that was given an explicit position, so its absence means
    // that the placing was left to the window manager.
    EXPECT_FALSE(w->testAttribute(Qt::WA_Moved)) << "no position is asked for";
    EXPECT_EQ(w->size(), Window1::existingInstance()->size());
    w->close();
    const QStringList lines = prefsLines();
    EXPECT_TRUE(lines.contains("winLEFT")) << "the place it was given is saved";
}

TEST_F(StartupTest, OutOfRangeTabAndFrameAreKeptUsable)
{
    // The port is present, so the fall back to page 0 is due to the tab number 9 and not to a
    // missing port. The width of 10 is raised to 600 and the height is limited to 32000.
    writePrefs({"PortName", "ttyV7sim", "Tab", "9", "winWIDTH", "10", "winHEIGHT", "999999999"});
    Window1* w = start();
    EXPECT_EQ(w->TabPanel1->currentIndex(), 0);
    EXPECT_EQ(w->width(), 600);
    EXPECT_LE(w->height(), 32000);
}

TEST_F(StartupTest, ClosingDuringTheStartupWritesNothing)
{
    // A device that does not answer keeps the start-up waiting, so the close at 1000 ms of virtual
    // time falls inside it. Such a close leaves the settings file as it was, unlike one after the
    // start-up.
    device.config().silent = true;
    writePrefs({"PortName", "ttyV7sim", "Tab", "1"});
    const QStringList before = prefsLines();
    clock.afterMs(1000, [] { Window1::existingInstance()->close(); });
    Window1* w = start();
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(prefsLines(), before);
}

// Holds back the first expose event of the start-up notice's window until
// 300 ms later, as a window manager maps and exposes a window only after the
// toolkit asked for it, and notes how many writes the device had seen when
// the notice was first painted.
class LateNoticeExposure : public QObject {
public:
    LateNoticeExposure(const V7Device& device, VirtualClock& clock) : m_device(device), m_clock(clock)
    {
        qApp->installEventFilter(this);
    }
    ~LateNoticeExposure() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const initWin* notice = initWin::existingInstance();
        if (!notice)
            return false;
        QWindow* window = notice->windowHandle();
        if (event->type() == QEvent::Expose && watched == static_cast<QObject*>(window) && !m_heldBack) {
            m_heldBack = true;
            const QRegion region = static_cast<QExposeEvent*>(event)->region();
            m_clock.afterMs(
                300,
                [window = QPointer<QWindow>(window), region] {
                    QExposeEvent late(region);
                    if (window)
                        QCoreApplication::sendEvent(window, &late);
                },
                VirtualClock::ActionKind::NotUserInput);
            return true;
        }
        if (event->type() == QEvent::Paint && watched == notice && writesAtFirstPaint < 0)
            writesAtFirstPaint = int(m_device.wire().size());
        return false;
    }
    int writesAtFirstPaint = -1;

private:
    const V7Device& m_device;
    VirtualClock& m_clock;
    bool m_heldBack = false;
};

// The start-up notice is painted with its text before the device check's
// first exchange, which processes no events for seconds when the device is
// silent, also when its window is exposed only a while after it was shown.
TEST_F(StartupTest, TheNoticeIsPaintedBeforeTheDeviceCheckBegins)
{
    device.config().silent = true;
    writePrefs({"PortName", "ttyV7sim"});
    const LateNoticeExposure exposure(device, clock);
    start();
    EXPECT_EQ(exposure.writesAtFirstPaint, 0) << "-1: never painted; more: painted only after the check began";
}

// A termination request (logout, kill) at a moment of the start-up: while
// the notice is first shown, during the revision reads of a device that
// answers slowly, and during the retries of one that is silent. The windows
// close, the notice deletes itself, the start-up stops and nothing of the
// run is saved.
struct StartupMoment {
    int ms;
    bool silent;
};
class TerminationDuringStartup : public StartupTest, public ::testing::WithParamInterface<StartupMoment> {};

TEST_P(TerminationDuringStartup, EndsTheRunCleanly)
{
    device.config().silent = GetParam().silent;
    device.config().latencyUs = 100'000;
    writePrefs({"PortName", "ttyV7sim", "Tab", "1"});
    const QStringList before = prefsLines();
    bool noticeGone = false;
    bool startupRunning = false;
    clock.afterMs(GetParam().ms, [&] {
        // Read before the request and asserted after start(), so a case whose moment falls outside
        // the start-up fails and does not pass without having tested anything.
        startupRunning = Window1::existingInstance()->mStartup;
        Termination::request();
        // A quit closes every window; the notice deletes itself.
        QApplication::closeAllWindows();
        // An object given to deleteLater() is deleted when control returns to the event loop,
        // which does not happen within this callback. Sending the deferred deletions by hand lets
        // the notice go before it is looked up.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        noticeGone = initWin::existingInstance() == nullptr;
    }, VirtualClock::ActionKind::NotUserInput);
    Window1* w = start();
    ASSERT_TRUE(startupRunning);
    EXPECT_TRUE(noticeGone);
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(w->isVisible());
    // The file must be the same line for line, so not even the window's frame may have been saved.
    EXPECT_EQ(prefsLines(), before);
}

INSTANTIATE_TEST_SUITE_P(Moments, TerminationDuringStartup,
                         ::testing::Values(StartupMoment{0, false}, StartupMoment{150, false},
                                           StartupMoment{450, false}, StartupMoment{1000, true},
                                           StartupMoment{5000, true}),
                         [](const auto& info) {
                             // Gives names such as "150MsAnswering"; GoogleTest accepts only
                             // letters, digits and underscores here.
                             return std::to_string(info.param.ms) + (info.param.silent ? "MsSilent" : "MsAnswering");
                         });

// A termination request in the start-up notice's wait, which runs the
// request: the device check that would follow never begins, and the port is
// not even opened.
TEST_F(StartupTest, ATerminationBeforeTheDeviceCheckLeavesTheDeviceAlone)
{
    writePrefs({"PortName", "ttyV7sim", "Tab", "1"});
    const LateNoticeExposure exposure(device, clock);
    bool inTheNoticesWait = false;
    clock.afterMs(
        100,
        [&] {
            const initWin* notice = initWin::existingInstance();
            inTheNoticesWait = notice && !notice->testAttribute(Qt::WA_Mapped);
            Termination::request();
        },
        VirtualClock::ActionKind::NotUserInput);
    Window1* w = start();
    ASSERT_TRUE(inTheNoticesWait);
    EXPECT_FALSE(port->isOpen());
    EXPECT_TRUE(device.wire().isEmpty());
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(StartupTest, DamagedSettingsFileDoesNotStopTheStartup)
{
    // The first pair stays readable so that no agreement dialog stops the test. After it come zero
    // bytes, bytes that are not valid UTF-8 and a last name without a value.
    static const char kDamaged[] = "First\n1\n\0\0\xff\xfe\nwinWIDTH\n\x80\x81\nTab";
    QFile f(home.config() + "V7UtilPrefs");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The length has to be given, since the zero bytes inside would otherwise end the text early.
    // The subtracted one is the literal's closing zero.
    f.write(QByteArray(kDamaged, sizeof kDamaged - 1));
    f.close();
    Window1* w = start();
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->mStartup);
}

// Adds a finished start-up on the simulated port, and access to the message box that the link test
// shows.
class LinkTest : public StartupTest {
protected:
    Window1* startOnPort()
    {
        writePrefs({"PortName", "ttyV7sim", "Tab", "0"});
        Window1* w = start();
        device.clearWire();
        return w;
    }
    QString message() const
    {
        MyMsgBoxWin* box = MyMsgBoxWin::existingInstance();
        // A box that is absent or hidden gives an empty text, so an old message is not mistaken
        // for a new one.
        return box && box->isVisible() ? box->message() : QString();
    }
};

TEST_F(LinkTest, MainFirmwareAnswering)
{
    device.config().baud = 9600;
    Window1* w = startOnPort();
    // Replaces the title set by the start-up, so the check below shows that the link test writes
    // it anew.
    w->setWindowTitle("before");
    w->portPage()->TestCommunicationsButton->click();
    // The box breaks the text after the revision and ends it with a period; the log has the same
    // words on one line without that period.
    EXPECT_EQ(message(), "V7 MCU Revision 01.35. \nttyV7sim RS232 speed 9600 bit/s.");
    EXPECT_EQ(logLines().last(), "V7 MCU Revision 01.35. ttyV7sim RS232 speed 9600 bit/s");
    EXPECT_EQ(w->windowTitle(), "Tarvonix V7 Utility Revision 1.0.0 on ttyV7sim at 9600 bit/s");
    EXPECT_EQ(w->firmwarePage()->row(FirmwareImage::MCU).installedText->text(), "01.35");
    EXPECT_TRUE(w->configurationPage()->SaveConfigButton->isEnabled());
    EXPECT_TRUE(w->portPage()->TestCommunicationsButton->isEnabled());
    EXPECT_EQ(prompts.openedDocuments, QStringList()) << "the link test opens no release notes";
}

TEST_F(LinkTest, BootLoaderAnswering)
{
    Window1* w = startOnPort();
    // Switched only after the start-up, so the labels, the buttons and the title hold values from
    // the main firmware that the link test must now replace or leave.
    device.setMode(V7Device::Mode::BootLoader);
    w->setWindowTitle("before");
    w->portPage()->TestCommunicationsButton->click();
    EXPECT_EQ(message(), "V7 boot loader is ready for firmware load. RS232 38400 bps.");
    EXPECT_EQ(logLines().last(), "V7 boot loader is ready for firmware load.");
    EXPECT_EQ(installedLabels(w), QStringList(7, "--"));
    EXPECT_FALSE(w->configurationPage()->SaveConfigButton->isEnabled());
    EXPECT_FALSE(w->configurationPage()->RestoreConfigButton->isEnabled());
    EXPECT_EQ(w->windowTitle(), "before");
    // In the boot loader the MCU image counts as new even though the firmware folder holds no file
    // for it.
    EXPECT_TRUE(w->firmwarePage()->row(FirmwareImage::MCU).newAvailable);
    EXPECT_TRUE(w->firmwarePage()->SendV7Button->isEnabled());
}

TEST_F(LinkTest, NothingAnswering)
{
    Window1* w = startOnPort();
    device.config().silent = true;
    const int lines = logLines().size();
    w->portPage()->TestCommunicationsButton->click();
    EXPECT_EQ(message(), "V7 is not responding.");
    EXPECT_EQ(logLines().size(), lines) << "nothing is logged";
    // Two dashes mean that a check got no revision. The three dashes in the start-up tests are
    // what the labels show when no check has filled them.
    EXPECT_EQ(installedLabels(w), QStringList(7, "--"));
    EXPECT_FALSE(w->configurationPage()->SaveConfigButton->isEnabled());
    EXPECT_FALSE(w->firmwarePage()->SendV7Button->isEnabled());
}

TEST_F(LinkTest, ConfigurationButtonsFollowTheMcuRevision)
{
    Window1* w = startOnPort();
    EXPECT_TRUE(w->configurationPage()->SaveConfigButton->isEnabled());
    // One step below the 01.35 at which the start-up enabled the buttons, so keeping their state
    // means that they stay enabled.
    device.config().values["#RVM;"] = "01.34";
    w->portPage()->TestCommunicationsButton->click();
    EXPECT_TRUE(w->configurationPage()->SaveConfigButton->isEnabled()) << "below 01.35 the buttons keep their state";
}

TEST_F(LinkTest, ChoosingAndRefreshingPorts)
{
    Window1* w = startOnPort();
    // Only successful opens are counted: the failed ttyS0 adds none, going back to ttyV7sim makes
    // 2 and the refresh makes 3.
    EXPECT_EQ(port->openCount(), 1);
    w->portPage()->SerialPortMenu->setCurrentIndex(0);
    EXPECT_EQ(prompts.messages, QStringList{"Unable to open serial port ttyS0\n/dev/ttyS0: No such file or directory."});
    EXPECT_FALSE(port->isOpen());
    EXPECT_EQ(w->portPage()->m_PortName, "ttyS0");

    w->portPage()->SerialPortMenu->setCurrentIndex(1);
    EXPECT_TRUE(port->isOpen());
    EXPECT_EQ(port->openCount(), 2);

    w->portPage()->RefreshPortButton->click();
    EXPECT_EQ(w->portPage()->SerialPortMenu->count(), 2);
    EXPECT_EQ(w->portPage()->SerialPortMenu->currentIndex(), 1);
    EXPECT_EQ(port->openCount(), 3) << "the same row is selected again and its port reopened";

    EXPECT_TRUE(device.wire().isEmpty()) << "choosing a port does not talk to the device";
}

TEST_F(LinkTest, RefreshFindsTheChosenPortByItsName)
{
    device.config().baud = 9600;
    Window1* w = startOnPort();
    const QString title = w->windowTitle();
    // Moves ttyV7sim from row 1 to row 2. A refresh that went by the row would now choose ttyS0,
    // so the port has to be found by its name.
    ports.prepend(SerialPortEntry{"ttyUSB0", "/dev/ttyUSB0"});
    w->portPage()->RefreshPortButton->click();
    EXPECT_EQ(w->portPage()->SerialPortMenu->currentText(), "ttyV7sim");
    EXPECT_EQ(w->portPage()->m_Port, 2);
    EXPECT_EQ(w->portPage()->m_PortName, "ttyV7sim");
    EXPECT_TRUE(port->isOpen());
    EXPECT_EQ(port->openCount(), 2);
    EXPECT_EQ(w->windowTitle(), title);
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join(" | ").toStdString();

    // Letter case does not matter.
    ports = {{"TTYV7SIM", "/dev/ttyV7sim"}};
    w->portPage()->RefreshPortButton->click();
    EXPECT_EQ(w->portPage()->SerialPortMenu->currentIndex(), 0);
    EXPECT_TRUE(port->isOpen());
}

TEST_F(LinkTest, RefreshWithoutTheChosenPortSelectsNoneAndClosesIt)
{
    Window1* w = startOnPort();
    w->portPage()->TestCommunicationsButton->click();
    // The title has to name the port first, or its removal by the refresh could not be seen.
    ASSERT_TRUE(w->windowTitle().contains("ttyV7sim"));
    ports = {{"ttyUSB0", "/dev/ttyUSB0"}, {"ttyS0", "/dev/ttyS0"}};
    w->portPage()->RefreshPortButton->click();
    EXPECT_EQ(w->portPage()->SerialPortMenu->count(), 2);
    EXPECT_EQ(w->portPage()->SerialPortMenu->currentIndex(), -1);
    EXPECT_EQ(w->portPage()->m_Port, -1);
    EXPECT_EQ(w->portPage()->m_PortName, "ttyV7sim") << "the name is kept for the next refresh and the settings";
    EXPECT_FALSE(port->isOpen());
    EXPECT_EQ(w->windowTitle(), "Tarvonix V7 Utility Revision 1.0.0");
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join(" | ").toStdString();

    // Plugged in again: the next refresh finds it.
    ports.append(SerialPortEntry{"ttyV7sim", "/dev/ttyV7sim"});
    w->portPage()->RefreshPortButton->click();
    // The port was appended as the third entry, so it returns at row 2 and no longer at row 1.
    EXPECT_EQ(w->portPage()->m_Port, 2);
    EXPECT_TRUE(port->isOpen());
}

// An unplugged adapter: the next action ends at once with one line naming
// the port, the title drops it, and once the adapter is back the action
// after that opens the port again by its name.
TEST_F(LinkTest, PortThatWentAwayIsReopenedByTheNextAction)
{
    Window1* w = startOnPort();
    w->portPage()->TestCommunicationsButton->click();
    ASSERT_TRUE(w->windowTitle().endsWith("on ttyV7sim at 38400 bit/s"));
    port->unplug();
    const qint64 start = clock.microseconds();
    w->portPage()->TestCommunicationsButton->click();
    EXPECT_LT(clock.microseconds() - start, 1'000'000) << "no retries on a port that went away";
    // The loss is reported from the event loop.
    clock.processEvents();
    EXPECT_EQ(message(), "V7 is not responding.");
    EXPECT_EQ(logLines().filter("went away").size(), 1);
    EXPECT_TRUE(logLines().contains("The serial port /dev/ttyV7sim went away; check the cable and the adapter."));
    EXPECT_EQ(w->windowTitle(), "Tarvonix V7 Utility Revision 1.0.0");
    EXPECT_EQ(installedLabels(w), QStringList(7, "--"));

    port->plugBackIn();
    w->portPage()->TestCommunicationsButton->click();
    EXPECT_TRUE(port->isOpen());
    EXPECT_EQ(message(), "V7 MCU Revision 01.35. \nttyV7sim RS232 speed 38400 bit/s.");
    EXPECT_TRUE(w->windowTitle().endsWith("on ttyV7sim at 38400 bit/s"));
}

// The loss of the port is noticed where it happens, mostly inside a wait
// that takes no user input; it is reported from the event loop after it, so
// a click made meanwhile still waits for the wait's end.
struct PortLossCase {
    const char* name;
    int clickAfterMs;
    // Runs the wait in which the loss is noticed.
    std::function<void(VirtualClock&, SimulatedPort&)> wait;
};

void PrintTo(const PortLossCase& c, std::ostream* os) { *os << c.name; }

class PortLossTest : public LinkTest, public ::testing::WithParamInterface<PortLossCase> {};

TEST_P(PortLossTest, IsReportedFromTheEventLoopOnceTheWaitHasEnded)
{
    Window1* w = startOnPort();
    w->portPage()->TestCommunicationsButton->click();
    ASSERT_TRUE(w->windowTitle().endsWith("on ttyV7sim at 38400 bit/s"));
    bool waiting = true;
    qint64 clickUs = -1;
    bool clickedInside = false;
    clock.afterMs(GetParam().clickAfterMs, [&] {
        clickUs = clock.microseconds();
        clickedInside = waiting;
    });
    GetParam().wait(clock, *port);
    waiting = false;
    ASSERT_TRUE(port->gone());
    EXPECT_TRUE(logLines().filter("went away").isEmpty()) << "nothing is reported inside the wait";
    EXPECT_FALSE(clickedInside) << "the click ran at " << clickUs;

    clock.processEvents();
    EXPECT_GE(clickUs, 0);
    EXPECT_FALSE(clickedInside);
    EXPECT_EQ(logLines().filter("went away"),
              QStringList{"The serial port /dev/ttyV7sim went away; check the cable and the adapter."});
    EXPECT_EQ(w->windowTitle(), "Tarvonix V7 Utility Revision 1.0.0");
}

INSTANTIATE_TEST_SUITE_P(
    Waits, PortLossTest,
    ::testing::Values(
        // The restart wait after an MCU load: the port's notifier finds the
        // line hung up inside the long sleep.
        PortLossCase{"restartWait", 500,
                     [](VirtualClock& clock, SimulatedPort& port) {
                         clock.afterMs(1000, [&port] {
                             port.unplug();
                             port.bytesAvailable();
                         }, VirtualClock::ActionKind::NotUserInput);
                         clock.sleepMs(20000);
                     }},
        // A reply wait: the exchange itself finds the port gone.
        PortLossCase{"replyWait", 0,
                     [](VirtualClock&, SimulatedPort& port) {
                         port.unplug();
                         RadioState.Refresh(1);
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

// A port that another program held at the start: the next device action
// opens it again, and says why when it still cannot.
TEST_F(LinkTest, APortBusyAtTheStartIsOpenedByTheNextDeviceAction)
{
    portHeldElsewhere = true;
    Window1* w = startOnPort();
    const QString busy = "/dev/ttyV7sim: the port is in use by another program (Device or resource busy). "
                         "Close that program and try again.";
    EXPECT_EQ(prompts.messages, QStringList{"Error opening serial port\n" + busy}) << "one box at the start";
    EXPECT_FALSE(port->isOpen());

    w->portPage()->TestCommunicationsButton->click();
    EXPECT_EQ(prompts.messages.mid(1), QStringList{"Unable to open serial port ttyV7sim\n" + busy});
    EXPECT_EQ(message(), "") << "the port's box alone";
    EXPECT_TRUE(device.wire().isEmpty());

    port->holdElsewhere(false);
    w->portPage()->TestCommunicationsButton->click();
    EXPECT_TRUE(port->isOpen());
    EXPECT_EQ(message(), "V7 MCU Revision 01.35. \nttyV7sim RS232 speed 38400 bit/s.");
    EXPECT_EQ(w->windowTitle(), "Tarvonix V7 Utility Revision 1.0.0 on ttyV7sim at 38400 bit/s");
    EXPECT_EQ(prompts.messages.size(), 2);
    EXPECT_EQ(port->openCount(), 1);
}

struct BusyPortCase {
    const char* name;
    std::function<void(Window1*)> act;
    QByteArray written;
    // What the action would have left behind, had it gone on.
    std::function<void(Window1*)> expectUntouched = {};
};

void PrintTo(const BusyPortCase& c, std::ostream* os) { *os << c.name; }

class BusyPortTest : public LinkTest, public ::testing::WithParamInterface<BusyPortCase> {};

TEST_P(BusyPortTest, TheNextDeviceActionOpensThePortOnceItIsFree)
{
    portHeldElsewhere = true;
    Window1* w = startOnPort();
    // Freed before the action, so opening succeeds at the first try and the box from the start
    // remains the only one.
    port->holdElsewhere(false);
    GetParam().act(w);
    EXPECT_TRUE(port->isOpen());
    ASSERT_FALSE(device.wire().isEmpty());
    // The first write has to be the action's own, which shows that opening the port on demand
    // neither swallows the command nor sends anything ahead of it.
    EXPECT_EQ(device.wire().first().bytes, GetParam().written);
    EXPECT_EQ(prompts.messages.size(), 1) << "only the start's box";
}

// The port is still held: the action ends with the port's box alone.
// Nothing is written, waited for or logged, and no "not responding" follows.
TEST_P(BusyPortTest, AReopenThatFailsEndsTheActionWithThePortsBoxAlone)
{
    portHeldElsewhere = true;
    Window1* w = startOnPort();
    const QStringList log = logLines();
    const qint64 start = clock.microseconds();
    GetParam().act(w);
    EXPECT_EQ(prompts.messages.mid(1),
              QStringList{"Unable to open serial port ttyV7sim\n/dev/ttyV7sim: the port is in use by another program "
                          "(Device or resource busy). Close that program and try again."});
    EXPECT_EQ(message(), "");
    EXPECT_EQ(logLines(), log);
    EXPECT_EQ(clock.microseconds(), start);
    EXPECT_TRUE(device.wire().isEmpty());
    if (GetParam().expectUntouched)
        GetParam().expectUntouched(w);
    EXPECT_FALSE(DeviceOperation::running());
}

INSTANTIATE_TEST_SUITE_P(
    Actions, BusyPortTest,
    ::testing::Values(BusyPortCase{"checkVersions", [](Window1* w) { w->firmwarePage()->GetRevButton->click(); }, ";="},
                      BusyPortCase{"linkTest", [](Window1* w) { w->portPage()->TestCommunicationsButton->click(); }, ";="},
                      BusyPortCase{"typedCommand",
                                   [](Window1* w) {
                                       w->commandTesterPage()->TesterField->setText("#RVM;");
                                       QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
                                       w->commandTesterPage()->TesterField_KeyDown(&key);
                                   },
                                   "#RVM;",
                                   [](Window1* w) {
                                       EXPECT_EQ(w->commandTesterPage()->TesterField->text(), "#RVM;");
                                       EXPECT_EQ(w->commandTesterPage()->TesterTermField->toPlainText(), "");
                                   }},
                      BusyPortCase{"capture", [](Window1* w) { w->captureImagePage()->CaptureImageButton_Action(); }, "#BMP;",
                                   [](Window1*) { EXPECT_EQ(ImagePage.m_bitmapReadState, 0) << "no capture runs"; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkTest, CheckVersionsNowScansReadsAndCompares)
{
    Window1* w = startOnPort();
    // The file's 01.40 is newer than the device's 01.35, and the notes are there for the alert to
    // open.
    addFirmwareFiles(firmwareFolder(), {"v7m0140.hex", "v7fwnotes.rtf"});
    bool disabledWhileRunning = false;
    // Planned for 0 ms, it runs at the first wait of the action, when the button has to be
    // disabled.
    clock.afterMs(0, [&] { disabledWhileRunning = !w->firmwarePage()->GetRevButton->isEnabled(); });
    w->firmwarePage()->GetRevButton->click();
    EXPECT_TRUE(disabledWhileRunning);
    EXPECT_TRUE(w->firmwarePage()->GetRevButton->isEnabled());
    EXPECT_EQ(w->firmwarePage()->row(FirmwareImage::MCU).availableText->text(), "01.40");
    // The start-up has already logged a revision line, so only the last two lines are compared.
    // Their order shows that the revisions are read before they are compared.
    EXPECT_EQ(logLines().mid(logLines().size() - 2),
              (QStringList{"V7 MCU revision 01.35. ttyV7sim RS232 speed 38400 bit/s",
                           "New firmware is available for your V7"}));
    EXPECT_TRUE(w->firmwarePage()->row(FirmwareImage::MCU).newAvailable);
    EXPECT_EQ(prompts.openedDocuments, QStringList{firmwareFolder() + "v7fwnotes.rtf"});
    EXPECT_TRUE(w->firmwarePage()->SendV7AllButton->isEnabled());
}

TEST_F(LinkTest, SecondDeviceActionWhileOneWaitsIsRefused)
{
    Window1* w = startOnPort();
    // The revision reads fail slowly, processing events in their log calls.
    device.config().values.clear();
    // Falls inside the link test started below. The refused click must beep and do nothing else.
    clock.afterMs(100, [w] { w->firmwarePage()->GetRevButton->click(); });
    const int beeps = prompts.beeps;
    // The version check logs "revision" with a small r and the link test "Revision" with a
    // capital, so this pattern, which minds letter case, counts version checks alone. The start-up
    // has logged one, hence the comparison with a count taken before.
    const int checks = logLines().filter(QRegularExpression("^V7 MCU revision ")).size();
    w->portPage()->TestCommunicationsButton->click();
    EXPECT_EQ(prompts.beeps, beeps + 1);
    EXPECT_EQ(logLines().filter(QRegularExpression("^V7 MCU revision ")).size(), checks)
        << "the version check did not run";
}

// The link test and the refresh raise mStartup around a quiet call; a close
// that comes then waits for the action's end and writes the settings.
TEST_F(LinkTest, CloseDuringTheLinkTestsQuietCheckIsDeferred)
{
    Window1* w = startOnPort();
    // Together with the scan on the next line this puts 01.40 beside the installed 01.35, which
    // gives the quiet comparison a line to log.
    addFirmwareFiles(firmwareFolder(), {"v7m0140.hex"});
    w->Checklocalfiles();
    bool closedQuietly = false;
    // That logged line is the moment for the close: the handler waits for a change of the log
    // while mStartup is raised. The flag keeps later changes from closing again, and shows
    // afterwards that the moment came.
    QObject::connect(w->StatusField, &QPlainTextEdit::textChanged, w, [&] {
        if (w->mStartup && !closedQuietly) {
            closedQuietly = true;
            w->close();
        }
    });
    w->portPage()->TestCommunicationsButton->click();
    ASSERT_TRUE(closedQuietly);
    EXPECT_FALSE(w->isVisible());
    // startOnPort() writes no winLEFT, so finding it shows that the close saved the settings. A
    // close that was taken for one during the start-up would not have.
    EXPECT_TRUE(prefsLines().contains("winLEFT")) << "the settings are written";
}

TEST_F(LinkTest, CloseDuringTheRefreshIsDeferred)
{
    Window1* w = startOnPort();
    const QList<SerialPortEntry> list = ports;
    bool closedQuietly = false;
    // The refresh asks for the ports while mStartup is raised, which makes this call a place to
    // close from. The lambda refers to locals of this test, so it must not be called once the body
    // has ended; TearDown takes it away.
    SerialPortList::setSystemPortsProvider([&] {
        if (w->mStartup && !closedQuietly) {
            closedQuietly = true;
            w->close();
        }
        return list;
    });
    w->portPage()->RefreshPortButton->click();
    ASSERT_TRUE(closedQuietly);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(prefsLines().contains("winLEFT")) << "the settings are written";
}

TEST_F(LinkTest, CloseDuringAnOperationWaitsForItsEnd)
{
    Window1* w = startOnPort();
    // Without an answer to this query the read has to wait, so the close at 300 ms lands in the
    // middle of the operation.
    device.config().values.remove("#RVF00;");
    clock.afterMs(300, [w] { w->close(); });
    w->portPage()->TestCommunicationsButton->click();
    EXPECT_FALSE(w->isVisible());
    const QStringList lines = prefsLines();
    EXPECT_TRUE(lines.contains("winLEFT"));
}

// A termination signal during a device check's revision reads, on a device
// for which newer firmware is at hand: the check sends no further command,
// the program ends, and no release notes open for a person who has gone.
struct CheckAction {
    const char* name;
    // Runs the check once the start-up has ended; none: the start-up's check.
    std::function<void(Window1&)> run;
};

void PrintTo(const CheckAction& action, std::ostream* os) { *os << action.name; }

class TerminationDuringADeviceCheck : public LinkTest, public ::testing::WithParamInterface<CheckAction> {};

TEST_P(TerminationDuringADeviceCheck, SendsNoFurtherCommandAndEndsTheProgram)
{
    const CheckAction& action = GetParam();
    addFirmwareFiles(firmwareFolder(), {"v7m0140.hex", "v7fwnotes.rtf"});
    std::optional<TerminationSignal> signal;
    Window1* w = nullptr;
    if (action.run) {
        w = startOnPort();
        signal.emplace(clock, device, "38400:#RVM;");
        action.run(*w);
    } else {
        writePrefs({"PortName", "ttyV7sim", "Tab", "1"});
        signal.emplace(clock, device, "38400:#RVM;");
        w = start();
    }
    ASSERT_TRUE(signal->raised());
    EXPECT_EQ(signal->writesAfter(), QStringList());
    EXPECT_TRUE(signal->requestRuns());
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(prompts.openedDocuments, QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Checks, TerminationDuringADeviceCheck,
    ::testing::Values(CheckAction{"startup", nullptr},
                      CheckAction{"checkVersionsNow", [](Window1& w) { w.firmwarePage()->GetRevButton->click(); }},
                      CheckAction{"testCommunications",
                                  [](Window1& w) { w.portPage()->TestCommunicationsButton->click(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A close that has to wait for an operation beeps at once, so the user
// knows it was heard; a termination has no one to tell.
TEST_F(LinkTest, ACloseThatHasToWaitBeepsAndGoesAheadAfterTheOperation)
{
    Window1* w = startOnPort();
    const int beeps = prompts.beeps;
    {
        DeviceOperation operation;
        w->close();
        EXPECT_EQ(prompts.beeps, beeps + 1);
        EXPECT_TRUE(w->isVisible()) << "the close waits";
        Termination::request();
        EXPECT_EQ(prompts.beeps, beeps + 1) << "no beep for a termination";
    }
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(quits, 1);
}

// A close that waits for an operation does nothing once the window is gone
// before the operation ends.
TEST_F(LinkTest, AWaitingCloseEndsWithItsWindow)
{
    Window1* w = startOnPort();
    {
        DeviceOperation operation;
        w->close();
        Window1::destroyInstance();
    }
    EXPECT_EQ(Window1::existingInstance(), nullptr);
    EXPECT_EQ(quits, 0);
}

// Actions that wait for the operations to end run once they have, each only
// while its context object is still there; with none running, at once.
TEST(DeviceOperationTest, AWaitingActionRunsOnlyWhileItsContextLives)
{
    DeviceOperation::reset();
    QStringList ran;
    QObject kept;
    auto gone = std::make_unique<QObject>();
    {
        DeviceOperation operation;
        DeviceOperation::whenIdle(gone.get(), [&] { ran << "gone"; });
        DeviceOperation::whenIdle(&kept, [&] { ran << "kept"; });
        gone.reset();
        EXPECT_TRUE(ran.isEmpty());
    }
    EXPECT_EQ(ran, QStringList{"kept"});
    DeviceOperation::whenIdle(&kept, [&] { ran << "at once"; });
    EXPECT_EQ(ran, (QStringList{"kept", "at once"}));
}

// A settings file that cannot be written at the close is reported with its
// name and the system's reason: in a message box when the user closes the
// window, on standard error when a termination ends the program.
class UnwritableSettings : public StartupTest, public ::testing::WithParamInterface<bool> {};

TEST_P(UnwritableSettings, AreReportedByNameAndReason)
{
    const bool terminated = GetParam();
    writePrefs({});
    Window1* w = start();
    // Below a regular file nothing can be made.
    QFile blocker(home.path() + "/blocker");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EasyPrefs.prefFile = blocker.fileName() + "/V7UtilPrefs";
    const QString report = "Cannot write the settings file \"" + EasyPrefs.prefFile + "\": "
                           + QString::fromLocal8Bit(std::strerror(ENOTDIR));

    QTemporaryFile errors;
    ASSERT_TRUE(errors.open());
    std::fflush(stderr);
    const int savedStderr = ::dup(STDERR_FILENO);
    ::dup2(errors.handle(), STDERR_FILENO);
    if (terminated)
        Termination::request();
    else
        w->close();
    std::fflush(stderr);
    ::dup2(savedStderr, STDERR_FILENO);
    ::close(savedStderr);

    EXPECT_FALSE(w->isVisible());
    // The descriptor moved the shared offset to the end.
    errors.seek(0);
    const QString written = QString::fromLocal8Bit(errors.readAll());
    if (terminated) {
        EXPECT_TRUE(prompts.messages.isEmpty()) << "no box waits for an answer";
        EXPECT_EQ(written.count(report + "\n"), 1) << written.toStdString();
    } else {
        EXPECT_EQ(prompts.messages, QStringList{report});
        EXPECT_FALSE(written.contains(report)) << written.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, UnwritableSettings, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "terminated" : "closedByTheUser"); });

// Settings whose bytes do not fit at the close are reported by name and the
// system's reason, and the old file stays as it was, with no new file
// beside it.
class SettingsWithoutRoom : public StartupTest, public ::testing::WithParamInterface<NoRoom> {};

TEST_P(SettingsWithoutRoom, AreReportedAndTheOldFileStays)
{
    writePrefs({});
    Window1* w = start();
    FolderWithoutRoom full(GetParam(), home.path() + "/full");
    if (!full.notMade().isEmpty())
        GTEST_SKIP() << full.notMade().toStdString();
    EasyPrefs.prefFile = home.path() + "/full/V7UtilPrefs";
    const QByteArray old = "First\n1\nTab\n3\n";
    {
        QFile file(EasyPrefs.prefFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(old);
    }

    full.whileFull([&] { w->close(); });

    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(prompts.messages,
              QStringList{"Cannot write the settings file \"" + EasyPrefs.prefFile + "\": " + full.reason()});
    QFile kept(EasyPrefs.prefFile);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), old);
    EXPECT_EQ(full.entries(), QStringList{"V7UtilPrefs"}) << "no temporary file left";
}

INSTANTIATE_TEST_SUITE_P(NoRoom, SettingsWithoutRoom, ::testing::ValuesIn(kEveryNoRoom),
                         ::testing::PrintToStringParamName());

// The settings name leads to something other than a regular file by the time
// of the close: nothing is put in its place or written into it, and the box
// names the file. A link to a regular file is written through.
class SettingsName : public StartupTest, public ::testing::WithParamInterface<NameLeadsTo> {};

TEST_P(SettingsName, IsWrittenOnlyWhereItLeadsToARegularFile)
{
    writePrefs({});
    Window1* w = start();
    const QString path = home.config() + "V7UtilPrefs";
    ASSERT_TRUE(QFile::remove(path));
    const NodeUnderName node(GetParam(), path);
    if (!node.notMade().isEmpty())
        GTEST_SKIP() << node.notMade().toStdString();

    w->close();

    EXPECT_FALSE(w->isVisible());
    if (GetParam() == NameLeadsTo::LinkToRegularFile) {
        EXPECT_TRUE(prompts.messages.isEmpty());
        EXPECT_TRUE(node.writtenThrough().startsWith("First\n1\n")) << node.writtenThrough().toStdString();
    } else {
        EXPECT_EQ(prompts.messages, QStringList{"Cannot write the settings file \"" + path + "\": not a regular file"});
        EXPECT_TRUE(node.leftAsItWas());
    }
}

INSTANTIATE_TEST_SUITE_P(LeadingTo, SettingsName, ::testing::ValuesIn(kEveryNameKind), nameKindTestName);

} // namespace
