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
    connect(m_poll, &QTimer::timeout, this, &SimulatedPort::deliverInput);
    // Input waits in virtual time end when the device's next byte arrives.
    if (auto* virtualClock = dynamic_cast<VirtualClock*>(&m_clock))
        virtualClock->setNextInput([this] {
            if (!m_open || m_unplugged)
                return qint64(-1);
            const qint64 reply = m_device.nextOutputUs();
            return m_endless && reply < 0 ? m_clock.microseconds() : reply;
        });
}

SimulatedPort::~SimulatedPort()
{
    // The callback captures this port, so it must be removed before the port dies.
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
    clearInput();
    m_poll->stop();
}

void SimulatedPort::noticeHangUp()
{
    if (m_open && m_unplugged) {
        close();
        setGone(m_path);
    }
}

void SimulatedPort::fetchInput(qsizetype limit)
{
    noticeHangUp();
    if (!m_open)
        return;
    const QByteArray replies = m_device.takeOutput(m_clock.microseconds());
    appendInput(replies);
    if (m_endless && m_device.nextOutputUs() < 0 && limit > replies.size())
        appendInput(QByteArray(qMin(limit - replies.size(), kEndlessReadAllBytes), m_fill));
}

void SimulatedPort::write(const QByteArray& bytes)
{
    noticeHangUp();
    if (!m_open)
        return;
    QByteArray sent = bytes;
    // With a limit of 10 and 8 bytes written, a 5-byte write passes on 2 and then unplugs.
    // m_written counts over the port's whole life, across reopenings.
    if (m_unplugAfter >= 0 && m_written + sent.size() >= m_unplugAfter) {
        sent.truncate(m_unplugAfter - m_written);
        m_unplugged = true;
    }
    m_written += sent.size();
    m_device.receive(sent, m_baud, m_clock.microseconds());
}

void SimulatedPort::flush()
{
    // Replies already due are fetched first, or the next fetch would still bring them in.
    fetchInput(kNoLimit);
    clearInput();
}

// Nothing waits to be sent.
void SimulatedPort::reset() { flush(); }
