// The fifteen macro buttons of the command tester and the opening of their editor.
#include "core/DeviceOperation.h"
#include "core/LogTextArea.h"
#include "core/SerialPort.h"
#include "tester/CommandMacroWin.h"
#include "tester/CommandTester.h"
#include "ui/Window1.h"

void Window1::CommandMacroButton_Action(int index) { ProcessCommandMacro(index); }

void Window1::ProcessCommandMacro(int index)
{
    DeviceOperation operation;
    if (operation.refused())
        return;
    const QString command = mCommandMacroCommandText.value(index);
    CommandTester::insertEcho(TesterTermField, command);
    // Exactly as stored, in one write: several commands go back to back.
    if (!command.isEmpty())
        Serial1->write(command.toUtf8());
}

void Window1::EditMacrosButton_Action()
{
    CommandMacroWin* editor = CommandMacroWin::instance();
    editor->move(CommandMacroWin::placement(frameGeometry().topLeft(), width()));
    editor->exec();
}
