#include "ui/Window1.h"

#include "core/LogTextArea.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

void Window1::TabPanel1_Change()
{
    Globals.m_TabPanel = TabPanel1->currentIndex();
    const bool mainRuns = Globals.firmwareStatusIs("Main");

    switch (Globals.m_TabPanel) {
    case 1: // "Firmware"
        StatusField->setFocus();
        break;
    case 3: // "Command Tester"
        for (QPushButton* button : CommandMacroButton)
            button->setEnabled(mainRuns);
        TesterField->setEnabled(mainRuns);
        ClearButton->setEnabled(mainRuns);
        if (mainRuns)
            TesterField->setFocus();
        break;
    case 4: // "Capture Image"
        m_captureImage->pageShown();
        break;
    default: // "Port", "Configuration"
        break;
    }
}
