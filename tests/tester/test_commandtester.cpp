#include "core/DeviceOperation.h"
#include "core/SerialPort.h"
#include "tester/CommandMacroWin.h"
#include "tester/CommandTester.h"
#include "tester/CommandTesterPage.h"
#include "tester/ImagePage.h"
#include "tester/TerminalText.h"
#include "tests/tester/TesterFixture.h"
#include "ui/LogTextArea.h"
#include "ui/Window1.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

namespace {

// Index of the tester page in TabPanel1; the dispatch cases below write the same number out.
constexpr int kTester = 3;

class CommandTesterTest : public TesterTest {
protected:
    void SetUp() override
    {
        TesterTest::SetUp();
        // A hundred copies are enough for the tests that send #X; 30 or 40 times.
        device.config().scriptedReplies["#X;"] = QList<QByteArray>(100, QByteArray("#X1;\r\n"));
        showPage(kTester);
    }
    // Replaces what the field holds and sends it with a real key event, so the page's own key
    // handling is tested too. No virtual time is advanced here; replies need a runFor or
    // runUntilQuiet afterwards.
    void type(const QString& text, int key = Qt::Key_Return)
    {
        window->commandTesterPage()->TesterField->setText(text);
        QTest::keyClick(window->commandTesterPage()->TesterField, Qt::Key(key));
    }
    // The colours of the terminal's characters, one letter each: "b" black,
    // "t" teal, "\n" between blocks.
    QString colours() const
    {
        QString out;
        for (QTextBlock block = window->commandTesterPage()->TesterTermField->document()->begin(); block.isValid();
             block = block.next()) {
            // No separator before the first block, so the result lines up with terminalText
            // character by character.
            if (block != window->commandTesterPage()->TesterTermField->document()->begin())
                out += u'\n';
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                const QColor c = fragment.charFormat().foreground().color();
                // Any other colour becomes "?", which matches no expected text and so fails the
                // comparison.
                const QChar letter = c == TerminalText::kEcho ? u't' : c == TerminalText::kReceived ? u'b' : u'?';
                // A fragment is a run of characters with one format, so its letter is repeated for
                // its length.
                out += QString(fragment.length(), letter);
            }
        }
        return out;
    }
};

// Where bytes that arrive go, by the state of the window at that moment.
struct DispatchCase {
    const char* name;
    int page;
    bool startup;
    bool capture;
    bool editorOpen;
    // Whether a DeviceOperation exists while the bytes arrive.
    bool operationRunning;
    // The one place that must hold the reply; the test expects the other two to be empty.
    enum { Capture, Terminal, Port } destination;
};

class DispatchTest : public TesterTest, public ::testing::WithParamInterface<DispatchCase> {};

// Sends one command in the given state and looks at all three destinations, so a reply delivered
// twice fails just as a lost one does.
TEST_P(DispatchTest, ReceivedBytesGoWhereTheStateSays)
{
    const DispatchCase& c = GetParam();
    // Without CR and LF, which the terminal would show as \xD\xA, the expected text is the same in
    // all three places.
    device.config().scriptedReplies["#X;"] = {"#X1;"};
    showPage(c.page);
    window->mStartup = c.startup;
    if (c.capture) {
        // Puts the capture under way by hand, without pressing the capture button.
        ASSERT_TRUE(ImagePage.startBuffer());
        ImagePage.m_bitmapReadState = 1;
    }
    const auto arrive = [&] {
        port->write("#X;");
        // The optional creates the operation just for the cases that ask for it and holds it until
        // runFor has returned, so the reply arrives during its lifetime.
        std::optional<DeviceOperation> operation;
        if (c.operationRunning)
            operation.emplace();
        runFor(200);
    };
    if (c.editorOpen) {
        // Queued before the editor opens, because the call that opens it returns only once the
        // dialog is closed. The dialog's event loop runs the lambda, which lets the bytes arrive
        // and then closes the editor.
        QTimer::singleShot(0, window, [&] {
            arrive();
            CommandMacroWin::existingInstance()->reject();
        });
        window->commandTesterPage()->EditMacrosButton_Action();
    } else {
        arrive();
    }

    EXPECT_EQ(ImagePage.BMPmemoryBlock, c.destination == DispatchCase::Capture ? "#X1;" : "");
    EXPECT_EQ(terminalText(), c.destination == DispatchCase::Terminal ? "#X1;" : "");
    EXPECT_EQ(port->readAll(), c.destination == DispatchCase::Port ? "#X1;" : "");
    // ImagePage is not part of the fixture, so its state is put back by hand.
    ImagePage.m_bitmapReadState = 0;
}

// Together the rows fix an order of precedence. A running capture takes the bytes on the tester
// page as well as its own, and even during start-up. Next comes the terminal, on page 3 with no
// start-up and no operation running, whether or not the macro editor is open. In the remaining
// cases the bytes stay in the port for whoever reads it. The names become part of the test names,
// so they must be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    States, DispatchTest,
    ::testing::Values(DispatchCase{"tester", 3, false, false, false, false, DispatchCase::Terminal},
                      DispatchCase{"testerEditorOpen", 3, false, false, true, false, DispatchCase::Terminal},
                      DispatchCase{"testerAtStartup", 3, true, false, false, false, DispatchCase::Port},
                      DispatchCase{"testerWhileAnExchangeWaits", 3, false, false, false, true, DispatchCase::Port},
                      DispatchCase{"testerDuringCapture", 3, false, true, false, false, DispatchCase::Capture},
                      DispatchCase{"port", 0, false, false, false, false, DispatchCase::Port},
                      DispatchCase{"firmware", 1, false, false, false, false, DispatchCase::Port},
                      DispatchCase{"configuration", 2, false, false, false, false, DispatchCase::Port},
                      DispatchCase{"captureIdle", 4, false, false, false, false, DispatchCase::Port},
                      DispatchCase{"captureRunning", 4, false, true, false, false, DispatchCase::Capture},
                      DispatchCase{"captureAtStartup", 4, true, true, false, false, DispatchCase::Capture},
                      DispatchCase{"portEditorOpen", 0, false, false, true, false, DispatchCase::Port}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandTesterTest, ALinkTestStartedOnAnotherPageGetsItsRepliesAfterTheSwitch)
{
    showPage(0);
    // The user turns to the tester while the link test waits for its replies.
    clock.afterMs(30, [this] { window->TabPanel1->setCurrentIndex(kTester); });
    // Overwrites the "Main" set by the fixture, so that finding it again below proves the link
    // test read its replies.
    Globals.m_FirmwareStatus = QStringLiteral("Unknown");
    window->portPage()->TestCommunicationsButton_Action();
    EXPECT_EQ(Globals.m_TabPanel, kTester);
    EXPECT_TRUE(Globals.firmwareStatusIs("Main"));
    EXPECT_EQ(Globals.m_strMcuVersion, "01.35");
    EXPECT_EQ(Globals.m_strFPGA4Version, "01.04");
    EXPECT_EQ(terminalText(), "") << "none of the replies was taken by the terminal";

    // Afterwards the terminal works as before.
    type("#X;");
    runUntilQuiet();
    // The echo's opening line end, the command, its closing line end, then the reply.
    EXPECT_EQ(terminalText(), "\n#X;\n#X1;\\xD\\xA");
}

TEST_F(CommandTesterTest, TypedCommandsAreEchoedAndWrittenTrimmed)
{
    struct Case {
        QString typed;
        int key;
        QByteArray written;
        QString echo; // after the line end
    };
    // Return writes the trimmed text but echoes it with its blanks. Enter adds a byte 3 to both
    // the written bytes and the echo, in place of the closing line end. An empty line writes
    // nothing yet still echoes a line end, and the accented letter goes out as the two UTF-8 bytes
    // C3 A9.
    const QList<Case> cases{
        {"#RVM;", Qt::Key_Return, "#RVM;", "#RVM;\n"},
        {"  #RVM;  ", Qt::Key_Return, "#RVM;", "  #RVM;  \n"},
        {"#RVM;", Qt::Key_Enter, "#RVM;\x03", "#RVM;\x03"},
        {"", Qt::Key_Return, "", "\n"},
        {"caf\u00e9", Qt::Key_Return, "caf\xC3\xA9", "caf\u00e9\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        window->commandTesterPage()->ClearButton_Action();
        takeWritten();
        type(c.typed, c.key);
        EXPECT_EQ(takeWritten(), c.written);
        EXPECT_EQ(terminalText(), "\n" + c.echo);
        EXPECT_EQ(window->commandTesterPage()->TesterField->text(), "") << "the command line is emptied";
        // Lets the reply come in now, or it would land in the next case's terminal text.
        runUntilQuiet();
    }
}

TEST_F(CommandTesterTest, TheReplyFollowsTheEchoInBlackAndTheEchoIsTeal)
{
    type("#RVM;");
    runUntilQuiet();
    EXPECT_EQ(terminalText(), "\n#RVM;\n#RVM01.35;");
    EXPECT_EQ(colours(), "\nttttt\nbbbbbbbbbb") << "the return of the echo is its line end";
    // A reply in several pieces is shown in order with nothing between them.
    device.config().scriptedReplies["#Y;"] = {"#Y;\r\n"};
    // 30 ms between characters against steps of 10 ms makes the five characters of the reply
    // arrive in separate pieces.
    device.config().charGapUs = 30'000;
    type("#Y;");
    runUntilQuiet(10);
    EXPECT_TRUE(terminalText().endsWith("\n#Y;\n#Y;\\xD\\xA")) << terminalText().toStdString();
}

TEST_F(CommandTesterTest, TheEchoGoesAtTheCaretAndReplacesASelection)
{
    type("#X;");
    runUntilQuiet();
    ASSERT_EQ(terminalText(), "\n#X;\n#X1;\\xD\\xA");
    QTextCursor cursor = window->commandTesterPage()->TesterTermField->textCursor();
    // Position 0 is the first line end, 1 to 3 hold "#X;", 4 is the next line end, so 5 to 8 cover
    // "#X1" and leave the semicolon.
    cursor.setPosition(5);
    cursor.setPosition(8, QTextCursor::KeepAnchor); // "#X1"
    window->commandTesterPage()->TesterTermField->setTextCursor(cursor);
    type("AB");
    // The echo "\nAB\n" takes the place of the three selected characters. It is four characters
    // long and starts at 5, which puts the caret at 9.
    EXPECT_EQ(terminalText(), "\n#X;\n\nAB\n;\\xD\\xA");
    EXPECT_EQ(window->commandTesterPage()->TesterTermField->textCursor().position(), 9) << "right behind the echo";
}

TEST_F(CommandTesterTest, MacrosWriteTheirCommandExactlyAsStored)
{
    window->mCommandMacroButtonText = QStringList(15, "m");
    window->mCommandMacroCommandText = QStringList(15, QString());
    window->mCommandMacroCommandText[0] = "#RVM;#RVS;";
    window->mCommandMacroCommandText[1] = " #RVM; ";
    window->mCommandMacroCommandText[6] = "#RVF00;";
    showPage(kTester);

    window->commandTesterPage()->CommandMacroButton[0]->click();
    EXPECT_EQ(device.wire().last().bytes, "#RVM;#RVS;") << "one write of both";
    // Unlike a typed command, a macro is echoed without a closing line end, so its replies
    // continue on the same line.
    EXPECT_EQ(terminalText(), "\n#RVM;#RVS;");
    EXPECT_EQ(colours(), "\ntttttttttt") << "the line end is not coloured";
    runUntilQuiet();
    EXPECT_EQ(terminalText(), "\n#RVM;#RVS;#RVM01.35;#RVS01.20;");

    takeWritten();
    window->commandTesterPage()->CommandMacroButton[1]->click();
    EXPECT_EQ(takeWritten(), " #RVM; ") << "blanks are kept";
    runUntilQuiet();
    window->commandTesterPage()->CommandMacroButton[6]->click();
    EXPECT_EQ(takeWritten(), "#RVF00;");
    runUntilQuiet();

    window->commandTesterPage()->ClearButton_Action();
    window->commandTesterPage()->CommandMacroButton[2]->click();
    EXPECT_EQ(takeWritten(), "") << "an empty command sends nothing";
    // The empty macro still echoes its opening line end.
    EXPECT_EQ(terminalText(), "\n");
}

TEST_F(CommandTesterTest, SendsAreRefusedWhileAnotherOperationRuns)
{
    window->mCommandMacroCommandText = QStringList(15, "#RVM;");
    // Lives to the end of the test, so the typed command, the macro and the capture below are all
    // refused, with one beep for each.
    DeviceOperation running;
    takeWritten();
    type("#X;");
    window->commandTesterPage()->ProcessCommandMacro(0);
    window->captureImagePage()->CaptureImageButton_Action();
    EXPECT_EQ(takeWritten(), "");
    EXPECT_EQ(prompts.beeps, 3);
    EXPECT_EQ(terminalText(), "");
    EXPECT_EQ(window->commandTesterPage()->TesterField->text(), "#X;") << "the command stays to be sent again";
    EXPECT_EQ(ImagePage.m_bitmapReadState, 0);
}

TEST_F(CommandTesterTest, TextInQuickPiecesIsGatheredAndComesBeforeTheNextEcho)
{
    LogTextArea* terminal = window->commandTesterPage()->TesterTermField;
    CommandTester::receive(terminal, "A");
    EXPECT_EQ(terminalText(), "A") << "the first piece at once";
    clock.advanceUs(10'000);
    CommandTester::receive(terminal, "B");
    EXPECT_EQ(terminalText(), "A") << "the next one gathered";
    CommandTester::insertEcho(terminal, "#X;");
    EXPECT_EQ(terminalText(), "AB\n#X;") << "what arrived before the echo stands before it";
    clock.advanceUs(10'000);
    CommandTester::receive(terminal, "C");
    const qint64 gatheredUs = clock.microseconds();
    clock.advanceUs(10'000);
    CommandTester::receive(terminal, "D");
    // The rest follows kFeedMs after it began to gather, in the clock's time.
    clock.advanceUs(gatheredUs + qint64(CommandTester::kFeedMs - 1) * 1000 - clock.microseconds());
    clock.processEvents();
    EXPECT_EQ(terminalText(), "AB\n#X;") << "still gathered";
    clock.advanceUs(1000);
    clock.processEvents();
    EXPECT_EQ(terminalText(), "AB\n#X;CD") << "and then appended";
    clock.advanceUs(10'000);
    CommandTester::receive(terminal, "E");
    window->commandTesterPage()->ClearButton_Action();
    clock.advanceUs(qint64(3 * CommandTester::kFeedMs) * 1000);
    clock.processEvents();
    EXPECT_EQ(terminalText(), "") << "Clear drops what was gathered";
}

TEST_F(CommandTesterTest, TheSizeBoundKeepsTheNewestText)
{
    device.config().floods["#F;"] = 100'000;
    type("#F;");
    int longest = 0;
    // Measures after every step, since a text that outgrows the limit for a while and is cut later
    // would pass a check made at the end.
    while (device.nextOutputUs() >= 0) {
        runFor(100, 100);
        longest = qMax(longest, int(terminalText().size()));
    }
    runFor(100);
    EXPECT_LE(longest, TerminalText::kLimit);
    // The last bytes of the flood are the end of the text.
    QByteArray flood(100'000, '\0');
    // The flood counts up and wraps after 255: byte 256 is 0 again and the last one, byte 99,999,
    // is 159.
    for (int i = 0; i < flood.size(); ++i)
        flood[i] = char(i & 0xFF);
    // Compared in displayed form, because a control byte takes several characters in the terminal.
    const QString tail = TerminalText::display(flood.right(1000));
    EXPECT_TRUE(terminalText().endsWith(tail));
    EXPECT_GE(terminalText().size(), TerminalText::kKeep);
}

// A line that never runs dry: the terminal takes a portion per event pass,
// every pass returns, and the newest text is shown.
TEST_F(CommandTesterTest, ALineThatNeverRunsDryIsReadAPortionPerPass)
{
    constexpr int kSteps = 10;
    port->neverRunDry('x');
    int passes = 0;
    QObject::connect(port, &SerialPort::dataAvailable, [&] { ++passes; });
    runFor(kSteps * 20, 20);
    EXPECT_GE(passes, kSteps);
    EXPECT_LE(port->largestRead(), CommandTesterPage::kReadPortion);
    EXPECT_LE(terminalText().size(), TerminalText::kLimit);
    EXPECT_TRUE(terminalText().endsWith(QString(TerminalText::kKeep, u'x')));
}

// A flood while another page shows stays in the port only as its newest
// bytes; the terminal then shows the newest of those and the next reply.
TEST_F(CommandTesterTest, AFloodThatNobodyTakesKeepsOnlyItsNewestBytes)
{
    // Has to exceed SerialPort::kUnreadLimit, or nothing would be dropped and the test would prove
    // nothing.
    constexpr int kFlood = 200'000;
    device.config().floods["#F;"] = kFlood;
    showPage(0);
    port->write("#F;");
    runUntilQuiet();
    QByteArray flood(kFlood, Qt::Uninitialized);
    for (int i = 0; i < kFlood; ++i)
        flood[i] = char(i & 0xFF);
    ASSERT_EQ(port->bytesAvailable(), SerialPort::kUnreadLimit);
    EXPECT_TRUE(port->peek(kFlood) == flood.right(SerialPort::kUnreadLimit));

    showPage(kTester);
    port->write("#X;");
    runUntilQuiet();
    const QString text = terminalText();
    EXPECT_LE(text.size(), TerminalText::kLimit);
    // The terminal has taken the waiting bytes along with the reply, so the end of the flood
    // stands directly before it.
    EXPECT_TRUE(text.endsWith(TerminalText::display(flood.right(1000) + "#X1;\r\n")));
    EXPECT_EQ(port->bytesAvailable(), 0);
}

TEST_F(CommandTesterTest, ClearEmptiesTheTerminalAndNewTextStartsAtItsTop)
{
    for (int i = 0; i < 40; ++i)
        type("#X;");
    runUntilQuiet();
    // Makes sure the text is long enough to scroll; otherwise the final check for 0 would hold
    // without Clear doing anything.
    ASSERT_GT(window->commandTesterPage()->TesterTermField->verticalScrollBar()->value(), 0);
    takeWritten();
    QTest::mouseClick(window->commandTesterPage()->ClearButton, Qt::LeftButton);
    EXPECT_EQ(terminalText(), "");
    EXPECT_EQ(takeWritten(), "") << "the port is not touched";
    // Written straight to the port, so there is no echo and the reply itself is the first text.
    port->write("#X;");
    runUntilQuiet();
    EXPECT_EQ(terminalText(), "#X1;\\xD\\xA");
    EXPECT_EQ(window->commandTesterPage()->TesterTermField->verticalScrollBar()->value(), 0);
}

TEST_F(CommandTesterTest, AnEchoScrollsItsLineToTheTopAndArrivalsDoNotScroll)
{
    for (int i = 0; i < 30; ++i)
        type("#X;");
    runUntilQuiet();
    LogTextArea* terminal = window->commandTesterPage()->TesterTermField;
    const int top = terminal->verticalScrollBar()->value();
    // The CR and LF of replies do not break the line in the terminal, so the last block is the one
    // opened by the last echo, with its reply in it.
    EXPECT_EQ(terminal->firstVisibleLine(), terminal->document()->blockCount() - 1)
        << "the line behind the last echo, where its reply goes, is the top line";
    port->write("#X;");
    runUntilQuiet();
    EXPECT_EQ(terminal->verticalScrollBar()->value(), top);
}

TEST_F(CommandTesterTest, ShortcutKeysSelectCopyAndCut)
{
    type("#X;");
    runUntilQuiet();
    const QString all = terminalText();
    LogTextArea* terminal = window->commandTesterPage()->TesterTermField;
    terminal->setFocus();
    // A known text in the clipboard shows whether a copy without a selection overwrites it.
    QApplication::clipboard()->setText("before");
    QTest::keyClick(terminal, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "before") << "nothing selected, nothing copied";
    QTest::keyClick(terminal, Qt::Key_A, Qt::ControlModifier);
    // Compares lengths, because selectedText gives block separators as U+2029 where terminalText
    // has "\n".
    EXPECT_EQ(terminal->textCursor().selectedText().size(), all.size());
    QTest::keyClick(terminal, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(terminalText(), "");
    EXPECT_EQ(QApplication::clipboard()->text(), all);
    QTest::keyClick(terminal, Qt::Key_V);
    EXPECT_EQ(terminalText(), "") << "typing changes nothing";
}

TEST_F(CommandTesterTest, TheContextMenuActsOnTheSelection)
{
    type("#X;");
    runUntilQuiet();
    LogTextArea* terminal = window->commandTesterPage()->TesterTermField;
    struct Seen {
        QStringList items;
        QList<bool> enabled;
    } seen;
    // Looks at the pop-up while it is open and chooses an item (or none).
    const auto choose = [&](const QString& item) {
        // The timer is set before the click because the open menu holds up the click until it
        // closes. The lambda therefore closes the menu even when no item was chosen.
        QTimer::singleShot(50, [&seen, item] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            seen = {};
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                seen.items.append(action->text());
                seen.enabled.append(action->isEnabled());
                if (action->text() == item)
                    chosen = action;
            }
            if (chosen)
                chosen->trigger();
            menu->close();
        });
        QTest::mouseClick(terminal->viewport(), Qt::RightButton, {}, QPoint(20, 10));
    };

    choose(QString());
    EXPECT_EQ(seen.items, QStringList({"Copy", "Cut", "Delete"}));
    EXPECT_EQ(seen.enabled, QList<bool>({false, false, false}));

    QTextCursor cursor = terminal->textCursor();
    // Selects "#X;", positions 1 to 3. Deleting it leaves the line ends on both sides, hence the
    // two at the start of the text.
    cursor.setPosition(1);
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    terminal->setTextCursor(cursor);
    QApplication::clipboard()->setText("before");
    choose("Delete");
    EXPECT_EQ(seen.enabled, QList<bool>({true, true, true}));
    EXPECT_EQ(terminalText(), "\n\n#X1;\\xD\\xA");
    EXPECT_EQ(QApplication::clipboard()->text(), "before");

    // After the deletion the reply starts at position 2, so 2 to 6 covers "#X1;". Cut fills the
    // clipboard, which Delete left alone.
    cursor.setPosition(2);
    cursor.setPosition(6, QTextCursor::KeepAnchor);
    terminal->setTextCursor(cursor);
    choose("Cut");
    EXPECT_EQ(QApplication::clipboard()->text(), "#X1;");
    EXPECT_EQ(terminalText(), "\n\n\\xD\\xA");

    // A plain click places the caret.
    QTest::mouseClick(terminal->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_FALSE(terminal->textCursor().hasSelection());
}

} // namespace
