#include "tester/CommandMacroWin.h"
#include "tests/tester/TesterFixture.h"
#include "ui/LogTextArea.h"
#include "ui/Window1.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// One input and its result: the main window's corner and width, then the expected corner of the
// editor.
struct PlacementCase {
    int left, top, width;
    int editorLeft, editorTop;
};

class MacroEditorPlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(MacroEditorPlacementTest, CentredOverTheMainWindowAndFortyBelowItsTop)
{
    const PlacementCase& c = GetParam();
    EXPECT_EQ(CommandMacroWin::placement({c.left, c.top}, c.width), QPoint(c.editorLeft, c.editorTop));
}

// The editor is 594 wide, so x is left plus half of (width - 594), and y is top plus 40. Width 600
// gives 100 + 3 = 103, and 601 gives 103.5, cut to 103. The whole sum is cut, not the half: -400 +
// 3.5 is -396.5 and becomes -396, where cutting 3.5 first would give -397.
INSTANTIATE_TEST_SUITE_P(Windows, MacroEditorPlacementTest,
                         ::testing::Values(PlacementCase{100, 50, 600, 103, 90}, PlacementCase{100, 50, 601, 103, 90},
                                           PlacementCase{-400, 0, 601, -396, 40}, // truncated toward zero
                                           PlacementCase{0, -30, 594, 0, 10}, PlacementCase{10, 3000, 1000, 213, 3040}));

class MacroEditorTest : public TesterTest {
protected:
    // Texts count from 1 while indexes count from 0, so row 2 holds "Caption 3" and "#CMD3;". The
    // lists must be empty beforehand, or index i would read another row. Appending does not
    // relabel the buttons, so their text is set as well.
    void SetUp() override
    {
        TesterTest::SetUp();
        for (int i = 0; i < 15; ++i) {
            window->mCommandMacroButtonText.append(QStringLiteral("Caption %1").arg(i + 1));
            window->mCommandMacroCommandText.append(QStringLiteral("#CMD%1;").arg(i + 1));
            window->commandTesterPage()->CommandMacroButton[i]->setText(window->mCommandMacroButtonText[i]);
        }
    }
    // Opens the editor, runs steps while it is shown, and returns once it has closed.
    void withEditor(const std::function<void(CommandMacroWin*)>& steps)
    {
        // Stays false if the timer does not fire or if the ASSERT in the lambda fails, since that
        // ASSERT leaves the lambda but not the test.
        bool ran = false;
        // Queued before the editor opens, because the opening call blocks in the dialog's event
        // loop and the timer fires inside that loop.
        QTimer::singleShot(0, window, [&] {
            CommandMacroWin* editor = CommandMacroWin::existingInstance();
            ASSERT_NE(editor, nullptr);
            EXPECT_TRUE(editor->isVisible());
            steps(editor);
            ran = true;
            // Steps may already have closed the editor. If not, it is rejected here, as otherwise
            // the call that opened it would not return.
            if (CommandMacroWin::existingInstance() && CommandMacroWin::existingInstance()->isVisible())
                CommandMacroWin::existingInstance()->reject();
        });
        window->commandTesterPage()->EditMacrosButton_Action();
        // Objects released with deleteLater wait for an event loop, and none runs at this point,
        // so their deletion is forced before the instance is checked.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(ran);
        EXPECT_EQ(CommandMacroWin::existingInstance(), nullptr) << "a closed editor is gone";
    }
};

TEST_F(MacroEditorTest, OpensOverTheMainWindowShowingTheTable)
{
    window->move(120, 80);
    QApplication::processEvents();
    // Taken after the move has been processed, so the frame position is current. The corner is
    // that of the frame, while the width leaves the frame out.
    const QPoint expected = CommandMacroWin::placement(window->frameGeometry().topLeft(), window->width());
    withEditor([&](CommandMacroWin* editor) {
        EXPECT_EQ(editor->windowTitle(), "Edit Macros");
        EXPECT_EQ(editor->size(), QSize(594, 500));
        EXPECT_TRUE(editor->isModal());
        EXPECT_EQ(editor->pos(), expected);
        for (int i = 0; i < 15; ++i) {
            EXPECT_EQ(editor->MacroField[i]->text(), window->mCommandMacroButtonText[i]);
            EXPECT_EQ(editor->MacroCommand[i]->text(), window->mCommandMacroCommandText[i]);
        }
        // The first caption comes up selected, so typing at once would replace it.
        EXPECT_EQ(editor->MacroField[0]->selectedText(), "Caption 1");
        // Rows 10 and 14 lie 112 pixels apart, which is a pitch of 28 from a first row at 38: 38 +
        // 14 * 28 = 430. The command field ends at 129 + 445 = 574, leaving the same margin of 20
        // as on the left.
        EXPECT_EQ(editor->MacroField[14]->geometry(), QRect(20, 430, 97, 22));
        EXPECT_EQ(editor->MacroCommand[10]->geometry(), QRect(129, 318, 445, 22));
        // The focus goes row by row, caption then command, then the buttons.
        EXPECT_EQ(editor->MacroField[3]->nextInFocusChain(), editor->MacroCommand[3]);
        EXPECT_EQ(editor->MacroCommand[3]->nextInFocusChain(), editor->MacroField[4]);
        EXPECT_EQ(editor->MacroCommand[14]->nextInFocusChain(), editor->PushButton1);
        EXPECT_EQ(editor->PushButton1->nextInFocusChain(), editor->PushButton2);
    });
}

TEST_F(MacroEditorTest, SaveWritesEveryRowAsTypedAndKeepsTheButtonsEnabling)
{
    showPage(3);
    // Disabled by hand to show that Save relabels the buttons without enabling them again.
    window->commandTesterPage()->CommandMacroButton[4]->setEnabled(false);
    // Compared after the save, to show that saving changes the table in memory and not the file.
    const QStringList before = prefsLines();
    withEditor([](CommandMacroWin* editor) {
        editor->MacroField[0]->setText("");
        editor->MacroField[6]->setText("  Seven  ");
        editor->MacroCommand[6]->setText(" #RVM;#RVS; ");
        editor->MacroCommand[9]->setText("");
        editor->MacroField[11]->setText("R&D");
        // Return does not save.
        QTest::keyClick(editor->MacroCommand[6], Qt::Key_Return);
        EXPECT_TRUE(editor->isVisible());
        QTest::mouseClick(editor->PushButton1, Qt::LeftButton);
    });
    EXPECT_EQ(window->mCommandMacroButtonText[0], "");
    EXPECT_EQ(window->commandTesterPage()->CommandMacroButton[0]->text(), "");
    EXPECT_EQ(window->mCommandMacroButtonText[6], "  Seven  ");
    EXPECT_EQ(window->commandTesterPage()->CommandMacroButton[6]->text(), "  Seven  ");
    EXPECT_EQ(window->mCommandMacroCommandText[6], " #RVM;#RVS; ");
    EXPECT_EQ(window->mCommandMacroCommandText[9], "");
    EXPECT_EQ(window->mCommandMacroButtonText[11], "R&D");
    // A single & in a button's text marks the next letter as a shortcut, so the button needs it
    // doubled while the table keeps the text as typed.
    EXPECT_EQ(window->commandTesterPage()->CommandMacroButton[11]->text(), "R&&D") << "shown as typed, not as a shortcut mark";
    // Row 8 was not edited and keeps its command, although the row after it was emptied.
    EXPECT_EQ(window->mCommandMacroCommandText[8], "#CMD9;");
    EXPECT_EQ(window->mCommandMacroButtonText.size(), 15);
    EXPECT_FALSE(window->commandTesterPage()->CommandMacroButton[4]->isEnabled());
    EXPECT_TRUE(window->commandTesterPage()->CommandMacroButton[5]->isEnabled());
    EXPECT_EQ(prefsLines(), before) << "nothing is written before the main window closes";

    // The button sends the saved command.
    takeWritten();
    // The output so far has just been taken and dropped, so the next check sees the bytes of this
    // click alone. The spaces around the command are sent too.
    window->commandTesterPage()->CommandMacroButton[6]->click();
    EXPECT_EQ(takeWritten(), " #RVM;#RVS; ");
}

TEST_F(MacroEditorTest, CancelEscapeAndTheCloseBoxChangeNothing)
{
    // Three ways to leave without saving. They share one loop, so each starts from the table the
    // one before must have left intact.
    const std::function<void(CommandMacroWin*)> endings[] = {
        [](CommandMacroWin* e) { QTest::mouseClick(e->PushButton2, Qt::LeftButton); },
        [](CommandMacroWin* e) { QTest::keyClick(e->MacroField[2], Qt::Key_Escape); },
        [](CommandMacroWin* e) { e->close(); },
    };
    for (const auto& end : endings) {
        withEditor([&](CommandMacroWin* editor) {
            editor->MacroField[2]->setText("Changed");
            editor->MacroCommand[2]->setText("#CHANGED;");
            end(editor);
        });
        EXPECT_EQ(window->mCommandMacroButtonText[2], "Caption 3");
        EXPECT_EQ(window->mCommandMacroCommandText[2], "#CMD3;");
        EXPECT_EQ(window->commandTesterPage()->CommandMacroButton[2]->text(), "Caption 3");
        // Opened a second time to show that the fields are filled from the table again and do not
        // keep the dropped edit.
        withEditor([](CommandMacroWin* editor) { EXPECT_EQ(editor->MacroField[2]->text(), "Caption 3"); });
    }
}

TEST_F(MacroEditorTest, LineEndsAreRefusedInEveryField)
{
    withEditor([](CommandMacroWin* editor) {
        // Holds both a CR LF pair and a lone LF. The characters are dropped, not turned into
        // spaces, so the two commands close up.
        QApplication::clipboard()->setText("#A;\r\n#B;\n");
        editor->MacroCommand[0]->clear();
        editor->MacroCommand[0]->setFocus();
        QTest::keyClick(editor->MacroCommand[0], Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(editor->MacroCommand[0]->text(), "#A;#B;");
        editor->MacroField[1]->clear();
        // Goes in by a call instead of a paste, and with a lone CR, so the rule is not tied to the
        // clipboard or to one kind of line end.
        editor->MacroField[1]->insert("two\rlines");
        EXPECT_EQ(editor->MacroField[1]->text(), "twolines");
        QTest::mouseClick(editor->PushButton1, Qt::LeftButton);
    });
    EXPECT_EQ(window->mCommandMacroCommandText[0], "#A;#B;");
    EXPECT_EQ(window->mCommandMacroButtonText[1], "twolines");
}

TEST_F(MacroEditorTest, CommandFieldsTakeTheShortcutKeysCaptionFieldsDoNot)
{
    withEditor([](CommandMacroWin* editor) {
        QLineEdit* command = editor->MacroCommand[3];
        command->setFocus();
        command->deselect();
        // A marker: a copy without a selection must leave it, not replace it with an empty text.
        QApplication::clipboard()->setText("clip");
        QTest::keyClick(command, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), "clip") << "nothing selected, nothing copied";
        QTest::keyClick(command, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(command->selectedText(), "#CMD4;");
        QTest::keyClick(command, Qt::Key_X, Qt::ControlModifier);
        EXPECT_EQ(command->text(), "");
        EXPECT_EQ(QApplication::clipboard()->text(), "#CMD4;");
        // A working undo would bring back "#CMD4;", which the cut has just removed.
        QTest::keyClick(command, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(command->text(), "") << "no undo";
        // The cut left "#CMD4;" on the clipboard, so two pastes put it in twice.
        QTest::keyClick(command, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(command, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(command->text(), "#CMD4;#CMD4;");
        QTest::keyClicks(command, "x");
        EXPECT_EQ(command->text(), "#CMD4;#CMD4;x") << "plain letters are typed";

        // A caption field is a plain text field: its own undo works.
        QLineEdit* caption = editor->MacroField[3];
        caption->setFocus();
        // Puts the cursor at the end with nothing selected, so the typed "!" is added and the undo
        // has just that to remove.
        caption->end(false);
        QTest::keyClicks(caption, "!");
        QTest::keyClick(caption, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(caption->text(), "Caption 4");
    });
}

TEST_F(MacroEditorTest, TheCommandFieldsContextMenu)
{
    withEditor([](CommandMacroWin* editor) {
        QLineEdit* command = editor->MacroCommand[5];
        QStringList items;
        QList<bool> enabled;
        // Right-clicks the field, records the menu's entries and triggers the one named by choice.
        // The checks after a call read items and enabled, so the click has to last until the menu
        // is closed.
        const auto popUp = [&](const QString& choice) {
            // Started before the click, since the menu holds up the code after it. The choice is
            // captured by value because the parameter ends with the call, while items and enabled
            // outlive it.
            QTimer::singleShot(50, [&, choice] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                ASSERT_NE(menu, nullptr);
                items.clear();
                enabled.clear();
                QAction* chosen = nullptr;
                for (QAction* action : menu->actions()) {
                    items.append(action->isSeparator() ? QStringLiteral("-") : action->text());
                    // Recorded before an entry is triggered, so the list shows the state in which
                    // the menu opened.
                    enabled.append(action->isEnabled());
                    if (action->text() == choice)
                        chosen = action;
                }
                if (chosen)
                    chosen->trigger();
                menu->close();
            });
            QTest::mouseClick(command, Qt::RightButton, {}, QPoint(10, 10));
        };
        command->setFocus();
        command->deselect();
        QApplication::clipboard()->clear();
        popUp(QString());
        EXPECT_EQ(editor->focusWidget(), command) << "the click gives the field the focus";
        EXPECT_EQ(items, QStringList({"Cut", "Copy", "Paste", "Delete", "-", "Select All"}));
        EXPECT_EQ(enabled, QList<bool>({false, false, false, false, true, true}));

        QApplication::clipboard()->setText("P");
        popUp("Select All");
        // Text on the clipboard enables Paste alone. Cut, Copy and Delete are still off because
        // the selection is made after this state was recorded.
        EXPECT_EQ(enabled, QList<bool>({false, false, true, false, true, true}));
        EXPECT_EQ(command->selectedText(), "#CMD6;");
        popUp("Delete");
        // The text selected by the previous menu is still selected, which enables the remaining
        // entries. Delete, unlike Cut, leaves the clipboard as it was.
        EXPECT_EQ(enabled, QList<bool>({true, true, true, true, true, true}));
        EXPECT_EQ(command->text(), "");
        EXPECT_EQ(QApplication::clipboard()->text(), "P");
        popUp("Paste");
        EXPECT_EQ(command->text(), "P");
    });
}

TEST_F(MacroEditorTest, TheTableReachesTheSettingsFileWhenTheWindowCloses)
{
    Window1::destroyInstance();
    // The settings are a flat list in which a key is followed by its value. They have to be in
    // place before the window starts, because it reads them then.
    writePrefs({"PortName", "ttyV7sim", "Macro3Button", "Third", "Macro3Command", "#RVM;"});
    Window1* w = start();
    ASSERT_FALSE(w->mStartup);
    EXPECT_EQ(w->commandTesterPage()->CommandMacroButton[2]->text(), "Third");
    // The file has no key for the fourth macro, so the button shows its default caption.
    EXPECT_EQ(w->commandTesterPage()->CommandMacroButton[3]->text(), "Macro 4");
    // Queued ahead of the modal call below, which returns once the save action has closed the
    // editor.
    QTimer::singleShot(0, w, [] {
        CommandMacroWin* editor = CommandMacroWin::existingInstance();
        editor->MacroField[3]->setText("Fourth");
        editor->MacroCommand[3]->setText("#RVS;#RVF00;");
        editor->PushButton1_Action();
    });
    w->commandTesterPage()->EditMacrosButton_Action();
    w->close();
    const QStringList lines = prefsLines();
    const auto valueOf = [&](const QString& key) {
        const qsizetype i = lines.indexOf(key);
        return i >= 0 && i + 1 < lines.size() ? lines[i + 1] : QStringLiteral("<none>");
    };
    EXPECT_EQ(valueOf("Macro3Button"), "Third");
    EXPECT_EQ(valueOf("Macro3Command"), "#RVM;");
    EXPECT_EQ(valueOf("Macro4Button"), "Fourth");
    EXPECT_EQ(valueOf("Macro4Command"), "#RVS;#RVF00;");
    EXPECT_EQ(valueOf("Macro15Button"), "Macro 15");
    EXPECT_EQ(valueOf("Macro15Command"), "");
}

} // namespace
