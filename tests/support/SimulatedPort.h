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
    QByteArray readAll() override { return noted(BufferedSerialPort::readAll()); }
    QByteArray read(int maxBytes) override { return noted(BufferedSerialPort::read(maxBytes)); }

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
    // From now on the line never runs dry, as a stuck line or a device that
    // keeps sending: whenever no reply of the device is on its way, fill
    // bytes come without end, as many as each read takes. A read of all that
    // has arrived, which on such a line would never end, takes
    // kEndlessReadAllBytes of them.
    void neverRunDry(char fill)
    {
        m_fill = fill;
        m_endless = true;
    }
    static constexpr qsizetype kEndlessReadAllBytes = 1024 * 1024;
    // The most bytes that one read call has returned.
    qsizetype largestRead() const { return m_largestRead; }

private:
    // As on a real terminal: the first read or write after the adapter was
    // pulled out sees the hang-up and closes the port.
    void noticeHangUp();
    // The device's replies that have arrived by now, all at once, and the
    // fill of a line that never runs dry up to limit.
    void fetchInput(qsizetype limit) override;
    QByteArray noted(QByteArray bytes)
    {
        m_largestRead = qMax(m_largestRead, bytes.size());
        return bytes;
    }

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
    bool m_endless = false;
    char m_fill = 0;
    qsizetype m_largestRead = 0;
};
