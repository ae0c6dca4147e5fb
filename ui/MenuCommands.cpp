/*
 * Carries out the main window's menu commands. AddMenuHandlers ties item names to handlers through
 * bindMenuItem, which restores a check mark before the handler runs, so the handlers see the state
 * from before the click and change mark and setting together. Documents go to the desktop through
 * Platform::prompts(), with reportNotOpened as the answer to a failure.
 */
#include "ui/Window1.h"

#include "core/Platform.h"
#include "core/Prompts.h"
#include "tester/ImagePage.h"
#include "ui/AboutWindow.h"
#include "ui/MenuBar1.h"
#include "ui/UniHelpEngine.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QShortcut>
#include <QUrl>

namespace {
// Nothing on the desktop opened the document: say where it lies, so the
// user can open it some other way.
void reportNotOpened(const QString& path)
{
    // The path /opt/v7/help/V7Utility.htm is reported as "V7Utility.htm" in the folder
    // /opt/v7/help/. The two-argument arg() fills both places at once, so a percent sign in the
    // file name is not taken for a placeholder.
    const QFileInfo file(path);
    Platform::prompts().messageBox(QStringLiteral("The desktop could not open \"%1\".\nIt is in the folder %2")
                                       .arg(file.fileName(), file.absolutePath() + u'/'));
}
} // namespace

void Window1::AddMenuHandlers()
{
    bindMenuItem(QStringLiteral("HelpAboutV7Util"), &Window1::_HelpAboutV7Util_Action);
    bindMenuItem(QStringLiteral("HelpReleaseNotes"), &Window1::_HelpReleaseNotes_Action);
    bindMenuItem(QStringLiteral("HelpV7UtilHelp"), &Window1::_HelpV7UtilHelp_Action);
    bindMenuItem(QStringLiteral("ViewTraceMenu"), &Window1::_ViewTraceMenu_Action);
    bindMenuItem(QStringLiteral("FileSaveAs"), &Window1::_FileSaveAs_Action);
    bindMenuItem(QStringLiteral("ViewAdvancedMode"), &Window1::_ViewAdvancedMode_Action);
    bindMenuItem(QStringLiteral("BrowserHelp"), &Window1::_BrowserHelp_Action);

    for (QMenu* menu : {menuBar1->FileMenu, menuBar1->ViewMenu, menuBar1->HelpMenu})
        connect(menu, &QMenu::aboutToShow, this, &Window1::Event_EnableMenuItems);

    // F10 opens the menu bar at its first menu, as on the rest of the desktop.
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(menuKey, &QShortcut::activated, this, [this] { menuBar1->setActiveAction(menuBar1->FileMenu->menuAction()); });
}

// The name must belong to an existing item, and the handler's return value is not used.
void Window1::bindMenuItem(const QString& name, bool (Window1::*handler)())
{
    QAction* item = menuBar1->item(name);
    connect(item, &QAction::triggered, this, [this, item, handler] {
        // The toolkit flips a checkable item's mark before it reports the
        // choice; the handler decides about the mark, so the flip is undone.
        if (item->isCheckable())
            item->setChecked(!item->isChecked());
        (this->*handler)();
    });
}

void Window1::Event_EnableMenuItems()
{
    menuBar1->HelpAboutV7Util->setEnabled(true);
    // A disabled item also ignores its shortcut, so this decides about Ctrl+S too.
    menuBar1->FileSaveAs->setEnabled(ImagePage.m_imageAvailable);
}

bool Window1::_ViewTraceMenu_Action()
{
    // During start-up the choice has no effect: bindMenuItem has already put the mark back.
    if (mStartup)
        return false;
    QAction* item = menuBar1->ViewTraceMenu;
    // A click on the unmarked item arrives here with the item unmarked again, so the else branch
    // marks it and sets m_Verbose to true.
    if (item->isChecked()) {
        item->setChecked(false);
        Globals.m_Verbose = false;
    } else {
        item->setChecked(true);
        Globals.m_Verbose = true;
    }
    return false;
}

bool Window1::_ViewAdvancedMode_Action()
{
    if (mStartup)
        return false;
    QAction* item = menuBar1->ViewAdvancedMode;
    // Mark, setting and controls change together so that they stay in agreement.
    if (item->isChecked()) {
        item->setChecked(false);
        Globals.m_AdvancedMode = false;
        SetAdvancedControls(false);
    } else {
        item->setChecked(true);
        Globals.m_AdvancedMode = true;
        SetAdvancedControls(true);
    }
    return false;
}

bool Window1::_FileSaveAs_Action() { return m_captureImage->_FileSaveAs_Action(); }

bool Window1::_HelpReleaseNotes_Action() { return ShowReleaseNotes(); }

// Returns true on both paths, so the result does not tell whether the notes were opened.
bool Window1::ShowReleaseNotes()
{
    // An unknown folder must not turn the name into a path relative to
    // wherever the program was started.
    const QString path = Globals.m_FolderPath + QStringLiteral("v7fwnotes.rtf");
    if (Globals.m_FolderPath.isEmpty() || !QFileInfo(path).isFile()) {
        Platform::prompts().messageBox(QStringLiteral("ERROR: File not found! (v7fwnotes.rtf)"));
        return true;
    }
    Platform::prompts().openDocument(path, [path] { reportNotOpened(path); });
    return true;
}

bool Window1::_HelpAboutV7Util_Action()
{
    AboutWindow* about = AboutWindow::instance();
    // show() changes nothing for an About window that is already visible; raise() and
    // activateWindow() bring that one to the front.
    about->show();
    about->raise();
    about->activateWindow();
    Event_EnableMenuItems();
    return false;
}

bool Window1::_HelpV7UtilHelp_Action()
{
    // Without a help engine the command does nothing.
    if (UniHelpEngine* engine = UniHelpGlobals.UniHelp)
        engine->Run(engine->HelpFolder + QStringLiteral("V7Utility.htm"));
    return false;
}

bool Window1::_BrowserHelp_Action()
{
    if (Globals.appHelpFolder.isEmpty())
        return false;
    // Unlike the release notes, the page is not looked for beforehand; the callback reports a
    // failed opening.
    const QString page = Globals.appHelpFolder + QStringLiteral("V7Utility.htm");
    Platform::prompts().openUrl(QUrl::fromLocalFile(page), [page] { reportNotOpened(page); });
    return false;
}
