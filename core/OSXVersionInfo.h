#pragma once

#include <QString>
#include <QtGlobal>

// The running system's version: major, minor and third component.
struct OSVersionInfo {
    qint64 major = 0;
    qint64 minor = 0;
    qint64 bug = 0;
};

namespace OSXVersionInfo {
// Reads the kernel release from uname.
OSVersionInfo OSVersion();
// The first three numbers of a release text such as "6.1.0-18-amd64"; 0 for
// a missing one.
OSVersionInfo parseRelease(const QString& release);
// "Linux Version a.b.c"
QString versionLine(const OSVersionInfo& v);
} // namespace OSXVersionInfo
