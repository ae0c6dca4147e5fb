#pragma once

#include "config/ConfigurationPage.h"
#include "core/Globals.h"
#include "core/SharedInstance.h"
#include "tester/CaptureImagePage.h"
#include "tester/CommandTesterPage.h"
#include "ui/PortPage.h"
#include "ui/MainWindow.h"

#include <QList>
#include <QMainWindow>
#include <QStringList>

class AnchorLayout;
class LogTextArea;
class MenuBar1;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;
class SerialPort;

// The main window. One shared instance, created when first used; its
// handlers live in the files of the subsystems they belong to.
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
    // CheckNewVersion without the alert and the release notes, as during the start-up.
    void compareRevisionsQuietly();
    QString GetNewestVersion(const QString& prefix, const QStringList& names, qsizetype& index,
                             const QString& extension);
    void UpdateTimeStamp() override;
    bool LoadFirmware();
    void GetOSVersion();
    void SetAdvancedControls(bool advanced);
    void CheckFolderPath();
    void DoMacDownload();
    void MyMsgBox(const QString& text) override;
    void SetStatus() override;
    bool ShowReleaseNotes() override;

    // ---- Window events -------------------------------------------------
    void Event_Open();
    void Event_Close();
    bool Event_KeyDown(QKeyEvent* event);
    void Event_EnableMenuItems();

    QWidget* widget() override { return this; }
    PortPage* portPage() const { return m_port; }
    ConfigurationPage* configurationPage() const override { return m_configuration; }
    CommandTesterPage* commandTesterPage() const override { return m_commandTester; }
    CaptureImagePage* captureImagePage() const override { return m_captureImage; }

    // ---- Window properties ---------------------------------------------
    bool newMCUavailable = false;
    bool newSVGAavailable = false;
    bool newFPGA0available = false, newFPGA1available = false, newFPGA2available = false,
         newFPGA3available = false, newFPGA4available = false;
    QString hmcuVersion, svgaVersion, fpga0Version, fpga1Version, fpga2Version, fpga3Version, fpga4Version;

    QLabel* DisplayStatus = nullptr; // hidden

    // ---- "Firmware" page -----------------------------------------------
    QLabel* StaticText1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QPushButton* DefaultButton = nullptr;
    QPushButton* BrowseButton = nullptr;
    QLabel* StaticText21 = nullptr;
    QLineEdit* FolderPath = nullptr;
    QLabel* StaticText22 = nullptr;
    QGroupBox* CheckNewFilesGroup = nullptr;
    QPushButton* GetRevButton = nullptr;
    QPushButton* CopyNewFilesButton = nullptr;
    QLabel* SerialNumberText = nullptr;
    QGroupBox* DownloadGroup = nullptr;
    QLabel* StaticText5 = nullptr; // "Installed in V7"
    QLabel* StaticText6 = nullptr; // "Available"
    QLabel* LoadText = nullptr;    // "Load"
    // Row names "MCU", "SVGA", "FPGA0" to "FPGA4"
    QLabel* StaticText2 = nullptr;
    QLabel* StaticText25 = nullptr;
    QLabel* StaticText26 = nullptr;
    QLabel* StaticText27 = nullptr;
    QLabel* StaticText28 = nullptr;
    QLabel* StaticText281 = nullptr;
    QLabel* StaticText282 = nullptr;
    QLabel* MCUinstalledText = nullptr;
    QLabel* SVGAinstalledText = nullptr;
    QLabel* FPGA0installedText = nullptr;
    QLabel* FPGA1installedText = nullptr;
    QLabel* FPGA2installedText = nullptr;
    QLabel* FPGA3installedText = nullptr;
    QLabel* FPGA4installedText = nullptr;
    QLabel* MCUavailableText = nullptr;
    QLabel* SVGAavailableText = nullptr;
    QLabel* FPGA0availableText = nullptr;
    QLabel* FPGA1availableText = nullptr;
    QLabel* FPGA2availableText = nullptr;
    QLabel* FPGA3availableText = nullptr;
    QLabel* FPGA4availableText = nullptr;
    QCheckBox* MCUcheck = nullptr;
    QCheckBox* SVGAcheck = nullptr;
    QCheckBox* FPGA0check = nullptr;
    QCheckBox* FPGA1check = nullptr;
    QCheckBox* FPGA2check = nullptr;
    QCheckBox* FPGA3check = nullptr;
    QCheckBox* FPGA4check = nullptr;
    QLabel* MCUText = nullptr;
    QLabel* SVGAText = nullptr;
    QLabel* FPGA0Text = nullptr;
    QLabel* FPGA1Text = nullptr;
    QLabel* FPGA2Text = nullptr;
    QLabel* FPGA3Text = nullptr;
    QLabel* FPGA4Text = nullptr;
    QPushButton* SendV7Button = nullptr;
    QPushButton* SendV7AllButton = nullptr;
    QLabel* StaticText23 = nullptr;
    QGroupBox* GroupBox1 = nullptr;

    // ---- Non-visual controls -------------------------------------------
    QTimer* FTPTimer = nullptr;

    // ---- Menu bar ------------------------------------------------------
    MenuBar1* menuBar1 = nullptr;

    // ---- Per-image access (MCU, SVGA, FPGA 0 to 4 in the grid's order) --
    QLabel* installedText(int image) const;
    QLabel* availableText(int image) const;
    QCheckBox* imageCheck(int image) const;
    QLabel* imageCheckText(int image) const;
    bool& newAvailable(int image);
    QString& newestVersion(int image);

    // ---- Handlers ------------------------------------------------------
    void TabPanel1_Change();
    bool FolderPath_KeyDown(QKeyEvent* event);
    void DefaultButton_Action();
    void BrowseButton_Action();
    void GetRevButton_Action();
    void CopyNewFilesButton_Action();
    void MCUcheck_Action();
    void SVGAcheck_Action();
    void FPGA0check_Action();
    void FPGA1check_Action();
    void FPGA2check_Action();
    void FPGA3check_Action();
    void FPGA4check_Action();
    void MCUcheck_Close();
    void SVGAcheck_Close();
    void FPGA0check_Close();
    void FPGA1check_Close();
    void FPGA2check_Close();
    void FPGA3check_Close();
    void FPGA4check_Close();
    void SendV7Button_Action();
    void SendV7AllButton_Action();
    void FTPTimer_Action();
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

    // Building the window: design values first, then the handlers.
    void buildFirmwarePage(QWidget* page);
    void AddMenuHandlers();
    void bindHandlers();
    // Binds a control's key-down or mouse-down event; a handler that returns
    // true consumes the event.
    void onKeyDown(QWidget* control, bool (Window1::*handler)(QKeyEvent*));
    void onMouseDown(QWidget* control, bool (Window1::*handler)(QMouseEvent*));
    void bindMenuItem(const QString& name, bool (Window1::*handler)());
    bool event(QEvent* event) override;

    // Shows a page at the end of the start-up.
    void showPage(int index);

    AnchorLayout* m_anchors = nullptr;
    PortPage* m_port = nullptr;
    ConfigurationPage* m_configuration = nullptr;
    CommandTesterPage* m_commandTester = nullptr;
    CaptureImagePage* m_captureImage = nullptr;

    // The start-up has ended.
    bool m_opened = false;
    bool m_closing = false;
};
