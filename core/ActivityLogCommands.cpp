#include "ui/Window1.h"

#include <QKeyEvent>

bool Window1::Event_KeyDown(QKeyEvent*) { return false; }

void Window1::keyPressEvent(QKeyEvent* event) { QMainWindow::keyPressEvent(event); }
