#include "core/BufferedSerialPort.h"

#include <utility>

QByteArray BufferedSerialPort::readAll()
{
    fetchInput(kNoLimit);
    QByteArray out;
    out.swap(m_input);
    m_bytesRead += out.size();
    return out;
}

void BufferedSerialPort::fetchUpTo(qsizetype count)
{
    if (m_input.size() < count)
        fetchInput(count - m_input.size());
}

QByteArray BufferedSerialPort::read(int maxBytes)
{
    fetchUpTo(maxBytes);
    const QByteArray out = m_input.left(maxBytes);
    m_input.remove(0, out.size());
    m_bytesRead += out.size();
    return out;
}

int BufferedSerialPort::bytesAvailable()
{
    fetchInput(kNoLimit);
    return int(m_input.size());
}

QByteArray BufferedSerialPort::peek(int maxBytes)
{
    fetchUpTo(maxBytes);
    return m_input.left(maxBytes);
}

bool BufferedSerialPort::takeInput(qsizetype limit)
{
    const qsizetype before = m_input.size();
    fetchInput(limit);
    // fetchInput returns nothing, so a longer buffer is the sign that bytes came.
    return m_input.size() > before;
}

void BufferedSerialPort::deliverInput()
{
    const bool announcedAgain = std::exchange(m_passQueued, false);
    if (takeInput(kUnreadLimit) || (announcedAgain && !m_input.isEmpty())) {
        const qint64 readBefore = m_bytesRead;
        emit dataAvailable();
        // A handler that takes a portion per pass gets the rest on the next
        // pass, whole; no new arrival may come to announce it. Input that
        // nobody reads is not announced again, so an idle port never spins.
        if (m_bytesRead != readBefore && !m_input.isEmpty()) {
            m_passQueued = true;
            QMetaObject::invokeMethod(this, &BufferedSerialPort::deliverInput, Qt::QueuedConnection);
            return;
        }
    }
    dropOldestInput();
}

void BufferedSerialPort::dropOldestInput()
{
    if (m_input.size() > kUnreadLimit)
        m_input.remove(0, m_input.size() - kUnreadLimit);
}
