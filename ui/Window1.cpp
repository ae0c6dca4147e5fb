#include "ui/Window1.h"

#include "core/Clock.h"
#include "core/DeviceOperation.h"
#include "core/LogTextArea.h"
#include "core/Platform.h"
#include "core/ProgramInfo.h"
#include "core/SerialPort.h"
#include "loader/LoadWindow.h"
#include "ui/AnchorLayout.h"
#include "ui/MenuBar1.h"
#include "ui/MyMsgBoxWin.h"
#include "ui/PageDesign.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <array>

using namespace PageDesign;

namespace {
bool g_openOnCreate = true;

constexpr QSize kDesignSize(600, 580);
} // namespace

Window1* Window1::instance()
{
    return sharedInstance([] { return new Window1; },
                          [](Window1* window) {
                              if (g_openOnCreate)
                                  window->Event_Open();
                          });
}

MainWindow* mainWindow() { return Window1::existingInstance(); }

QWidget* mainWindowWidget() { return Window1::existingInstance(); }

void Window1::setOpenOnCreate(bool open) { g_openOnCreate = open; }

void Window1::destroyInstance() { delete existingInstance(); }

Window1::Window1(QWidget* parent) : QMainWindow(parent)
{
    menuBar1 = new MenuBar1(this);
    menuBar1->setObjectName(QStringLiteral("MenuBar1"));
    setMenuBar(menuBar1);

    // The design's frame is the content area below the menu bar.
    setWindowTitle(QStringLiteral("Tarvonix V7 Utility"));
    auto* content = new QWidget(this);
    setCentralWidget(content);
    content->setMinimumSize(600, 570);
    content->setMaximumSize(32000, 32000);
    const int menuHeight = menuBar1->sizeHint().height();
    setMinimumSize(600, 570 + menuHeight);
    resize(kDesignSize.width(), kDesignSize.height() + menuHeight);
    m_anchors = new AnchorLayout(content, kDesignSize);

    TabPanel1 = new QTabWidget(content);
    TabPanel1->setObjectName(QStringLiteral("TabPanel1"));
    setPixelSize(TabPanel1->tabBar(), 12);
    m_anchors->place(TabPanel1, {8, 3, 583, 554}, AnchorLayout::AllEdges());
    // The pages in their order; each adds itself to the page control.
    m_port = new PortPage(*this, *m_anchors);
    TabPanel1->addTab(new QWidget, QStringLiteral("Firmware"));
    buildFirmwarePage(TabPanel1->widget(1));
    m_configuration = new ConfigurationPage(*this, *m_anchors);
    m_commandTester = new CommandTesterPage(*this, *m_anchors);
    m_captureImage = new CaptureImagePage(*this, *m_anchors);

    // A label the design keeps out of sight.
    DisplayStatus = new QLabel(QStringLiteral("Ready"), content);
    DisplayStatus->setObjectName(QStringLiteral("DisplayStatus"));
    DisplayStatus->setTextFormat(Qt::PlainText);
    DisplayStatus->hide();

    FTPTimer = new QTimer(this);
    FTPTimer->setObjectName(QStringLiteral("FTPTimer"));
    FTPTimer->setInterval(250);
    FTPTimer->setSingleShot(true);

    Serial1 = Platform::makeSerialPort(this);
    Serial1->setObjectName(QStringLiteral("Serial1"));
    Serial1->setBaudRate(38400);
    Serial1->setDTR(false);
    Platform::setSerial(Serial1);
    Globals.statusSink = this;

    bindHandlers();
    AddMenuHandlers();
}

Window1::~Window1()
{
    // A capture still running ends its device operation while the window is
    // whole, since a close may wait for that.
    delete findChild<QObject*>(QStringLiteral("CapturePage"), Qt::FindDirectChildrenOnly);
    DeviceOperation::setOnStart(nullptr);
    if (Globals.statusSink == this)
        Globals.statusSink = nullptr;
    if (&Platform::serial() == Serial1)
        Platform::setSerial(nullptr);
}

void Window1::buildFirmwarePage(QWidget* page)
{
    const LabelLook heading{12, kHeadingBlue};
    const LabelLook grid{12};
    const LabelLook gridCentred{12, kBlack, Qt::AlignHCenter};

    StaticText1 = makeLabel(*m_anchors, page, QStringLiteral("StaticText1"), {37, 39, 149, 20}, QStringLiteral("Folder Location"), heading);
    GroupBox2 = makeGroupBox(*m_anchors, page, QStringLiteral("GroupBox2"), {27, 55, 546, 78}, AnchorLayout::LeftRight());
    FolderPath = makeTextField(*m_anchors, GroupBox2, QStringLiteral("FolderPath"), {35, 95, 525, 22}, AnchorLayout::LeftRight());
    StaticText21 = makeLabel(*m_anchors, GroupBox2, QStringLiteral("StaticText21"), {37, 75, 213, 20}, QStringLiteral("Local folder for firmware files:"), grid);
    DefaultButton = makeButton(*m_anchors, GroupBox2, QStringLiteral("DefaultButton"), {380, 66, 80, 20}, QStringLiteral("Default"));
    BrowseButton = makeButton(*m_anchors, GroupBox2, QStringLiteral("BrowseButton"), {482, 66, 80, 20}, QStringLiteral("Browse"));

    StaticText22 = makeLabel(*m_anchors, page, QStringLiteral("StaticText22"), {37, 139, 149, 20}, QStringLiteral("Check for New Files"), heading);
    CheckNewFilesGroup = makeGroupBox(*m_anchors, page, QStringLiteral("CheckNewFilesGroup"), {27, 155, 546, 51}, AnchorLayout::LeftRight());
    GetRevButton = makeButton(*m_anchors, CheckNewFilesGroup, QStringLiteral("GetRevButton"), {35, 171, 192, 20}, QStringLiteral("Check Versions Now"));
    CopyNewFilesButton =
        makeButton(*m_anchors, CheckNewFilesGroup, QStringLiteral("CopyNewFilesButton"), {352, 171, 210, 20}, QStringLiteral("Copy New Files from Tarvonix"));

    SerialNumberText = makeLabel(*m_anchors, page, QStringLiteral("SerialNumberText"), {37, 215, 117, 20}, QStringLiteral("Firmware Versions"), heading);
    DownloadGroup = makeGroupBox(*m_anchors, page, QStringLiteral("DownloadGroup"), {27, 231, 546, 155}, AnchorLayout::LeftRight());
    StaticText5 = makeLabel(*m_anchors, DownloadGroup, QStringLiteral("StaticText5"), {81, 235, 95, 20}, QStringLiteral("Installed in V7"), gridCentred);
    StaticText6 = makeLabel(*m_anchors, DownloadGroup, QStringLiteral("StaticText6"), {194, 235, 70, 20}, QStringLiteral("Available"), gridCentred);
    LoadText = makeLabel(*m_anchors, DownloadGroup, QStringLiteral("LoadText"), {275, 235, 70, 20}, QStringLiteral("Load"), grid);
    LoadText->hide();

    // One row per image; rows are 20 high and 16 apart, so neighbours overlap.
    struct Row {
        QLabel*& name;
        const char* nameControl;
        const char* nameText;
        const char* image; // the prefix of the row's control names
        QLabel*& installed;
        QLabel*& available;
        QCheckBox*& check;
        QLabel*& checkText;
        const char* checkCaption;
    };
    const std::array<Row, 7> rows{{
        {StaticText2, "StaticText2", "MCU", "MCU", MCUinstalledText, MCUavailableText, MCUcheck, MCUText, "MCU"},
        {StaticText25, "StaticText25", "SVGA", "SVGA", SVGAinstalledText, SVGAavailableText, SVGAcheck, SVGAText,
         "SVGA"},
        {StaticText26, "StaticText26", "FPGA0", "FPGA0", FPGA0installedText, FPGA0availableText, FPGA0check,
         FPGA0Text, "FPGA 0"},
        {StaticText27, "StaticText27", "FPGA1", "FPGA1", FPGA1installedText, FPGA1availableText, FPGA1check,
         FPGA1Text, "FPGA 1"},
        {StaticText28, "StaticText28", "FPGA2", "FPGA2", FPGA2installedText, FPGA2availableText, FPGA2check,
         FPGA2Text, "FPGA 2"},
        {StaticText281, "StaticText281", "FPGA3", "FPGA3", FPGA3installedText, FPGA3availableText, FPGA3check,
         FPGA3Text, "FPGA 3"},
        {StaticText282, "StaticText282", "FPGA4", "FPGA4", FPGA4installedText, FPGA4availableText, FPGA4check,
         FPGA4Text, "FPGA 4"},
    }};
    for (int i = 0; i < int(rows.size()); ++i) {
        const Row& row = rows[i];
        const QString image = QString::fromLatin1(row.image);
        const int top = 253 + 16 * i;
        row.name = makeLabel(*m_anchors, DownloadGroup, QString::fromLatin1(row.nameControl), {43, top, 50, 20},
                             QString::fromLatin1(row.nameText), grid);
        row.installed = makeLabel(*m_anchors, DownloadGroup, image + QStringLiteral("installedText"),
                                  {81, top, 95, 20}, QStringLiteral("---"), gridCentred);
        row.available = makeLabel(*m_anchors, DownloadGroup, image + QStringLiteral("availableText"),
                                  {194, top, 70, 20}, QStringLiteral("missing"), gridCentred);
        row.check = new QCheckBox(DownloadGroup);
        row.check->setObjectName(image + QStringLiteral("check"));
        m_anchors->place(row.check, {269, top, 20, 20});
        row.check->hide();
        row.check->setEnabled(false);
        row.checkText = makeLabel(*m_anchors, DownloadGroup, image + QStringLiteral("Text"),
                                  {291, top, i < 4 ? 47 : 70, 20}, QString::fromLatin1(row.checkCaption), grid);
        row.checkText->hide();
    }

    SendV7Button = makeButton(*m_anchors, DownloadGroup, QStringLiteral("SendV7Button"), {350, 251, 210, 20}, QStringLiteral("Send All Firmware to V7"));
    SendV7AllButton =
        makeButton(*m_anchors, DownloadGroup, QStringLiteral("SendV7AllButton"), {350, 287, 210, 20}, QStringLiteral("Send All New Firmware to V7"));

    StaticText23 = makeLabel(*m_anchors, page, QStringLiteral("StaticText23"), {35, 391, 82, 20}, QStringLiteral("Activity Log"), heading);
    GroupBox1 = makeGroupBox(*m_anchors, page, QStringLiteral("GroupBox1"), {27, 407, 546, 142}, AnchorLayout::AllEdges());
    StatusField = new LogTextArea(GroupBox1);
    StatusField->setObjectName(QStringLiteral("StatusField"));
    setPixelSize(StatusField, 12);
    setBlackOnWhite(StatusField);
    m_anchors->place(StatusField, {35, 417, 528, 124}, AnchorLayout::AllEdges());

    chainFocus({DefaultButton, BrowseButton, FolderPath, GetRevButton, CopyNewFilesButton, SendV7Button,
                SendV7AllButton, MCUcheck, SVGAcheck, FPGA0check, FPGA1check, FPGA2check, FPGA3check, FPGA4check,
                StatusField});
}

void Window1::bindHandlers()
{
    connect(TabPanel1, &QTabWidget::currentChanged, this, &Window1::TabPanel1_Change);

    onKeyDown(FolderPath, &Window1::FolderPath_KeyDown);
    connect(DefaultButton, &QPushButton::clicked, this, &Window1::DefaultButton_Action);
    connect(BrowseButton, &QPushButton::clicked, this, &Window1::BrowseButton_Action);
    connect(GetRevButton, &QPushButton::clicked, this, &Window1::GetRevButton_Action);
    connect(CopyNewFilesButton, &QPushButton::clicked, this, &Window1::CopyNewFilesButton_Action);
    connect(MCUcheck, &QCheckBox::toggled, this, &Window1::MCUcheck_Action);
    connect(SVGAcheck, &QCheckBox::toggled, this, &Window1::SVGAcheck_Action);
    connect(FPGA0check, &QCheckBox::toggled, this, &Window1::FPGA0check_Action);
    connect(FPGA1check, &QCheckBox::toggled, this, &Window1::FPGA1check_Action);
    connect(FPGA2check, &QCheckBox::toggled, this, &Window1::FPGA2check_Action);
    connect(FPGA3check, &QCheckBox::toggled, this, &Window1::FPGA3check_Action);
    connect(FPGA4check, &QCheckBox::toggled, this, &Window1::FPGA4check_Action);
    connect(SendV7Button, &QPushButton::clicked, this, &Window1::SendV7Button_Action);
    connect(SendV7AllButton, &QPushButton::clicked, this, &Window1::SendV7AllButton_Action);

    connect(FTPTimer, &QTimer::timeout, this, &Window1::FTPTimer_Action);
    connect(Serial1, &SerialPort::dataAvailable, this, &Window1::Serial1_DataAvailable);
}

namespace {
// Hands one kind of input event of a control to a handler of the main
// window; the event goes no further when the handler consumed it.
class InputHandler : public QObject {
public:
    InputHandler(QWidget* control, QEvent::Type type, std::function<bool(QEvent*)> handler)
        : QObject(control), m_type(type), m_handler(std::move(handler))
    {
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == m_type && m_handler(event); }

private:
    QEvent::Type m_type;
    std::function<bool(QEvent*)> m_handler;
};
} // namespace

void Window1::onKeyDown(QWidget* control, bool (Window1::*handler)(QKeyEvent*))
{
    new InputHandler(control, QEvent::KeyPress,
                     [this, handler](QEvent* event) { return (this->*handler)(static_cast<QKeyEvent*>(event)); });
}

void Window1::onMouseDown(QWidget* control, bool (Window1::*handler)(QMouseEvent*))
{
    new InputHandler(control, QEvent::MouseButtonPress,
                     [this, handler](QEvent* event) { return (this->*handler)(static_cast<QMouseEvent*>(event)); });
}

QLabel* Window1::installedText(int image) const
{
    const std::array labels{MCUinstalledText,   SVGAinstalledText,  FPGA0installedText, FPGA1installedText,
                            FPGA2installedText, FPGA3installedText, FPGA4installedText};
    return labels.at(image);
}

QLabel* Window1::availableText(int image) const
{
    const std::array labels{MCUavailableText,   SVGAavailableText,  FPGA0availableText, FPGA1availableText,
                            FPGA2availableText, FPGA3availableText, FPGA4availableText};
    return labels.at(image);
}

QCheckBox* Window1::imageCheck(int image) const
{
    const std::array boxes{MCUcheck, SVGAcheck, FPGA0check, FPGA1check, FPGA2check, FPGA3check, FPGA4check};
    return boxes.at(image);
}

QLabel* Window1::imageCheckText(int image) const
{
    const std::array labels{MCUText, SVGAText, FPGA0Text, FPGA1Text, FPGA2Text, FPGA3Text, FPGA4Text};
    return labels.at(image);
}

bool& Window1::newAvailable(int image)
{
    static constexpr std::array flags{&Window1::newMCUavailable,   &Window1::newSVGAavailable,
                                      &Window1::newFPGA0available, &Window1::newFPGA1available,
                                      &Window1::newFPGA2available, &Window1::newFPGA3available,
                                      &Window1::newFPGA4available};
    return this->*flags.at(image);
}

QString& Window1::newestVersion(int image)
{
    static constexpr std::array versions{&Window1::hmcuVersion,  &Window1::svgaVersion,  &Window1::fpga0Version,
                                         &Window1::fpga1Version, &Window1::fpga2Version, &Window1::fpga3Version,
                                         &Window1::fpga4Version};
    return this->*versions.at(image);
}

bool Window1::event(QEvent* event)
{
    // A shortcut is about to be matched: bring the items' enabled states up
    // to date first, so a disabled item's shortcut does nothing.
    if (event->type() == QEvent::ShortcutOverride)
        Event_EnableMenuItems();
    return QMainWindow::event(event);
}

void Window1::UpdateTimeStamp()
{
    Globals.mTIMESTAMP = Platform::clock().localDateTime().toString(QStringLiteral("HH:mm:ss")) + u' ';
}

void Window1::SetStatus()
{
    UpdateTimeStamp();
    if (!Globals.m_loadingfirmware || Globals.m_UpdateStatusField)
        StatusField->appendLine(Globals.mTIMESTAMP + Globals.m_StatusMsg);
    if (Globals.m_loadingfirmware) {
        if (LoadWindow* loading = LoadWindow::existingInstance())
            loading->ActivityLog->appendLine(Globals.m_StatusMsg);
    }
}

void Window1::MyMsgBox(const QString& text)
{
    MyMsgBoxWin* box = MyMsgBoxWin::instance();
    box->setMessage(text);
    box->show();
    box->raise();
}

void Window1::GetOSVersion() { logOSVersion(); }

void Window1::Serial1_DataAvailable() { m_commandTester->Serial1_DataAvailable(); }
