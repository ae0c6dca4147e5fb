/*
 * Fills in the help viewer's settings on construction, then opens or raises the shared help window
 * on a page. The window gets the engine as an argument, and the stored frame is read back only
 * when AutoSet is off.
 */
#include "ui/UniHelpEngine.h"

#include "core/Globals.h"
#include "ui/HelpWindow.h"
#include "ui/Window1.h"

#include <QApplication>
#include <QFileInfo>
#include <QStyle>

UniHelpGlobalsModule UniHelpGlobals;

UniHelpEngine::UniHelpEngine()
{
    // With AutoSet the viewer opens at its own default place; the frame below
    // is only stored.
    AutoSet = true;
    UniHelpGlobals.UHelpWidth = 800;
    UniHelpGlobals.UHelpHeight = 400;
    // Asking for the main window creates it, which runs its start-up first.
    UniHelpGlobals.UHelpTop = Window1::instance()->y() + 80;
    // Places the frame 80 pixels right of the main window: x 100 gives 180.
    UniHelpGlobals.UHelpLeft = Window1::instance()->x() + 80;
    IconCategory = QApplication::style()->standardIcon(QStyle::SP_DirClosedIcon);
    IconCategoryOpen = QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon);
    IconPage = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    FontName = QStringLiteral("Arial");
    AltFont = QStringLiteral("Helvetica");
    FontSize = 11;
    UseFullTextSearch = true;
    ShowSearchHighlights = true;
    ShowPrintButton = false;
    ScriptObject = QCoreApplication::instance();
    UseVirtualVolume = false;
    HelpFolder = Globals.appHelpFolder;
    HomePage = QStringLiteral("V7Utility.htm");
    HelpTitle = QStringLiteral("V7 Utility Help");
}

void UniHelpEngine::Run(const QString& pagePath)
{
    // Must be read before instance() creates the window, or opening would be false every time. A
    // window already open keeps its place.
    const bool opening = !HelpWindow::existingInstance();
    HelpWindow* window = HelpWindow::instance(this);
    if (opening && !AutoSet)
        window->setGeometry(UniHelpGlobals.UHelpLeft, UniHelpGlobals.UHelpTop, UniHelpGlobals.UHelpWidth,
                            UniHelpGlobals.UHelpHeight);
    window->showPage(QFileInfo(pagePath).fileName());
    // show() alone would leave a minimized window minimized.
    if (window->isMinimized())
        window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}
