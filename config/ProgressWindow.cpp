#include "config/ProgressWindow.h"

#include "core/Clock.h"
#include "core/Platform.h"
#include "ui/LogTextArea.h"
#include "ui/MainWindow.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>

ProgressWindow* ProgressWindow::ProgressWin()
{
    return sharedInstance([] { return new ProgressWindow(mainWindowWidget()); },
                          [](ProgressWindow* progress) { progress->show(); });
}

ProgressWindow::ProgressWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("ProgressWin"));
    setAttribute(Qt::WA_DeleteOnClose);
    // A title and no title-bar buttons: only the operation or "Close" ends it.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(500, 231);

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(12, 19, 476, 156);

    ActivityLog = new LogTextArea(GroupBox1);
    ActivityLog->setObjectName(QStringLiteral("ActivityLog"));
    ActivityLog->setGeometry(20 - 12, 28 - 19, 460, 139);
    ActivityLog->setStyleSheet(QStringLiteral("QPlainTextEdit { color: black; background: white; }"));
    ActivityLog->setTabChangesFocus(false);
    // Scrolls as a desktop text view does, never past the end of its text.
    ActivityLog->setCenterOnScroll(false);
    ActivityLog->installEventFilter(this);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(12, 194, 360, 20);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    CloseIt = new QPushButton(QStringLiteral("Close"), this);
    CloseIt->setObjectName(QStringLiteral("CloseIt"));
    CloseIt->setGeometry(408, 191, 80, 20);
    CloseIt->setAutoDefault(false);
    CloseIt->setDefault(false);
    CloseIt->setEnabled(false);

    connect(CloseIt, &QPushButton::clicked, this, &ProgressWindow::CloseIt_Action);
}

void ProgressWindow::SetActivityLog(const QString& text)
{
    ActivityLog->appendRaw(text + u'\n');
    // The newest line stands at the bottom of the view; the empty line
    // after its line end, where the caret waits, stays just below it.
    QScrollBar* bar = ActivityLog->verticalScrollBar();
    bar->setValue(bar->maximum() - 1);
    redraw();
    Platform::clock().processEvents();
}

void ProgressWindow::redraw()
{
    ActivityLog->viewport()->repaint();
    ProgressBar1->repaint();
}

void ProgressWindow::placeOverMainWindow(int dx, int dy)
{
    if (const QWidget* main = mainWindowWidget())
        move(main->pos() + QPoint(dx, dy));
}

bool ProgressWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ActivityLog && event->type() == QEvent::KeyPress)
        return ActivityLog_KeyDown(static_cast<QKeyEvent*>(event));
    return QWidget::eventFilter(watched, event);
}

bool ProgressWindow::ActivityLog_KeyDown(QKeyEvent* event)
{
    if (!(event->modifiers() & Qt::ControlModifier))
        return false;
    ActivityLog->editByShortcut(event->key());
    return true;
}

void ProgressWindow::CloseIt_Action() { closeByOperation(); }

void ProgressWindow::closeByOperation()
{
    m_closing = true;
    close();
}

void ProgressWindow::closeEvent(QCloseEvent* event)
{
    // The desktop's close (such as Alt+F4) counts only once "Close" may be pressed.
    if (m_closing || CloseIt->isEnabled()) {
        event->accept();
        // Closed is gone: the next use makes a fresh window even before this
        // one is deleted.
        releaseInstance(this);
    } else {
        event->ignore();
    }
    m_closing = false;
}

void ProgressWindowView::SetActivityLog(const QString& text) { ProgressWindow::ProgressWin()->SetActivityLog(text); }

void ProgressWindowView::setProgressMaximum(int maximum) { ProgressWindow::ProgressWin()->ProgressBar1->setMaximum(maximum); }

void ProgressWindowView::setProgressValue(int value) { ProgressWindow::ProgressWin()->ProgressBar1->setValue(value); }

int ProgressWindowView::progressValue() { return qMax(0, ProgressWindow::ProgressWin()->ProgressBar1->value()); }

void ProgressWindowView::repaintWindow() { ProgressWindow::ProgressWin()->redraw(); }

void ProgressWindowView::repaintLog() { ProgressWindow::ProgressWin()->ActivityLog->viewport()->repaint(); }

// The bar is drawn at the exchange's first event pass, while the next
// command is on the line, rather than before the command is written.
void ProgressWindowView::repaintBar() { ProgressWindow::ProgressWin()->ProgressBar1->update(); }
