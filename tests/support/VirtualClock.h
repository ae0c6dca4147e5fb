#pragma once

#include "core/Clock.h"

#include <functional>
#include <map>

// Time moves only when the code under test sleeps or pauses. Actions can be
// scheduled at a virtual time; they run at the first event pass at or after
// that time, the way a user's click is seen at the next event pass.
class VirtualClock : public Clock {
public:
    explicit VirtualClock(const QDateTime& start = QDateTime(QDate(2026, 1, 1), QTime(12, 0, 0)));

    qint64 ticks() override;
    qint64 microseconds() override;
    QDateTime localDateTime() override;
    void sleepMs(int ms) override;
    void yield() override;
    void processEvents() override;
    void pauseProcessingEvents(int ms) override;
    void waitForInput(SerialPort& port, int ms, bool processingEvents, const std::function<bool()>& ready) override;

    void advanceUs(qint64 us);
    // Runs action at the first event pass at or after atUs.
    void at(qint64 atUs, std::function<void()> action);
    void afterMs(int ms, std::function<void()> action) { at(m_nowUs + qint64(ms) * 1000, std::move(action)); }
    // Called whenever time has moved; the simulated device uses it.
    void setOnAdvance(std::function<void()> hook) { m_onAdvance = std::move(hook); }
    // When the next input byte arrives at the host (microseconds, -1 for
    // none); lets input waits end at the arrival instead of their full time.
    void setNextInput(std::function<qint64()> hint) { m_nextInput = std::move(hint); }

    qint64 sleptMs() const { return m_sleptUs / 1000; }
    qint64 pausedMs() const { return m_pausedUs / 1000; }
    int eventPasses() const { return m_eventPasses; }
    qint64 waitedMs() const { return m_waitedUs / 1000; }

private:
    void runDueActions();

    QDateTime m_start;
    qint64 m_nowUs = 0;
    qint64 m_sleptUs = 0;
    qint64 m_pausedUs = 0;
    qint64 m_waitedUs = 0;
    int m_eventPasses = 0;
    std::multimap<qint64, std::function<void()>> m_actions;
    std::function<void()> m_onAdvance;
    std::function<qint64()> m_nextInput;
};
