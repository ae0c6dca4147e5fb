#include "tests/support/VirtualClock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>

namespace {
void processPendingEvents(QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents)
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(flags);
}
} // namespace

VirtualClock::VirtualClock(const QDateTime& start) : m_start(start) {}

qint64 VirtualClock::ticks() { return m_nowUs * kTicksPerSecond / 1'000'000; }

qint64 VirtualClock::microseconds() { return m_nowUs; }

QDateTime VirtualClock::localDateTime() { return m_start.addMSecs(m_nowUs / 1000); }

void VirtualClock::advanceUs(qint64 us)
{
    if (us <= 0)
        return;
    m_nowUs += us;
    // The hook comes after the addition, so it reads the time just reached.
    if (m_onAdvance)
        m_onAdvance();
}

void VirtualClock::sleepMs(int ms)
{
    if (ms <= 0)
        return;
    if (ms <= kLongSleepMs) {
        m_sleptUs += qint64(ms) * 1000;
        advanceUs(qint64(ms) * 1000);
        return;
    }
    longSleepUntil(m_nowUs + qint64(ms) * 1000, {});
}

void VirtualClock::longSleepUntil(qint64 endUs, const std::function<bool()>& stop)
{
    // As the real long sleep: what is not user input runs inside it, user
    // input waits for the next event pass after it.
    const LongSleep sleeping(*this);
    while (m_nowUs < endUs && !(stop && stop())) {
        const qint64 step = qMin<qint64>(endUs - m_nowUs, qint64(kLongSleepStepMs) * 1000);
        m_sleptUs += step;
        advanceUs(step);
        runDueActions(false);
        processPendingEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

void VirtualClock::yield() {}

void VirtualClock::processEvents()
{
    ++m_eventPasses;
    runDueActions(true);
    processPendingEvents();
}

void VirtualClock::pauseProcessingEvents(int ms)
{
    const qint64 end = m_nowUs + qint64(ms) * 1000;
    processEvents();
    pauseUntil(end, {});
}

void VirtualClock::pauseUntil(qint64 endUs, const std::function<bool()>& stop)
{
    // Step through the pause so that scheduled actions run near their time.
    while (m_nowUs < endUs && !(stop && stop())) {
        qint64 step = qMin<qint64>(endUs - m_nowUs, 10000);
        if (!m_actions.empty() && m_actions.begin()->first > m_nowUs)
            step = qMin(step, m_actions.begin()->first - m_nowUs);
        m_pausedUs += step;
        advanceUs(step);
        processEvents();
    }
}

void VirtualClock::interruptibleWait(int ms, bool processingEvents, const std::function<bool()>& stop)
{
    if (ms <= 0 || stop())
        return;
    const qint64 end = m_nowUs + qint64(ms) * 1000;
    if (processingEvents) {
        processEvents();
        pauseUntil(end, stop);
    } else if (ms > kLongSleepMs) {
        longSleepUntil(end, stop);
    } else {
        sleepMs(ms);
    }
}

void VirtualClock::waitForInput(SerialPort&, int ms, bool processingEvents, const std::function<bool()>& ready)
{
    const qint64 end = m_nowUs + qint64(ms) * 1000;
    const qint64 startUs = m_nowUs;
    if (processingEvents)
        processEvents();
    while (!ready() && m_nowUs < end) {
        qint64 step = end - m_nowUs;
        if (m_nextInput) {
            const qint64 next = m_nextInput();
            // A byte already due that the port did not take is not coming.
            if (next > m_nowUs)
                step = qMin(step, next - m_nowUs);
        }
        // Without event processing no action runs in this wait, so there is no reason to stop at
        // one.
        if (processingEvents && !m_actions.empty() && m_actions.begin()->first > m_nowUs)
            step = qMin(step, m_actions.begin()->first - m_nowUs);
        advanceUs(step);
        if (processingEvents)
            processEvents();
    }
    // Counts the time that passed, which an early arrival makes shorter than ms.
    m_waitedUs += m_nowUs - startUs;
}

void VirtualClock::waitUntil(const std::function<bool()>& done)
{
    processEvents();
    while (!done()) {
        if (!m_actions.empty()) {
            advanceUs(m_actions.begin()->first - m_nowUs);
            processEvents();
        } else {
            ++m_eventPasses;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
    }
}

bool VirtualClock::waitWithoutInput(int ms, const std::function<bool()>& done)
{
    const LongSleep waiting(*this);
    runDueActions(false);
    processPendingEvents(QEventLoop::ExcludeUserInputEvents);
    longSleepUntil(m_nowUs + qint64(qMax(0, ms)) * 1000, done);
    return done();
}

void VirtualClock::singleShot(int ms, QObject* context, std::function<void()> action)
{
    afterMs(
        qMax(0, ms),
        [guard = QPointer<QObject>(context), action = std::move(action)] {
            if (guard)
                action();
        },
        ActionKind::NotUserInput);
}

void VirtualClock::at(qint64 atUs, std::function<void()> action, ActionKind kind)
{
    // A multimap keeps actions with the same time in the order they were added.
    m_actions.emplace(atUs, Action{kind, std::move(action)});
}

void VirtualClock::runDueActions(bool withUserInput)
{
    // Actions may schedule others, so the search starts afresh after each.
    for (;;) {
        auto due = m_actions.begin();
        while (due != m_actions.end() && due->first <= m_nowUs && !withUserInput
               && due->second.kind == ActionKind::UserInput)
            ++due;
        if (due == m_actions.end() || due->first > m_nowUs)
            return;
        // Taken out of the map before it runs, so an event pass inside the action cannot start it
        // again.
        auto action = std::move(due->second.run);
        m_actions.erase(due);
        action();
    }
}
