/*
 * Supplies real time, counted from the clock's construction, and the waits built on it. A wait
 * either blocks the thread or runs a nested event loop with a timer that ends it. The loop needs
 * an application object, so without one the waits fall back to blocking.
 */
#include "core/Clock.h"

#include "core/SerialPort.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <thread>

namespace {
qint64 monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void processPendingEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Blocks in a nested event loop until the time is up or, with a port, until
// an arrival makes ready() hold; the thread sleeps while no event comes.
void runEventLoop(int ms, QEventLoop::ProcessEventsFlags flags, SerialPort* port = nullptr,
                  const std::function<bool()>& ready = {})
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The lambda refers to this function's parameters. The loop is the connection's context
    // object, so the connection ends with it before they go away.
    if (port)
        QObject::connect(port, &SerialPort::dataAvailable, &loop, [&] {
            if (ready())
                loop.quit();
        });
    // A time of 0 or less still enters the loop, which then quits at the first timeout.
    timer.start(qMax(0, ms));
    loop.exec(flags);
}
} // namespace

RealClock::RealClock() : m_startNs(monotonicNs()) {}

// Multiplying first keeps the fraction: 500 ms is 500'000'000 ns, times 60 and divided by
// 1'000'000'000 gives 30 ticks, where dividing first would give 0.
qint64 RealClock::ticks() { return (monotonicNs() - m_startNs) * kTicksPerSecond / 1'000'000'000; }

qint64 RealClock::microseconds() { return (monotonicNs() - m_startNs) / 1000; }

QDateTime RealClock::localDateTime() { return QDateTime::currentDateTime(); }

void RealClock::sleepMs(int ms)
{
    if (ms <= 0)
        return;
    if (ms <= kLongSleepMs || !QCoreApplication::instance()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    // A long sleep keeps the windows painted and answering the desktop;
    // user input waits until it ends.
    runEventLoop(ms, QEventLoop::ExcludeUserInputEvents);
}

void RealClock::yield() { std::this_thread::yield(); }

void RealClock::processEvents() { processPendingEvents(); }

void RealClock::pauseProcessingEvents(int ms)
{
    if (!QCoreApplication::instance()) {
        if (ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    processPendingEvents();
    runEventLoop(ms, QEventLoop::AllEvents);
}

void RealClock::waitForInput(SerialPort& port, int ms, bool processingEvents, const std::function<bool()>& ready)
{
    const qint64 endUs = microseconds() + qint64(ms) * 1000;
    // Rounds up so that the wait does not end early: 400 microseconds left give 1 ms, and none
    // left give 0.
    const auto leftMs = [&] { return int((endUs - microseconds() + 999) / 1000); };
    if (processingEvents && QCoreApplication::instance()) {
        // Pending events may already bring the bytes that ready() looks for, so they run before it
        // is asked.
        processPendingEvents();
        if (!ready() && leftMs() > 0)
            runEventLoop(leftMs(), QEventLoop::AllEvents, &port, ready);
        return;
    }
    // One arrival may not be enough for ready(), so the port is waited on again, but only for what
    // remains until the fixed end.
    while (!ready()) {
        const int left = leftMs();
        if (left <= 0)
            return;
        port.waitForInput(left);
    }
}
