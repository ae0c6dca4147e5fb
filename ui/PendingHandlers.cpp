// Handlers that the window binds now and whose work comes with the parts of
// the program that are still to be written.
#include "ui/Window1.h"

bool Window1::FolderPath_KeyDown(QKeyEvent*) { return false; }
void Window1::DefaultButton_Action() {}
void Window1::BrowseButton_Action() {}
void Window1::CheckFolderPath() {}

void Window1::CopyNewFilesButton_Action() {}
void Window1::DoMacDownload() {}
void Window1::FTPTimer_Action() {}
