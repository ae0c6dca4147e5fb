#pragma once

#include <QString>

// The program's short version text, such as "1.0.0".
inline QString programRevision() { return QStringLiteral(V7_VERSION); }

// Logs the operating system's version line ("Linux Version a.b.c").
void logOSVersion();

// "Tarvonix V7 Utility for Linux Revision 1.0.0", the first line of the
// main log and of each image's load log.
QString programRevisionLine();

// The main window's title: "Tarvonix V7 Utility Revision 1.0.0", and once the
// device's main firmware has answered on a port, " on ttyUSB0 at 38400 bit/s"
// after it.
QString mainWindowTitle();
QString mainWindowTitle(const QString& portName, double baudRate);

// What the device's main firmware answered, with the link it answered on:
// "V7 MCU " + word + " 01.35. " + port + " RS232 speed 38400 bit/s". The
// word is "Revision" or "revision", as each report has it.
QString mcuAnswerText(const QString& revisionWord, const QString& portName);

// What the version check says of a device whose main firmware does not
// answer: its boot loader waits for a load, or nothing answers.
QString deviceWithoutMainText();
