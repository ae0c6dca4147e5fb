#pragma once

#include "core/SerialPort.h"

#include <limits>

// A port that keeps what has arrived in an input buffer of its own and
// answers the read calls from it. An implementation brings bytes in
// (fetchInput), calls deliverInput() from the event loop when some may have
// come, and writes. A read call first takes in what it may return: readAll()
// and bytesAvailable() everything that has arrived, read() and peek() up to
// their count; a data-available event takes in a portion. What its handlers
// leave after reading some is announced again on the next event pass, so a
// handler may read in portions; of what they leave alone only the newest
// kUnreadLimit bytes stay.
class BufferedSerialPort : public SerialPort {
    Q_OBJECT
public:
    using SerialPort::SerialPort;

    QByteArray readAll() override;
    QByteArray read(int maxBytes) override;
    int bytesAvailable() override;
    QByteArray peek(int maxBytes) override;

protected:
    static constexpr qsizetype kNoLimit = std::numeric_limits<qsizetype>::max();

    // Brings what has arrived into the buffer with appendInput(): no more
    // than limit bytes where the source can leave the rest for later.
    virtual void fetchInput(qsizetype limit) = 0;
    void appendInput(const QByteArray& bytes) { m_input += bytes; }
    void appendInput(const char* bytes, qsizetype count) { m_input.append(bytes, count); }
    // Forgets what was received and not yet read.
    void clearInput() { m_input.clear(); }
    // Takes in what has arrived, up to limit bytes; true when some came.
    bool takeInput(qsizetype limit);
    // For the event loop, when input may have arrived: takes in up to
    // kUnreadLimit bytes and emits dataAvailable when some came or when the
    // last event's handlers read and left some. Once they read and left
    // some, this runs again on the next event pass; otherwise it drops the
    // oldest of what they left beyond kUnreadLimit.
    void deliverInput();
    // Keeps only the newest kUnreadLimit bytes of what was not read.
    void dropOldestInput();

private:
    // Takes in what has arrived until the buffer holds count bytes.
    void fetchUpTo(qsizetype count);

    QByteArray m_input;
    // Bytes the read calls have returned, to tell whether a handler read.
    qint64 m_bytesRead = 0;
    // The next event pass runs deliverInput() for input a handler left.
    bool m_passQueued = false;
};
