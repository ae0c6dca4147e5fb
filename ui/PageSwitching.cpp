#include "ui/Window1.h"

#include "ui/LogTextArea.h"

#include <QTabWidget>

void Window1::TabPanel1_Change()
{
    Globals.m_TabPanel = TabPanel1->currentIndex();

    switch (Globals.m_TabPanel) {
    case FirmwarePage::kPage:
        StatusField->setFocus();
        break;
    case CommandTesterPage::kPage:
        m_commandTester->pageShown();
        break;
    case CaptureImagePage::kPage:
        m_captureImage->pageShown();
        break;
    default: // "Port", "Configuration"
        break;
    }
}
