#pragma once

#include <QByteArray>
#include <QString>

// The device link: senses whether the device answers, at which speed and
// with which firmware, carries out read commands of the main firmware and
// reads the installed revisions into Globals.
struct RadioStateModule {
    // Lower half: state, speed and command exchange.
    bool SenseStatus(int n);
    double SenseBaudRate(int n);
    bool TestBaudRate(double rate, int speedSetting, bool& found);
    bool setStatus(const QString& state);
    bool SendReadCommand(const QString& command);

    // Upper half: revision reads and refresh.
    bool Refresh(int n);
    bool ReadFirmWareVersions();
    bool SendReadVersionCommand(const QString& command);

    QString strResult;
    QString strVersionResult;
    double dwVersionResult = 0;

private:
    // Collects what the port receives until enough characters arrived or
    // more than tickLimit ticks passed since the write.
    QByteArray collectUntil(int minimumChars, int tickLimit);
    bool ReadFirmWareImage(int k);
};

extern RadioStateModule RadioState;
