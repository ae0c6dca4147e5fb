#include "loader/LoadWindow.h"

#include "core/Globals.h"
#include "core/TerminationState.h"
#include "loader/LoadSequence.h"
#include "ui/AnimationRate.h"
#include "ui/LogTextArea.h"
#include "ui/MainWindow.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

LoadWindow* LoadWindow::instance()
{
    return sharedInstance([] { return new LoadWindow(mainWindowWidget()); });
}

LoadWindow::LoadWindow(QWidget* parent) : QDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Loading V7 Firmware"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(500, 240);

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(12, 14, 476, 182);

    ActivityLog = new LogTextArea(GroupBox1);
    ActivityLog->setObjectName(QStringLiteral("ActivityLog"));
    // Positions are relative to the group box, so its corner is taken off the window coordinates:
    // 20 - 12 = 8 and 23 - 14 = 9.
    ActivityLog->setGeometry(20 - 12, 23 - 14, 460, 162);
    ActivityLog->setStyleSheet(QStringLiteral("QPlainTextEdit { color: black; background: white; }"));

    CloseIt = new QPushButton(QStringLiteral("Close"), this);
    CloseIt->setObjectName(QStringLiteral("CloseIt"));
    CloseIt->setGeometry(390, 208, 90, 22);
    CloseIt->setAutoDefault(false);
    CloseIt->setDefault(false);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(12, 208, 360, 20);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    limitAnimationRate(ProgressBar1, kProgressFrameMs);

    setTabOrder(ActivityLog, CloseIt);
    setTabOrder(CloseIt, ProgressBar1);

    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    Timer1->setInterval(25);

    connect(CloseIt, &QPushButton::clicked, this, &LoadWindow::CloseIt_Action);
    connect(Timer1, &QTimer::timeout, this, &LoadWindow::Timer1_Action);
}

void LoadWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window can get more than one show event; the flag keeps a later one from starting a second
    // load.
    if (!m_opened) {
        m_opened = true;
        Event_Open();
    }
}

void LoadWindow::Event_Open()
{
    if (QWidget* main = parentWidget()) {
        const QRect frame = main->geometry();
        // Centres on the main window: with x 100 and width 900, the left edge is 100 + 450 - 250 =
        // 300.
        const int left = int(frame.x() + frame.width() / 2.0 - width() / 2.0);
        move(left, frame.y() + 40);
    }
    Globals.m_loadingfirmware = true;
    // A cancel asked for in an earlier run must not end this one.
    Globals.m_cancelling = false;
    // The load starts from the timer so that showEvent can return first.
    Timer1->start();
}

void LoadWindow::Timer1_Action()
{
    BeginLoad();
    // A termination request that came during the run does not wait for "Close".
    if (Termination::requested() && isVisible())
        closeUnlessRunning();
}

void LoadWindow::BeginLoad()
{
    // The window may be closed by the run's end; it is deleted only later.
    const QPointer<LoadWindow> self(this);
    // Set before the sequence starts, since clicks handled during it read the flag. The "::" picks
    // the free function; without it this method would call itself.
    m_running = true;
    ::BeginLoad();
    if (self)
        m_running = false;
}

bool LoadWindow::running() const { return m_running; }

void LoadWindow::CloseIt_Action()
{
    if (running())
        Globals.m_cancelling = true;
    else
        close();
}

void LoadWindow::closeUnlessRunning()
{
    if (running())
        return;
    // Without this, a window closed before the 25 ms are over could still start a load.
    Timer1->stop();
    close();
}

void LoadWindow::closeItself()
{
    // Must come before close(), which runs closeEvent while m_running is still true.
    m_closingItself = true;
    close();
}

void LoadWindow::closeEvent(QCloseEvent* event)
{
    if (running() && !m_closingItself) {
        // The close box asks for a cancel; the loaders decide what it ends.
        event->ignore();
        Globals.m_cancelling = true;
        return;
    }
    Event_Close();
    event->accept();
}

// Sharing the button's path means that Escape outside a run goes through close(), and closeEvent
// clears the loading flag.
void LoadWindow::reject() { CloseIt_Action(); }

void LoadWindow::Event_Close() { Globals.m_loadingfirmware = false; }
