#pragma once

#include <QDateTime>
#include <QtGlobal>

#include <functional>

class SerialPort;

// Every wait, pause and reading of time goes through this seam, so that
// tests can run waits of seconds in virtual time.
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
};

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

private:
    qint64 m_startNs;
};
