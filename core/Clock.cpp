#include "core/Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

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
} // namespace

RealClock::RealClock() : m_startNs(monotonicNs()) {}

qint64 RealClock::ticks() { return (monotonicNs() - m_startNs) * 60 / 1000000000; }

qint64 RealClock::microseconds() { return (monotonicNs() - m_startNs) / 1000; }

QDateTime RealClock::localDateTime() { return QDateTime::currentDateTime(); }

void RealClock::sleepMs(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void RealClock::yield() { std::this_thread::yield(); }

void RealClock::processEvents() { processPendingEvents(); }

void RealClock::pauseProcessingEvents(int ms)
{
    QElapsedTimer timer;
    timer.start();
    do {
        if (QCoreApplication::instance()) {
            const int left = int(qMax<qint64>(1, ms - timer.elapsed()));
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, qMin(left, 10));
        } else {
            sleepMs(qMin(ms, 10));
        }
    } while (timer.elapsed() < ms);
}

VirtualClock::VirtualClock(const QDateTime& start) : m_start(start) {}

qint64 VirtualClock::ticks() { return m_nowUs * 60 / 1000000; }

qint64 VirtualClock::microseconds() { return m_nowUs; }

QDateTime VirtualClock::localDateTime() { return m_start.addMSecs(m_nowUs / 1000); }

void VirtualClock::advanceUs(qint64 us)
{
    if (us <= 0)
        return;
    m_nowUs += us;
    if (m_onAdvance)
        m_onAdvance();
}

void VirtualClock::sleepMs(int ms)
{
    m_sleptUs += qint64(ms) * 1000;
    advanceUs(qint64(ms) * 1000);
}

void VirtualClock::yield() {}

void VirtualClock::processEvents()
{
    ++m_eventPasses;
    runDueActions();
    processPendingEvents();
}

void VirtualClock::pauseProcessingEvents(int ms)
{
    // Step through the pause so that scheduled actions run near their time.
    const qint64 end = m_nowUs + qint64(ms) * 1000;
    m_pausedUs += qint64(ms) * 1000;
    processEvents();
    while (m_nowUs < end) {
        qint64 step = qMin<qint64>(end - m_nowUs, 10000);
        if (!m_actions.empty() && m_actions.begin()->first > m_nowUs)
            step = qMin(step, m_actions.begin()->first - m_nowUs);
        advanceUs(step);
        processEvents();
    }
}

void VirtualClock::at(qint64 atUs, std::function<void()> action) { m_actions.emplace(atUs, std::move(action)); }

void VirtualClock::runDueActions()
{
    while (!m_actions.empty() && m_actions.begin()->first <= m_nowUs) {
        auto action = std::move(m_actions.begin()->second);
        m_actions.erase(m_actions.begin());
        action();
    }
}
