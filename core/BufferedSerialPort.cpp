#include "core/BufferedSerialPort.h"

QByteArray BufferedSerialPort::readAll()
{
    fetchInput(kNoLimit);
    QByteArray out;
    out.swap(m_input);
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
    return m_input.size() > before;
}

void BufferedSerialPort::deliverInput()
{
    if (takeInput(kUnreadLimit))
        emit dataAvailable();
    dropOldestInput();
}

void BufferedSerialPort::dropOldestInput()
{
    if (m_input.size() > kUnreadLimit)
        m_input.remove(0, m_input.size() - kUnreadLimit);
}
