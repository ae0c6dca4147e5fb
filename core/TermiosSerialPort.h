#pragma once

#include "core/SerialPort.h"

class QSocketNotifier;

// Serial port on a POSIX terminal device: raw 8N1, no flow control.
class TermiosSerialPort : public SerialPort {
    Q_OBJECT
public:
    explicit TermiosSerialPort(QObject* parent = nullptr);
    ~TermiosSerialPort() override;

    bool open(const QString& path) override;
    void close() override;
    bool isOpen() const override { return m_fd >= 0; }
    QString path() const override { return m_path; }

    void setBaudRate(int bitsPerSecond) override;
    int baudRate() const override { return m_baud; }
    void setRTS(bool on) override;
    void setDTR(bool on) override;

    void write(const QByteArray& bytes) override;
    void flush() override;
    void reset() override;
    QByteArray readAll() override;
    QByteArray read(int maxBytes) override;
    int bytesAvailable() override;
    QByteArray peek(int maxBytes) override;
    // poll() on the descriptor for the time given.
    bool waitForInput(int ms) override;

private:
    void applyLineSettings();
    void applyModemLines();
    // Moves what the kernel holds into m_input; false when the device is gone.
    bool drainKernel();
    void onReadable();
    void lose();

    int m_fd = -1;
    QString m_path;
    int m_baud = 38400;
    bool m_rts = false;
    bool m_dtr = false;
    QByteArray m_input;
    QSocketNotifier* m_notifier = nullptr;
};
