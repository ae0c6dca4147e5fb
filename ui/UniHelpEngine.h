#pragma once

#include <QIcon>
#include <QString>

class QObject;

// The help viewer's engine with the program's settings. The viewer window
// itself is our own (HelpWindow, a QTextBrowser over the help folder).
class UniHelpEngine {
public:
    UniHelpEngine();

    // Opens the help window on a page file of the help folder (its absolute
    // path), or raises the open window and shows the page there.
    void Run(const QString& pagePath);

    bool AutoSet = false;
    QIcon IconCategory;
    QIcon IconCategoryOpen;
    QIcon IconPage;
    QString FontName;
    QString AltFont;
    int FontSize = 0;
    bool UseFullTextSearch = false;
    bool ShowSearchHighlights = false;
    bool ShowPrintButton = false;
    QObject* ScriptObject = nullptr;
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
