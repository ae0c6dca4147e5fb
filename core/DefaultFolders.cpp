#include "core/DefaultFolders.h"

#include "core/Platform.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

namespace {
DefaultFolder ensureDefaultFolder(const QString& name)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return {};
    const QString path = QDir(data).filePath(QStringLiteral("Tarvonix/") + name);
    return {path + u'/', makeFolders(path)};
}
} // namespace

DefaultFolder ensureDefaultFirmwareFolder() { return ensureDefaultFolder(QStringLiteral("V7 Firmware")); }

DefaultFolder ensureDefaultConfigurationFolder() { return ensureDefaultFolder(QStringLiteral("V7 Configuration")); }

int makeFolders(const QString& path)
{
    // Whole paths from the root: QDir takes a name that starts with ":" for a
    // resource path.
    QString current;
    for (const QString& name : QDir::cleanPath(path).split(u'/', Qt::SkipEmptyParts)) {
        current += u'/' + name;
        if (QFileInfo(current).isDir())
            continue;
        const int error = Platform::makeFolder(current);
        if (error != 0 && !(error == EEXIST && QFileInfo(current).isDir()))
            return error;
    }
    return 0;
}

QString folderFailure(const QString& path, int error)
{
    return path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error)) + u'.';
}
