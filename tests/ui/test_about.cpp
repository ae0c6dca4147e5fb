/*
 * Drives the About window and the licence viewer it opens through the menu command and simulated
 * mouse and keyboard input. Both windows are single instances found again through
 * existingInstance, and a closed one may wait for its deferred deletion, so the tests call settle
 * before they look for it. The help folder in Globals decides which licence file is read, so a
 * test that needs another folder sets it before it presses the button.
 */
#include "tests/ui/HelpFixture.h"

#include "ui/MenuBar1.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>

#include <optional>

namespace {

class AboutTest : public HelpTest {
protected:
    void SetUp() override
    {
        // The base set-up builds the window that showWindow then shows, so it has to run first.
        HelpTest::SetUp();
        showWindow();
    }
    // Goes through the menu action, so the wiring from the menu to the window is covered too.
    // While the window is open, the same instance comes back. A failure is recorded with EXPECT
    // and returned as null, because ASSERT works only in functions that return void; callers
    // assert on the result.
    AboutWindow* openAbout()
    {
        window->menuBar1->HelpAboutV7Util->trigger();
        AboutWindow* about = AboutWindow::existingInstance();
        EXPECT_NE(about, nullptr);
        if (about) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(about));
        }
        return about;
    }
    // Counts by run-time class name, subclasses included. A window that is closed but not yet
    // deleted is hidden and does not count.
    static int visible(const char* className)
    {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += w->inherits(className) && w->isVisible() ? 1 : 0;
        return n;
    }
    // Lets a closed window's deferred deletion happen.
    static void settle()
    {
        // processEvents can leave deleteLater requests pending, so these are sent by hand. It runs
        // first because the events it handles may close windows and so post further deletions.
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A help folder of the test's own holding a copy of the licence.
    QString licenceFolder()
    {
        // The slash at the end is needed because file names are appended to the folder as they
        // are. A test can delete this copy without touching the licence that the build carries.
        const QString folder = dir.path() + u'/';
        QFile::copy(applicationHelpFolder() + "License.rtf", folder + "License.rtf");
        return folder;
    }
    QTemporaryDir dir;
};

TEST_F(AboutTest, ShowsTheProgramItsRevisionAndItsNotices)
{
    AboutWindow* about = openAbout();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->windowTitle(), "About");
    EXPECT_EQ(about->size(), QSize(398, 213));
    EXPECT_EQ(about->minimumSize(), about->maximumSize()) << "not resizable";
    EXPECT_FALSE(about->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(about->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(about->isModal());
    EXPECT_EQ(about->StaticText1->text(), "Tarvonix V7 Utility");
    EXPECT_EQ(about->StaticText2->text(), QStringLiteral("Version ") + QStringLiteral(V7_VERSION));
    EXPECT_TRUE(about->StaticText4->text().contains("Tarvonix"));
    const QString credits = about->StaticText5->text() + about->StaticText6->text();
    EXPECT_TRUE(credits.contains("Qt")) << credits.toStdString();
    EXPECT_TRUE(credits.contains("libcurl"));
    EXPECT_EQ(about->PushButton1->text(), "View License Agreement");
    EXPECT_EQ(about->PushButton2->text(), "Ok");
    EXPECT_FALSE(about->Canvas1->backdrop().isNull()) << "the program's icon";
    // Each label's text fits its box.
    for (QLabel* label : about->findChildren<QLabel*>())
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width()) << label->text().toStdString();

    // Return and Escape press no button and leave the window open.
    QTest::keyClick(about, Qt::Key_Escape);
    QTest::keyClick(about, Qt::Key_Return);
    // A window still open shows that neither key pressed "Ok"; the absent viewer shows that
    // neither pressed the licence button.
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(LicenseView::existingInstance(), nullptr);
}

TEST_F(AboutTest, OneInstanceAndEachWayOfClosingIt)
{
    AboutWindow* about = openAbout();
    ASSERT_NE(about, nullptr);
    // The main window comes to the front first, so the second trigger meets an About window that
    // is open but not active.
    window->activateWindow();
    window->menuBar1->HelpAboutV7Util->trigger();
    EXPECT_EQ(AboutWindow::existingInstance(), about);
    EXPECT_EQ(visible("AboutWindow"), 1);

    struct Way {
        const char* what;
        std::function<void(AboutWindow*)> close;
    };
    const Way ways[] = {
        {"Ok", [](AboutWindow* w) { QTest::mouseClick(w->PushButton2, Qt::LeftButton); }},
        {"close box", [](AboutWindow* w) { w->close(); }},
        {"click on the background", [](AboutWindow* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, 8)); }},
        {"click on a label", [](AboutWindow* w) { QTest::mouseClick(w->StaticText3, Qt::LeftButton); }},
    };
    // Each round closes two windows: one by a background click split into press and release, then
    // a fresh one in the way the row names. settle comes before each check so that a pending
    // deletion is not mistaken for a living instance.
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        about = openAbout();
        ASSERT_NE(about, nullptr);
        // A press alone does not close it; the release does.
        QTest::mousePress(about, Qt::LeftButton, {}, QPoint(8, 8));
        EXPECT_TRUE(about->isVisible());
        QTest::mouseRelease(about, Qt::LeftButton, {}, QPoint(8, 8));
        settle();
        EXPECT_EQ(AboutWindow::existingInstance(), nullptr);
        about = openAbout();
        ASSERT_NE(about, nullptr);
        way.close(about);
        settle();
        EXPECT_EQ(AboutWindow::existingInstance(), nullptr);
        EXPECT_EQ(visible("AboutWindow"), 0);
    }
    // A fresh window after closing: the version is set again.
    about = openAbout();
    EXPECT_TRUE(about->StaticText2->text().startsWith("Version "));
}

TEST_F(AboutTest, ViewLicenseAgreementOpensOneReadOnlyViewerAndRaisesIt)
{
    // Set before the button is pressed, because the viewer reads the file from this folder. A
    // private copy is used since the test deletes it further down.
    Globals.appHelpFolder = licenceFolder();
    AboutWindow* about = openAbout();
    ASSERT_NE(about, nullptr);
    QTest::mouseClick(about->PushButton1, Qt::LeftButton);
    LicenseView* viewer = LicenseView::existingInstance();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(Globals.fileToDisplay, "License.rtf");
    EXPECT_EQ(viewer->windowTitle(), "V7 Utility License Agreement");
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_TRUE(viewer->TextArea1->isReadOnly());
    EXPECT_TRUE(viewer->TextArea1->toPlainText().contains("Grant of use"));
    EXPECT_TRUE(viewer->ProgressWheel1->isHidden());
    EXPECT_EQ(viewer->size(), QSize(680, 503));
    EXPECT_TRUE(about->isVisible()) << "the About window stays open beside it";
    EXPECT_TRUE(prompts.messages.isEmpty());

    // Typing changes nothing.
    const QString text = viewer->TextArea1->toPlainText();
    viewer->TextArea1->setFocus();
    QTest::keyClicks(viewer->TextArea1, "xyz");
    EXPECT_EQ(viewer->TextArea1->toPlainText(), text);

    // A second press raises the open viewer without reading the file again.
    QFile::remove(Globals.appHelpFolder + "License.rtf");
    // With the file gone, another read would fail and be reported. The empty message list and the
    // unchanged text below show that none took place.
    about->activateWindow();
    QTest::mouseClick(about->PushButton1, Qt::LeftButton);
    EXPECT_EQ(LicenseView::existingInstance(), viewer);
    EXPECT_EQ(visible("LicenseView"), 1);
    EXPECT_TRUE(prompts.messages.isEmpty());
    EXPECT_EQ(viewer->TextArea1->toPlainText(), text);

    // Resizing stretches the text and keeps "Ok" at the bottom right corner.
    viewer->resize(880, 603);
    QApplication::processEvents();
    // The window grew from 680 x 503 to 880 x 603. The text keeps equal side margins, 880 - 13 -
    // 854 = 13, and the button ends at 780 + 80 = 860, 20 short of the right edge.
    EXPECT_EQ(viewer->TextArea1->geometry(), QRect(13, 14, 854, 538));
    EXPECT_EQ(viewer->PushButton1->geometry(), QRect(780, 564, 80, 20));

    // The viewer lives on when the About window closes; "Ok" closes it.
    about->close();
    // A viewer that was a child of the About window would be deleted along with it here.
    settle();
    EXPECT_TRUE(viewer->isVisible());
    QTest::mouseClick(viewer->PushButton1, Qt::LeftButton);
    settle();
    EXPECT_EQ(LicenseView::existingInstance(), nullptr);
}

TEST_F(AboutTest, AMissingLicenceIsReportedAndNoViewerIsShown)
{
    QFile carried(applicationHelpFolder() + "License.rtf");
    ASSERT_TRUE(carried.open(QIODevice::ReadOnly));
    const QByteArray text = carried.readAll();
    Globals.appHelpFolder = dir.path() + u'/';
    AboutWindow* about = openAbout();
    ASSERT_NE(about, nullptr);
    // The first round has no file; in the second a FIFO with the right name and real content takes
    // its place. Both must give the same message, so a path that merely exists does not count as
    // found.
    for (const bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "a FIFO" : "no file");
        // The FIFO feeds the real licence to whoever waits in its open.
        std::optional<TestFifo> licence;
        // The optional keeps the FIFO alive until the round ends and leaves the first round
        // without one.
        if (fifo)
            licence.emplace(dir.path() + "/License.rtf", text);
        prompts.messages.clear();
        about->PushButton1_Action();
        EXPECT_EQ(prompts.messages, QStringList{"ERROR: File not found! (License.rtf)"});
        settle();
        EXPECT_EQ(LicenseView::existingInstance(), nullptr);
        EXPECT_EQ(visible("LicenseView"), 0) << "the viewer that closed itself is not shown again";
        EXPECT_TRUE(about->isVisible());
    }
}

} // namespace
