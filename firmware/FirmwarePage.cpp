#include "firmware/FirmwarePage.h"

#include "ui/LogTextArea.h"
#include "ui/MainWindow.h"
#include "ui/PageDesign.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

using namespace PageDesign;

namespace {
// The row names of the grid and the captions of the check boxes; the other
// controls of a row are named after its image ("MCUinstalledText" ...).
struct RowDesign {
    const char* nameControl;
    const char* nameText;
    // Prefix of the row's other object names: "FPGA0" gives "FPGA0installedText",
    // "FPGA0availableText", "FPGA0check" and "FPGA0Text".
    const char* image;
    const char* checkCaption;
};
// The order must be that of FirmwareImage: entry i fills rows[i], and row() finds a row by the
// image's number. If kScannedImageCount grows without a new entry here, the code still compiles,
// but the added row has null strings.
constexpr std::array<RowDesign, kScannedImageCount> kRows{{
    {"StaticText2", "MCU", "MCU", "MCU"},
    {"StaticText25", "SVGA", "SVGA", "SVGA"},
    {"StaticText26", "FPGA0", "FPGA0", "FPGA 0"},
    {"StaticText27", "FPGA1", "FPGA1", "FPGA 1"},
    {"StaticText28", "FPGA2", "FPGA2", "FPGA 2"},
    {"StaticText281", "FPGA3", "FPGA3", "FPGA 3"},
    {"StaticText282", "FPGA4", "FPGA4", "FPGA 4"},
}};
} // namespace

// Each group box is created before its contents, which take it as their parent.
FirmwarePage::FirmwarePage(MainWindow& window, AnchorLayout& anchors) : m_window(window)
{
    // The tab widget becomes the page's parent and so deletes it; TabPanel1 must exist before this
    // constructor runs.
    window.TabPanel1->addTab(this, QStringLiteral("Firmware"));

    const LabelLook heading{12, kHeadingBlue};
    const LabelLook grid{12};
    const LabelLook gridCentred{12, kBlack, Qt::AlignHCenter};

    StaticText1 = makeLabel(anchors, this, QStringLiteral("StaticText1"), {37, 39, 149, 20},
                            QStringLiteral("Folder Location"), heading);
    GroupBox2 = makeGroupBox(anchors, this, QStringLiteral("GroupBox2"), {27, 55, 546, 78}, AnchorLayout::LeftRight());
    // Rectangles are x, y, width and height on the page, even for controls inside a group box.
    // GroupBox2 starts at y 55 and is 78 high, so this field at y 95 lies 40 below the top of its
    // group.
    FolderPath =
        makeTextField(anchors, GroupBox2, QStringLiteral("FolderPath"), {35, 95, 525, 22}, AnchorLayout::LeftRight());
    StaticText21 = makeLabel(anchors, GroupBox2, QStringLiteral("StaticText21"), {37, 75, 213, 20},
                             QStringLiteral("Local folder for firmware files:"), grid);
    DefaultButton =
        makeButton(anchors, GroupBox2, QStringLiteral("DefaultButton"), {380, 66, 80, 20}, QStringLiteral("Default"));
    BrowseButton =
        makeButton(anchors, GroupBox2, QStringLiteral("BrowseButton"), {482, 66, 80, 20}, QStringLiteral("Browse"));

    StaticText22 = makeLabel(anchors, this, QStringLiteral("StaticText22"), {37, 139, 149, 20},
                             QStringLiteral("Check for New Files"), heading);
    CheckNewFilesGroup = makeGroupBox(anchors, this, QStringLiteral("CheckNewFilesGroup"), {27, 155, 546, 51},
                                      AnchorLayout::LeftRight());
    GetRevButton = makeButton(anchors, CheckNewFilesGroup, QStringLiteral("GetRevButton"), {35, 171, 192, 20},
                              QStringLiteral("Check Versions Now"));
    CopyNewFilesButton = makeButton(anchors, CheckNewFilesGroup, QStringLiteral("CopyNewFilesButton"),
                                    {352, 171, 210, 20}, QStringLiteral("Copy New Files from Tarvonix"));

    SerialNumberText = makeLabel(anchors, this, QStringLiteral("SerialNumberText"), {37, 215, 117, 20},
                                 QStringLiteral("Firmware Versions"), heading);
    DownloadGroup =
        makeGroupBox(anchors, this, QStringLiteral("DownloadGroup"), {27, 231, 546, 155}, AnchorLayout::LeftRight());
    StaticText5 = makeLabel(anchors, DownloadGroup, QStringLiteral("StaticText5"), {81, 235, 95, 20},
                            QStringLiteral("Installed in V7"), gridCentred);
    StaticText6 = makeLabel(anchors, DownloadGroup, QStringLiteral("StaticText6"), {194, 235, 70, 20},
                            QStringLiteral("Available"), gridCentred);
    LoadText =
        makeLabel(anchors, DownloadGroup, QStringLiteral("LoadText"), {275, 235, 70, 20}, QStringLiteral("Load"), grid);
    // The load column starts hidden: this heading here, and each row's check box and caption in
    // the loop below.
    LoadText->hide();

    // One row per image; rows are 20 high and 16 apart, so neighbours overlap.
    for (int i = 0; i < kScannedImageCount; ++i) {
        const RowDesign& design = kRows[i];
        ImageRow& row = rows[i];
        const QString image = QString::fromLatin1(design.image);
        // MCU is at 253 and FPGA 4 at 253 + 16 * 6 = 349; that last row ends at 369, inside the
        // group's lower edge at 231 + 155 = 386.
        const int top = 253 + 16 * i;
        row.name = makeLabel(anchors, DownloadGroup, QString::fromLatin1(design.nameControl), {43, top, 50, 20},
                             QString::fromLatin1(design.nameText), grid);
        row.installedText = makeLabel(anchors, DownloadGroup, image + QStringLiteral("installedText"),
                                      {81, top, 95, 20}, QStringLiteral("---"), gridCentred);
        // The same text that Checklocalfiles sets for an image without a file, so the row reads
        // correctly before the first scan.
        row.availableText = makeLabel(anchors, DownloadGroup, image + QStringLiteral("availableText"),
                                      {194, top, 70, 20}, QStringLiteral("missing"), gridCentred);
        row.check = new QCheckBox(DownloadGroup);
        row.check->setObjectName(image + QStringLiteral("check"));
        anchors.place(row.check, {269, top, 20, 20});
        row.check->hide();
        // Stays disabled until Checklocalfiles finds a file for the image.
        row.check->setEnabled(false);
        // The first four captions lie beside the send buttons, which start at x 350, so they are
        // 47 wide and end at 291 + 47 = 338. From FPGA 2 on, the rows start at 317, below the
        // lower button's end at 307, and there is room for 70.
        row.checkText = makeLabel(anchors, DownloadGroup, image + QStringLiteral("Text"),
                                  {291, top, i < 4 ? 47 : 70, 20}, QString::fromLatin1(design.checkCaption), grid);
        row.checkText->hide();
    }

    SendV7Button = makeButton(anchors, DownloadGroup, QStringLiteral("SendV7Button"), {350, 251, 210, 20},
                              QStringLiteral("Send All Firmware to V7"));
    SendV7AllButton = makeButton(anchors, DownloadGroup, QStringLiteral("SendV7AllButton"), {350, 287, 210, 20},
                                 QStringLiteral("Send All New Firmware to V7"));

    StaticText23 = makeLabel(anchors, this, QStringLiteral("StaticText23"), {35, 391, 82, 20},
                             QStringLiteral("Activity Log"), heading);
    GroupBox1 = makeGroupBox(anchors, this, QStringLiteral("GroupBox1"), {27, 407, 546, 142}, AnchorLayout::AllEdges());
    StatusField = new LogTextArea(GroupBox1);
    StatusField->setObjectName(QStringLiteral("StatusField"));
    setPixelSize(StatusField, 12);
    setBlackOnWhite(StatusField);
    anchors.place(StatusField, {35, 417, 528, 124}, AnchorLayout::AllEdges());

    // Sets the tab order explicitly, since Qt would otherwise follow the order of creation and
    // visit FolderPath before DefaultButton.
    chainFocus({DefaultButton, BrowseButton, FolderPath, GetRevButton, CopyNewFilesButton, SendV7Button,
                SendV7AllButton, row(FirmwareImage::MCU).check, row(FirmwareImage::SVGA).check,
                row(FirmwareImage::FPGA0).check, row(FirmwareImage::FPGA1).check, row(FirmwareImage::FPGA2).check,
                row(FirmwareImage::FPGA3).check, row(FirmwareImage::FPGA4).check, StatusField});

    // Not started here. Being single-shot, it fires once, 250 ms after a start, and must be
    // started again for another FTPTimer_Action.
    FTPTimer = new QTimer(this);
    FTPTimer->setObjectName(QStringLiteral("FTPTimer"));
    FTPTimer->setInterval(250);
    FTPTimer->setSingleShot(true);

    // FolderPath_KeyDown answers true for Return and Enter, after moving the focus away from the
    // field, and false for other keys, including Tab.
    onKeyDown(FolderPath, [this](QKeyEvent* event) { return FolderPath_KeyDown(event); });
    connect(DefaultButton, &QPushButton::clicked, this, &FirmwarePage::DefaultButton_Action);
    connect(BrowseButton, &QPushButton::clicked, this, &FirmwarePage::BrowseButton_Action);
    connect(GetRevButton, &QPushButton::clicked, this, &FirmwarePage::GetRevButton_Action);
    connect(CopyNewFilesButton, &QPushButton::clicked, this, &FirmwarePage::CopyNewFilesButton_Action);
    // The boxes use toggled rather than clicked, because toggled is also emitted when code changes
    // the state. The enabling rule therefore runs when restoreCheckBoxes checks a box and when
    // Checklocalfiles clears one.
    connect(row(FirmwareImage::MCU).check, &QCheckBox::toggled, this, &FirmwarePage::MCUcheck_Action);
    connect(row(FirmwareImage::SVGA).check, &QCheckBox::toggled, this, &FirmwarePage::SVGAcheck_Action);
    connect(row(FirmwareImage::FPGA0).check, &QCheckBox::toggled, this, &FirmwarePage::FPGA0check_Action);
    connect(row(FirmwareImage::FPGA1).check, &QCheckBox::toggled, this, &FirmwarePage::FPGA1check_Action);
    connect(row(FirmwareImage::FPGA2).check, &QCheckBox::toggled, this, &FirmwarePage::FPGA2check_Action);
    connect(row(FirmwareImage::FPGA3).check, &QCheckBox::toggled, this, &FirmwarePage::FPGA3check_Action);
    connect(row(FirmwareImage::FPGA4).check, &QCheckBox::toggled, this, &FirmwarePage::FPGA4check_Action);
    connect(SendV7Button, &QPushButton::clicked, this, &FirmwarePage::SendV7Button_Action);
    connect(SendV7AllButton, &QPushButton::clicked, this, &FirmwarePage::SendV7AllButton_Action);
    connect(FTPTimer, &QTimer::timeout, this, &FirmwarePage::FTPTimer_Action);
}
