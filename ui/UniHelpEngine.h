#pragma once

#include <QString>

// The help viewer's engine with the program's settings. The viewer window
// itself is our own (a QTextBrowser over the help folder).
class UniHelpEngine {
public:
    UniHelpEngine();

    bool AutoSet = false;
    QString FontName;
    QString AltFont;
    int FontSize = 0;
    bool UseFullTextSearch = false;
    bool ShowSearchHighlights = false;
    bool ShowPrintButton = false;
    bool UseVirtualVolume = false;
    QString HelpFolder; // ends with "/"
    QString HomePage;
    QString HelpTitle;
    QString PrintSettings;
};

// Kit-wide values.
struct UniHelpGlobalsModule {
    UniHelpEngine* UniHelp = nullptr;
    int UHelpWidth = 0;
    int UHelpHeight = 0;
    int UHelpTop = 0;
    int UHelpLeft = 0;
};

extern UniHelpGlobalsModule UniHelpGlobals;
