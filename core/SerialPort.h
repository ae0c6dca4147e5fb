#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// The one serial line to the device. Semantics every implementation meets:
// write() returns once the bytes are on the wire; read calls return at once
// with what has arrived; flush() sends what is pending and discards input not
// yet read; reset() discards both directions. dataAvailable is emitted from the
// event loop only, never inside a blocking wait. A port that is closed or gone
// reads nothing and writes nothing.
class SerialPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Opens the device at the given path (such as /dev/ttyUSB0), for this
    // program alone.
    virtual bool open(const QString& path) = 0;
    // Why the last open failed: the path, the system's reason and what to do
    // about it where there is something; empty after an open that worked.
    virtual QString openError() const { return {}; }
    // A message about a port that did not open: firstLine, then openError().
    QString openFailureText(const QString& firstLine) const;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual QString path() const = 0;

    // Line settings; they are kept while the port is closed and applied on open.
    virtual void setBaudRate(int bitsPerSecond) = 0;
    virtual int baudRate() const = 0;
    virtual void setRTS(bool on) = 0;
    virtual void setDTR(bool on) = 0;

    virtual void write(const QByteArray& bytes) = 0;
    virtual void flush() = 0;
    virtual void reset() = 0;
    virtual QByteArray readAll() = 0;
    virtual QByteArray read(int maxBytes) = 0;
    // Number of bytes received and not yet read (look ahead).
    virtual int bytesAvailable() = 0;
    // Up to maxBytes of what has arrived, left in the input (look ahead).
    virtual QByteArray peek(int maxBytes) = 0;
    // Nothing can pass the port: it did not open, it was closed, or the
    // device went away while it was open (an adapter pulled out, a terminal
    // closed), when the port has closed itself and said so with wentAway.
    // Every exchange ends at once on it, as on a port that does not answer:
    // no polls, waits or retries. A successful open clears it.
    bool gone() const { return m_wentAway || !isOpen(); }
    // Blocks the thread up to ms milliseconds until new bytes arrive; true
    // when some did. A port without a descriptor just sleeps. Only the clock
    // seam calls it, so that tests run it in virtual time.
    virtual bool waitForInput(int ms);

    // Input that no data-available handler took is kept up to this many
    // bytes, the newest; a device that streams while nobody listens costs no
    // more than that.
    static constexpr qsizetype kUnreadLimit = 64 * 1024;

signals:
    void dataAvailable();
    // The device at path went away while the port was open (see gone()).
    void wentAway(const QString& path);

protected:
    // For implementations: the device at path went away (after closing), or
    // an open worked.
    void setGone(const QString& path);
    void clearGone() { m_wentAway = false; }

private:
    bool m_wentAway = false;
};
