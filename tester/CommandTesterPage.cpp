#include "tester/CommandTesterPage.h"

#include "core/DeviceOperation.h"
#include "core/Globals.h"
#include "core/ReplyWait.h"
#include "core/SerialPort.h"
#include "tester/CommandMacroWin.h"
#include "tester/CommandTester.h"
#include "tester/ImagePage.h"
#include "tester/TerminalText.h"
#include "ui/LogTextArea.h"
#include "ui/MainWindow.h"
#include "ui/PageDesign.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>

using namespace PageDesign;

namespace {
// trimmed() strips the return character but not the enter character. "ab" with Return is therefore
// written as "ab", and with Enter as "ab" followed by a byte 3.
constexpr char16_t kReturn = 13;
constexpr char16_t kEnter = 3;

// A reader takes in at least what one pass of the port brings (the
// capture's room never falls below its spare while it runs), so what it
// leaves for the next pass never grows.
static_assert(CommandTesterPage::kReadPortion >= SerialPort::kUnreadLimit);
static_assert(ImagePageModule::kSpareBytes >= SerialPort::kUnreadLimit);

bool isContextualClick(const QMouseEvent* event) { return event->button() == Qt::RightButton; }
} // namespace

CommandTesterPage::CommandTesterPage(MainWindow& window, AnchorLayout& anchors) : m_window(window)
{
    window.TabPanel1->addTab(this, QStringLiteral("Command Tester"));

    GroupBox3 = makeGroupBox(anchors, this, QStringLiteral("GroupBox3"), {15, 96, 576, 105});
    // Three rows of five; the second column sits one point further right
    // in the lower two rows.
    CommandMacroButton = QList<QPushButton*>(CommandMacroWin::kMacros, nullptr);
    // The buttons aren't created in index order, so the list is sized beforehand and each button
    // is stored at its own index. Index 8 is row 1, column 3, at left 368 and top 138.
    for (int index : {0, 1, 2, 3, 4, 8, 7, 6, 5, 9, 13, 12, 11, 10, 14}) {
        const int row = index / 5;
        const int column = index % 5;
        static constexpr int lefts[5] = {22, 137, 252, 368, 484};
        const int left = row == 0 && column == 1 ? 136 : lefts[column];
        QPushButton* button = makeButton(anchors, GroupBox3, QStringLiteral("CommandMacroButton"),
                                         {left, 110 + 28 * row, 100, 20}, QStringLiteral("Macro %1").arg(index + 1));
        button->setProperty("index", index);
        CommandMacroButton[index] = button;
    }

    StaticText19 = makeLabel(anchors, this, QStringLiteral("StaticText19"), {15, 37, 447, 20},
                             QStringLiteral("Enter V7 command followed by RETURN:"), {12});
    TesterTermField = new LogTextArea(this);
    TesterTermField->setObjectName(QStringLiteral("TesterTermField"));
    CommandTester::setUpTerminal(TesterTermField);
    setBlackOnWhite(TesterTermField);
    // The selection shows only while the terminal has the focus.
    {
        QPalette palette = TesterTermField->palette();
        palette.setColor(QPalette::Inactive, QPalette::Highlight, Qt::transparent);
        palette.setColor(QPalette::Inactive, QPalette::HighlightedText, kBlack);
        TesterTermField->setPalette(palette);
    }
    // Contextual clicks reach the mouse-down handler instead of a menu of
    // the toolkit's own.
    TesterTermField->setContextMenuPolicy(Qt::PreventContextMenu);
    // Mouse events of a scroll area arrive at its viewport, so the viewport needs the policy as
    // well; the mouse handler below is attached there for the same reason.
    TesterTermField->viewport()->setContextMenuPolicy(Qt::PreventContextMenu);
    anchors.place(TesterTermField, {15, 211, 568, 329}, AnchorLayout::AllEdges());
    TesterField =
        makeTextField(anchors, this, QStringLiteral("TesterField"), {15, 65, 568, 25}, AnchorLayout::LeftRight());

    EditMacrosButton =
        makeButton(anchors, this, QStringLiteral("EditMacrosButton"), {391, 38, 90, 20}, QStringLiteral("Edit Macros"));
    ClearButton = makeButton(anchors, this, QStringLiteral("ClearButton"), {493, 38, 90, 20}, QStringLiteral("Clear"));

    // Keyboard order is set here by macro index, independent of the order in which the buttons
    // were created.
    QList<QWidget*> order{EditMacrosButton, ClearButton, TesterField};
    for (QPushButton* button : CommandMacroButton)
        order.append(button);
    order.append(TesterTermField);
    chainFocus(order);

    for (int index = 0; index < int(CommandMacroButton.size()); ++index)
        connect(CommandMacroButton[index], &QPushButton::clicked, this, [this, index] { CommandMacroButton_Action(index); });
    onKeyDown(TesterField, [this](QKeyEvent* event) { return TesterField_KeyDown(event); });
    onMouseDown(TesterTermField->viewport(), [this](QMouseEvent* event) { return TesterTermField_MouseDown(event); });
    onKeyDown(TesterTermField, [this](QKeyEvent* event) { return TesterTermField_KeyDown(event); });
    connect(EditMacrosButton, &QPushButton::clicked, this, &CommandTesterPage::EditMacrosButton_Action);
    connect(ClearButton, &QPushButton::clicked, this, &CommandTesterPage::ClearButton_Action);
}

// The terminal, its scroll bar and the macro editor stay usable without the main firmware. The
// focus moves only when the command line is enabled, as a disabled field can't take it.
void CommandTesterPage::pageShown()
{
    const bool mainRuns = Globals.firmwareStatusIs("Main");
    for (QPushButton* button : CommandMacroButton)
        button->setEnabled(mainRuns);
    TesterField->setEnabled(mainRuns);
    ClearButton->setEnabled(mainRuns);
    if (mainRuns)
        TesterField->setFocus();
}

void CommandTesterPage::showMacroCaptions()
{
    // Captions pass through buttonText() so that "A&B" is shown as typed; an index not in the
    // table gives an empty caption.
    for (int i = 0; i < int(CommandMacroButton.size()); ++i)
        CommandMacroButton[i]->setText(CommandMacroWin::buttonText(m_window.mCommandMacroButtonText.value(i)));
}

void CommandTesterPage::Serial1_DataAvailable()
{
    SerialPort* port = m_window.Serial1;
    if (ImagePage.m_bitmapReadState > 0) {
        // A flood costs the capture no more than its reply and the room behind it.
        ImagePage.m_ImageData = port->read(int(qMin<qsizetype>(kReadPortion, ImagePage.room())));
        ImagePage.ProcessBMP();
        return;
    }
    // An exchange that waits for its reply takes the bytes itself, from
    // whatever page it was started.
    if (DeviceOperation::running() || ReplyWait::waiting())
        return;
    // The terminal keeps only its newest text, so only that is converted.
    if (Globals.m_TabPanel == kPage && !m_window.mStartup)
        CommandTester::receive(TesterTermField,
                               TerminalText::displayTail(port->read(kReadPortion), TerminalText::kKeep));
}

// Sends the typed line on Return or Enter and leaves other keys alone. If the operation is
// refused, the key is used up but the text stays in the field to be sent later.
bool CommandTesterPage::TesterField_KeyDown(QKeyEvent* event)
{
    // The keypad's Enter key sends its own character in place of the return.
    QChar key;
    if (event->key() == Qt::Key_Return)
        key = QChar(kReturn);
    else if (event->key() == Qt::Key_Enter)
        key = QChar(kEnter);
    else
        return false;
    // Held until the method returns, so the echo and the write happen within one operation.
    DeviceOperation operation;
    if (operation.refused())
        return true;
    const QString command = TesterField->text() + key;
    CommandTester::insertEcho(TesterTermField, command);
    // Only the sent bytes are trimmed; the echo shows the line with its key character. An empty
    // line ended by Return is echoed but sends nothing.
    const QByteArray bytes = command.trimmed().toUtf8();
    if (!bytes.isEmpty())
        m_window.Serial1->write(bytes);
    TesterField->clear();
    return true;
}

bool CommandTesterPage::TesterTermField_MouseDown(QMouseEvent* event)
{
    if (!isContextualClick(event))
        return false;
    // Text still held in the feed goes in before the menu opens, so the menu's commands work on
    // everything received so far.
    CommandTester::flushReceived(TesterTermField);
    TesterTermField->showContextMenu(event->globalPosition().toPoint());
    return true;
}

bool CommandTesterPage::TesterTermField_KeyDown(QKeyEvent* event)
{
    if (!(event->modifiers() & Qt::ControlModifier))
        return false;
    CommandTester::flushReceived(TesterTermField);
    TesterTermField->editByShortcut(event->key());
    return false;
}

void CommandTesterPage::ClearButton_Action()
{
    // Without this, text received before the click could still be appended by the feed's timer
    // after the terminal was emptied.
    CommandTester::discardReceived(TesterTermField);
    TesterTermField->verticalScrollBar()->setValue(0);
    TesterTermField->clear();
}

void CommandTesterPage::CommandMacroButton_Action(int index) { ProcessCommandMacro(index); }

// Unlike a typed line, a macro isn't trimmed, so spaces at its ends are sent. An empty macro, or
// an index not in the table, still puts a line end in the terminal but writes nothing.
void CommandTesterPage::ProcessCommandMacro(int index)
{
    DeviceOperation operation;
    if (operation.refused())
        return;
    const QString command = m_window.mCommandMacroCommandText.value(index);
    CommandTester::insertEcho(TesterTermField, command);
    // Exactly as stored, in one write: several commands go back to back.
    if (!command.isEmpty())
        m_window.Serial1->write(command.toUtf8());
}

void CommandTesterPage::EditMacrosButton_Action()
{
    CommandMacroWin* editor = CommandMacroWin::instance();
    QWidget* main = m_window.widget();
    // The position is set before exec(), which blocks until the editor closes. The editor deletes
    // itself on closing, so the pointer is no longer valid once exec() returns.
    editor->move(CommandMacroWin::placement(main->frameGeometry().topLeft(), main->width()));
    editor->exec();
}
