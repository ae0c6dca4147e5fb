#include "ui/MenuBar1.h"

#include "core/DeviceOperation.h"
#include "core/Platform.h"
#include "ui/Window1.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

MenuBar1::MenuBar1(QWidget* parent) : QMenuBar(parent)
{
    Untitled0();
    Untitled1();
    Untitled2();
    // FileQuit is null until Untitled0() has run, so the connection comes last.
    connect(FileQuit, &QAction::triggered, this, &MenuBar1::FileQuit_Action);
}

void MenuBar1::Untitled0()
{
    FileMenu = addMenuNamed(QStringLiteral("FileMenu"), QStringLiteral("&File"));
    FileQuit = addItem(QStringLiteral("FileMenu"), QStringLiteral("FileQuit"), Kind::Quit, QStringLiteral("&Quit"),
                       QKeySequence(Qt::CTRL | Qt::Key_Q), true);
    // Starts disabled; Window1::Event_EnableMenuItems enables it while an image is available.
    FileSaveAs = addItem(QStringLiteral("FileMenu"), QStringLiteral("FileSaveAs"), Kind::Plain,
                         QStringLiteral("&Save As"), QKeySequence(Qt::CTRL | Qt::Key_S), false);
}

void MenuBar1::Untitled1()
{
    ViewMenu = addMenuNamed(QStringLiteral("ViewMenu"), QStringLiteral("&View"));
    ViewAdvancedMode = addItem(QStringLiteral("ViewMenu"), QStringLiteral("ViewAdvancedMode"), Kind::Plain,
                               QStringLiteral("&Advanced Mode"), {}, true);
    ViewTraceMenu = addItem(QStringLiteral("ViewMenu"), QStringLiteral("ViewTraceMenu"), Kind::Plain,
                            QStringLiteral("&Verbose Logging"), {}, true);
    // Both carry their state as a check mark.
    ViewAdvancedMode->setCheckable(true);
    ViewTraceMenu->setCheckable(true);
}

void MenuBar1::Untitled2()
{
    HelpMenu = addMenuNamed(QStringLiteral("HelpMenu"), QStringLiteral("&Help"));
    HelpV7UtilHelp = addItem(QStringLiteral("HelpMenu"), QStringLiteral("HelpV7UtilHelp"), Kind::Plain,
                             QStringLiteral("V7 Utility &Help..."), QKeySequence(QKeySequence::HelpContents), true);
    // The menu shows the first shortcut: the desktop's own help key (F1),
    // which the README and the manual name. Ctrl+? works as well.
    QList<QKeySequence> helpKeys = QKeySequence::keyBindings(QKeySequence::HelpContents);
    const QKeySequence ctrlQuestion(Qt::CTRL | Qt::Key_Question);
    if (!helpKeys.contains(ctrlQuestion))
        helpKeys.append(ctrlQuestion);
    HelpV7UtilHelp->setShortcuts(helpKeys);
    HelpReleaseNotes = addItem(QStringLiteral("HelpMenu"), QStringLiteral("HelpReleaseNotes"), Kind::Plain,
                               QStringLiteral("V7 Firmware &Release Notes..."), {}, true);
    HelpAboutV7Util = addItem(QStringLiteral("HelpMenu"), QStringLiteral("HelpAboutV7Util"), Kind::ApplicationMenu,
                              QStringLiteral("&About V7 Utility..."), {}, true);
    UntitledSeparator = addItem(QStringLiteral("HelpMenu"), QStringLiteral("UntitledSeparator"), Kind::Separator,
                                QStringLiteral("-"), {}, true);
    BrowserHelp = addItem(QStringLiteral("HelpMenu"), QStringLiteral("BrowserHelp"), Kind::Plain,
                          QStringLiteral("Open Help In &Browser"), {}, true);
}

// The name goes on the menu and on its action: addItem looks the menu up by it, and item()
// compares it before returning the menu's action.
QMenu* MenuBar1::addMenuNamed(const QString& name, const QString& text)
{
    QMenu* menu = addMenu(text);
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name);
    return menu;
}

// Adds an item at the end of a menu. The menu must already have been added under menuName, because
// the result of the lookup is used directly.
QAction* MenuBar1::addItem(const QString& menuName, const QString& name, Kind kind, const QString& text,
                           const QKeySequence& shortcut, bool autoEnable)
{
    QMenu* menu = findChild<QMenu*>(menuName, Qt::FindDirectChildrenOnly);
    // The menu is the parent, so the item is deleted along with it.
    auto* action = new QAction(text, menu);
    action->setObjectName(name);
    if (kind == Kind::Separator) {
        // A separator with a text is drawn as a titled section; the "-" only
        // says what the item is.
        action->setText(QString());
        action->setSeparator(true);
    } else {
        action->setShortcut(shortcut);
        // On macOS the roles move Quit and About into the application menu. NoRole keeps the other
        // items where they are; Qt's default role would guess a place from the text.
        action->setMenuRole(kind == Kind::Quit              ? QAction::QuitRole
                            : kind == Kind::ApplicationMenu ? QAction::AboutRole
                                                            : QAction::NoRole);
    }
    // An item that is not enabled automatically waits for the window's
    // enabling rule.
    action->setEnabled(autoEnable);
    menu->addAction(action);
    return action;
}

// Searches the menus in order, each menu's own name before its items, and returns the first match.
// For "ViewTraceMenu" it passes FileMenu with its two items, then ViewMenu and ViewAdvancedMode,
// before it finds the item.
QAction* MenuBar1::item(const QString& name) const
{
    for (QMenu* menu : findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (menu->objectName() == name)
            return menu->menuAction();
        for (QAction* action : menu->actions()) {
            if (action->objectName() == name)
                return action;
        }
    }
    return nullptr;
}

void MenuBar1::FileQuit_Action()
{
    // Quitting closes the main window first, so that its close handlers run
    // and the settings are written; a close that waits for a running device
    // operation is followed by the quit.
    if (Window1* window = Window1::existingInstance())
        window->close();
    DeviceOperation::whenIdle(QCoreApplication::instance(), [] { Platform::quit(); });
}
