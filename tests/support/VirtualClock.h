#pragma once

#include "core/Clock.h"

#include <functional>
#include <map>

// Time moves only when the code under test sleeps or pauses. Actions can be
// scheduled at a virtual time; they run at the first event pass at or after
// that time, the way a user's click is seen at the next event pass. A long
// sleep moves in steps of kLongSleepStepMs, each followed by a pass over the
// actions and the events that are not user input, as the real long sleep's
// event loop takes them while it lasts; user input waits for its end. The
// program's timers on the seam (singleShot, ClockTimer) are such actions.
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
    // As sleepMs and pauseProcessingEvents, with stop() looked at after each
    // of their steps' event passes.
    void interruptibleWait(int ms, bool processingEvents, const std::function<bool()>& stop) override;
    // Event passes until done() holds; between them the time moves on to
    // the next scheduled action, and with none scheduled the pass waits for
    // a real event (a socket's, a real timer's).
    void waitUntil(const std::function<bool()>& done) override;
    // Moves in the long sleep's steps until done() holds or the time is up.
    bool waitWithoutInput(int ms, const std::function<bool()>& done) override;
    // A scheduled action that is not user input, so a long sleep runs it.
    void singleShot(int ms, QObject* context, std::function<void()> action) override;

    // What a scheduled action stands for.
    enum class ActionKind {
        UserInput,    // a click, a key, a close box: waits for a long sleep's end
        NotUserInput, // a timer, a notifier, a signal's notice: runs inside it
    };
    static constexpr int kLongSleepStepMs = 100;

    void advanceUs(qint64 us);
    // Runs action at the first event pass at or after atUs.
    void at(qint64 atUs, std::function<void()> action, ActionKind kind = ActionKind::UserInput);
    void afterMs(int ms, std::function<void()> action, ActionKind kind = ActionKind::UserInput)
    {
        at(m_nowUs + qint64(ms) * 1000, std::move(action), kind);
    }
    // Called whenever time has moved, in waits that process nothing too.
    void setOnAdvance(std::function<void()> hook) { m_onAdvance = std::move(hook); }
    // When the next input byte arrives at the host (microseconds, -1 for
    // none); lets input waits end at the arrival instead of their full time.
    void setNextInput(std::function<qint64()> hint) { m_nextInput = std::move(hint); }

    qint64 sleptMs() const { return m_sleptUs / 1000; }
    qint64 pausedMs() const { return m_pausedUs / 1000; }
    int eventPasses() const { return m_eventPasses; }
    qint64 waitedMs() const { return m_waitedUs / 1000; }

private:
    void runDueActions(bool withUserInput);
    // The steps of a long sleep and of a pause, until endUs or until stop() holds.
    void longSleepUntil(qint64 endUs, const std::function<bool()>& stop);
    void pauseUntil(qint64 endUs, const std::function<bool()>& stop);

    QDateTime m_start;
    qint64 m_nowUs = 0;
    qint64 m_sleptUs = 0;
    qint64 m_pausedUs = 0;
    qint64 m_waitedUs = 0;
    int m_eventPasses = 0;
    struct Action {
        ActionKind kind;
        std::function<void()> run;
    };
    std::multimap<qint64, Action> m_actions;
    std::function<void()> m_onAdvance;
    std::function<qint64()> m_nextInput;
};
