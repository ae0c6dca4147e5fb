/*
 * Builds the port list in two steps: Qt's own ports first, then links that resolve to a terminal
 * device, which lets a user pick a port by a stable alias. A provider, when installed, replaces
 * the whole list for callers of systemPorts().
 */
#include "core/SerialPortList.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>
#include <sys/stat.h>

namespace {
bool isCharacterDevice(const QString& path)
{
    // stat follows links, so the target's type counts; a failed stat means no device.
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode);
}

// The pseudo-terminal multiplexer, under either of its names, hands out
// new terminals; it is not a line of its own.
bool isMultiplexer(const QString& target)
{
    return target == QLatin1String("/dev/ptmx") || target == QLatin1String("/dev/pts/ptmx");
}

bool isTerminalDevice(const QString& target)
{
    // Terminal devices live as tty*, pts/* or rfcomm* nodes; anything else
    // (disks, /dev/null, /dev/fd) is not a serial port.
    if (!isCharacterDevice(target) || isMultiplexer(target))
        return false;
    // A pseudo-terminal such as /dev/pts/3 has the bare file name "3", so it is recognised by its
    // folder instead.
    const QString name = QFileInfo(target).fileName();
    return target.startsWith(QLatin1String("/dev/pts/")) || name.startsWith(QLatin1String("tty"))
        || name.startsWith(QLatin1String("rfcomm"));
}
} // namespace

QList<SerialPortEntry> SerialPortList::ports(const QString& devDir)
{
    QList<SerialPortEntry> result;
    // Paths Qt already listed, so that a link among them is not shown twice.
    QStringList seen;
    const auto available = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : available) {
        result.append({info.portName(), info.systemLocation()});
        seen.append(info.systemLocation());
    }

    QList<SerialPortEntry> links;
    const QDir dir(devDir);
    // QDir::System is needed because links to device nodes are not regular files and would
    // otherwise be left out.
    const QFileInfoList entries = dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (!entry.isSymLink())
            continue;
        // Empty for a link whose target does not exist, such as the alias of an unplugged adapter.
        const QString target = entry.canonicalFilePath();
        if (target.isEmpty() || !isTerminalDevice(target))
            continue;
        const QString path = dir.absoluteFilePath(entry.fileName());
        if (seen.contains(path))
            continue;
        links.append({entry.fileName(), path});
    }
    // Just the links are sorted; Qt's ports keep their own order ahead of them.
    std::sort(links.begin(), links.end(),
              [](const SerialPortEntry& a, const SerialPortEntry& b) { return a.name < b.name; });
    result.append(links);
    return result;
}

namespace {
std::function<QList<SerialPortEntry>()> g_provider;
}

QList<SerialPortEntry> SerialPortList::systemPorts() { return g_provider ? g_provider() : ports(); }

void SerialPortList::setSystemPortsProvider(std::function<QList<SerialPortEntry>()> provider)
{
    g_provider = std::move(provider);
}
