// Handlers that the window binds now and whose work comes with the parts of
// the program that are still to be written.
#include "ui/Window1.h"



void Window1::CommandMacroButton_Action(int) {}
void Window1::ProcessCommandMacro(int) {}
bool Window1::TesterField_KeyDown(QKeyEvent*) { return false; }
bool Window1::TesterTermField_MouseDown(QMouseEvent*) { return false; }
bool Window1::TesterTermField_KeyDown(QKeyEvent*) { return false; }
void Window1::EditMacrosButton_Action() {}
void Window1::ClearButton_Action() {}
void Window1::CaptureImageButton_Action() {}
void Window1::Timer1_Action() {}
void Window1::Serial1_DataAvailable() {}

bool Window1::_FileSaveAs_Action() { return false; }
