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
    for (const QString& name : path.split(u'/', Qt::SkipEmptyParts)) {
        current = QDir::cleanPath(current + u'/' + name);
        const QFileInfo folder(current);
        if (folder.isDir())
            continue;
        if (folder.exists())
            return ENOTDIR;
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

QString defaultFolderFailure(const DefaultFolder& folder)
{
    const QString text = QStringLiteral("Unable to create default folder.. Something appears to wrong with your hard "
                                        "drive!! You may be out of disk space.");
    return folder.error == 0 ? text : text + u'\n' + folderFailure(folder.path, folder.error);
}
