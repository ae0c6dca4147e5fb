/*
 * Edits the captions and commands of the command macros in an application-modal dialog. Opening
 * copies the main window's two tables into rows of fields, and the user works on those copies.
 * Save writes the fields back, has the command tester page redraw its button captions and closes;
 * Cancel just closes, so the tables stay as they were. An event filter on the command fields
 * routes Control keys and right clicks to the dialog's own editing commands and menu, while the
 * caption fields keep the toolkit's handling. A shared validator takes line ends out of both kinds
 * of field.
 */
#include "tester/CommandMacroWin.h"

#include "tester/CommandTesterPage.h"
#include "ui/MainWindow.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QValidator>

#include <array>

namespace {

// Top of each row in pixels, by macro index. The steps are 28 except the 27 from 291 to 318, so
// the tops can't be computed from the index. A larger kMacros needs more entries here: missing
// ones would be 0 and put their rows on top of each other.
constexpr std::array<int, CommandMacroWin::kMacros> kRowTops{39,  67,  95,  123, 151, 179, 207, 235,
                                                              263, 291, 318, 346, 374, 402, 430};

// The settings file keeps one line per value, so a macro takes no line ends:
// typed or pasted ones are dropped.
class NoLineEnds : public QValidator {
public:
    using QValidator::QValidator;
    // Repairs the text instead of refusing it, so the result is Acceptable in every case. Going
    // from the end keeps the indexes still to be visited right after a removal. The cursor steps
    // back once for each character removed before it: "a", line feed, "b", line feed with the
    // cursor at 4 becomes "ab" with the cursor at 2.
    State validate(QString& input, int& position) const override
    {
        for (qsizetype i = input.size() - 1; i >= 0; --i) {
            if (input[i] == u'\n' || input[i] == u'\r') {
                input.remove(i, 1);
                if (position > i)
                    --position;
            }
        }
        return Acceptable;
    }
};

QLineEdit* makeField(QWidget* parent, const QString& name, const QRect& rect, QValidator* validator)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setGeometry(rect);
    field->setValidator(validator);
    return field;
}

QLabel* makeLabel(QWidget* parent, const QString& name, const QRect& rect, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(rect);
    return label;
}

QPushButton* makeButton(QWidget* parent, const QString& name, const QRect& rect, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    // In a dialog, push buttons are auto-default unless told otherwise, and Return in a field
    // would then click one. With both settings off, Return in a macro field neither saves nor
    // closes.
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setGeometry(rect);
    return button;
}

void deleteSelection(QLineEdit* field)
{
    // Without a selection, del() would remove the character to the right of the cursor.
    if (field->hasSelectedText())
        field->del();
}
} // namespace

CommandMacroWin* CommandMacroWin::instance()
{
    return sharedInstance([] { return new CommandMacroWin; }, [](CommandMacroWin* editor) { editor->Event_Open(); });
}

// Only the horizontal place depends on the width. With the main window at x 100 and 801 wide, 100
// + 400.5 - 297 gives 203.5, so left is 203; at x -500 the result -396.5 becomes -396.
QPoint CommandMacroWin::placement(const QPoint& mainTopLeft, int mainWidth)
{
    // Computed in floating point and truncated toward zero.
    const int left = int(mainTopLeft.x() + mainWidth / 2.0 - kWidth / 2.0);
    return {left, mainTopLeft.y() + 40};
}

CommandMacroWin::CommandMacroWin(QWidget* parent) : QDialog(parent)
{
    // The dialog frees itself once closed, so a pointer to it must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Edit Macros"));
    setWindowModality(Qt::ApplicationModal);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMinimizeButtonHint);
    setFixedSize(kWidth, kHeight);

    StaticText1 = makeLabel(this, QStringLiteral("StaticText1"), {20, 14, 100, 20}, QStringLiteral("Macro Label"));
    StaticText2 = makeLabel(this, QStringLiteral("StaticText2"), {129, 14, 193, 20}, QStringLiteral("Macro Commands"));
    // One validator serves all the fields, which works because it keeps no state. setValidator()
    // doesn't take ownership; the dialog owns it as its parent.
    auto* validator = new NoLineEnds(this);
    QWidget* previous = nullptr;
    for (int i = 0; i < kMacros; ++i) {
        QLineEdit* caption = makeField(this, QStringLiteral("MacroField"), {20, kRowTops[i], 97, 22}, validator);
        QLineEdit* command = makeField(this, QStringLiteral("MacroCommand"), {129, kRowTops[i], 445, 22}, validator);
        caption->setProperty("index", i);
        command->setProperty("index", i);
        // The command fields offer their own contextual menu and shortcuts.
        command->setContextMenuPolicy(Qt::PreventContextMenu);
        // Sends the field's events through eventFilter() first. The field must also be in
        // MacroCommand, since the filter passes on events of fields it doesn't find there.
        command->installEventFilter(this);
        MacroField.append(caption);
        MacroCommand.append(command);
        // Tab goes from a caption to its command, then to the next row's caption; previous carries
        // the last command on to the Save button after the loop.
        if (previous)
            setTabOrder(previous, caption);
        setTabOrder(caption, command);
        previous = command;
    }
    PushButton1 = makeButton(this, QStringLiteral("PushButton1"), {382, 464, 90, 20}, QStringLiteral("Save"));
    PushButton2 = makeButton(this, QStringLiteral("PushButton2"), {484, 464, 90, 20}, QStringLiteral("Cancel"));
    setTabOrder(previous, PushButton1);
    setTabOrder(PushButton1, PushButton2);

    connect(PushButton1, &QPushButton::clicked, this, &CommandMacroWin::PushButton1_Action);
    connect(PushButton2, &QPushButton::clicked, this, &CommandMacroWin::PushButton2_Action);
}

// Fills the rows from the main window's tables. value() gives an empty text for an index the table
// doesn't hold, so such a row starts blank. Without a main window the fields stay empty, but the
// first one still gets the focus.
void CommandMacroWin::Event_Open()
{
    if (const MainWindow* window = mainWindow()) {
        for (int i = 0; i < kMacros; ++i) {
            MacroField[i]->setText(window->mCommandMacroButtonText.value(i));
            MacroCommand[i]->setText(window->mCommandMacroCommandText.value(i));
        }
    }
    MacroField[0]->selectAll();
    MacroField[0]->setFocus();
}

// Writes back by row, so a field's position decides which macro it changes. The tables must be
// complete before showMacroCaptions() runs, because it reads the captions from them. Without a
// main window nothing is stored and the dialog still closes.
void CommandMacroWin::PushButton1_Action()
{
    if (MainWindow* window = mainWindow()) {
        for (int i = 0; i < kMacros; ++i) {
            window->mCommandMacroButtonText[i] = MacroField[i]->text();
            window->mCommandMacroCommandText[i] = MacroCommand[i]->text();
        }
        window->commandTesterPage()->showMacroCaptions();
    }
    close();
}

void CommandMacroWin::PushButton2_Action() { close(); }

// Returns true when the key is used up and false to let the field handle it, as with plain typing.
// Qt reports the Command key on macOS as ControlModifier, so the same test serves there.
bool CommandMacroWin::MacroCommand_KeyDown(QLineEdit* field, QKeyEvent* event)
{
    if (!(event->modifiers() & Qt::ControlModifier))
        return false;
    switch (event->key()) {
    case Qt::Key_A: field->selectAll(); break;
    case Qt::Key_C:
        if (field->hasSelectedText())
            field->copy();
        break;
    case Qt::Key_X:
        if (field->hasSelectedText())
            field->cut();
        break;
    // insert() replaces a selection and runs the validator, so pasted line ends are dropped here
    // too.
    case Qt::Key_V: field->insert(QGuiApplication::clipboard()->text()); break;
    default: break;
    }
    // Every key typed with the shortcut key held stops here (no undo either).
    return true;
}

bool CommandMacroWin::MacroCommand_MouseDown(QLineEdit* field, QMouseEvent* event)
{
    if (event->button() != Qt::RightButton)
        return false;
    // The filter swallows this press, so the field wouldn't take the focus by itself. The mouse
    // reason matters: focus gained by Tab selects the whole text, which would change what Cut and
    // Copy act on.
    field->setFocus(Qt::MouseFocusReason);
    const bool selection = field->hasSelectedText();
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    QMenu menu(this);
    QAction* cutItem = menu.addAction(QStringLiteral("Cut"));
    QAction* copyItem = menu.addAction(QStringLiteral("Copy"));
    QAction* pasteItem = menu.addAction(QStringLiteral("Paste"));
    QAction* deleteItem = menu.addAction(QStringLiteral("Delete"));
    menu.addSeparator();
    QAction* selectAllItem = menu.addAction(QStringLiteral("Select All"));
    for (QAction* item : {cutItem, copyItem, deleteItem})
        item->setEnabled(selection);
    pasteItem->setEnabled(clip && clip->hasText());
    connect(cutItem, &QAction::triggered, field, &QLineEdit::cut);
    connect(copyItem, &QAction::triggered, field, &QLineEdit::copy);
    connect(pasteItem, &QAction::triggered, field, [field] { field->insert(QGuiApplication::clipboard()->text()); });
    connect(deleteItem, &QAction::triggered, field, [field] { deleteSelection(field); });
    connect(selectAllItem, &QAction::triggered, field, &QLineEdit::selectAll);
    // Blocks until the menu is closed. The chosen action runs before this returns, while the local
    // menu and its actions still exist.
    menu.exec(event->globalPosition().toPoint());
    return true;
}

// A Control key comes through here twice: first as ShortcutOverride, which is accepted so that no
// shortcut takes the key, then as the KeyPress that MacroCommand_KeyDown() acts on. Without the
// first step, a shortcut on the same keys could fire and the KeyPress would not arrive.
bool CommandMacroWin::eventFilter(QObject* watched, QEvent* event)
{
    auto* field = qobject_cast<QLineEdit*>(watched);
    if (!field || !MacroCommand.contains(field))
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // The shortcut keys are the field's own, not the toolkit's.
        if (static_cast<QKeyEvent*>(event)->modifiers() & Qt::ControlModifier) {
            event->accept();
            return true;
        }
        break;
    case QEvent::KeyPress: return MacroCommand_KeyDown(field, static_cast<QKeyEvent*>(event));
    case QEvent::MouseButtonPress: return MacroCommand_MouseDown(field, static_cast<QMouseEvent*>(event));
    default: break;
    }
    return QDialog::eventFilter(watched, event);
}
