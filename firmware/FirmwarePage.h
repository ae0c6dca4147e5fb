#pragma once

#include "core/FirmwareImage.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>

class AnchorLayout;
class LogTextArea;
class MainWindow;
class QCheckBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// The "Firmware" page: the firmware folder, the installed and available
// revisions of each image, the load check boxes, the two send buttons, the
// download from the maker's server and the activity log.
class FirmwarePage : public QWidget {
    Q_OBJECT
public:
    // Builds the page as the main window's next page.
    FirmwarePage(MainWindow& window, AnchorLayout& anchors);

    // One row of the revision grid per scanned image (MCU, SVGA, FPGA 0 to 4):
    // its name, installed and available revisions, load check box and the
    // box's caption; with the image's new-revision flag and the revision
    // digits of its newest local file.
    struct ImageRow {
        QLabel* name = nullptr;          // "StaticText2", "StaticText25" ... "StaticText282"
        QLabel* installedText = nullptr; // "MCUinstalledText" ...
        QLabel* availableText = nullptr; // "MCUavailableText" ...
        QCheckBox* check = nullptr;      // "MCUcheck" ...
        QLabel* checkText = nullptr;     // "MCUText" ...
        bool newAvailable = false;       // newMCUavailable ...
        QString newestVersion;           // hmcuVersion ...
    };
    std::array<ImageRow, kScannedImageCount> rows;
    ImageRow& row(FirmwareImage image) { return rows.at(int(image)); }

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
    QPushButton* SendV7Button = nullptr;
    QPushButton* SendV7AllButton = nullptr;
    QLabel* StaticText23 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    LogTextArea* StatusField = nullptr;
    QTimer* FTPTimer = nullptr;

    // ---- Local files, revisions and loads -----------------------------
    void Checklocalfiles();
    bool CheckV7Version();
    void CheckNewVersion();
    // CheckNewVersion without the alert and the release notes, as during the start-up.
    void compareRevisionsQuietly();
    // After a revision read: the revisions read, or unreadText in every row
    // when the read failed; the configuration is offered or withdrawn.
    void showInstalledRevisions(bool read, const QString& unreadText);
    // The revision digits of the newest name of the image among names
    // (newestFile), with index set to its place; the empty text, with index
    // left as it was, when there is none.
    QString GetNewestVersion(const QString& prefix, const QStringList& names, qsizetype& index,
                             const QString& extension);
    // Runs the loading window; true when what follows may ask the device
    // again: not after a termination request, and only once a port that went
    // away during the load is open again (its message said when it did not).
    bool LoadFirmware();
    void SetAdvancedControls(bool advanced);
    void CheckFolderPath();
    void DoMacDownload();

    // ---- Handlers -------------------------------------------------------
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

    // The start-up's part: the load check boxes take their saved states.
    void restoreCheckBoxes();
    // Each check box's Close handler, as the window closes.
    void closeCheckBoxes();

    // The page's value in the page control.
    static constexpr int kPage = 1;

signals:
    // A revision read found a device that keeps its configuration, or failed.
    void configurationOffered(bool offered);

private:
    // The device read at the end of a download, and what it shows.
    void showDeviceAfterDownload();

    MainWindow& m_window;
};
