#include "config/ProgressWindow.h"
#include "tests/ui/WindowFixture.h"
#include "ui/LogTextArea.h"

#include <QApplication>
#include <QClipboard>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>

namespace {

class ProgressWindowTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        window->show();
        progress = ProgressWindow::ProgressWin();
        log = progress->ActivityLog;
    }
    void select(int from, int to) { selectText(log, from, to); }
    // Opens the contextual menu, records its items and chooses one (or none).
    QStringList contextMenu(const QString& choose)
    {
        // Starts as false so that a click nobody reports as accepted fails the check below.
        bool accepted = false;
        const QStringList items = contextMenuItems(log, choose, &accepted);
        EXPECT_TRUE(accepted) << "the contextual click is consumed";
        return items;
    }

    ProgressWindow* progress = nullptr;
    LogTextArea* log = nullptr;
};

TEST_F(ProgressWindowTest, FreshFromTheDesign)
{
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->size(), QSize(500, 231));
    EXPECT_EQ(progress->minimumSize(), progress->maximumSize()) << "not resizable";
    EXPECT_TRUE(progress->windowTitle().isEmpty());
    // The masked flags are zero only when all three hints are absent, so one remaining button
    // fails this.
    EXPECT_FALSE(progress->windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint
                                          | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(progress->ProgressBar1->value(), 0);
    EXPECT_EQ(progress->ProgressBar1->maximum(), 100);
    EXPECT_EQ(progress->CloseIt->text(), "Close");
    EXPECT_FALSE(progress->CloseIt->isEnabled());
    EXPECT_TRUE(log->isReadOnly());
    EXPECT_EQ(log->toPlainText(), "");
    EXPECT_EQ(ProgressWindow::ProgressWin(), progress) << "one shared instance";
}

TEST_F(ProgressWindowTest, LinesAreAppendedAndScrolledToTheEnd)
{
    const int passes = clock.eventPasses();
    progress->SetActivityLog("");
    progress->SetActivityLog("two\nlines");
    EXPECT_EQ(log->toPlainText(), "\ntwo\nlines\n");
    EXPECT_EQ(clock.eventPasses(), passes + 2) << "events once per line";
    for (int i = 0; i < 30; ++i)
        progress->SetActivityLog(QString("line %1").arg(i));
    EXPECT_EQ(log->textCursor().position(), log->toPlainText().size());
    progress->ProgressBar1->setMaximum(0);
    EXPECT_EQ(progress->ProgressBar1->minimum(), progress->ProgressBar1->maximum()) << "a busy bar";
}

// Each line shows at once: the log fills the view from its top, and once it
// is full the newest line stands at the bottom, never scrolled out of view
// above it.
TEST_F(ProgressWindowTest, NewestLineStandsAtTheBottomOfTheView)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(progress));
    const int viewHeight = log->viewport()->height();
    bool full = false;
    for (int i = 0; i < 30; ++i) {
        SCOPED_TRACE(i);
        progress->SetActivityLog(QString("line %1").arg(i));
        const QTextBlock newest = log->document()->lastBlock().previous();
        ASSERT_EQ(newest.text(), QString("line %1").arg(i));
        const QRect line = log->cursorRect(QTextCursor(newest));
        EXPECT_GE(line.top(), 0) << "the newest line is in view";
        EXPECT_LE(line.bottom(), viewHeight) << "the whole of it";
        if (log->firstVisibleLine() == 0 && !full)
            continue;
        full = true;
        EXPECT_LT(viewHeight - line.bottom(), line.height()) << "at the bottom, with no room for a line below it";
    }
    EXPECT_TRUE(full) << "more lines than the view holds";
}

TEST_F(ProgressWindowTest, ContextualMenuCopiesCutsAndDeletes)
{
    progress->SetActivityLog("alpha");
    progress->SetActivityLog("beta");
    EXPECT_EQ(contextMenu("Copy"), (QStringList{"Copy (disabled)", "Cut (disabled)", "Delete (disabled)"}));

    // Positions 0 to 5 cover "alpha" without its line feed, which is why an empty first line
    // remains after the cut.
    select(0, 5);
    EXPECT_EQ(contextMenu("Cut"), (QStringList{"Copy", "Cut", "Delete"}));
    EXPECT_EQ(QApplication::clipboard()->text(), "alpha");
    EXPECT_EQ(log->toPlainText(), "\nbeta\n");
    EXPECT_EQ(log->textCursor().position(), log->toPlainText().size()) << "the caret goes to the end";

    // Seeded so that a Delete that also copied, as Cut does, would show. "beta" now lies at 1 to
    // 5.
    QApplication::clipboard()->setText("kept");
    select(1, 5);
    contextMenu("Delete");
    EXPECT_EQ(log->toPlainText(), "\n\n");
    EXPECT_EQ(QApplication::clipboard()->text(), "kept");
}

TEST_F(ProgressWindowTest, ControlKeysAreTheLogsOwn)
{
    log->setFocus();
    QApplication::clipboard()->setText("kept");
    QTest::keyClick(log, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(log, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "kept") << "nothing to copy in an empty log";

    progress->SetActivityLog("alpha");
    progress->SetActivityLog("beta");
    QTest::keyClick(log, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    // Sizes are compared, not texts, because QTextCursor::selectedText() gives paragraph
    // separators in place of line feeds.
    EXPECT_EQ(log->textCursor().selectedText().size(), log->toPlainText().size()) << "without a selection first";
    QTest::keyClick(log, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "alpha\nbeta\n");
    // Everything is still selected, so a paste that worked would replace the whole log.
    QTest::keyClick(log, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(log, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(log->toPlainText(), "alpha\nbeta\n");
    QTest::keyClick(log, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(log->toPlainText(), "");
    EXPECT_EQ(QApplication::clipboard()->text(), "alpha\nbeta\n");

    progress->SetActivityLog("gamma");
    const int end = log->textCursor().position();
    QTest::keyClick(log, Qt::Key_Left);
    EXPECT_EQ(log->textCursor().position(), end - 1) << "plain keys go to the text area";
    QTest::keyClick(log, Qt::Key_Q);
    EXPECT_EQ(log->toPlainText(), "gamma\n") << "typing changes nothing";
}

TEST_F(ProgressWindowTest, OnlyAnEnabledCloseEndsTheWindow)
{
    progress->SetActivityLog("kept");
    // QWidget::close() returns false when the close event is ignored, and the instance must
    // survive that.
    EXPECT_FALSE(progress->close()) << "the desktop's close waits for \"Close\"";
    EXPECT_EQ(ProgressWindow::existingInstance(), progress);
    progress->CloseIt->setEnabled(true);
    progress->CloseIt->click();
    EXPECT_EQ(ProgressWindow::existingInstance(), nullptr);
    // ProgressWin() creates a window when there is none, while existingInstance() only looks.
    ProgressWindow* fresh = ProgressWindow::ProgressWin();
    EXPECT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->ActivityLog->toPlainText(), "");
    EXPECT_FALSE(fresh->CloseIt->isEnabled());
}

} // namespace
