#pragma once

#include <functional>

// Marks a user action that talks to the device. While one runs (and
// processes events in its waits) a second such action is refused with a
// beep, so that two exchanges never interleave on the port.
class DeviceOperation {
public:
    // An operation that talks to the device has a chosen port that is not
    // open opened again first; one that opens or closes the port itself, or
    // does not touch it, leaves the port as it is.
    enum class Port { ReopenFirst, AsItIs };

    explicit DeviceOperation(Port port = Port::ReopenFirst);
    ~DeviceOperation();
    DeviceOperation(const DeviceOperation&) = delete;
    DeviceOperation& operator=(const DeviceOperation&) = delete;

    // True when another operation was already running; this one must not go on.
    bool refused() const { return m_refused; }

    static bool running();
    // Runs at the start of every operation that is not refused and reopens
    // first (the main window opens its chosen port there).
    static void setOnStart(std::function<void()> action);
    // Runs action now when no operation runs, otherwise once the last one ends.
    static void whenIdle(std::function<void()> action);
    // Tests start each case afresh: nothing runs, nothing waits to run.
    static void reset();

private:
    bool m_refused;
};
