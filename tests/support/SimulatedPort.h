#pragma once

#include "core/BufferedSerialPort.h"
#include "tests/sim/V7Device.h"

class Clock;
class QTimer;

// A serial port wired to the device model in process, timed by the clock
// seam (normally a VirtualClock).
class SimulatedPort : public BufferedSerialPort {
    Q_OBJECT
public:
    SimulatedPort(V7Device& device, Clock& clock, QString path = QStringLiteral("/dev/ttyV7sim"));
    ~SimulatedPort() override;

    bool open(const QString& path) override;
    void close() override;
    // As on a terminal, a port whose adapter was pulled out stays open
    // until a read or write finds it gone.
    bool isOpen() const override { return m_open; }
    QString openError() const override { return m_openError; }
    QString path() const override { return m_open ? m_path : QString(); }
    void setBaudRate(int bitsPerSecond) override { m_baud = bitsPerSecond; }
    int baudRate() const override { return m_baud; }
    void setRTS(bool on) override { m_rts = on; }
    void setDTR(bool on) override { m_dtr = on; }
    void write(const QByteArray& bytes) override;
    void flush() override;
    void reset() override;

    // The adapter is pulled out: the port reads and writes nothing from now on.
    void unplug() { m_unplugged = true; }
    // The adapter is back: the port opens again.
    void plugBackIn()
    {
        m_unplugged = false;
        m_unplugAfter = -1;
    }
    // Another program holds the port: opens are refused as busy.
    void holdElsewhere(bool held) { m_heldElsewhere = held; }
    // Once this many bytes were written, the adapter is pulled out.
    void unplugAfterBytes(qint64 n) { m_unplugAfter = n; }
    bool rts() const { return m_rts; }
    bool dtr() const { return m_dtr; }
    int openCount() const { return m_openCount; }
    // Raises data-available for what has arrived by now, as the poll timer
    // does, for a test that moves the time on by itself.
    void deliverArrivedInput() { deliverInput(); }

private:
    // As on a real terminal: the first read or write after the adapter was
    // pulled out sees the hang-up and closes the port.
    void noticeHangUp();
    // The device's replies that have arrived by now, all at once.
    void fetchInput(qsizetype limit) override;

    V7Device& m_device;
    Clock& m_clock;
    QString m_path;
    QString m_openError;
    bool m_open = false;
    bool m_unplugged = false;
    bool m_heldElsewhere = false;
    qint64 m_unplugAfter = -1;
    qint64 m_written = 0;
    int m_baud = 38400;
    bool m_rts = true;
    bool m_dtr = true;
    int m_openCount = 0;
    QTimer* m_poll = nullptr;
};
