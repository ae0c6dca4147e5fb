#pragma once

#include "core/SharedInstance.h"

#include <QDialog>
#include <QList>

class QLabel;
class QLineEdit;
class QMouseEvent;
class QKeyEvent;
class QPushButton;

// "Edit Macros": the fifteen macro captions and commands of the command
// tester. One shared instance at a time, created filled from the main
// window's macro table and ended when it closes; only "Save" writes back.
class CommandMacroWin : public QDialog, public SharedInstance<CommandMacroWin> {
    Q_OBJECT
public:
    static constexpr int kWidth = 594;
    static constexpr int kHeight = 500;
    static constexpr int kMacros = 15;

    // The shared instance; creating it runs its open handling.
    static CommandMacroWin* instance();
    // Where the editor stands over a main window whose frame's top left is
    // mainTopLeft and whose width is mainWidth: centred, 40 below its top.
    static QPoint placement(const QPoint& mainTopLeft, int mainWidth);
    // A macro's caption as a button's text: an "&" is shown, not taken for
    // a shortcut mark.
    static QString buttonText(const QString& caption) { return QString(caption).replace(u'&', QStringLiteral("&&")); }

    void Event_Open();
    void PushButton1_Action();
    void PushButton2_Action();
    bool MacroCommand_KeyDown(QLineEdit* field, QKeyEvent* event);
    bool MacroCommand_MouseDown(QLineEdit* field, QMouseEvent* event);

    QLabel* StaticText1 = nullptr;
    QLabel* StaticText2 = nullptr;
    QList<QLineEdit*> MacroField;   // captions, index 0 to 14
    QList<QLineEdit*> MacroCommand; // commands, index 0 to 14
    QPushButton* PushButton1 = nullptr; // "Save"
    QPushButton* PushButton2 = nullptr; // "Cancel"

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit CommandMacroWin(QWidget* parent = nullptr);
};
