#include "app/App.h"

#include "core/Globals.h"
#include "core/Resources.h"
#include "ui/UniHelpEngine.h"

void App::Event_Open()
{
    Globals.appHelpFolder = applicationHelpFolder();
    UniHelpGlobals.UniHelp = new UniHelpEngine;
}
