#include "core/ProgramInfo.h"

#include "core/Formats.h"
#include "core/Globals.h"
#include "core/OSXVersionInfo.h"

void logOSVersion() { Globals.SetStatusText(OSXVersionInfo::versionLine(OSXVersionInfo::OSVersion()), false); }

QString programRevisionLine() { return QStringLiteral("Tarvonix V7 Utility for Linux Revision ") + programRevision(); }

QString mainWindowTitle() { return QStringLiteral("Tarvonix V7 Utility Revision ") + programRevision(); }

QString mainWindowTitle(const QString& portName, double baudRate)
{
    return mainWindowTitle() + QStringLiteral(" on ") + portName + QStringLiteral(" at ") + formatWhole(baudRate)
        + QStringLiteral(" bit/s");
}

QString deviceWithoutMainText()
{
    return Globals.firmwareStatusIs("BootLoader") ? QStringLiteral("V7 boot loader is waiting for firmware load.")
                                                  : QStringLiteral("V7 is not responding.");
}

// Version and speed come from Globals, so the device must have been read first. portName goes in
// unchanged; TestCommunicationsButton_Action puts a line break before it for its message box.
QString mcuAnswerText(const QString& revisionWord, const QString& portName)
{
    return QStringLiteral("V7 MCU ") + revisionWord + u' ' + Globals.m_strMcuVersion + QStringLiteral(". ") + portName
        + QStringLiteral(" RS232 speed ") + formatWhole(Globals.m_dwBaudRate) + QStringLiteral(" bit/s");
}
