#include "ui/Window1.h"

#include "core/LogTextArea.h"

#include <QTabWidget>

void Window1::TabPanel1_Change()
{
    Globals.m_TabPanel = TabPanel1->currentIndex();

    switch (Globals.m_TabPanel) {
    case 1: // "Firmware"
        StatusField->setFocus();
        break;
    case 3: // "Command Tester"
        m_commandTester->pageShown();
        break;
    case 4: // "Capture Image"
        m_captureImage->pageShown();
        break;
    default: // "Port", "Configuration"
        break;
    }
}
