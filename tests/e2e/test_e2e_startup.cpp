#include "tests/e2e/AppProcess.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class EndToEndTest : public EndToEndFixture {
protected:
    EndToEndTest() : EndToEndFixture("ttyV7e2e") {}
};

TEST_F(EndToEndTest, StartWithTheSavedPortReadsTheDeviceAndSavesAtClose)
{
    SimProcess sim({"--baud", "19200"}, link);
    ASSERT_TRUE(sim.started());
    AppProcess app;
    const QString portName = link.mid(5);
    app.writePrefs({"First", "1", "PortName", portName, "Tab", "1", "Unknown", "kept"});
    ASSERT_TRUE(app.start(x));
    EXPECT_TRUE(app.waitForTitle(QString("^Tarvonix V7 Utility Revision 1\\.0\\.0 on %1 at 19200 bit/s$").arg(portName),
                                 30000))
        << app.mainWindowTitle().toStdString();
    EXPECT_EQ(app.terminate(), 0);

    sim.stop();
    EXPECT_EQ(sim.record(), (QStringList{"38400:;=", "19200:;=", "19200:#RVM;", "19200:#RVS;", "19200:#RVF00;",
                                         "19200:#RVF01;", "19200:#RVF02;", "19200:#RVF03;", "19200:#RVF04;"}));
    const QStringList prefs = app.prefsLines();
    ASSERT_GE(prefs.size(), 2);
    EXPECT_EQ(prefs.mid(0, 8), (QStringList{"First", "1", "PortName", portName, "Tab", "1", "Unknown", "kept"}));
    for (const char* key : {"winLEFT", "winTOP", "winWIDTH", "winHEIGHT", "FolderPath", "ConfigFolderPath", "Port",
                            "Verbose", "AdvancedMode", "Macro15Command", "MCUChecked", "FPGA4Checked"})
        EXPECT_TRUE(prefs.contains(key)) << key;
    EXPECT_EQ(prefs[prefs.indexOf("FolderPath") + 1], app.dataFolder() + "Tarvonix/V7 Firmware/");
}

TEST_F(EndToEndTest, StartWithTheSavedPortAbsentTalksToNoDevice)
{
    SimProcess sim({}, link);
    ASSERT_TRUE(sim.started());
    AppProcess app;
    app.writePrefs({"First", "1", "PortName", "ttyNoSuchPort", "Tab", "1"});
    ASSERT_TRUE(app.start(x));
    EXPECT_TRUE(app.waitForTitle("^Tarvonix V7 Utility Revision 1\\.0\\.0$", 30000));
    EXPECT_EQ(app.terminate(), 0);
    sim.stop();
    EXPECT_TRUE(sim.record().isEmpty());
    const QStringList prefs = app.prefsLines();
    EXPECT_EQ(prefs[prefs.indexOf("Port") + 1], "-1");
    EXPECT_EQ(prefs[prefs.indexOf("PortName") + 1], "ttyNoSuchPort");
}

// A port that another program holds while the program starts: the error
// box at the start, and once the other program lets go, a click on "Test
// Communications" finds the device without a refresh of the port list.
TEST_F(EndToEndTest, APortBusyAtTheStartAnswersTheLinkTestOnceFree)
{
    SimProcess sim({}, link);
    ASSERT_TRUE(sim.started());
    HeldPort held(sim.ptyPath());
    ASSERT_TRUE(held.held());
    AppProcess app;
    const QString portName = link.mid(5);
    app.writePrefs({"First", "1", "PortName", portName, "Tab", "0"});
    ASSERT_TRUE(app.start(x));

    // The error box over the start-up notice; Return dismisses it.
    QStringList untitled;
    ASSERT_TRUE(waitUntil([&] { return (untitled = app.untitledWindows()).size() == 2; }, 30000))
        << "the notice and the error box";
    // The notice takes no keys; it goes once the start-up has ended.
    ASSERT_TRUE(app.pressReturnInBoxesUntil(
        [&] { return app.mainWindowTitle().contains(QRegularExpression("^Tarvonix V7 Utility Revision 1\\.0\\.0$")); },
        30000));
    EXPECT_TRUE(sim.record().isEmpty()) << "nothing reached the device";

    held.release();
    app.clickInMainWindow(376, 183); // "Test Communications"
    EXPECT_TRUE(app.waitForTitle(QString("on %1 at 38400 bit/s$").arg(portName), 30000)) << app.mainWindowTitle().toStdString();
    EXPECT_EQ(sim.record().value(0), "38400:;=");
    EXPECT_EQ(app.terminate(), 0);
    sim.stop();
}

TEST_F(EndToEndTest, MissingLicenceTextIsReportedAndEndsTheProgram)
{
    AppProcess app;
    app.useCopyWithoutResources();
    app.writePrefs({"First", "0", "Tab", "2"});
    ASSERT_TRUE(app.start(x));
    // Return dismisses the message box.
    EXPECT_EQ(app.pressReturnUntilExit(20000), 0);
    EXPECT_EQ(app.prefsLines(), (QStringList{"First", "0", "Tab", "2"})) << "nothing of the run is saved";
}

// A logout while the first start's agreement waits answers it "No": the
// program ends with the closing values written and no "First".
TEST_F(EndToEndTest, TerminationAtTheAgreementEndsTheProgramAsNoDoes)
{
    AppProcess app;
    app.writePrefs({"First", "0", "Tab", "2"});
    ASSERT_TRUE(app.start(x));
    ASSERT_FALSE(app.waitForWindow("^Software License Agreement$", 30000).isEmpty());
    EXPECT_EQ(app.terminate(), 0);
    const QStringList prefs = app.prefsLines();
    EXPECT_EQ(prefs.value(prefs.indexOf("First") + 1), "0") << "a declined agreement stores no First";
    EXPECT_EQ(prefs.value(prefs.indexOf("Tab") + 1), "2");
    EXPECT_TRUE(prefs.contains("winLEFT")) << "the closing values are written";
}

// The settings name is a link to a FIFO elsewhere, as a careless dotfile set-up
// leaves it: nothing is read from it (so the agreement shows), and File >
// Quit reports the file in a box, leaves the FIFO as it is and ends.
TEST_F(EndToEndTest, SettingsLinkedToAFifoAreReportedAtQuitAndTheFifoStays)
{
    AppProcess app;
    QTemporaryDir elsewhere;
    const QString fifo = elsewhere.filePath("prefs-fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    ASSERT_TRUE(QFile::link(fifo, app.prefsPath()));
    const auto stillTheFifo = [&] {
        struct stat st {};
        return QFileInfo(app.prefsPath()).symLinkTarget() == fifo
            && ::stat(QFile::encodeName(fifo).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
    };
    ASSERT_TRUE(app.start(x));

    const QString agreement = app.waitForWindow("^Software License Agreement$", 30000);
    ASSERT_FALSE(agreement.isEmpty()) << "the settings were not read";
    app.xdotool({"mousemove", "--window", agreement, "529", "477", "click", "1"}); // "Yes"
    ASSERT_TRUE(app.waitForTitle("^Tarvonix V7 Utility Revision 1\\.0\\.0$", 30000));
    ASSERT_TRUE(app.untitledWindows().isEmpty()) << "the start-up has ended";

    app.xdotool({"windowfocus", "--sync", app.mainWindow()});
    app.xdotool({"key", "ctrl+q"});
    ASSERT_TRUE(waitUntil([&] { return !app.untitledWindows().isEmpty(); }, 20000)) << "the box that names the file";
    EXPECT_TRUE(stillTheFifo());

    EXPECT_TRUE(app.pressReturnInBoxesUntil([&] { return app.windows().isEmpty(); }, 20000));
    EXPECT_EQ(app.waitForExit(5000), 0);
    EXPECT_TRUE(stillTheFifo());
}

// Under a window manager, which maps and exposes a window later than a bare
// server does: the start-up notice holds its drawing on the screen while
// the start-up's device check waits seconds for a silent device.
TEST_F(EndToEndTest, TheStartUpNoticeIsDrawnDuringTheDeviceCheck)
{
    const WindowManager manager(x.display());
    if (!manager.running())
        GTEST_SKIP() << "no window manager (openbox) here";
    SimProcess sim({"--silent"}, link);
    ASSERT_TRUE(sim.started());
    AppProcess app;
    app.writePrefs({"First", "1", "PortName", link.mid(5)});
    ASSERT_TRUE(app.start(x));
    ASSERT_TRUE(waitUntil([&] { return !sim.record().isEmpty(); }, 30000)) << "the device check runs";

    const QStringList notice = app.untitledWindows();
    ASSERT_EQ(notice.size(), 1) << "the notice shows";
    EXPECT_GT(windowColours(x.display(), notice.first()), 1) << "the notice is an empty box";
    EXPECT_TRUE(app.mainWindow().isEmpty()) << "the device check has ended already";
    EXPECT_EQ(app.terminate(), 0);
}

// A server that reports a display no client can reach does not count as
// running, so no test starts the program on it.
TEST(XServerTest, DisplayThatCannotBeReachedIsNotUsed)
{
    ASSERT_FALSE(QFile::exists("/tmp/.X11-unix/X31999"));
    XServer x(QStringLiteral("sh"), {"-c", "echo 31999; exec sleep 30", "fake-xvfb"});
    EXPECT_FALSE(x.running());
    EXPECT_TRUE(x.display().isEmpty());
}

} // namespace
