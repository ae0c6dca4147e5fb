#include "ui/Window1.h"

#include "ui/LogTextArea.h"

#include <QKeyEvent>

bool Window1::Event_KeyDown(QKeyEvent* event)
{
    if (!(event->modifiers() & Qt::ControlModifier))
        return false;
    if (Globals.m_TabPanel != FirmwarePage::kPage)
        return false;
    switch (event->key()) {
    case Qt::Key_A: StatusField->selectAll(); break;
    case Qt::Key_C: StatusField->copy(); break;
    case Qt::Key_X: StatusField->cutSelection(); break;
    default: break;
    }
    return false;
}

void Window1::keyPressEvent(QKeyEvent* event)
{
    Event_KeyDown(event);
    QMainWindow::keyPressEvent(event);
}
