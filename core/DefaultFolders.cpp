/*
 * Builds both default folders the same way below the platform's generic data location, which is
 * shared by applications, hence the parent folder added here.
 */
#include "core/DefaultFolders.h"

#include <QDir>
#include <QStandardPaths>

namespace {
QString ensureDefaultFolder(const QString& name)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return {};
    const QString path = QDir(data).filePath(QStringLiteral("Tarvonix/") + name);
    // Creates missing parents too, and accepts a folder that already exists.
    QDir().mkpath(path);
    return path + u'/';
}
} // namespace

QString ensureDefaultFirmwareFolder() { return ensureDefaultFolder(QStringLiteral("V7 Firmware")); }

QString ensureDefaultConfigurationFolder() { return ensureDefaultFolder(QStringLiteral("V7 Configuration")); }
