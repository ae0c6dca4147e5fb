#include "config/FileTypes1.h"

#include <QStringList>

const FileTypes1Module FileTypes1;

namespace {
// "*.V7Config" with every letter as a class of both cases, since the
// dialog's patterns are case-sensitive here and the name test is not.
QString anyCasePattern(const QString& extension)
{
    QString pattern = QStringLiteral("*.");
    for (const QChar c : extension) {
        if (c.isLetter())
            pattern += QStringLiteral("[%1%2]").arg(c.toUpper(), c.toLower());
        else
            pattern += c;
    }
    return pattern;
}

QString filterOf(const FileTypeDescription& type)
{
    return QStringLiteral("%1 (%2)").arg(type.displayName, anyCasePattern(type.extension));
}
} // namespace

QString FileTypes1Module::All() const
{
    return pV7Config.displayName + u';' + pWindowsV7Config.displayName + u';';
}

QString FileTypes1Module::dialogFilter() const
{
    QStringList filters;
    for (const FileTypeDescription* type : {&pV7Config, &pWindowsV7Config})
        filters << filterOf(*type);
    return filters.join(QStringLiteral(";;"));
}

QString FileTypes1Module::saveDialogFilter() const
{
    return filterOf(pV7Config) + QStringLiteral(";;All Files (*)");
}
