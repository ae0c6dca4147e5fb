#pragma once

#include "tests/startup/StartupFixture.h"
#include "tests/support/FtpServerProcess.h"

#include <functional>

// The main window with its start-up against the simulated device, a
// firmware folder of its own and the loopback FTP server.
class DownloadTest : public StartupTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The FTP module with the tests' short step time-out and the given
    // stall window in place of the minute.
    void useStallSeconds(int seconds);
    // Starts the program with the server as its "FTPServer" setting.
    Window1* startWith(const QString& server, QStringList prefs = {});
    // Presses "Copy New Files from Tarvonix" and waits until the run has
    // logged "Ready"; returns the log lines that the run added. afterPress
    // runs once the press has scanned the folder, before the run begins.
    QStringList download(Window1* w, const std::function<void()>& afterPress = {});
    // The folder's file names, sorted.
    QStringList folderFiles() const;
    QByteArray folderFile(const QString& name) const;

    QString folder;
    FtpServerProcess server;
};

// A well-formed Intel HEX image of a few records, different per seed.
QByteArray hexFile(int seed);
