/*
 * Exercises the screen capture from the button press to the saved image, against a simulated
 * device. A press sends one request and locks the page, and the reply gathers in a memory block
 * whose complete rows are shown as they come. It ends with the picture on the clipboard, or with
 * an error label when the header is wrong or a watchdog counts three ticks without data. Tests
 * steer the device through its configuration before the press, then let time pass or call the
 * watchdog directly. Closing the window during a capture has to wait for either ending.
 */
#include "core/DeviceOperation.h"
#include "tester/ImagePage.h"
#include "tests/sim/ScreenBitmap.h"
#include "tests/tester/TesterFixture.h"
#include "ui/ApplicationPictures.h"
#include "ui/ImageCanvas.h"
#include "ui/MenuBar1.h"
#include "ui/Window1.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>

namespace {

constexpr int kCapturePage = 4;

// The screen as an independent BMP decoder reads the simulator's file.
QImage expectedScreen() { return QImage::fromData(screenBitmap(), "BMP").convertToFormat(QImage::Format_RGB32); }

// Both images are brought to one format first, so a difference in how the pixels are stored does
// not count as a difference in the picture.
bool samePixels(const QImage& a, const QImage& b)
{
    return a.size() == b.size() && a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

class ScreenCaptureTest : public TesterTest {
protected:
    using TesterTest::TesterTest;
    // The text on the clipboard is a marker: a failed capture must leave it there.
    void SetUp() override
    {
        TesterTest::SetUp();
        showPage(kCapturePage);
        QApplication::clipboard()->setText("before");
    }
    // Clicks the button as a user would, so a press has no effect while the button is disabled.
    void press() { QTest::mouseClick(window->captureImagePage()->CaptureImageButton, Qt::LeftButton); }
    // Calls the watchdog's handler directly, which saves waiting 500 ms for each tick.
    void watchdogTicks(int n)
    {
        for (int i = 0; i < n; ++i)
            window->captureImagePage()->Timer1_Action();
    }
    // The menu items are brought up to date by the event handler, so it must run before the state
    // is read.
    bool saveAsEnabled()
    {
        window->Event_EnableMenuItems();
        return window->menuBar1->FileSaveAs->isEnabled();
    }
    // The state after a failure, whether from the watchdog or from a wrong header: controls usable
    // again, the placeholder picture back, nothing to save and the tick count at 0.
    void expectIdleAfterFailure()
    {
        EXPECT_EQ(ImagePage.m_bitmapReadState, 0);
        EXPECT_FALSE(window->captureImagePage()->Timer1->isActive());
        EXPECT_TRUE(window->TabPanel1->isEnabled());
        EXPECT_TRUE(window->captureImagePage()->CaptureImageButton->isEnabled());
        EXPECT_EQ(window->captureImagePage()->bytesReadLabel->text(), "Bitmap error");
        EXPECT_FALSE(window->captureImagePage()->bytesReadLabel->isHidden());
        EXPECT_TRUE(window->captureImagePage()->bytesReadText->isHidden());
        EXPECT_TRUE(window->captureImagePage()->imageBytesReadProgress->isHidden());
        EXPECT_TRUE(samePixels(window->captureImagePage()->pictureBox->picture(), sample().toImage())) << "the placeholder";
        EXPECT_FALSE(ImagePage.m_imageAvailable);
        EXPECT_FALSE(saveAsEnabled());
        EXPECT_EQ(QApplication::clipboard()->text(), "before");
        EXPECT_EQ(Globals.m_bmpTimer, 0);
    }
};

TEST_F(ScreenCaptureTest, ACaptureShowsItsProgressAndEndsWithThePictureOnTheClipboard)
{
    // Nothing has been captured yet, so there is no image to save.
    ASSERT_FALSE(saveAsEnabled());
    takeWritten();
    press();
    EXPECT_EQ(takeWritten(), "#BMP;");
    EXPECT_FALSE(window->TabPanel1->isEnabled());
    EXPECT_FALSE(window->captureImagePage()->CaptureImageButton->isEnabled());
    EXPECT_TRUE(window->captureImagePage()->Timer1->isActive());
    EXPECT_EQ(window->captureImagePage()->Timer1->interval(), 500);
    EXPECT_EQ(window->captureImagePage()->bytesReadLabel->text(), "Bytes read:");
    EXPECT_EQ(window->captureImagePage()->bytesReadText->text(), "0");
    EXPECT_TRUE(window->captureImagePage()->bytesReadText->font().bold());
    EXPECT_FALSE(window->captureImagePage()->imageBytesReadProgress->isHidden());

    // Half-way through: the count, the bar and the rows complete so far.
    runFor(17'000, 50);
    const qint64 received = ImagePage.BMPmemoryBlock.size();
    // Makes sure the checks below meet a capture that is truly under way. The full reply is 1078
    // bytes ahead of the pixels plus 272 rows of 480, which is 131,638.
    ASSERT_GT(received, 60'000);
    ASSERT_LT(received, 131'638);
    EXPECT_EQ(window->captureImagePage()->bytesReadText->text(), QString::number(received));
    EXPECT_EQ(window->captureImagePage()->imageBytesReadProgress->value(), received / 32);
    // A row that is still incomplete is left out: 65,000 bytes would give 63,922 / 480, which is
    // 133 rows with 82 bytes over.
    const int rows = int((received - 1078) / 480);
    // Offsets 22 and 2 of a BMP hold its height and its file size. Both are set to what has
    // arrived, so the unfinished block can be read as a complete, lower picture.
    EXPECT_EQ(qFromLittleEndian<quint32>(ImagePage.BMPmemoryBlock.constData() + 22), quint32(rows));
    EXPECT_EQ(qFromLittleEndian<quint32>(ImagePage.BMPmemoryBlock.constData() + 2), quint32(received));
    const QImage partial = window->captureImagePage()->pictureBox->picture();
    EXPECT_EQ(partial.size(), QSize(480, rows));
    // As a BMP of that many rows shows them: the bottom rows of the screen.
    EXPECT_TRUE(samePixels(partial, expectedScreen().copy(0, 272 - rows, 480, rows)));
    EXPECT_FALSE(window->TabPanel1->isEnabled());

    runUntilQuiet();
    EXPECT_EQ(ImagePage.m_bitmapReadState, 0);
    EXPECT_FALSE(window->captureImagePage()->Timer1->isActive());
    EXPECT_TRUE(window->TabPanel1->isEnabled());
    EXPECT_TRUE(window->captureImagePage()->CaptureImageButton->isEnabled());
    EXPECT_EQ(window->captureImagePage()->bytesReadLabel->text(), "Bitmap copied to clipboard");
    EXPECT_TRUE(window->captureImagePage()->bytesReadText->isHidden());
    EXPECT_TRUE(window->captureImagePage()->imageBytesReadProgress->isHidden());
    // The quotient used during the capture would be 131,638 / 32 = 4113 here, so the final value
    // is the bar's end and not the quotient.
    EXPECT_EQ(window->captureImagePage()->imageBytesReadProgress->value(), 4000) << "a full bar";
    // The two header fields have grown back to the values of the whole picture.
    EXPECT_EQ(qFromLittleEndian<quint32>(ImagePage.BMPmemoryBlock.constData() + 2), 131'638u);
    EXPECT_EQ(qFromLittleEndian<quint32>(ImagePage.BMPmemoryBlock.constData() + 22), 272u);
    EXPECT_TRUE(samePixels(window->captureImagePage()->pictureBox->picture(), expectedScreen())) << "pixel for pixel";
    EXPECT_TRUE(samePixels(QApplication::clipboard()->image(), expectedScreen()));
    EXPECT_TRUE(saveAsEnabled());
    EXPECT_TRUE(prompts.messages.isEmpty());

    // Save As: "v7image.png" in an existing folder (which one: below), a PNG
    // of the same pixels.
    const QString path = home.path() + "/saved.png";
    // The scripted answer must be queued before the action, because the dialog is answered while
    // the action runs.
    prompts.fileDialogAnswers.push_back(path);
    window->_FileSaveAs_Action();
    ASSERT_EQ(prompts.fileDialogs.size(), 1);
    const ScriptedPrompts::FileDialog& dialog = prompts.fileDialogs[0];
    EXPECT_EQ(dialog.kind, "save");
    EXPECT_EQ(dialog.title, "Save image As");
    EXPECT_TRUE(QFileInfo(dialog.startFolder).isDir()) << dialog.startFolder.toStdString();
    EXPECT_EQ(dialog.filterOrName, "v7image.png");
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray png = saved.readAll();
    // Checks the content itself, since the file name alone would not prove the format.
    EXPECT_TRUE(png.startsWith("\x89PNG"));
    EXPECT_TRUE(samePixels(QImage::fromData(png, "PNG"), expectedScreen()));
    EXPECT_TRUE(prompts.messages.isEmpty());

    // A second capture disables "Save As" at once and keeps the old picture
    // until rows of the new one have come.
    press();
    EXPECT_FALSE(saveAsEnabled());
    runFor(50, 50);
    // The first row is complete at 1078 + 480 = 1558 bytes. With at most 1079 there is nothing new
    // to draw, so the old picture stays.
    EXPECT_LE(ImagePage.BMPmemoryBlock.size(), 1079);
    EXPECT_TRUE(samePixels(window->captureImagePage()->pictureBox->picture(), expectedScreen()));
    EXPECT_EQ(window->captureImagePage()->bytesReadText->text(), QString::number(ImagePage.BMPmemoryBlock.size()));
    // Output was last taken after the first capture's request, so the next check covers two
    // presses and must find a single request.
    press();
    EXPECT_EQ(takeWritten(), "#BMP;") << "a press while a capture runs does nothing";
    runUntilQuiet();
    EXPECT_TRUE(saveAsEnabled());
}

TEST_F(ScreenCaptureTest, CancellingSaveAsWritesNothing)
{
    press();
    runUntilQuiet();
    const QStringList before = QDir(home.path()).entryList(QDir::Files);
    // No answer is queued for the file dialog, which stands for cancelling it. The count of
    // dialogs shows that it did open.
    window->_FileSaveAs_Action();
    EXPECT_EQ(prompts.fileDialogs.size(), 1);
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files), before);
    EXPECT_TRUE(prompts.messages.isEmpty());
}

TEST_F(ScreenCaptureTest, AnUnwritableSaveAsPathIsReportedByName)
{
    press();
    runUntilQuiet();
    // The parent folder does not exist, so the file cannot be created.
    const QString path = home.path() + "/no such folder/v7image.png";
    prompts.fileDialogAnswers.push_back(path);
    window->_FileSaveAs_Action();
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].contains(path)) << prompts.messages[0].toStdString();
    EXPECT_FALSE(QFile::exists(path));
}

// Save As starts in the Pictures folder, or in the home folder when there is
// none; never in the folder the program was started from.
TEST_F(ScreenCaptureTest, SaveAsStartsInThePicturesFolderOrElseInTheHomeFolder)
{
    press();
    runUntilQuiet();
    QTemporaryDir userHome;
    ASSERT_TRUE(userHome.isValid());
    // Puts HOME back when the test is left, also when an ASSERT returns early. The old value is
    // read as the object is created, so it has to be declared before HOME is changed.
    struct HomeSetting {
        QByteArray old = qgetenv("HOME");
        ~HomeSetting() { qputenv("HOME", old); }
    } restoreHome;
    qputenv("HOME", QFile::encodeName(userHome.path()));
    const QString pictures = userHome.path() + "/Pictures";
    // The rest relies on the Pictures location following HOME, so the test stops here where it
    // does not.
    ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation), pictures);
    // The case without the folder comes first, because the second pass creates it and it stays.
    for (const bool picturesExist : {false, true}) {
        SCOPED_TRACE(picturesExist ? "with a Pictures folder" : "without a Pictures folder");
        if (picturesExist) {
            ASSERT_TRUE(QDir().mkpath(pictures));
        }
        prompts.fileDialogs.clear();
        window->_FileSaveAs_Action();
        ASSERT_EQ(prompts.fileDialogs.size(), 1);
        EXPECT_EQ(QDir::cleanPath(prompts.fileDialogs[0].startFolder), picturesExist ? pictures : userHome.path());
        EXPECT_EQ(prompts.fileDialogs[0].filterOrName, "v7image.png");
    }
}

// The number of bytes after which the device stops, and the height of the picture then shown.
struct StopCase {
    qint64 stopAfter;
    int rowsShown; // 0: the canvas keeps what it showed
};

class StoppedCaptureTest : public ScreenCaptureTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StoppedCaptureTest, TheWatchdogEndsACaptureThatStopsWithOneMessage)
{
    // Has to be set before the press, as the device replies to the request with this limit in
    // force.
    device.config().bitmapStopAfter = GetParam().stopAfter;
    press();
    runUntilQuiet();
    ASSERT_EQ(ImagePage.BMPmemoryBlock.size(), GetParam().stopAfter);
    EXPECT_EQ(window->captureImagePage()->bytesReadText->text(), QString::number(GetParam().stopAfter));
    // With no complete row the placeholder is still on the canvas, so its height says nothing and
    // the pixels are compared instead.
    if (GetParam().rowsShown == 0) {
        EXPECT_TRUE(samePixels(window->captureImagePage()->pictureBox->picture(), sample().toImage()));
    } else {
        EXPECT_EQ(window->captureImagePage()->pictureBox->picture().height(), GetParam().rowsShown);
    }

    // Data restart the count; three ticks in a row without any end the capture.
    Globals.m_bmpTimer = 0;
    // One tick fewer than the limit, so the capture is still running.
    watchdogTicks(2);
    EXPECT_EQ(ImagePage.m_bitmapReadState, 1);
    EXPECT_TRUE(prompts.messages.isEmpty());
    // Emptied so that the call below handles no bytes. The event alone sets the count back to 0.
    ImagePage.m_ImageData.clear();
    ImagePage.ProcessBMP(); // a data-available event that brought nothing
    EXPECT_EQ(Globals.m_bmpTimer, 0);
    // Four ticks have now passed in total, but two since the count was reset, so there is still no
    // message.
    watchdogTicks(2);
    EXPECT_TRUE(prompts.messages.isEmpty());
    // Starts as true so that the check below also fails if no box is shown. The callback records
    // the state at the moment the box opens.
    bool stillRunningAtTheBox = true;
    prompts.onMessageBox = [&](const QString&) {
        stillRunningAtTheBox = ImagePage.m_bitmapReadState != 0 || window->captureImagePage()->Timer1->isActive();
    };
    watchdogTicks(1);
    EXPECT_EQ(prompts.messages, QStringList({"The bitmap download failed.\nPlease try again.."}));
    EXPECT_FALSE(stillRunningAtTheBox) << "the capture ended before the box showed";
    expectIdleAfterFailure();
    watchdogTicks(5);
    EXPECT_EQ(prompts.messages.size(), 1) << "reported once";

    // Late bytes are no longer the capture's.
    showPage(3);
    // With the capture over, incoming bytes go to the terminal again and not into the picture.
    device.config().scriptedReplies["#X;"] = {"late"};
    port->write("#X;");
    runUntilQuiet();
    EXPECT_EQ(terminalText(), "late");
}

// The stops lie around the limits of the first row: inside the header, one pixel byte, one byte
// short of a row (1557), exactly one row (1558), and far into the picture with 133 rows.
INSTANTIATE_TEST_SUITE_P(Stops, StoppedCaptureTest,
                         ::testing::Values(StopCase{500, 0}, StopCase{1079, 0}, StopCase{1557, 0},
                                           StopCase{1558, 1}, StopCase{65'000, (65'000 - 1078) / 480}));

TEST_F(ScreenCaptureTest, NoReplyFailsAboutOneAndAHalfSecondsAfterThePress)
{
    device.config().silent = true;
    QElapsedTimer timer;
    timer.start();
    press();
    // This test waits for the real timer: three ticks of 500 ms make 1.5 seconds, and the bounds
    // allow for some drift. The 5 second limit ends the wait if no message comes.
    while (prompts.messages.isEmpty() && timer.elapsed() < 5000)
        QTest::qWait(20);
    const qint64 elapsed = timer.elapsed();
    EXPECT_EQ(prompts.messages.size(), 1);
    EXPECT_GE(elapsed, 1400);
    EXPECT_LT(elapsed, 2500);
    expectIdleAfterFailure();
}

TEST_F(ScreenCaptureTest, AWrongHeaderEndsAsBitmapErrorWithNothingOnTheClipboard)
{
    device.config().bitmap = screenBitmapWithWrongHeader();
    press();
    runUntilQuiet();
    // The reply did arrive, so the failure is shown by the label alone, without the watchdog's
    // message box.
    EXPECT_TRUE(prompts.messages.isEmpty());
    expectIdleAfterFailure();
}

TEST_F(ScreenCaptureTest, ExtraBytesInTheLastChunkStayInTheBuffer)
{
    device.config().bitmap = screenBitmap() + QByteArray(100, 'x');
    device.config().wireTime = false; // the whole reply in one chunk
    press();
    runFor(100);
    // The 100 extra bytes are kept and counted in the size field: 131,638 + 100. They do not fill
    // another row, since 130,660 / 480 still gives 272, so the picture is unchanged.
    EXPECT_EQ(ImagePage.BMPmemoryBlock.size(), 131'738);
    EXPECT_EQ(qFromLittleEndian<quint32>(ImagePage.BMPmemoryBlock.constData() + 2), 131'738u);
    EXPECT_EQ(window->captureImagePage()->bytesReadLabel->text(), "Bitmap copied to clipboard");
    EXPECT_TRUE(samePixels(QApplication::clipboard()->image(), expectedScreen()));
}

TEST_F(ScreenCaptureTest, ACaptureIsRefusedWhileAnotherOperationRuns)
{
    takeWritten();
    {
        // Counts as a running operation for as long as it lives, so the press has to come inside
        // this block.
        DeviceOperation running;
        press();
    }
    EXPECT_EQ(prompts.beeps, 1);
    EXPECT_EQ(takeWritten(), "");
    EXPECT_EQ(ImagePage.m_bitmapReadState, 0);
    EXPECT_TRUE(window->TabPanel1->isEnabled());
    EXPECT_FALSE(window->captureImagePage()->Timer1->isActive());
}

// A close or a quit while a capture runs waits until the capture has
// ended, completed or ended by its watchdog; meanwhile the capture takes its
// bytes and other device actions are refused.
struct CloseCase {
    const char* name;
    bool quit;
    qint64 bitmapStopAfter; // -1: the whole picture
};

// The test framework finds this by the argument's type, so it must be in the same namespace as
// CloseCase. Failures then show the name of the case.
void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class CloseDuringCaptureTest : public ScreenCaptureTest, public ::testing::WithParamInterface<CloseCase> {
protected:
    CloseDuringCaptureTest() : ScreenCaptureTest(true) {}
};

TEST_P(CloseDuringCaptureTest, TheCloseWaitsForTheCapturesEnd)
{
    const CloseCase& c = GetParam();
    device.config().bitmapStopAfter = c.bitmapStopAfter;
    takeWritten();
    press();
    // A quit and a plain close must both be held back. They differ in the count of quits checked
    // at the end.
    if (c.quit)
        window->menuBar1->FileQuit->trigger();
    else
        window->close();
    runFor(2000, 50);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(prefsLines().contains("winLEFT")) << "nothing is saved yet";
    // Beeps add up over the test, so the refused action is measured against the count just before
    // it.
    const int beeps = prompts.beeps;
    window->portPage()->TestCommunicationsButton_Action();
    EXPECT_EQ(prompts.beeps, beeps + 1);
    EXPECT_EQ(takeWritten(), "#BMP;") << "nothing but the capture's request";

    // A complete reply ends the capture in here, and the waiting close follows at once. A stopped
    // one leaves the window open for the ticks below.
    runUntilQuiet();
    if (c.bitmapStopAfter >= 0) {
        EXPECT_TRUE(window->isVisible()) << "until the watchdog ends the capture";
        watchdogTicks(3);
        EXPECT_EQ(prompts.messages, QStringList{"The bitmap download failed.\nPlease try again.."});
        EXPECT_EQ(window->captureImagePage()->bytesReadLabel->text(), "Bitmap error");
    } else {
        EXPECT_EQ(window->captureImagePage()->bytesReadLabel->text(), "Bitmap copied to clipboard");
        EXPECT_EQ(ImagePage.BMPmemoryBlock.size(), ImagePageModule::kReplyBytes);
    }
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(prefsLines().contains("winLEFT")) << "the close went ahead as usual";
    EXPECT_EQ(quits, c.quit ? 1 : 0);
    EXPECT_FALSE(DeviceOperation::running());
}

// The names become part of the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Ends, CloseDuringCaptureTest,
                         ::testing::Values(CloseCase{"closeThenComplete", false, -1},
                                           CloseCase{"closeThenWatchdog", false, 20'000},
                                           CloseCase{"quitThenComplete", true, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

class StartedCaptureTest : public ScreenCaptureTest {
protected:
    StartedCaptureTest() : ScreenCaptureTest(true) {}
};

TEST_F(StartedCaptureTest, AWindowEndedDuringACaptureRunsTheWaitingCloseWhileItIsWhole)
{
    press();
    window->close();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(prefsLines().contains("winLEFT")) << "the close waits for the capture";

    // Destroying the window ends the capture, and that lets the waiting close run while the window
    // can still save its settings.
    Window1::destroyInstance();
    // The object is gone, so the fixture's pointer is cleared to keep later code from using it.
    window = nullptr;
    EXPECT_TRUE(prefsLines().contains("winLEFT")) << "the capture ended first, then the close went ahead as usual";
    EXPECT_FALSE(DeviceOperation::running());
}

} // namespace
