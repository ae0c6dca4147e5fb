#include "core/Clock.h"

#include "core/Platform.h"
#include "core/SerialPort.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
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

// Blocks in a nested event loop until the time is up (never, for a
// negative ms) or, with a port, until an arrival makes ready() hold, or
// until an event makes stop() hold; the thread sleeps while no event comes.
// stop() is looked at whenever the loop is about to sleep, that is once the
// event that made it hold has run: the wait ends with it and never polls.
void runEventLoop(int ms, QEventLoop::ProcessEventsFlags flags, SerialPort* port = nullptr,
                  const std::function<bool()>& ready = {}, const std::function<bool()>& stop = {})
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (port)
        QObject::connect(port, &SerialPort::dataAvailable, &loop, [&] {
            if (ready())
                loop.quit();
        });
    if (stop)
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop, [&] {
            if (stop())
                loop.quit();
        });
    if (ms >= 0)
        timer.start(ms);
    loop.exec(flags);
}
} // namespace

void Clock::afterLongSleep(std::function<void()> action)
{
    if (inLongSleep())
        m_afterLongSleep.push_back(std::move(action));
    else
        action();
}

Clock::LongSleep::~LongSleep()
{
    if (--m_clock.m_longSleeps > 0)
        return;
    auto actions = std::move(m_clock.m_afterLongSleep);
    m_clock.m_afterLongSleep.clear();
    for (auto& action : actions)
        action();
}

void runFromEventLoop(QObject* context, std::function<void()> action)
{
    QMetaObject::invokeMethod(
        context,
        [guard = QPointer<QObject>(context), action = std::move(action)] {
            // Posted calls run inside a long sleep too; this one waits for its end.
            Clock& clock = Platform::clock();
            if (clock.inLongSleep())
                clock.afterLongSleep([guard, action] {
                    if (guard)
                        runFromEventLoop(guard, action);
                });
            else
                action();
        },
        Qt::QueuedConnection);
}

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
    const LongSleep sleeping(*this);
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
    runEventLoop(qMax(0, ms), QEventLoop::AllEvents);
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

void RealClock::interruptibleWait(int ms, bool processingEvents, const std::function<bool()>& stop)
{
    if (ms <= 0 || stop())
        return;
    const bool longSleep = !processingEvents && ms > kLongSleepMs;
    if (!QCoreApplication::instance() || (!processingEvents && !longSleep)) {
        // Nothing runs inside such a wait that could end it.
        processingEvents ? pauseProcessingEvents(ms) : sleepMs(ms);
        return;
    }
    if (longSleep) {
        waitWithoutInput(ms, stop);
        return;
    }
    processPendingEvents();
    if (!stop())
        runEventLoop(ms, QEventLoop::AllEvents, nullptr, {}, stop);
}

void RealClock::waitUntil(const std::function<bool()>& done)
{
    if (done() || !QCoreApplication::instance())
        return;
    runEventLoop(-1, QEventLoop::AllEvents, nullptr, {}, done);
}

bool RealClock::waitWithoutInput(int ms, const std::function<bool()>& done)
{
    if (done() || ms <= 0 || !QCoreApplication::instance())
        return done();
    const LongSleep sleeping(*this);
    runEventLoop(ms, QEventLoop::ExcludeUserInputEvents, nullptr, {}, done);
    return done();
}

void RealClock::singleShot(int ms, QObject* context, std::function<void()> action)
{
    QTimer::singleShot(qMax(0, ms), Qt::PreciseTimer, context, std::move(action));
}

void ClockTimer::start()
{
    m_active = true;
    arm(Platform::clock().microseconds() + qint64(m_intervalMs) * 1000);
}

void ClockTimer::stop()
{
    m_active = false;
    ++m_shot;
}

void ClockTimer::arm(qint64 dueUs)
{
    Clock& clock = Platform::clock();
    m_dueUs = dueUs;
    const quint64 shot = ++m_shot;
    const int ms = int(qMax<qint64>(0, (dueUs - clock.microseconds() + 999) / 1000));
    clock.singleShot(ms, this, [this, shot] {
        if (shot == m_shot)
            fire();
    });
}

void ClockTimer::fire()
{
    if (m_singleShot) {
        m_active = false;
    } else {
        // The beat stays fixed; a beat missed while the program was busy is
        // skipped, not made up for in a burst.
        const qint64 intervalUs = qint64(m_intervalMs) * 1000;
        const qint64 now = Platform::clock().microseconds();
        qint64 next = m_dueUs + intervalUs;
        if (next <= now)
            next = now + intervalUs;
        arm(next);
    }
    emit timeout();
}
