#include "tests/e2e/AppProcess.h"
#include "tests/e2e/CloseBox.h"
#include "tests/sim/ScreenBitmap.h"
#include "tests/support/SimProcess.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

constexpr int kCaptureButtonX = 488;
constexpr int kCaptureButtonY = 446;
// A flood in front of a capture's reply, and the peak it must leave the
// program under.
constexpr qint64 kFloodBytes = 200'000'000;
constexpr qint64 kFloodPeakLimitKiB = 110 * 1024;

class EndToEndTesterTest : public EndToEndFixture {
protected:
    EndToEndTesterTest() : EndToEndFixture("ttyV7tester") {}
    void SetUp() override
    {
        EndToEndFixture::SetUp();
        // GTEST_SKIP in the base SetUp returns from that function only, so without this check the
        // code below would still run after a skip.
        if (IsSkipped())
            return;
        if (QStandardPaths::findExecutable("xclip").isEmpty())
            GTEST_SKIP() << "no xclip here";
    }

    QString xdotool(const QStringList& args) { return runXdotool(x.display(), args); }
    // Starts the program on a page; false when its main window does not
    // come up talking to the device.
    bool startOn(AppProcess& app, int page, QStringList prefs = {})
    {
        const QString portName = link.mid(5);
        prefs << "First" << "1" << "PortName" << portName << "Tab" << QString::number(page);
        app.writePrefs(prefs);
        return app.start(x) && app.waitForTitle(QString("on %1 at 38400 bit/s$").arg(portName), 30000);
    }
    QString clipboard(const QString& target = "UTF8_STRING")
    {
        return runOnDisplay(x.display(), "xclip", {"-o", "-selection", "clipboard", "-t", target});
    }
    // Copies the terminal's text as the user would and reads the clipboard;
    // a click at the terminal's bottom right then leaves its caret at the end
    // of the text with nothing selected, where the next echo goes.
    QString copiedTerminal(const AppProcess& app)
    {
        app.clickInMainWindow(300, 400);
        xdotool({"key", "ctrl+a", "ctrl+c"});
        const QString text = clipboard();
        app.clickInMainWindow(560, 530);
        return text;
    }
    // Whether the terminal comes to hold the text, copied again until it does.
    bool waitForTerminal(const AppProcess& app, const QString& text)
    {
        return waitUntil([&] { return copiedTerminal(app) == text; }, 10000);
    }
};

TEST_F(EndToEndTesterTest, ATypedCommandAndAMacroShowTheirRepliesInTheTerminal)
{
    SimProcess sim({}, link);
    ASSERT_TRUE(sim.started());
    AppProcess app;
    ASSERT_TRUE(startOn(app, 3, {"Macro1Button", "Revisions", "Macro1Command", "#RVS;#RVF00;"}));

    app.clickInMainWindow(300, 77); // the command line
    xdotool({"type", "--delay", "20", "#RVM;"});
    xdotool({"key", "Return"});
    ASSERT_TRUE(waitUntil([&] { return sim.record().contains("38400:#RVM;"); }, 10000)) << sim.record().join(' ').toStdString();
    // The reply is in before the macro's echo follows it.
    EXPECT_TRUE(waitForTerminal(app, "\n#RVM;\n#RVM01.35;")) << clipboard().toStdString();
    app.clickInMainWindow(72, 120); // "Macro 1"
    ASSERT_TRUE(waitUntil([&] { return sim.record().contains("38400:#RVS;#RVF00;"); }, 10000));

    EXPECT_TRUE(waitForTerminal(app, "\n#RVM;\n#RVM01.35;\n#RVS;#RVF00;#RVS01.20;#RVF0001.00;"))
        << clipboard().toStdString();
    EXPECT_EQ(app.terminate(), 0);
    sim.stop();
}

TEST_F(EndToEndTesterTest, ACaptureIsSavedAsAPngOfTheDevicesScreen)
{
    SimProcess sim({}, link);
    ASSERT_TRUE(sim.started());
    AppProcess app;
    const QString pictures = QDir(app.configFolder()).filePath("../Pictures");
    QDir().mkpath(pictures);
    ASSERT_TRUE(startOn(app, 4));

    app.clickInMainWindow(kCaptureButtonX, kCaptureButtonY); // "Capture Image"
    ASSERT_TRUE(waitUntil([&] { return sim.record().contains("38400:#BMP;"); }, 10000));
    ASSERT_TRUE(waitUntil([&] { return clipboard("TARGETS").contains("image/png"); }, 30000))
        << "the picture reaches the clipboard";

    xdotool({"key", "ctrl+s"});
    const QString dialog = app.waitForWindow("^Save image As$", 10000);
    ASSERT_FALSE(dialog.isEmpty());
    app.pressReturnIn(dialog); // the suggested name in the Pictures folder
    // The picture is written beside its name and renamed into place whole.
    const QString saved = QDir(pictures).filePath("v7image.png");
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(saved); }, 10000));
    const QImage png(saved, "PNG");
    const QImage expected = QImage::fromData(screenBitmap(), "BMP");
    ASSERT_EQ(png.size(), QSize(480, 272));
    EXPECT_TRUE(png.convertToFormat(QImage::Format_RGB32) == expected.convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(app.terminate(), 0);
    sim.stop();
}

// A close while a capture runs: the program stays until the capture has
// ended (here by its watchdog, once the device stops sending), then closes
// as usual, writing its settings.
TEST_F(EndToEndTesterTest, AWindowClosedDuringACaptureStaysUntilTheCaptureEnds)
{
    SimProcess sim({"--wire-time", "--bitmap-stop-after", "20000"}, link);
    ASSERT_TRUE(sim.started());
    AppProcess app;
    ASSERT_TRUE(startOn(app, 4));
    const QString window = app.mainWindow();

    app.clickInMainWindow(kCaptureButtonX, kCaptureButtonY); // "Capture Image"
    ASSERT_TRUE(waitUntil([&] { return sim.record().contains("38400:#BMP;"); }, 10000));
    ASSERT_TRUE(pressCloseBox(x.display(), window));

    // The watchdog's message once the bytes have stopped: until then the
    // window stayed and nothing was saved. Its OK ends the capture, and the
    // close goes ahead.
    QStringList box;
    ASSERT_TRUE(waitUntil([&] { return (box = app.untitledWindows()).size() == 1; }, 20000));
    EXPECT_TRUE(app.running());
    EXPECT_EQ(app.mainWindow(), window) << "the window stays while the capture runs";
    EXPECT_FALSE(app.prefsLines().contains("winLEFT"));
    EXPECT_TRUE(app.pressReturnInBoxesUntil([&] { return app.untitledWindows().isEmpty(); }, 20000));
    EXPECT_EQ(app.waitForExit(20000), 0);
    EXPECT_TRUE(app.prefsLines().contains("winLEFT")) << "the settings are written";
    EXPECT_EQ(app.prefsLines().value(app.prefsLines().indexOf("Tab") + 1), "4");
    sim.stop();
}

// 200 MB of NUL bytes in front of a capture's reply: the capture reads them a
// portion per event pass and keeps no more than a reply's worth, the port
// drops the rest, so the program's peak memory stays small; the window goes
// on answering, and once the flood is through a capture brings the picture.
TEST_F(EndToEndTesterTest, AFloodInFrontOfACapturesReplyKeepsThePeakMemorySmall)
{
    SimProcess sim({"--flood-before", QString("#BMP;=%1").arg(kFloodBytes)}, link);
    ASSERT_TRUE(sim.started());
    AppProcess app;
    ASSERT_TRUE(startOn(app, 4));

    app.clickInMainWindow(kCaptureButtonX, kCaptureButtonY);
    ASSERT_TRUE(waitUntil([&] { return sim.record().contains("38400:#BMP;"); }, 10000));
    // A click while a capture runs does nothing; one after it ends as
    // "Bitmap error" starts the next.
    ASSERT_TRUE(repeatUntil([&] { app.clickInMainWindow(kCaptureButtonX, kCaptureButtonY); },
                            [&] { return clipboard("TARGETS").contains("image/png"); }, 60000))
        << "a picture after the flood";
    EXPECT_TRUE(app.peakMemoryBelow(kFloodPeakLimitKiB));
    EXPECT_EQ(app.terminate(), 0);
    sim.stop();
}

} // namespace
