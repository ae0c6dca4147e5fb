#pragma once

#include <QString>

// The program's short version text, such as "1.0.0".
inline QString programRevision() { return QStringLiteral(V7_VERSION); }

// Logs the operating system's version line ("Linux Version a.b.c").
void logOSVersion();
