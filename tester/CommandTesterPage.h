#pragma once

#include <QList>
#include <QWidget>

class AnchorLayout;
class LogTextArea;
class MainWindow;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QPushButton;

// The "Command Tester" page: typed device commands, the fifteen macro
// buttons and the terminal that shows what the device sends.
class CommandTesterPage : public QWidget {
    Q_OBJECT
public:
    // Builds the page as the main window's next page.
    CommandTesterPage(MainWindow& window, AnchorLayout& anchors);

    QLabel* StaticText19 = nullptr;
    QPushButton* EditMacrosButton = nullptr;
    QPushButton* ClearButton = nullptr;
    QLineEdit* TesterField = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QList<QPushButton*> CommandMacroButton; // index 0 to 14
    LogTextArea* TesterTermField = nullptr;

    void CommandMacroButton_Action(int index);
    void ProcessCommandMacro(int index);
    bool TesterField_KeyDown(QKeyEvent* event);
    bool TesterTermField_MouseDown(QMouseEvent* event);
    bool TesterTermField_KeyDown(QKeyEvent* event);
    void EditMacrosButton_Action();
    void ClearButton_Action();
    // The receive dispatch: the bytes that arrived go to a running capture,
    // or to the terminal while this page is shown, or stay in the port for
    // the exchange that waits for them.
    void Serial1_DataAvailable();
    // What the dispatch reads in one event pass at most; the port announces
    // the rest again on the next pass. Enough for the terminal to keep pace
    // with a pseudo-terminal at little cost per pass, and all that a flood
    // costs; the capture reads no more than its buffer has room for.
    static constexpr int kReadPortion = 256 * 1024;

    // The page was selected: the command line and the macros work only
    // while the main firmware answers.
    void pageShown();
    // The macro buttons show the captions of the macro table.
    void showMacroCaptions();

    // The page's value in the page control.
    static constexpr int kPage = 3;

private:
    MainWindow& m_window;
};
