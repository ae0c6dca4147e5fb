#pragma once

#include "config/ConfigProgressView.h"
#include "tests/support/TestSupport.h"

#include <QByteArray>
#include <QStringList>

// Records what the transfer shows in the progress window.
class RecordingProgressView : public ConfigProgressView {
public:
    void SetActivityLog(const QString& text) override { lines.append(text); }
    void setProgressMaximum(int m) override { maximum = m; maxima.append(m); }
    void setProgressValue(int v) override { value = v; }
    int progressValue() override { return value; }
    void repaintWindow() override { ++windowRepaints; }
    void repaintLog() override { ++logRepaints; }
    void repaintBar() override { ++barRepaints; }

    QStringList lines;
    QList<int> maxima;
    int maximum = 100;
    int value = 0;
    int windowRepaints = 0, logRepaints = 0, barRepaints = 0;
};

// The lines of a configuration file as the save writes them, built here
// independently of the program: the header of a save at 2026-01-01 12:00:00
// with MCU revision 01.35, the data lines of memory, and the CRC line.
QStringList expectedLines(const QByteArray& memory, bool lowerCaseData = false);
// The lines joined with CR LF after each.
QByteArray joinLines(const QStringList& lines);
// The CRC-32/JAMCRC of the lines without their line ends, as the CRC line holds it.
QString crcLineFor(const QStringList& lines);
// A whole file of memory, as the save writes it.
QByteArray configFile(const QByteArray& memory);

// The device model on a simulated port with a virtual clock, the device in
// its main firmware, and a recording progress view.
class ConfigTest : public DeviceTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The configuration commands the host wrote, in order ("#ER…", "#EW…", "#RST;").
    QStringList configCommands() const;
    // Runs a save's writer steps into memory; empty when one failed.
    QByteArray saveToBytes();
    // Runs both passes of a restore over bytes; the result of the write pass
    // (false when the verify pass did not pass the file).
    bool restoreFrom(const QByteArray& bytes);

    RecordingProgressView view;
};
