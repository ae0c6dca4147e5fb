#pragma once

#include <QStringList>

class CaptureImagePage;
class CommandTesterPage;
class ConfigurationPage;
class FirmwarePage;
class LogTextArea;
class PortPage;
class QTabWidget;
class QWidget;
class SerialPort;

// The main window as its pages and the small windows see it: what the pages
// share, and the pages themselves, without the rest of Window1.
class MainWindow {
public:
    // Raised from the window's creation to the end of the start-up, and by a
    // few operations around their quiet checks: change handlers then ignore
    // their events and the checks neither beep nor open the release notes.
    bool mStartup = true;
    // The licence agreement was accepted in this run.
    bool m_Agree = false;
    // The answer of the last question put with MyYesWindow.
    bool m_MyYesWindowResponse = false;
    // The macro table: fifteen captions and commands, index 0 to 14.
    QStringList mCommandMacroButtonText;
    QStringList mCommandMacroCommandText;

    QTabWidget* TabPanel1 = nullptr;
    // The activity log, on the "Firmware" page.
    LogTextArea* StatusField = nullptr;
    SerialPort* Serial1 = nullptr;

    virtual QWidget* widget() = 0;
    virtual PortPage* portPage() const = 0;
    virtual FirmwarePage* firmwarePage() const = 0;
    virtual ConfigurationPage* configurationPage() const = 0;
    virtual CommandTesterPage* commandTesterPage() const = 0;
    virtual CaptureImagePage* captureImagePage() const = 0;

    // Shows text in the message window and returns at once.
    virtual void MyMsgBox(const QString& text) = 0;
    virtual bool ShowReleaseNotes() = 0;

protected:
    ~MainWindow() = default;
};

// The shared main window, or null while there is none.
MainWindow* mainWindow();
// The same as a widget: the parent and the place of the small windows.
QWidget* mainWindowWidget();
