#pragma once

#include <functional>

// Marks a user action that talks to the device. While one runs (and
// processes events in its waits) a second such action is refused with a
// beep, so that two exchanges never interleave on the port.
class DeviceOperation {
public:
    DeviceOperation();
    ~DeviceOperation();
    DeviceOperation(const DeviceOperation&) = delete;
    DeviceOperation& operator=(const DeviceOperation&) = delete;

    // True when another operation was already running; this one must not go on.
    bool refused() const { return m_refused; }

    static bool running();
    // Runs at the start of every operation that is not refused (the main
    // window reopens a port that went away there).
    static void setOnStart(std::function<void()> action);
    // Runs action now when no operation runs, otherwise once the last one ends.
    static void whenIdle(std::function<void()> action);

private:
    bool m_refused;
};
