#include "tests/startup/StartupFixture.h"
#include "ui/LogTextArea.h"
#include "ui/Window1.h"

#include <QApplication>
#include <QClipboard>
#include <QTabWidget>
#include <QTest>

namespace {

class LogCommandsTest : public StartupTest {
protected:
    void SetUp() override
    {
        // Has to come first, because build() creates the window with the clock, prompts and port
        // factory installed there.
        StartupTest::SetUp();
        w = build();
        w->show();
        log = w->StatusField;
        Globals.SetStatusText("alpha", false);
        Globals.SetStatusText("beta", false);
        QApplication::clipboard()->setText("clipboard");
    }
    void select(int from, int to) { selectText(log, from, to); }
    QStringList contextMenu(const QString& choose) { return contextMenuItems(log, choose); }

    Window1* w = nullptr;
    LogTextArea* log = nullptr;
};

TEST_F(LogCommandsTest, ContextMenuWithoutSelectionOffersDisabledItems)
{
    log->moveCursor(QTextCursor::End);
    EXPECT_EQ(contextMenu(""), (QStringList{"Copy (disabled)", "Cut (disabled)", "Delete (disabled)"}));
}

TEST_F(LogCommandsTest, CutAndDeleteFromTheContextMenu)
{
    const QString before = log->toPlainText();
    select(0, 9);
    EXPECT_EQ(contextMenu("Cut"), (QStringList{"Copy", "Cut", "Delete"}));
    EXPECT_EQ(QApplication::clipboard()->text(), before.left(9));
    EXPECT_EQ(log->toPlainText(), before.mid(9));
    // After a cut the caret goes to the end of the log, not to the place of the cut.
    EXPECT_EQ(log->textCursor().position(), log->toPlainText().size());

    // Puts the marker word back, since the cut has just replaced it.
    QApplication::clipboard()->setText("clipboard");
    select(0, 5);
    contextMenu("Delete");
    EXPECT_EQ(QApplication::clipboard()->text(), "clipboard") << "Delete leaves the clipboard";
    // The cut took nine characters and the delete five more, so the rest begins at 14 of the first
    // text.
    EXPECT_EQ(log->toPlainText(), before.mid(14));
}

TEST_F(LogCommandsTest, WindowKeysActOnTheLogOnlyOnTheFirmwarePage)
{
    select(0, 9);
    w->TabPanel1->setCurrentIndex(0);
    QTest::keyClick(w, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "clipboard");

    w->TabPanel1->setCurrentIndex(1);
    select(0, 9);
    QTest::keyClick(w, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), log->toPlainText().left(9));
    QTest::keyClick(w, Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(log->textCursor().selectedText().size(), 9) << "without Ctrl nothing happens";
}

} // namespace
