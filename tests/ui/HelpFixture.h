#pragma once

#include "core/Resources.h"
#include "tests/ui/WindowFixture.h"
#include "ui/AboutWindow.h"
#include "ui/HelpWindow.h"
#include "ui/LicenseView.h"
#include "ui/ImageCanvas.h"
#include "ui/MenuBar1.h"
#include "ui/UniHelpEngine.h"

#include <QProgressBar>

// The main window without its start-up, the help folder that the build
// carries, and the help engine as the start-up makes it.
class HelpTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        Globals.appHelpFolder = applicationHelpFolder();
        UniHelpGlobals = UniHelpGlobalsModule{};
        UniHelpGlobals.UniHelp = new UniHelpEngine;
    }
    void TearDown() override
    {
        HelpWindow::destroyInstance();
        delete UniHelpGlobals.UniHelp;
        UniHelpGlobals = UniHelpGlobalsModule{};
        WindowTest::TearDown();
    }
    UniHelpEngine* engine() const { return UniHelpGlobals.UniHelp; }
    HelpWindow* help() const { return HelpWindow::existingInstance(); }
    int openHelpWindows() const
    {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += qobject_cast<HelpWindow*>(w) && w->isVisible() ? 1 : 0;
        return n;
    }
};
