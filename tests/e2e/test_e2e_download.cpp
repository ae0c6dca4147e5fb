#include "tests/e2e/AppProcess.h"
#include "tests/sim/FirmwareFiles.h"
#include "tests/support/FtpServerProcess.h"
#include "tests/support/SimProcess.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

QByteArray content(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class EndToEndDownloadTest : public EndToEndFixture {
protected:
    EndToEndDownloadTest() : EndToEndFixture("ttyV7ftp") {}
};

TEST_F(EndToEndDownloadTest, CopyNewFilesFetchesFromTheConfiguredServer)
{
    const QByteArray mcu = hexImage({{0x4000, pattern(200, 3)}});
    FtpServerProcess server;
    server.addFile("v7m0136.hex", mcu);
    server.addFile("v7m0135.hex", hexImage({{0x4000, pattern(200, 2)}}));
    server.addFile("v7f00_0101.bin", "fpga image");
    server.addFile("v7fwnotes.rtf", "{\\rtf1 notes}");
    ASSERT_TRUE(server.start());
    SimProcess sim({"--value", "#RVM;=01.36", "--value", "#RVF00;=01.01"}, link);
    ASSERT_TRUE(sim.started());

    AppProcess app;
    const QString folder = app.dataFolder() + "fw/";
    QDir().mkpath(folder);
    const QString portName = link.mid(5);
    app.writePrefs({"First", "1", "PortName", portName, "Tab", "1", "FolderPath", folder, "FTPServer",
                    server.server()});
    ASSERT_TRUE(app.start(x));
    ASSERT_TRUE(app.waitForTitle(QString("on %1 at 38400 bit/s$").arg(portName), 30000))
        << app.mainWindowTitle().toStdString();

    // "Copy New Files from Tarvonix" at its design place below the menu bar.
    const QString window =
        runXdotool(x.display(), {"search", "--onlyvisible", "--name", "^Tarvonix V7 Utility"}).split(u'\n').value(0);
    ASSERT_FALSE(window.isEmpty());
    const QString shell = runXdotool(x.display(), {"getwindowgeometry", "--shell", window});
    const int menuHeight = shell.section("HEIGHT=", 1).section(u'\n', 0, 0).toInt() - 580;
    ASSERT_GT(menuHeight, 0) << shell.toStdString();
    runXdotool(x.display(), {"mousemove", "--window", window, "457", QString::number(menuHeight + 181), "click", "1"});

    ASSERT_TRUE(waitUntil([&] { return QFile::exists(folder + "v7fwnotes.rtf"); }, 30000)) << "the notes arrive last";
    EXPECT_EQ(content(folder + "v7m0136.hex"), mcu);
    EXPECT_EQ(content(folder + "v7f00_0101.bin"), "fpga image");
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

} // namespace
