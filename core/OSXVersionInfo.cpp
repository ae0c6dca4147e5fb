/*
 * Turns the kernel release that uname gives into three numbers and a line of text for the log.
 */
#include "core/OSXVersionInfo.h"

#include <QRegularExpression>

#include <sys/utsname.h>

OSVersionInfo OSXVersionInfo::parseRelease(const QString& release)
{
    OSVersionInfo v;
    static const QRegularExpression numbers(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const QRegularExpressionMatch m = numbers.match(release.trimmed());
    if (m.hasMatch()) {
        // A group that took no part captures empty text, which converts to 0: "6.1-rc2" gives 6, 1
        // and 0. Text without a leading digit keeps the zeros.
        v.major = m.captured(1).toLongLong();
        v.minor = m.captured(2).toLongLong();
        v.bug = m.captured(3).toLongLong();
    }
    return v;
}

OSVersionInfo OSXVersionInfo::OSVersion()
{
    utsname name{};
    if (uname(&name) != 0)
        return {};
    return parseRelease(QString::fromLocal8Bit(name.release));
}

QString OSXVersionInfo::versionLine(const OSVersionInfo& v)
{
    return QStringLiteral("Linux Version %1.%2.%3").arg(v.major).arg(v.minor).arg(v.bug);
}
