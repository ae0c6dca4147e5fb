#pragma once

#include <QDateTime>
#include <QObject>
#include <QtGlobal>

#include <functional>
#include <vector>

class SerialPort;

// Every wait, pause and reading of time goes through this seam, so that
// tests can run waits of seconds in virtual time.
//
// What may run inside each kind of wait. Timers are QTimer, singleShot and
// ClockTimer; notifiers are the port's data-available event, the FTP
// sockets and the termination signal's socket; user input is keys, clicks
// and the desktop's close box.
//   sleepMs up to kLongSleepMs    nothing: the thread sleeps
//   sleepMs above kLongSleepMs    timers, notifiers, posted calls and painting;
//                                 user input waits for its end
//   processEvents                 one pass over all that is pending, user input too
//   pauseProcessingEvents         everything, user input too, for the whole time
//   waitForInput with events      everything, user input too, until ready() or
//                                 the time is up
//   waitForInput without events   nothing: the thread sleeps on the port
//   interruptibleWait             as sleepMs or pauseProcessingEvents, until stop()
//                                 or the time is up
//   waitUntil                     everything, user input too, with no time limit
//   waitWithoutInput              as a long sleep, until done() or the time is up
//   the reply pauses (ReplyWait)  Sleep5 waits for input without events,
//                                 Events10 with them
//   runFromEventLoop              no wait: its action runs at a later event pass
//                                 that may take user input, never inside a long
//                                 sleep or waitWithoutInput
// The termination signal's handler only writes to its socket; the request
// runs from that notifier, so it waits out a short sleep or a wait for input
// without events, and it can run inside a long sleep or waitWithoutInput.
class Clock {
public:
    // The tick counter's rate.
    static constexpr int kTicksPerSecond = 60;
    // Sleeps longer than this keep the windows painted (see sleepMs).
    static constexpr int kLongSleepMs = 1000;

    virtual ~Clock() = default;

    // Monotonic tick counter, kTicksPerSecond ticks a second.
    virtual qint64 ticks() = 0;
    // Monotonic microsecond clock.
    virtual qint64 microseconds() = 0;
    // Local date and time.
    virtual QDateTime localDateTime() = 0;
    // Sleeps ms milliseconds, always the full time; user input waits until it
    // ends. A sleep of up to kLongSleepMs blocks the thread and processes
    // nothing. A longer one keeps the windows painted and answering the
    // desktop: it waits in a nested event loop that excludes user input, so
    // timers, socket notifiers (the port's data-available event among them)
    // and the other events that are not user input run inside it.
    virtual void sleepMs(int ms) = 0;
    // Lets other threads run.
    virtual void yield() = 0;
    // Processes pending user-interface events once, without waiting.
    virtual void processEvents() = 0;
    // Pauses for ms milliseconds while processing user-interface events.
    virtual void pauseProcessingEvents(int ms) = 0;
    // Waits up to ms milliseconds for bytes to arrive at port, with the thread
    // asleep or processing user-interface events; returns as soon as ready()
    // holds. ready() is checked first and after every arrival.
    virtual void waitForInput(SerialPort& port, int ms, bool processingEvents, const std::function<bool()>& ready) = 0;
    // sleepMs (processingEvents false) or pauseProcessingEvents (true) that
    // ends early once stop() holds. stop() is looked at first and after each
    // event that runs inside the wait, so what makes it hold has to come with
    // an event (a timer's, a notifier's such as the termination signal's). A
    // sleep of up to kLongSleepMs runs no events: only its start can end it.
    virtual void interruptibleWait(int ms, bool processingEvents, const std::function<bool()>& stop) = 0;
    // Processes events, user input among them, until done() holds, with no
    // time limit of its own. done() is checked first and then each time the
    // events run out, so what makes it hold has to come with an event (a
    // notifier's, a timer's, a posted call).
    virtual void waitUntil(const std::function<bool()>& done) = 0;
    // Processes the events that are not user input (a window's exposure, a
    // timer, a notifier) until done() holds or ms milliseconds have passed,
    // as a long sleep does; returns whether done() holds.
    virtual bool waitWithoutInput(int ms, const std::function<bool()>& done) = 0;
    // Runs action once, ms milliseconds from now, where events are processed
    // (as a timer's event, also inside a long sleep), unless context has been
    // destroyed by then.
    virtual void singleShot(int ms, QObject* context, std::function<void()> action) = 0;

    // True while a long sleep runs: what runs inside it (a timer, a notifier,
    // a posted call) must not process user input.
    bool inLongSleep() const { return m_longSleeps > 0; }
    // Runs action at once when no long sleep runs, otherwise as the one
    // running ends.
    void afterLongSleep(std::function<void()> action);

protected:
    // An implementation holds one for the length of each long sleep.
    class LongSleep {
    public:
        explicit LongSleep(Clock& clock) : m_clock(clock) { ++clock.m_longSleeps; }
        ~LongSleep();
        LongSleep(const LongSleep&) = delete;
        LongSleep& operator=(const LongSleep&) = delete;

    private:
        Clock& m_clock;
    };

private:
    int m_longSleeps = 0;
    std::vector<std::function<void()>> m_afterLongSleep;
};

// A timer on the clock seam, so that tests run it in virtual time; single-shot
// or repeating on a fixed beat, as QTimer. A repeating one needs an interval
// of at least a millisecond.
class ClockTimer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void setInterval(int ms) { m_intervalMs = ms; }
    int interval() const { return m_intervalMs; }
    void setSingleShot(bool singleShot) { m_singleShot = singleShot; }
    bool isSingleShot() const { return m_singleShot; }
    bool isActive() const { return m_active; }
    // Starts the timer afresh: the first timeout comes interval() from now.
    void start();
    void stop();

signals:
    void timeout();

private:
    void arm(qint64 dueUs);
    void fire();

    int m_intervalMs = 0;
    bool m_singleShot = false;
    bool m_active = false;
    qint64 m_dueUs = 0;
    // Only the shot armed last may fire; a stop or a restart makes older ones void.
    quint64 m_shot = 0;
};

// Runs action from the event loop, at an event pass that may take user
// input: never synchronously, and never inside a long sleep (it waits for
// the sleep's end). Nothing runs once context is gone.
void runFromEventLoop(QObject* context, std::function<void()> action);

class RealClock : public Clock {
public:
    RealClock();
    qint64 ticks() override;
    qint64 microseconds() override;
    QDateTime localDateTime() override;
    void sleepMs(int ms) override;
    void yield() override;
    void processEvents() override;
    void pauseProcessingEvents(int ms) override;
    void waitForInput(SerialPort& port, int ms, bool processingEvents, const std::function<bool()>& ready) override;
    void interruptibleWait(int ms, bool processingEvents, const std::function<bool()>& stop) override;
    void waitUntil(const std::function<bool()>& done) override;
    bool waitWithoutInput(int ms, const std::function<bool()>& done) override;
    void singleShot(int ms, QObject* context, std::function<void()> action) override;

private:
    qint64 m_startNs;
};
