#include "ui/UniHelpEngine.h"

#include "core/Globals.h"
#include "ui/Window1.h"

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
    UniHelpGlobals.UHelpLeft = Window1::instance()->x() + 80;
    FontName = QStringLiteral("Arial");
    AltFont = QStringLiteral("Helvetica");
    FontSize = 11;
    UseFullTextSearch = true;
    ShowSearchHighlights = true;
    ShowPrintButton = false;
    UseVirtualVolume = false;
    HelpFolder = Globals.appHelpFolder;
    HomePage = QStringLiteral("V7Utility.htm");
    HelpTitle = QStringLiteral("V7 Utility Help");
}
