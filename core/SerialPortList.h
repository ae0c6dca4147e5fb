#pragma once

#include <QList>
#include <QString>

#include <functional>

// One entry of the system's list of serial ports.
struct SerialPortEntry {
    QString name; // as shown to the user, without "/dev/"
    QString path; // the device path that is opened
};

namespace SerialPortList {
// Qt's ports, then the symbolic links directly in devDir whose target is a
// terminal device, sorted by name.
QList<SerialPortEntry> ports(const QString& devDir = QStringLiteral("/dev"));

// The system's list as the program sees it: ports(), or what a test installed.
QList<SerialPortEntry> systemPorts();
void setSystemPortsProvider(std::function<QList<SerialPortEntry>()> provider);
} // namespace SerialPortList
