#include "tests/support/SimulatedPort.h"

#include "core/TermiosSerialPort.h"
#include "tests/support/VirtualClock.h"

#include <QTimer>

#include <cerrno>

SimulatedPort::SimulatedPort(V7Device& device, Clock& clock, QString path)
    : m_device(device), m_clock(clock), m_path(std::move(path))
{
    // Data-available is raised from the event loop only, as on a real port.
    m_poll = new QTimer(this);
    m_poll->setInterval(1);
    connect(m_poll, &QTimer::timeout, this, &SimulatedPort::poll);
    // Input waits in virtual time end when the device's next byte arrives.
    if (auto* virtualClock = dynamic_cast<VirtualClock*>(&m_clock))
        virtualClock->setNextInput([this] { return m_open && !m_unplugged ? m_device.nextOutputUs() : -1; });
}

SimulatedPort::~SimulatedPort()
{
    if (auto* virtualClock = dynamic_cast<VirtualClock*>(&m_clock))
        virtualClock->setNextInput(nullptr);
}

bool SimulatedPort::open(const QString& path)
{
    close();
    m_openError.clear();
    if (path != m_path || m_unplugged) {
        m_openError = path + QStringLiteral(": No such file or directory.");
        return false;
    }
    if (m_heldElsewhere) {
        m_openError = TermiosSerialPort::describeOpenFailure(path, EBUSY);
        return false;
    }
    m_open = true;
    clearGone();
    ++m_openCount;
    m_poll->start();
    return true;
}

void SimulatedPort::close()
{
    m_open = false;
    m_input.clear();
    m_poll->stop();
}

void SimulatedPort::pull()
{
    if (m_open && m_unplugged) {
        // As on a real terminal: the next read sees the hang-up and closes.
        close();
        setGone(m_path);
    }
    if (m_open)
        m_input += m_device.takeOutput(m_clock.microseconds());
}

void SimulatedPort::write(const QByteArray& bytes)
{
    if (m_open && m_unplugged)
        pull();
    if (!m_open)
        return;
    QByteArray sent = bytes;
    if (m_unplugAfter >= 0 && m_written + sent.size() >= m_unplugAfter) {
        sent.truncate(m_unplugAfter - m_written);
        m_unplugged = true;
    }
    m_written += sent.size();
    m_device.receive(sent, m_baud, m_clock.microseconds());
}

void SimulatedPort::flush()
{
    pull();
    m_input.clear();
}

void SimulatedPort::reset()
{
    pull();
    m_input.clear();
}

QByteArray SimulatedPort::readAll()
{
    pull();
    QByteArray out;
    out.swap(m_input);
    return out;
}

QByteArray SimulatedPort::read(int maxBytes)
{
    pull();
    const QByteArray out = m_input.left(maxBytes);
    m_input.remove(0, out.size());
    return out;
}

int SimulatedPort::bytesAvailable()
{
    pull();
    return int(m_input.size());
}

QByteArray SimulatedPort::peek(int maxBytes)
{
    pull();
    return m_input.left(maxBytes);
}

void SimulatedPort::poll()
{
    const qsizetype before = m_input.size();
    pull();
    if (m_input.size() > before)
        emit dataAvailable();
    dropOldestUnread(m_input);
}
