#include "ui/Window1.h"

#include "core/Clock.h"
#include "core/DefaultFolders.h"
#include "core/DeviceOperation.h"
#include "core/EasyPrefs.h"
#include "core/Platform.h"
#include "core/ProgramInfo.h"
#include "core/Prompts.h"
#include "core/SerialPort.h"
#include "core/SettingsKeys.h"
#include "core/TerminationState.h"
#include "firmware/FTP.h"
#include "tester/CommandMacroWin.h"
#include "ui/LicenseAgreement.h"
#include "ui/MenuBar1.h"
#include "ui/initWin.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>

#include <algorithm>
#include <cstdio>

namespace {
// The toolkit keeps frames within these bounds.
int clampPosition(qint64 v) { return int(std::clamp<qint64>(v, -32000, 32000)); }
int clampSize(qint64 v, int minimum) { return int(std::clamp<qint64>(v, minimum, 32000)); }

// Under a window manager the notice's window is mapped and exposed only
// after the event pass that follows show(), and the device check after it
// processes no events for seconds: without this the notice would stand as
// an empty box all that time.
constexpr int kNoticeExposureWaitMs = 1000;

void showNoticeDrawn(const QPointer<initWin>& notice)
{
    // The toolkit marks a widget mapped once it has taken its window's exposure.
    Platform::clock().waitWithoutInput(kNoticeExposureWaitMs,
                                       [notice] { return !notice || notice->testAttribute(Qt::WA_Mapped); });
    if (notice)
        notice->repaint();
}

bool hasPref(const QString& name)
{
    const QString absent = QStringLiteral("\n");
    return EasyPrefs.GetPrefString(name, absent) != absent;
}
} // namespace

void Window1::Event_Open()
{
    mStartup = true;
    setWindowTitle(mainWindowTitle());

    EasyPrefs.InitPrefFile(SettingsKeys::FileName);
    m_port->m_Port = -1;
    m_port->m_PortName = EasyPrefs.GetPrefString(SettingsKeys::PortName, QString());
    Globals.m_FolderPath = EasyPrefs.GetPrefString(SettingsKeys::FolderPath, QString());
    Globals.m_ConfigFolderPath = EasyPrefs.GetPrefString(SettingsKeys::ConfigFolderPath, QString());
    Globals.m_Verbose = EasyPrefs.GetPrefBoolean(SettingsKeys::Verbose, false);
    Globals.m_AdvancedMode = EasyPrefs.GetPrefBoolean(SettingsKeys::AdvancedMode, false);
    FTP.FTPServer = EasyPrefs.GetPrefString(SettingsKeys::FTPServer, FTPModule::kDefaultServer);
    FTP.FTPPassword = EasyPrefs.GetPrefString(SettingsKeys::FTPPassword, FTPModule::kDefaultPassword);
    menuBar1->ViewAdvancedMode->setChecked(Globals.m_AdvancedMode);
    menuBar1->ViewTraceMenu->setChecked(Globals.m_Verbose);

    const qint64 tab = EasyPrefs.GetPrefNumber(SettingsKeys::Tab, 0);
    Globals.m_TabPanel = tab >= 0 && tab <= 4 ? tab : 0;

    m_firmware->restoreCheckBoxes();

    Globals.m_FirmwareStatus = QStringLiteral("Unknown");
    SetAdvancedControls(Globals.m_AdvancedMode);

    for (int i = 0; i < CommandMacroWin::kMacros; ++i)
        mCommandMacroButtonText.append(
            EasyPrefs.GetPrefString(SettingsKeys::MacroButton(i), SettingsKeys::MacroButtonDefault(i)));
    for (int i = 0; i < CommandMacroWin::kMacros; ++i)
        mCommandMacroCommandText.append(EasyPrefs.GetPrefString(SettingsKeys::MacroCommand(i), QString()));
    m_commandTester->showMacroCaptions();

    // The frame is the window's inner rectangle, saved as it is restored.
    // Without a saved place the window manager places the window.
    QRect frame = geometry();
    frame.moveLeft(clampPosition(EasyPrefs.GetPrefNumber(SettingsKeys::winLEFT, frame.left())));
    frame.setWidth(clampSize(EasyPrefs.GetPrefNumber(SettingsKeys::winWIDTH, frame.width()), minimumWidth()));
    frame.moveTop(clampPosition(EasyPrefs.GetPrefNumber(SettingsKeys::winTOP, frame.top())));
    frame.setHeight(clampSize(EasyPrefs.GetPrefNumber(SettingsKeys::winHEIGHT, frame.height()), minimumHeight()));
    if (hasPref(SettingsKeys::winLEFT) || hasPref(SettingsKeys::winTOP))
        setGeometry(frame);
    else
        resize(frame.size());

    // Out of sight means hidden with the frame kept.
    if (EasyPrefs.GetPrefNumber(SettingsKeys::First, 0) == 0) {
        hide();
        m_atAgreement = true;
        LicenseAgreement::instance()->exec();
        m_atAgreement = false;
        if (Platform::quitRequested()) {
            // The agreement window reported its missing text and quits;
            // nothing of this run is saved.
            close();
            return;
        }
        if (!m_Agree) {
            mStartup = false;
            // Quitting closes the main window, which saves the settings; a
            // termination's close has quit already.
            close();
            if (!Platform::quitRequested())
                Platform::quit();
            return;
        }
        show();
    }
    hide();

    // The start-up closes the notice as it ends, also after a termination
    // has closed the main window meanwhile (the rest then runs out at once
    // on the closed port). The guard covers a notice closed from outside, as
    // when every window is closed at once.
    const QPointer<initWin> notice = initWin::instance();
    notice->move(x() + 200, notice->y());
    notice->StaticText1->setText(QStringLiteral("Initializing..."));
    notice->show();
    Platform::clock().processEvents();
    showNoticeDrawn(notice);

    // The firmware folder's scan reports a default firmware folder that is
    // not there; a default configuration folder in use is reported here.
    const QString firmwareFolder = ensureDefaultFirmwareFolder().path;
    const DefaultFolder configFolder = ensureDefaultConfigurationFolder();
    if (Globals.m_FolderPath.isEmpty())
        Globals.m_FolderPath = firmwareFolder;
    if (Globals.m_ConfigFolderPath.isEmpty())
        Globals.m_ConfigFolderPath = configFolder.path;
    if (configFolder.error != 0 && Globals.m_ConfigFolderPath == configFolder.path) {
        Platform::prompts().beep();
        Platform::prompts().messageBox(defaultFolderFailure(configFolder));
    }
    m_firmware->FolderPath->setText(Globals.m_FolderPath);

    Globals.SetStatusText(programRevisionLine(), false);
    GetOSVersion();

    // A port that goes away ends what runs on it (the device link sees to
    // that); the title stops naming it, and the next device action opens it
    // again by its name once it is back. The loss is mostly noticed inside a
    // wait that takes no user input (a reply wait, the restart wait), where
    // the event pass of a log line would let clicks in, so it is reported
    // from the event loop.
    connect(Serial1, &SerialPort::wentAway, this, [this](const QString& path) {
        runFromEventLoop(this, [this, path] {
            setWindowTitle(mainWindowTitle());
            Globals.SetStatusText(QStringLiteral("The serial port ") + path
                                      + QStringLiteral(" went away; check the cable and the adapter."),
                                  false);
        });
    });
    DeviceOperation::setOnStart([this] { return m_port->reopenChosenPort(); });
    // A termination that came before the device check (in the notice's wait,
    // say) leaves the device alone: its port is not even opened.
    if (!Termination::underway())
        m_port->openSavedPort();

    Checklocalfiles();
    if (m_port->m_Port >= 0) {
        // The port was tried just now and reported.
        DeviceOperation operation(DeviceOperation::Port::AsItIs);
        CheckV7Version();
        CheckNewVersion();
        showPage(int(Globals.m_TabPanel));
    } else {
        showPage(PortPage::kPage);
    }

    mStartup = false;
    if (notice)
        notice->close();
    if (m_closing)
        return;
    m_opened = true;
    show();
    QApplication::setQuitOnLastWindowClosed(true);
}

void Window1::showPage(int index)
{
    // The page-change handler keeps Globals.m_TabPanel equal to the page
    // shown, also when the page asked for is already the one shown.
    if (TabPanel1->currentIndex() == index)
        TabPanel1_Change();
    else
        TabPanel1->setCurrentIndex(index);
}

void Window1::Event_Close()
{
    if (mStartup)
        return;
    saveSettings();
}

void Window1::writeSettingsNow()
{
    // Only a run whose start-up has ended has settings to keep.
    if (!m_opened || m_closing)
        return;
    m_port->SerialPortMenu_Close();
    m_firmware->closeCheckBoxes();
    saveSettings();
}

void Window1::saveSettings()
{
    const QRect frame = geometry();
    EasyPrefs.SetPrefNumber(SettingsKeys::winLEFT, frame.x());
    EasyPrefs.SetPrefNumber(SettingsKeys::winWIDTH, frame.width());
    EasyPrefs.SetPrefNumber(SettingsKeys::winTOP, frame.y());
    EasyPrefs.SetPrefNumber(SettingsKeys::winHEIGHT, frame.height());
    if (m_Agree)
        EasyPrefs.SetPrefNumber(SettingsKeys::First, 1);
    EasyPrefs.SetPrefNumber(SettingsKeys::Tab, Globals.m_TabPanel);
    EasyPrefs.SetPrefString(SettingsKeys::FolderPath, Globals.m_FolderPath);
    EasyPrefs.SetPrefString(SettingsKeys::ConfigFolderPath, Globals.m_ConfigFolderPath);
    EasyPrefs.SetPrefNumber(SettingsKeys::Port, m_port->m_Port);
    EasyPrefs.SetPrefString(SettingsKeys::PortName, m_port->m_PortName);
    EasyPrefs.SetPrefBoolean(SettingsKeys::Verbose, Globals.m_Verbose);
    EasyPrefs.SetPrefBoolean(SettingsKeys::AdvancedMode, Globals.m_AdvancedMode);
    for (int i = 0; i < CommandMacroWin::kMacros; ++i)
        EasyPrefs.SetPrefString(SettingsKeys::MacroButton(i), mCommandMacroButtonText.value(i));
    for (int i = 0; i < CommandMacroWin::kMacros; ++i)
        EasyPrefs.SetPrefString(SettingsKeys::MacroCommand(i), mCommandMacroCommandText.value(i));
    if (EasyPrefs.WritePrefsFile())
        return;
    const QString failure =
        QStringLiteral("Cannot write the settings file \"%1\": %2").arg(EasyPrefs.prefFile, EasyPrefs.writeError);
    if (!Termination::requested()) {
        Platform::prompts().messageBox(failure);
        return;
    }
    // A termination has no one to answer a box. Its early write and the
    // close's write would report the same failure twice.
    if (failure == m_reportedFailure)
        return;
    m_reportedFailure = failure;
    std::fprintf(stderr, "%s\n", failure.toLocal8Bit().constData());
}

void Window1::closeEvent(QCloseEvent* event)
{
    if (m_closing) {
        event->accept();
        return;
    }
    // A termination answers the agreement "No"; the start-up then ends the
    // run as after that answer, the closing values written.
    if (m_atAgreement) {
        event->ignore();
        return;
    }
    // A download ends at once rather than holding up the close; so does a
    // capture when the program is asked to end (the user's close waits for it).
    FTP.stopDownload();
    if (Termination::requested())
        m_captureImage->abandonCapture();
    // After the start-up, a close that comes while a device operation waits
    // in its event loop (also inside the quiet calls that raise mStartup)
    // goes ahead once that operation has ended.
    if (m_opened && DeviceOperation::running()) {
        event->ignore();
        // The user hears that the close has to wait; a termination has no
        // one to tell.
        if (!Termination::requested())
            Platform::prompts().beep();
        DeviceOperation::whenIdle(this, [this] { close(); });
        return;
    }
    m_closing = true;
    m_port->SerialPortMenu_Close();
    m_firmware->closeCheckBoxes();
    const bool duringStartup = mStartup;
    Event_Close();
    event->accept();
    // Nothing quits on its own while the start-up runs, and a termination
    // request must end the program even when other windows are open.
    if (duringStartup || Termination::requested())
        Platform::quit();
}
