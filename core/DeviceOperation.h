#pragma once

#include <functional>

class QObject;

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

    // True when this operation must not go on: another one was already
    // running (a beep said so), or its port did not open again (the port's
    // message said so; nothing is tried on the closed port).
    bool refused() const { return m_refused || m_portNotOpened; }
    // An action that does more than talk to the device (a folder change, a
    // download) goes on without its device part when only the port failed.
    bool busy() const { return m_refused; }
    bool portNotOpened() const { return m_portNotOpened; }

    static bool running();
    // For a step of the running operation that comes after one which may
    // have lost the port (a load): opens the chosen port again as the start
    // does; false when it should be open and did not open (its message said so).
    static bool reopenPort();
    // Runs at the start of every operation that is not refused and reopens
    // first (the main window opens its chosen port there); false when the
    // port should be open and did not open.
    static void setOnStart(std::function<bool()> action);
    // Runs action now when no operation runs, otherwise once the last one
    // ends; an action whose context object is gone by then does not run.
    static void whenIdle(const QObject* context, std::function<void()> action);
    // Tests start each case afresh: nothing runs, nothing waits to run.
    static void reset();

private:
    bool m_refused;
    // Counts as running until its end, like any operation that started.
    bool m_portNotOpened = false;
};
