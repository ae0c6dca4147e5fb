/*
 * Starts the Qt application, installs the clock and prompts, then creates App and runs the event
 * loop. SIGTERM and SIGINT reach the program through a socket pair: the handler writes one byte,
 * and a notifier on the other end requests the termination from the event loop, where Qt calls are
 * allowed.
 */
#include "core/App.h"
#include "core/Clock.h"
#include "core/Platform.h"
#include "core/Termination.h"
#include "ui/QtPrompts.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_signalPipe[2] = {-1, -1};

void onTerminate(int)
{
    // Signal context permits only async-signal-safe calls, and write() is one.
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

// A termination request (logout, kill) closes the main window like the user
// would, so its settings are written.
void closeOnTerminate(QApplication& app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &byte, 1);
        Termination::request();
    });
    struct sigaction action {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("V7 Utility"));
    QApplication::setApplicationVersion(QStringLiteral(V7_VERSION));
    // The start-up decides when closing the last window ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    // Declared before v7app, so both outlive it on the way out.
    RealClock clock;
    QtPrompts prompts;
    Platform::setClock(&clock);
    Platform::setPrompts(&prompts);
    closeOnTerminate(app);

    App v7app;
    // Runs once exec() is processing events.
    QTimer::singleShot(0, &v7app, &App::Event_Open);
    return app.exec();
}
