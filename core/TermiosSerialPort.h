#pragma once

#include "core/BufferedSerialPort.h"

class QSocketNotifier;

// Serial port on a POSIX terminal device: raw 8N1, no flow control.
class TermiosSerialPort : public BufferedSerialPort {
    Q_OBJECT
public:
    explicit TermiosSerialPort(QObject* parent = nullptr);
    ~TermiosSerialPort() override;

    // Opens the device exclusively (TIOCEXCL and an advisory lock), so a port
    // that another program holds is refused.
    bool open(const QString& path) override;
    QString openError() const override { return m_openError; }
    // The text of openError() for an open of path that failed with errno error.
    static QString describeOpenFailure(const QString& path, int error);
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
    // poll() on the descriptor for the time given.
    bool waitForInput(int ms) override;

private:
    void applyLineSettings();
    void applyModemLines();
    // Moves what the kernel holds into the buffer, up to limit bytes; a
    // hang-up closes the port.
    void fetchInput(qsizetype limit) override;
    void lose();

    int m_fd = -1;
    QString m_path;
    QString m_openError;
    int m_baud = 38400;
    bool m_rts = false;
    bool m_dtr = false;
    QSocketNotifier* m_notifier = nullptr;
};
