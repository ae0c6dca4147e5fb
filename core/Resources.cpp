/*
 * Builds the folder paths from the executable's place, unless an override is set.
 */
#include "core/Resources.h"

#include <QCoreApplication>
#include <QDir>

namespace {
QString& shareFolderOverride()
{
    static QString folder;
    return folder;
}

QString withSlash(const QString& folder)
{
    // Cleaning resolves the "..": /opt/app/bin/../share/v7utility becomes
    // /opt/app/share/v7utility/.
    return QDir::cleanPath(folder) + QLatin1Char('/');
}
} // namespace

QString applicationShareFolder()
{
    // A relative override is resolved against the current directory at each call.
    if (!shareFolderOverride().isEmpty())
        return withSlash(QDir(shareFolderOverride()).absolutePath());
    return withSlash(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/v7utility"));
}

QString applicationHelpFolder()
{
    return applicationShareFolder() + QStringLiteral("Help/");
}

void setApplicationShareFolder(const QString& folder)
{
    shareFolderOverride() = folder;
}
