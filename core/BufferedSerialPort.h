#pragma once

#include "core/SerialPort.h"

#include <limits>

// A port that keeps what has arrived in an input buffer of its own and
// answers the read calls from it. An implementation brings bytes in
// (fetchInput), calls deliverInput() from the event loop when some may have
// come, and writes. A read call first takes in what it may return: readAll()
// and bytesAvailable() everything that has arrived, read() and peek() up to
// their count; a data-available event takes in a portion, and of what its
// handlers leave unread only the newest kUnreadLimit bytes stay.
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
    // kUnreadLimit bytes, emits dataAvailable when some came, then drops the
    // oldest of what the handlers left beyond kUnreadLimit.
    void deliverInput();
    // Keeps only the newest kUnreadLimit bytes of what was not read.
    void dropOldestInput();

private:
    // Takes in what has arrived until the buffer holds count bytes.
    void fetchUpTo(qsizetype count);

    QByteArray m_input;
};
