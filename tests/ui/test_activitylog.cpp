#include "tests/ui/WindowFixture.h"

#include "ui/LogTextArea.h"
#include "ui/MyMsgBoxWin.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTest>

namespace {

class ActivityLogTest : public WindowTest {
protected:
    void SetUp() override
    {
        // Assigned before the base set-up, which installs this same object as the clock and then
        // builds the window.
        clock = VirtualClock(QDateTime(QDate(2026, 3, 4), QTime(14, 5, 9)));
        WindowTest::SetUp();
        window->show();
        log = window->StatusField;
    }

    LogTextArea* log = nullptr;
};

TEST_F(ActivityLogTest, LinesCarryTheTimeOfDay)
{
    Globals.SetStatusText("hello", false);
    Globals.SetStatusText("", false);
    Globals.SetStatusText("two\nlines", false);
    // The time is put before a message, not before each line: "two\nlines" gets one. An empty
    // message still makes a line of its own.
    EXPECT_EQ(log->toPlainText(), "14:05:09 hello\n14:05:09 \n14:05:09 two\nlines\n");
    EXPECT_EQ(Globals.mTIMESTAMP, "14:05:09 ");
}

TEST_F(ActivityLogTest, VerboseOnlyLinesNeedVerboseLogging)
{
    Globals.SetStatusText("first", false);
    const int passes = clock.eventPasses();
    Globals.SetStatusText("hidden", true);
    EXPECT_EQ(clock.eventPasses(), passes + 1) << "events are processed for a dropped line too";
    // A dropped line does not replace the last message either.
    EXPECT_EQ(Globals.m_StatusMsg, "first");
    EXPECT_EQ(log->toPlainText(), "14:05:09 first\n");

    Globals.m_Verbose = true;
    Globals.SetStatusText("shown", true);
    EXPECT_EQ(log->toPlainText(), "14:05:09 first\n14:05:09 shown\n");
}

TEST_F(ActivityLogTest, NewestLineIsTheFifthVisibleOne)
{
    for (int i = 0; i < 3; ++i)
        Globals.SetStatusText(QString("line %1").arg(i), false);
    EXPECT_EQ(log->firstVisibleLine(), 0);
    for (int i = 3; i < 20; ++i)
        Globals.SetStatusText(QString("line %1").arg(i), false);
    EXPECT_EQ(log->firstVisibleLine(), 15);
    EXPECT_EQ(log->textCursor().position(), log->toPlainText().size()) << "the caret stays at the end";
}

TEST_F(ActivityLogTest, ALongLogStillScrollsBackToItsFirstLines)
{
    window->TabPanel1->setCurrentIndex(1);
    for (int i = 0; i < 300; ++i)
        log->appendLine(QString("line %1 ").arg(i) + QString(200, u'x'));
    // grab draws the control at once, so the layout is done without waiting for a paint event.
    log->grab();
    EXPECT_EQ(log->firstVisibleLine(), 295);
    EXPECT_EQ(log->verticalScrollBar()->value(), 295);
    EXPECT_GT(log->horizontalScrollBar()->maximum(), 0) << "a wide line can be scrolled to";

    // Old lines gave up their layout; scrolled back, they are laid out again.
    log->verticalScrollBar()->setValue(0);
    log->grab();
    EXPECT_EQ(log->firstVisibleLine(), 0);
    const QTextBlock first = log->document()->firstBlock();
    // A block without a layout has a line count of 0. Exactly one line shows that it was laid out
    // again and that its 207 characters did not wrap.
    EXPECT_EQ(first.layout()->lineCount(), 1);
    EXPECT_EQ(first.text(), QString("line 0 ") + QString(200, u'x'));
}

TEST_F(ActivityLogTest, WhileLoadingOnlyMirroredLinesReachTheMainLog)
{
    Globals.m_loadingfirmware = true;
    Globals.SetStatusText("to the loading window", false);
    EXPECT_EQ(log->toPlainText(), "");
    Globals.m_UpdateStatusField = true;
    Globals.SetStatusText("outcome", false);
    // Setting the second flag does not bring back the line that was held back before it.
    EXPECT_EQ(log->toPlainText(), "14:05:09 outcome\n");
}

TEST_F(ActivityLogTest, KeyCommandsNeedASelection)
{
    Globals.SetStatusText("alpha", false);
    Globals.SetStatusText("beta", false);
    QApplication::clipboard()->setText("untouched");
    log->setFocus();

    QTest::keyClick(log, Qt::Key_A, Qt::ControlModifier);
    EXPECT_FALSE(log->textCursor().hasSelection()) << "Ctrl+A without a selection does nothing";
    QTest::keyClick(log, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "untouched");

    // Three selected characters are enough to enable the commands; Ctrl+A then widens the
    // selection to the whole text.
    QTextCursor cursor = log->textCursor();
    cursor.setPosition(0);
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    log->setTextCursor(cursor);
    QTest::keyClick(log, Qt::Key_A, Qt::ControlModifier);
    // Sizes are compared because selectedText has a paragraph separator where toPlainText has a
    // newline.
    EXPECT_EQ(log->textCursor().selectedText().size(), log->toPlainText().size());
    QTest::keyClick(log, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), log->toPlainText());
    QTest::keyClick(log, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(log->toPlainText(), "");
}

TEST_F(ActivityLogTest, MessageWindowDoesNotWaitAndIsReused)
{
    window->MyMsgBox("first");
    MyMsgBoxWin* box = MyMsgBoxWin::existingInstance();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    // This line is reached with the first message still open, so MyMsgBox does not block. The new
    // text replaces the old one in the same window.
    window->MyMsgBox("second");
    EXPECT_EQ(MyMsgBoxWin::existingInstance(), box);
    EXPECT_EQ(box->message(), "second");
    const QWidgetList windows = QApplication::topLevelWidgets();
    EXPECT_EQ(std::count_if(windows.begin(), windows.end(),
                            [](QWidget* w) { return qobject_cast<MyMsgBoxWin*>(w) && w->isVisible(); }),
              1);
}

} // namespace
