#pragma once

#include <QMenuBar>

class QAction;
class QMenu;

// The menu bar: "File", "View" and "Help". It holds no behaviour of its own
// apart from the quit item; the main window binds its handlers to the items
// by name and decides which of them are enabled.
class MenuBar1 : public QMenuBar {
    Q_OBJECT
public:
    explicit MenuBar1(QWidget* parent = nullptr);

    // A menu's or an item's action by its name, or null.
    QAction* item(const QString& name) const;

    QMenu* FileMenu = nullptr;
    QAction* FileQuit = nullptr;
    QAction* FileSaveAs = nullptr;

    QMenu* ViewMenu = nullptr;
    QAction* ViewAdvancedMode = nullptr;
    QAction* ViewTraceMenu = nullptr;

    QMenu* HelpMenu = nullptr;
    QAction* HelpV7UtilHelp = nullptr;
    QAction* HelpReleaseNotes = nullptr;
    QAction* HelpAboutV7Util = nullptr;
    QAction* UntitledSeparator = nullptr;
    QAction* BrowserHelp = nullptr;

private:
    enum class Kind { Plain, Quit, ApplicationMenu, Separator };

    void Untitled0();
    void Untitled1();
    void Untitled2();
    QMenu* addMenuNamed(const QString& name, const QString& text);
    QAction* addItem(const QString& menuName, const QString& name, Kind kind, const QString& text,
                     const QKeySequence& shortcut, bool autoEnable);
    void FileQuit_Action();
};
