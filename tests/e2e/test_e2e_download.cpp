#include "tests/e2e/AppProcess.h"
#include "tests/e2e/CloseBox.h"
#include "tests/sim/FirmwareFiles.h"
#include "tests/support/FtpServerProcess.h"
#include "tests/support/SimProcess.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>

namespace {

QByteArray content(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class EndToEndDownloadTest : public EndToEndFixture {
protected:
    EndToEndDownloadTest() : EndToEndFixture("ttyV7ftp") {}

    // Starts the program with its firmware folder holding the given files
    // and the server as its "FTPServer" setting, and waits until it has
    // read the device.
    void startWith(AppProcess& app, const FtpServerProcess& server, const QMap<QString, QByteArray>& files = {})
    {
        folder = app.dataFolder() + "fw/";
        QDir().mkpath(folder);
        for (auto it = files.begin(); it != files.end(); ++it) {
            QFile f(folder + it.key());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(it.value());
        }
        const QString portName = link.mid(5);
        app.writePrefs({"First", "1", "PortName", portName, "Tab", "1", "FolderPath", folder, "FTPServer",
                        server.server()});
        ASSERT_TRUE(app.start(x));
        ASSERT_TRUE(app.waitForTitle(QString("on %1 at 38400 bit/s$").arg(portName), 30000))
            << app.mainWindowTitle().toStdString();
        mainWindow = runXdotool(x.display(), {"search", "--onlyvisible", "--name", "^Tarvonix V7 Utility"})
                         .split(u'\n')
                         .value(0);
        ASSERT_FALSE(mainWindow.isEmpty());
    }

    // "Copy New Files from Tarvonix" at its design place below the menu bar.
    void clickCopyNewFiles()
    {
        const QString shell = runXdotool(x.display(), {"getwindowgeometry", "--shell", mainWindow});
        const int menuHeight = shell.section("HEIGHT=", 1).section(u'\n', 0, 0).toInt() - 580;
        ASSERT_GT(menuHeight, 0) << shell.toStdString();
        runXdotool(x.display(),
                   {"mousemove", "--window", mainWindow, "457", QString::number(menuHeight + 181), "click", "1"});
    }

    QStringList temporaryFiles() const { return QDir(folder).entryList({".v7download-*"}, QDir::Files | QDir::Hidden); }
    int visibleWindows(const AppProcess& app) const
    {
        return int(runXdotool(x.display(), {"search", "--onlyvisible", "--pid", QString::number(app.pid())})
                       .split(u'\n', Qt::SkipEmptyParts)
                       .size());
    }

    QString folder;
    QString mainWindow;
};

TEST_F(EndToEndDownloadTest, CopyNewFilesFetchesFromTheConfiguredServer)
{
    const QByteArray mcu = hexImage({{0x4000, pattern(200, 3)}});
    FtpServerProcess server;
    server.addFile("v7m0136.hex", mcu);
    server.addFile("v7m0135.hex", hexImage({{0x4000, pattern(200, 2)}}));
    server.addFile("v7f00_0101.bin", fpgaImageFile(1056, 0));
    server.addFile("v7fwnotes.rtf", "{\\rtf1 notes}");
    ASSERT_TRUE(server.start());
    SimProcess sim({"--value", "#RVM;=01.36", "--value", "#RVF00;=01.01"}, link);
    ASSERT_TRUE(sim.started());

    AppProcess app;
    startWith(app, server);
    if (HasFatalFailure())
        return;
    clickCopyNewFiles();

    ASSERT_TRUE(waitUntil([&] { return QFile::exists(folder + "v7fwnotes.rtf"); }, 30000)) << "the notes arrive last";
    EXPECT_EQ(content(folder + "v7m0136.hex"), mcu);
    EXPECT_EQ(content(folder + "v7f00_0101.bin"), fpgaImageFile(1056, 0));
    EXPECT_EQ(content(folder + "v7fwnotes.rtf"), "{\\rtf1 notes}");
    EXPECT_FALSE(QFile::exists(folder + "v7m0135.hex"));

    // The session as the server saw it.
    ASSERT_TRUE(waitUntil([&] { return server.commands().contains("QUIT"); }, 10000));
    EXPECT_EQ(server.commands(),
              (QStringList{"USER anonymous", "PASS ftp@example.com", "PWD", "CWD /V7/firmware", "PASV", "TYPE A", "NLST",
                           "PASV", "TYPE I", "SIZE v7m0136.hex", "RETR v7m0136.hex", "PASV", "SIZE v7f00_0101.bin",
                           "RETR v7f00_0101.bin", "PASV", "SIZE v7fwnotes.rtf", "RETR v7fwnotes.rtf", "QUIT"}));
    EXPECT_TRUE(app.running()) << "the program keeps working";

    EXPECT_EQ(app.terminate(), 0);
    sim.stop();
}

// A HEX file with a bad character and an FPGA image that a server without
// sizes cuts short: both fail their checks without a box, the run goes on
// to its end, and the older files stay in place.
TEST_F(EndToEndDownloadTest, BadHexFileAndCutImageAreRefusedWithoutABox)
{
    QByteArray badHex = hexImage({{0x4000, pattern(200, 3)}});
    badHex.replace(9, 2, "ZZ");
    FtpServerProcess server;
    server.addFile("v7m0136.hex", badHex);
    server.addFile("v7f00_0101.bin", fpgaImageFile(40000, 0));
    server.addFile("v7f01_0102.bin", fpgaImageFile(1056, 1));
    server.addFile("v7fwnotes.rtf", "{\\rtf1 notes}");
    ASSERT_TRUE(server.start({"--no-size", "--fault", "cut", "--fault-file", "v7f00_0101.bin"}));
    // Installed as the run leaves the folder: no release notes are opened.
    SimProcess sim({"--value", "#RVF01;=01.02"}, link);
    ASSERT_TRUE(sim.started());

    AppProcess app;
    const QByteArray oldHex = hexImage({{0x4000, pattern(200, 2)}});
    startWith(app, server, {{"v7m0135.hex", oldHex}, {"v7f00_0100.bin", fpgaImageFile(1056, 0)}});
    if (HasFatalFailure())
        return;
    clickCopyNewFiles();

    ASSERT_TRUE(waitUntil([&] { return server.commands().contains("QUIT"); }, 30000)) << "the run reaches its end";
    EXPECT_EQ(server.commands().count("RETR v7m0136.hex"), 3);
    EXPECT_EQ(visibleWindows(app), 1) << "no box is shown";
    EXPECT_FALSE(QFile::exists(folder + "v7m0136.hex"));
    EXPECT_FALSE(QFile::exists(folder + "v7f00_0101.bin"));
    EXPECT_EQ(content(folder + "v7m0135.hex"), oldHex);
    EXPECT_EQ(content(folder + "v7f00_0100.bin"), fpgaImageFile(1056, 0));
    EXPECT_EQ(content(folder + "v7f01_0102.bin"), fpgaImageFile(1056, 1));
    EXPECT_EQ(content(folder + "v7fwnotes.rtf"), "{\\rtf1 notes}");
    EXPECT_TRUE(temporaryFiles().isEmpty());

    EXPECT_EQ(app.terminate(), 0);
    sim.stop();
}

// A close of the window, or SIGTERM, while a transfer brings a byte now and
// then: the program ends at once as a close ends it, the transfer's
// temporary file is gone and the files that were there stay.
class EndToEndDownloadStopTest : public EndToEndDownloadTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EndToEndDownloadStopTest, StopDuringAStalledTransferEndsTheProgramAtOnce)
{
    const bool closeWindow = GetParam();
    const QByteArray newHex = hexImage({{0x4000, pattern(200, 3)}});
    FtpServerProcess server;
    server.addFile("v7m0136.hex", newHex);
    server.addFile("v7f00_0101.bin", fpgaImageFile(40000, 0));
    server.addFile("v7fwnotes.rtf", "{\\rtf1 notes}");
    ASSERT_TRUE(server.start({"--fault", "drip", "--fault-file", "v7f00_0101.bin"}));
    SimProcess sim({}, link);
    ASSERT_TRUE(sim.started());

    AppProcess app;
    startWith(app, server, {{"v7f00_0100.bin", fpgaImageFile(1056, 0)}, {"v7fwnotes.rtf", "old notes"}});
    if (HasFatalFailure())
        return;
    clickCopyNewFiles();
    ASSERT_TRUE(waitUntil([&] { return server.commands().contains("RETR v7f00_0101.bin"); }, 30000))
        << "the dripping transfer runs";

    if (closeWindow)
        ASSERT_TRUE(pressCloseBox(x.display(), mainWindow));
    else
        ::kill(pid_t(app.pid()), SIGTERM);
    // The server would need hours, and the stall rule a minute.
    EXPECT_EQ(app.waitForExit(20000), 0);

    EXPECT_TRUE(temporaryFiles().isEmpty());
    EXPECT_EQ(content(folder + "v7m0136.hex"), newHex) << "the file that arrived before stays";
    EXPECT_EQ(content(folder + "v7f00_0100.bin"), fpgaImageFile(1056, 0));
    EXPECT_EQ(content(folder + "v7fwnotes.rtf"), "old notes");
    EXPECT_FALSE(server.commands().contains("RETR v7fwnotes.rtf")) << "nothing more is fetched";
    EXPECT_TRUE(app.prefsLines().contains("winLEFT")) << "the usual close wrote the settings";
    sim.stop();
}

INSTANTIATE_TEST_SUITE_P(Stops, EndToEndDownloadStopTest, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "windowClosed" : "sigterm"); });

// A run whose name list the server refuses ends with its box and leaves the
// session logged on, to a server that never answers QUIT. A close after the
// box, or SIGTERM while it is open, ends the program at once: the step
// time-out (a minute) would show.
class EndToEndDownloadQuitTest : public EndToEndDownloadTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EndToEndDownloadQuitTest, CloseEndsTheProgramWithoutWaitingForTheServer)
{
    constexpr int kPromptExitMs = 5000;
    const bool closeWindow = GetParam();
    FtpServerProcess server;
    server.addFile("v7m0136.hex", hexImage({{0x4000, pattern(200, 3)}}));
    ASSERT_TRUE(server.start({"--fault", "list-fails", "--ignore-quit"}));
    SimProcess sim({}, link);
    ASSERT_TRUE(sim.started());

    AppProcess app;
    startWith(app, server);
    if (HasFatalFailure())
        return;
    clickCopyNewFiles();
    ASSERT_TRUE(waitUntil([&] { return !app.untitledWindows().isEmpty(); }, 30000)) << "the listing's box";
    ASSERT_TRUE(server.commands().contains("NLST"));

    if (closeWindow) {
        ASSERT_TRUE(app.pressReturnInBoxesUntil([&] { return app.untitledWindows().isEmpty(); }, 10000));
        ASSERT_TRUE(pressCloseBox(x.display(), mainWindow));
    } else {
        ::kill(pid_t(app.pid()), SIGTERM);
    }
    EXPECT_EQ(app.waitForExit(kPromptExitMs), 0);
    EXPECT_TRUE(app.prefsLines().contains("winLEFT")) << "the usual close wrote the settings";
    sim.stop();
}

INSTANTIATE_TEST_SUITE_P(Stops, EndToEndDownloadQuitTest, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "windowClosed" : "sigterm"); });

} // namespace
