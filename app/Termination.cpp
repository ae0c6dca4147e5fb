#include "app/Termination.h"

#include "core/Platform.h"
#include "loader/LoadWindow.h"
#include "ui/MyMsgBoxWin.h"
#include "ui/Window1.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_signalSocket[2] = {-1, -1};

// Both ends are non-blocking: a burst of signals that comes while no events
// run fills the socket, and a full socket already holds the request. The
// note is for the device checks, which run no events while they wait.
void onSignal(int)
{
    const int savedErrno = errno;
    Termination::noteSignal();
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalSocket[1], &byte, 1);
    errno = savedErrno;
}

// Every byte that came, however many signals sent them, is one request.
void drainSignalSocket()
{
    char bytes[256];
    while (::read(g_signalSocket[0], bytes, sizeof bytes) > 0) {
    }
}

// A window that waits for an answer: a modal dialog (a message box, a
// question, a file dialog, the macro editor, the agreement), the message
// window, or a pop-up menu, which holds up what opened it as a modal dialog
// does. The loading window is none: its run ends by itself.
bool waitsForAnswer(const QWidget* window)
{
    if (!window->isWindow() || !window->isVisible())
        return false;
    if (window->windowType() == Qt::Popup)
        return true;
    const auto* dialog = qobject_cast<const QDialog*>(window);
    if (!dialog || qobject_cast<const LoadWindow*>(dialog))
        return false;
    return dialog->isModal() || dialog->windowModality() != Qt::NonModal || qobject_cast<const MyMsgBoxWin*>(dialog);
}

void answer(QWidget* prompt)
{
    const QPointer<QWidget> window(prompt);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(prompt, &escape);
    // The agreement takes no Escape; its close box declines.
    if (window && window->isVisible())
        window->close();
}

void answerOpenPrompts()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QPointer<QWidget> window : windows) {
        if (window && waitsForAnswer(window))
            answer(window);
    }
}

// Answers each prompt that opens once a termination has been requested, from
// the prompt's own event loop.
class LaterPrompts : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* window = static_cast<QWidget*>(watched);
            if (waitsForAnswer(window))
                QTimer::singleShot(0, window, [window] {
                    if (waitsForAnswer(window))
                        answer(window);
                });
        }
        return false;
    }
};

LaterPrompts& laterPrompts()
{
    static LaterPrompts filter;
    return filter;
}
} // namespace

void Termination::watchSignals(QCoreApplication& app)
{
    if (g_signalSocket[0] >= 0)
        return;
    // Close-on-exec: a program started from here must not hold the socket.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, g_signalSocket) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalSocket[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        drainSignalSocket();
        request();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // A closed terminal ends the program as a logout does, unless it was
    // started to outlive its terminal (nohup).
    struct sigaction hangUp {};
    if (sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN)
        sigaction(SIGHUP, &action, nullptr);
}

void Termination::request()
{
    if (!requested())
        qApp->installEventFilter(&laterPrompts());
    setRequested(true);
    Window1* main = Window1::existingInstance();
    if (main)
        main->writeSettingsNow();
    answerOpenPrompts();
    if (LoadWindow* loading = LoadWindow::existingInstance())
        loading->closeUnlessRunning();
    if (main)
        main->close();
    else
        Platform::quit();
}

void Termination::reset()
{
    clear();
    if (qApp)
        qApp->removeEventFilter(&laterPrompts());
}
