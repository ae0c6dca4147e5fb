#include "core/SerialPort.h"

#include <chrono>
#include <thread>

bool SerialPort::waitForInput(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return false;
}

QString SerialPort::openFailureText(const QString& firstLine) const
{
    const QString reason = openError();
    return reason.isEmpty() ? firstLine : firstLine + u'\n' + reason;
}

void SerialPort::setGone(const QString& path)
{
    if (m_wentAway)
        return;
    m_wentAway = true;
    emit wentAway(path);
}
