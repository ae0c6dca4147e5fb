#include "ui/Window1.h"

#include "core/Clock.h"
#include "core/DeviceOperation.h"
#include "core/Platform.h"
#include "core/ProgramInfo.h"
#include "core/SerialPort.h"
#include "loader/LoadWindow.h"
#include "ui/AnchorLayout.h"
#include "ui/LoadingCloseRequests.h"
#include "ui/LogTextArea.h"
#include "ui/MenuBar1.h"
#include "ui/MyMsgBoxWin.h"
#include "ui/PageDesign.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>

#include <utility>

using namespace PageDesign;

namespace {
// Read when the window is created, so a change after that has no effect on the existing window.
bool g_openOnCreate = true;

constexpr QSize kDesignSize(600, 580);
} // namespace

Window1* Window1::instance()
{
    // The start-up gets the finished object, after the constructor has returned.
    return sharedInstance([] { return new Window1; },
                          [](Window1* window) {
                              if (g_openOnCreate)
                                  window->Event_Open();
                          });
}

// Unlike instance(), this doesn't create the window or run the start-up, so callers must be ready
// for null.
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
    m_firmware = new FirmwarePage(*this, *m_anchors);
    StatusField = m_firmware->StatusField;
    m_configuration = new ConfigurationPage(*this, *m_anchors);
    m_commandTester = new CommandTesterPage(*this, *m_anchors);
    m_captureImage = new CaptureImagePage(*this, *m_anchors);

    // A label the design keeps out of sight.
    DisplayStatus = new QLabel(QStringLiteral("Ready"), content);
    DisplayStatus->setObjectName(QStringLiteral("DisplayStatus"));
    DisplayStatus->setTextFormat(Qt::PlainText);
    DisplayStatus->hide();

    Serial1 = Platform::makeSerialPort(this);
    Serial1->setObjectName(QStringLiteral("Serial1"));
    Serial1->setBaudRate(38400);
    Serial1->setDTR(false);
    Platform::setSerial(Serial1);
    Globals.statusSink = this;

    connect(TabPanel1, &QTabWidget::currentChanged, this, &Window1::TabPanel1_Change);
    connect(Serial1, &SerialPort::dataAvailable, this, &Window1::Serial1_DataAvailable);
    connect(m_firmware, &FirmwarePage::configurationOffered, m_configuration, &ConfigurationPage::setOffered);
    AddMenuHandlers();
    m_loadingCloseRequests = LoadingCloseRequests::install(this);
}

// The member becomes null before the page's deletion starts, so captureImagePage() doesn't hand
// out a half-destroyed page meanwhile.
Window1::~Window1()
{
    // A capture still running ends its device operation while the window is
    // whole, since a close may wait for that.
    delete std::exchange(m_captureImage, nullptr);
    DeviceOperation::setOnStart(nullptr);
    // The sink and the port are withdrawn only if they are still this window's own; a replacement
    // set since then stays.
    if (Globals.statusSink == this)
        Globals.statusSink = nullptr;
    if (&Platform::serial() == Serial1)
        Platform::setSerial(nullptr);
}

bool Window1::event(QEvent* event)
{
    // A shortcut is about to be matched: bring the items' enabled states up
    // to date first, so a disabled item's shortcut does nothing.
    if (event->type() == QEvent::ShortcutOverride)
        Event_EnableMenuItems();
    return QMainWindow::event(event);
}

bool Window1::Event_KeyDown(QKeyEvent* event)
{
    if (!(event->modifiers() & Qt::ControlModifier))
        return false;
    if (Globals.m_TabPanel != FirmwarePage::kPage)
        return false;
    StatusField->editByShortcut(event->key());
    return false;
}

void Window1::keyPressEvent(QKeyEvent* event)
{
    Event_KeyDown(event);
    QMainWindow::keyPressEvent(event);
}

void Window1::UpdateTimeStamp()
{
    // Ends with a space so that a message can follow directly, as in "09:05:07 Ready".
    Globals.mTIMESTAMP = Platform::clock().localDateTime().toString(QStringLiteral("HH:mm:ss")) + u' ';
}

void Window1::SetStatus()
{
    UpdateTimeStamp();
    // During a firmware load this log gets the message only if m_UpdateStatusField is set; the
    // load window gets it either way, without the time.
    if (!Globals.m_loadingfirmware || Globals.m_UpdateStatusField)
        StatusField->appendLine(Globals.mTIMESTAMP + Globals.m_StatusMsg);
    if (Globals.m_loadingfirmware) {
        // Looks the window up without creating it, so a status message can't open it.
        if (LoadWindow* loading = LoadWindow::existingInstance())
            loading->ActivityLog->appendLine(Globals.m_StatusMsg);
    }
}

void Window1::MyMsgBox(const QString& text)
{
    // The box is shared and show() doesn't wait, so the caller runs on and a later message reuses
    // the same box.
    MyMsgBoxWin* box = MyMsgBoxWin::instance();
    box->setMessage(text);
    box->show();
    box->raise();
}

void Window1::GetOSVersion() { logOSVersion(); }

void Window1::Checklocalfiles() { m_firmware->Checklocalfiles(); }

bool Window1::CheckV7Version() { return m_firmware->CheckV7Version(); }

void Window1::CheckNewVersion() { m_firmware->CheckNewVersion(); }

void Window1::SetAdvancedControls(bool advanced) { m_firmware->SetAdvancedControls(advanced); }

// Incoming data goes to the command tester whichever tab is showing.
void Window1::Serial1_DataAvailable() { m_commandTester->Serial1_DataAvailable(); }
