#pragma once

#include "config/ConfigurationPage.h"
#include "core/Globals.h"
#include "core/SharedInstance.h"
#include "firmware/FirmwarePage.h"
#include "tester/CaptureImagePage.h"
#include "tester/CommandTesterPage.h"
#include "ui/MainWindow.h"
#include "ui/PortPage.h"

#include <QMainWindow>

#include <memory>

class AnchorLayout;
class LoadingCloseRequests;
class MenuBar1;
class QLabel;

// The main window: the frame, the menu bar, the page control with its five
// pages, the activity log, the serial port and what the pages share. One
// shared instance, created when first used. Each page owns its controls and
// their handlers; the methods that other parts of the program call on the
// main window by name are kept here and handed to the page that does the work.
class Window1 : public QMainWindow, public StatusSink, public MainWindow, public SharedInstance<Window1> {
    Q_OBJECT
public:
    // The shared instance; creating it runs the open event (the start-up).
    static Window1* instance();
    // Ends the shared instance (tests build a fresh window per case).
    static void destroyInstance();
    // Tests of the design build the window without running the start-up.
    static void setOpenOnCreate(bool open);

    // ---- Methods -------------------------------------------------------
    void Checklocalfiles();
    bool CheckV7Version();
    void CheckNewVersion();
    void UpdateTimeStamp() override;
    void GetOSVersion();
    void SetAdvancedControls(bool advanced);
    void MyMsgBox(const QString& text) override;
    void SetStatus() override;
    bool ShowReleaseNotes() override;

    // ---- Window events -------------------------------------------------
    void Event_Open();
    void Event_Close();
    bool Event_KeyDown(QKeyEvent* event);
    void Event_EnableMenuItems();
    // A termination's write of the settings as the close writes them, with
    // nothing closed; nothing is written before the start-up has ended.
    void writeSettingsNow();

    // ---- The pages -----------------------------------------------------
    QWidget* widget() override { return this; }
    PortPage* portPage() const override { return m_port; }
    FirmwarePage* firmwarePage() const override { return m_firmware; }
    ConfigurationPage* configurationPage() const override { return m_configuration; }
    CommandTesterPage* commandTesterPage() const override { return m_commandTester; }
    CaptureImagePage* captureImagePage() const override { return m_captureImage; }

    MenuBar1* menuBar1 = nullptr;
    QLabel* DisplayStatus = nullptr; // hidden

    // ---- Handlers ------------------------------------------------------
    void TabPanel1_Change();
    void Serial1_DataAvailable();

    // Menu handlers; each returns whether it handled the command.
    bool _HelpAboutV7Util_Action();
    bool _HelpReleaseNotes_Action();
    bool _HelpV7UtilHelp_Action();
    bool _ViewTraceMenu_Action();
    bool _FileSaveAs_Action();
    bool _ViewAdvancedMode_Action();
    bool _BrowserHelp_Action();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    explicit Window1(QWidget* parent = nullptr);
    ~Window1() override;

    void AddMenuHandlers();
    void bindMenuItem(const QString& name, bool (Window1::*handler)());
    bool event(QEvent* event) override;

    // Shows a page at the end of the start-up.
    void showPage(int index);
    // The close's stores of the settings and the file's write; a file that
    // cannot be written is reported.
    void saveSettings();

    AnchorLayout* m_anchors = nullptr;
    PortPage* m_port = nullptr;
    FirmwarePage* m_firmware = nullptr;
    ConfigurationPage* m_configuration = nullptr;
    CommandTesterPage* m_commandTester = nullptr;
    CaptureImagePage* m_captureImage = nullptr;

    // The start-up has ended.
    bool m_opened = false;
    bool m_closing = false;
    // The first start's agreement waits for its answer, which decides how
    // the run goes on.
    bool m_atAgreement = false;
    // The settings failure already reported on standard error.
    QString m_reportedFailure;
    std::unique_ptr<LoadingCloseRequests> m_loadingCloseRequests;
};
