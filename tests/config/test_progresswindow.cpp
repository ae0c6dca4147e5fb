#include "config/ProgressWindow.h"
#include "core/LogTextArea.h"
#include "core/Platform.h"
#include "tests/support/TestSupport.h"
#include "ui/Window1.h"

#include <QApplication>
#include <QClipboard>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace {

class ProgressWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetModules();
        Platform::setClock(&clock);
        Platform::setPrompts(&prompts);
        Window1::setOpenOnCreate(false);
        Window1::instance()->show();
        window = ProgressWindow::ProgressWin();
        log = window->ActivityLog;
    }
    void TearDown() override
    {
        Window1::destroyInstance();
        Window1::setOpenOnCreate(true);
        Platform::setPrompts(nullptr);
        Platform::setClock(nullptr);
    }
    void select(int from, int to) { selectText(log, from, to); }
    // Opens the contextual menu, records its items and chooses one (or none).
    QStringList contextMenu(const QString& choose)
    {
        bool accepted = false;
        const QStringList items = contextMenuItems(log, choose, &accepted);
        EXPECT_TRUE(accepted) << "the contextual click is consumed";
        return items;
    }

    VirtualClock clock;
    ScriptedPrompts prompts;
    ProgressWindow* window = nullptr;
    LogTextArea* log = nullptr;
};

TEST_F(ProgressWindowTest, FreshFromTheDesign)
{
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(500, 231));
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "not resizable";
    EXPECT_TRUE(window->windowTitle().isEmpty());
    EXPECT_FALSE(window->windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint
                                          | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(window->ProgressBar1->value(), 0);
    EXPECT_EQ(window->ProgressBar1->maximum(), 100);
    EXPECT_EQ(window->CloseIt->text(), "Close");
    EXPECT_FALSE(window->CloseIt->isEnabled());
    EXPECT_TRUE(log->isReadOnly());
    EXPECT_EQ(log->toPlainText(), "");
    EXPECT_EQ(ProgressWindow::ProgressWin(), window) << "one shared instance";
}

TEST_F(ProgressWindowTest, LinesAreAppendedAndScrolledToTheEnd)
{
    const int passes = clock.eventPasses();
    window->SetActivityLog("");
    window->SetActivityLog("two\nlines");
    EXPECT_EQ(log->toPlainText(), "\ntwo\nlines\n");
    EXPECT_EQ(clock.eventPasses(), passes + 2) << "events once per line";
    for (int i = 0; i < 30; ++i)
        window->SetActivityLog(QString("line %1").arg(i));
    EXPECT_EQ(log->firstVisibleLine(), log->document()->blockCount() - 1);
    EXPECT_EQ(log->textCursor().position(), log->toPlainText().size());
    window->ProgressBar1->setMaximum(0);
    EXPECT_EQ(window->ProgressBar1->minimum(), window->ProgressBar1->maximum()) << "a busy bar";
}

TEST_F(ProgressWindowTest, ContextualMenuCopiesCutsAndDeletes)
{
    window->SetActivityLog("alpha");
    window->SetActivityLog("beta");
    EXPECT_EQ(contextMenu("Copy"), (QStringList{"Copy (disabled)", "Cut (disabled)", "Delete (disabled)"}));

    select(0, 5);
    EXPECT_EQ(contextMenu("Cut"), (QStringList{"Copy", "Cut", "Delete"}));
    EXPECT_EQ(QApplication::clipboard()->text(), "alpha");
    EXPECT_EQ(log->toPlainText(), "\nbeta\n");
    EXPECT_EQ(log->textCursor().position(), log->toPlainText().size()) << "the caret goes to the end";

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

    window->SetActivityLog("alpha");
    window->SetActivityLog("beta");
    QTest::keyClick(log, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(log->textCursor().selectedText().size(), log->toPlainText().size()) << "without a selection first";
    QTest::keyClick(log, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "alpha\nbeta\n");
    QTest::keyClick(log, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(log, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(log->toPlainText(), "alpha\nbeta\n");
    QTest::keyClick(log, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(log->toPlainText(), "");
    EXPECT_EQ(QApplication::clipboard()->text(), "alpha\nbeta\n");

    window->SetActivityLog("gamma");
    const int end = log->textCursor().position();
    QTest::keyClick(log, Qt::Key_Left);
    EXPECT_EQ(log->textCursor().position(), end - 1) << "plain keys go to the text area";
    QTest::keyClick(log, Qt::Key_Q);
    EXPECT_EQ(log->toPlainText(), "gamma\n") << "typing changes nothing";
}

TEST_F(ProgressWindowTest, OnlyAnEnabledCloseEndsTheWindow)
{
    window->SetActivityLog("kept");
    EXPECT_FALSE(window->close()) << "the desktop's close waits for \"Close\"";
    EXPECT_EQ(ProgressWindow::existingInstance(), window);
    window->CloseIt->setEnabled(true);
    window->CloseIt->click();
    EXPECT_EQ(ProgressWindow::existingInstance(), nullptr);
    ProgressWindow* fresh = ProgressWindow::ProgressWin();
    EXPECT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->ActivityLog->toPlainText(), "");
    EXPECT_FALSE(fresh->CloseIt->isEnabled());
}

} // namespace
