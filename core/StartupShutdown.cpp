#include "ui/Window1.h"

#include <QCloseEvent>

void Window1::Event_Open() {}

void Window1::Event_Close() {}

void Window1::closeEvent(QCloseEvent* event) { QMainWindow::closeEvent(event); }
