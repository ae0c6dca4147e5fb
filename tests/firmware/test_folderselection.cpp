#include "core/DeviceOperation.h"
#include "core/EasyPrefs.h"
#include "core/Platform.h"
#include "core/VersionedFilename.h"
#include "tests/startup/StartupFixture.h"
#include "ui/MyMsgBoxWin.h"
#include "ui/MyYesWindow.h"
#include "ui/Window1.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <functional>

namespace {

// Shared fixture: a disk folder below the test's home with one firmware set in "old/", plus
// helpers that start the window, type a path and deal with the windows that follow.
class FolderTest : public StartupTest {
protected:
    void SetUp() override
    {
        StartupTest::SetUp();
        // Qt's own file dialog is a widget in this process, so the browse tests can find it as the
        // active modal widget and reach its child "fileNameEdit"; a native dialog would offer
        // neither.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        // Ends with "/", so tests append folder names directly.
        base = home.path() + "/disk/";
        QDir().mkpath(base + "old");
        addFirmwareFiles(base + "old/", {"v7m0120.hex"});
    }

    // The preferences are name and value in turn, and must be written before start() so that the
    // window comes up with folderPath as its stored folder.
    Window1* startIn(const QString& folderPath)
    {
        writePrefs({"PortName", "ttyV7sim", "Tab", "1", "FolderPath", folderPath});
        Window1* w = start();
        w->show();
        w->activateWindow();
        // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        return w;
    }

    // Answers the question window when it shows, and records its lines.
    void answerQuestion(bool yes)
    {
        questionShown = false;
        // Call this before the action that raises the question: the tests look at questionShown
        // right after the key press, so the answer has to come from the event loop while that key
        // press is still being handled.
        poll([this, yes] {
            MyYesWindow* q = MyYesWindow::existingInstance();
            if (!q || !q->isVisible())
                return false;
            questionShown = true;
            // The texts are copied before the click, while the question is still showing.
            questionLines = {q->LabelText->text(), q->LabelText2->text()};
            (yes ? q->YesButton : q->CancelButton)->click();
            return true;
        });
    }

    // Runs action in the event loop until it returns true.
    void poll(std::function<bool()> action)
    {
        auto* timer = new QTimer(qApp);
        // A false result means "not yet", and the action is tried again 20 ms later. The timer is
        // released with deleteLater because this runs inside its own timeout signal.
        QObject::connect(timer, &QTimer::timeout, timer, [timer, action] {
            if (action())
                timer->deleteLater();
        });
        timer->start(20);
    }

    void typeAndPress(Window1* w, const QString& text, Qt::Key key = Qt::Key_Return)
    {
        w->firmwarePage()->FolderPath->setFocus();
        // setText sends no key events, so the key below is the only key press the field receives.
        w->firmwarePage()->FolderPath->setText(text);
        QTest::keyClick(w->firmwarePage()->FolderPath, key);
    }

    // The window's focus widget, which has the focus whenever the window is active.
    static bool pageControlHasFocus(Window1* w)
    {
        QWidget* focus = w->focusWidget();
        // QTabWidget passes its focus on to its inner tab bar, so either widget counts as the page
        // control.
        return focus && (focus == w->TabPanel1 || (focus->inherits("QTabBar") && focus->parentWidget() == w->TabPanel1));
    }

    QString messageShown() const
    {
        MyMsgBoxWin* box = MyMsgBoxWin::existingInstance();
        // A null QString compares equal to an empty one, so a case whose message is {} expects
        // that no box is showing.
        return box && box->isVisible() ? box->message() : QString();
    }

    QString base;
    bool questionShown = false;
    QStringList questionLines;
};

// One typed path and the state expected after Return. For example "existing" is typed without a
// slash, asks nothing, is stored as "existing/" and shows 01.50 from the file v7m0150.hex.
struct TypedCase {
    const char* name;
    QString typed;       // below the test's disk folder unless it starts with "!"
    bool answerYes;      // when the question comes
    bool asks;
    QString stored;      // the stored path afterwards, below the disk folder ("" = unchanged)
    QString field;       // "stored", "typed" or the exact text
    QString message;
    QStringList created; // folders that exist afterwards, below the disk folder
    QString mcuAvailable; // the MCU's available label afterwards
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.name; }

class TypedPathTest : public FolderTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypedPathTest, ReturnChecksTheTypedPath)
{
    const TypedCase& c = GetParam();
    addFirmwareFiles(base + "existing/", {"v7m0150.hex"});
    addFirmwareFiles(base + "existing/:old/", {"v7m0125.hex"});
    // A plain file where "plainfile/sub" needs a folder, so that creating the path must fail.
    addFirmwareFiles(base, {"plainfile"});
    Window1* w = startIn(base + "old/");
    // "!data/firmware" is typed as "data/firmware" and "!" alone as an empty text, while "new/"
    // becomes base + "new/".
    const QString typed = c.typed.startsWith('!') ? c.typed.mid(1) : base + c.typed;
    const QString before = Globals.m_FolderPath;
    if (c.asks)
        answerQuestion(c.answerYes);

    typeAndPress(w, typed);

    EXPECT_EQ(questionShown, c.asks);
    if (c.asks) {
        EXPECT_EQ(questionLines,
                  (QStringList{"The folder path entered does not exist\nDo you want to create this folder?", typed}));
    }
    EXPECT_EQ(Globals.m_FolderPath, c.stored.isEmpty() ? before : base + c.stored);
    // Evaluated after the key press, so "stored" means the path as it is now, including a slash
    // the program has added.
    const QString field = c.field == "stored" ? Globals.m_FolderPath : c.field == "typed" ? typed : c.field;
    EXPECT_EQ(w->firmwarePage()->FolderPath->text(), field);
    EXPECT_EQ(messageShown(), c.message);
    for (const QString& folder : c.created)
        EXPECT_TRUE(QFileInfo(base + folder).isDir()) << folder.toStdString();
    EXPECT_EQ(w->firmwarePage()->row(FirmwareImage::MCU).availableText->text(), c.mcuAvailable);
    EXPECT_TRUE(pageControlHasFocus(w)) << "the focus moves to the page control";
    // The "./" keeps Qt from reading ":fw" as a resource path, so this really looks in the working
    // folder.
    EXPECT_FALSE(QFileInfo::exists("./:fw")) << "nothing is made in the working folder";
}

// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores. Cases that store nothing still show 01.20 from "old/", and freshly created folders
// show "missing" because they hold no firmware file.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypedPathTest,
    ::testing::Values(
        TypedCase{"existingWithoutSlash", "existing", false, false, "existing/", "stored", {}, {}, "01.50"},
        TypedCase{"existingWithSlash", "existing/", false, false, "existing/", "stored", {}, {}, "01.50"},
        TypedCase{"newCreatedAfterYes", "new/", true, true, "new/", "stored", {}, {"new"}, "missing"},
        TypedCase{"nestedCreation", "existing/one/two", true, true, "existing/one/two/", "stored", {},
                  {"existing/one", "existing/one/two"}, "missing"},
        TypedCase{"cancelCreatesNothing", "notmade/", false, true, "", "stored", {}, {}, "01.20"},
        TypedCase{"emptyWithYes", "!", true, true, "", "stored", {}, {}, "01.20"},
        TypedCase{"relativeNamesNoVolume", "!data/firmware", true, true, "", "stored",
                  "Volume \"data\" does not exist. Cannot create folder..", {}, "01.20"},
        TypedCase{"throughAnExistingFile", "plainfile/sub", true, true, "", "typed",
                  "Cannot create folder!\nInvalid Path!", {}, "01.20"},
        TypedCase{"backslashSeparatesOnlyInTheWalk", "made\\inner", true, true, "made/inner/", "stored", {},
                  {"made/inner"}, "missing"},
        // A leading ":" makes no resource path of a typed one.
        TypedCase{"colonStartsAFolderName", "made/:fw", true, true, "made/:fw/", "stored", {}, {"made/:fw"},
                  "missing"},
        TypedCase{"colonAloneIsAFolderName", "made/:", true, true, "made/:/", "stored", {}, {"made/:"}, "missing"},
        TypedCase{"existingColonFolder", "existing/:old", false, false, "existing/:old/", "stored", {}, {}, "01.25"},
        TypedCase{"resourceRootIsNoVolume", "!:/", true, true, "", "stored",
                  "Volume \":\" does not exist. Cannot create folder..", {}, "01.20"}),
    [](const auto& info) { return std::string(info.param.name); });

// A typed folder below one the user may not write: the message names the
// folder and the system's reason, and nothing is made or stored.
TEST_F(FolderTest, ATypedFolderThatCannotBeMadeIsReportedWithItsPathAndTheReason)
{
    Platform::setFolderMaker(makeFolderAsAUser);
    ASSERT_TRUE(QDir().mkpath(base + "locked"));
    ASSERT_TRUE(QFile::setPermissions(base + "locked", QFile::ReadOwner | QFile::ExeOwner));
    Window1* w = startIn(base + "old/");
    answerQuestion(true);

    typeAndPress(w, base + "locked/new/deeper");

    EXPECT_TRUE(questionShown);
    EXPECT_EQ(messageShown(), "Cannot create folder!\nInvalid Path!\n" + base + "locked/new/deeper: "
                                  + QString::fromLocal8Bit(std::strerror(EACCES)) + ".");
    EXPECT_FALSE(QFileInfo::exists(base + "locked/new"));
    EXPECT_EQ(Globals.m_FolderPath, base + "old/");
    QFile::setPermissions(base + "locked", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(FolderTest, ReturnOnTheStoredPathChecksNothing)
{
    Window1* w = startIn(base + "old/");
    typeAndPress(w, base + "old/");
    EXPECT_FALSE(MyYesWindow::existingInstance() && MyYesWindow::existingInstance()->isVisible());
    EXPECT_EQ(Globals.m_FolderPath, base + "old/");
    EXPECT_TRUE(pageControlHasFocus(w));
    EXPECT_EQ(w->firmwarePage()->FolderPath->text(), base + "old/") << "the key does not reach the field";
}

// The device has MCU 01.35; the saved folder's set is newer, the typed one's older.
class TypedExistingFolderTest : public FolderTest, public ::testing::WithParamInterface<Qt::Key> {};

TEST_P(TypedExistingFolderTest, IsScannedAndComparedLikeABrowsedOne)
{
    // Both folders share these files, so only the MCU file differs: 01.36 is above the device's
    // 01.35 and 01.20 is below it.
    const QStringList rest{"v7s0120.hex", "v7f00_0100.bin", "v7f01_0101.bin", "v7f02_0102.bin", "v7f03_0103.bin",
                           "v7f04_0104.bin"};
    addFirmwareFiles(base + "newer/", QStringList{"v7m0136.hex"} + rest);
    addFirmwareFiles(base + "older/", QStringList{"v7m0120.hex"} + rest);
    Window1* w = startIn(base + "newer/");
    // Without these preconditions the EXPECT_FALSE checks below would also pass if the flag and
    // the button had never been set.
    ASSERT_TRUE(w->firmwarePage()->row(FirmwareImage::MCU).newAvailable);
    ASSERT_TRUE(w->firmwarePage()->SendV7AllButton->isEnabled());

    typeAndPress(w, base + "older", GetParam());

    EXPECT_EQ(Globals.m_FolderPath, base + "older/");
    EXPECT_EQ(w->firmwarePage()->FolderPath->text(), base + "older/");
    EXPECT_EQ(w->firmwarePage()->row(FirmwareImage::MCU).availableText->text(), "01.20");
    EXPECT_EQ(VersionedFilename.m_mstrPath, "v7m0120.hex");
    EXPECT_FALSE(w->firmwarePage()->row(FirmwareImage::MCU).newAvailable);
    EXPECT_FALSE(w->firmwarePage()->SendV7AllButton->isEnabled());
    EXPECT_EQ(prompts.beeps, 0);
    EXPECT_TRUE(prompts.openedDocuments.isEmpty());
    if (GetParam() == Qt::Key_Tab) {
        EXPECT_EQ(w->focusWidget(), w->firmwarePage()->GetRevButton) << "the next control in the chain";
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, TypedExistingFolderTest, ::testing::Values(Qt::Key_Return, Qt::Key_Tab),
                         [](const auto& info) { return std::string(info.param == Qt::Key_Tab ? "Tab" : "Return"); });

TEST_F(FolderTest, OtherKeysReachTheField)
{
    Window1* w = startIn(base + "old/");
    w->firmwarePage()->FolderPath->setFocus();
    // Puts the cursor at the end without selecting, so "x" is appended and does not replace the
    // path.
    w->firmwarePage()->FolderPath->end(false);
    QTest::keyClicks(w->firmwarePage()->FolderPath, "x");
    EXPECT_EQ(w->firmwarePage()->FolderPath->text(), base + "old/x");
    EXPECT_EQ(Globals.m_FolderPath, base + "old/");
}

TEST_F(FolderTest, DefaultTakesTheDefaultFolderAndReadsTheDevice)
{
    addFirmwareFiles(firmwareFolder(), {"v7m0140.hex"});
    Window1* w = startIn(base + "old/");
    // Startup may already have written to the device, so only growth beyond this size counts as a
    // new read.
    const auto writes = device.wire().size();
    w->firmwarePage()->DefaultButton->click();
    EXPECT_EQ(Globals.m_FolderPath, firmwareFolder());
    EXPECT_EQ(w->firmwarePage()->FolderPath->text(), firmwareFolder());
    EXPECT_EQ(w->firmwarePage()->row(FirmwareImage::MCU).availableText->text(), "01.40");
    EXPECT_GT(device.wire().size(), writes) << "the device is read again";
    EXPECT_TRUE(w->firmwarePage()->row(FirmwareImage::MCU).newAvailable);
    EXPECT_TRUE(logLines().contains("New firmware is available for your V7"));
}

// The folder is the user's to choose with or without a device: a port that
// does not open again shows its box, and only the device read is left out.
TEST_F(FolderTest, DefaultWithAPortThatDoesNotOpenAgainTakesTheFolderWithoutTheDevice)
{
    addFirmwareFiles(firmwareFolder(), {"v7m0140.hex"});
    portHeldElsewhere = true;
    Window1* w = startIn(base + "old/");
    const qsizetype boxes = prompts.messages.size();
    const QStringList log = logLines();
    w->firmwarePage()->DefaultButton->click();
    EXPECT_EQ(Globals.m_FolderPath, firmwareFolder());
    EXPECT_EQ(w->firmwarePage()->row(FirmwareImage::MCU).availableText->text(), "01.40");
    ASSERT_EQ(prompts.messages.size(), boxes + 1);
    EXPECT_TRUE(prompts.messages.last().startsWith("Unable to open serial port ttyV7sim\n"));
    EXPECT_TRUE(device.wire().isEmpty());
    EXPECT_FALSE(logLines().mid(log.size()).contains("V7 is not responding."));
    EXPECT_FALSE(DeviceOperation::running());
}

TEST_F(FolderTest, BrowseTakesTheChosenFolderAndIsSavedAtClose)
{
    addFirmwareFiles(base + "chosen/", {"v7m0145.hex"});
    Window1* w = startIn(base + "old/");
    QString startFolder, caption;
    // Started before the click, because the dialog is expected to open and close before click()
    // returns. The locals captured by reference are therefore still alive when the action runs.
    poll([&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return false;
        // absolutePath() has no trailing slash, hence the comparison with base + "old" below.
        startFolder = dialog->directory().absolutePath();
        caption = dialog->labelText(QFileDialog::Accept);
        // As a user types the folder's path and presses the action button.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (!name)
            return false;
        name->setText(base + "chosen");
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
        return true;
    });
    w->firmwarePage()->BrowseButton->click();
    EXPECT_EQ(caption, "Select");
    EXPECT_EQ(startFolder, base + "old");
    EXPECT_EQ(Globals.m_FolderPath, base + "chosen/");
    EXPECT_EQ(w->firmwarePage()->FolderPath->text(), base + "chosen/");
    EXPECT_EQ(w->firmwarePage()->row(FirmwareImage::MCU).availableText->text(), "01.45");
    EXPECT_TRUE(w->firmwarePage()->row(FirmwareImage::MCU).newAvailable);

    w->close();
    const QStringList prefs = prefsLines();
    EXPECT_EQ(prefs.value(prefs.indexOf("FolderPath") + 1), base + "chosen/");
}

TEST_F(FolderTest, BrowseCancelledStillScansAndCompares)
{
    Window1* w = startIn(base + "old/");
    // Added after startup has scanned the folder, so the label can only become 01.46 through a new
    // scan. The older v7m0120.hex is still there, so the scan must also pick the higher revision.
    addFirmwareFiles(base + "old/", {"v7m0146.hex"});
    poll([&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return false;
        dialog->reject();
        return true;
    });
    w->firmwarePage()->BrowseButton->click();
    EXPECT_EQ(Globals.m_FolderPath, base + "old/");
    EXPECT_EQ(w->firmwarePage()->row(FirmwareImage::MCU).availableText->text(), "01.46");
    EXPECT_TRUE(w->firmwarePage()->row(FirmwareImage::MCU).newAvailable);
}

} // namespace
