#include "ui/Window1.h"

#include "core/LogTextArea.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {
void styleEstimate(QLabel* label, bool marked)
{
    label->setEnabled(marked);
    QFont font = label->font();
    font.setBold(marked);
    label->setFont(font);
    const QColor colour = marked ? QColor(0, 0, 208) : QColor(0, 0, 0);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Active, QPalette::WindowText, colour);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, colour);
    label->setPalette(palette);
}
} // namespace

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
    case 4: { // "Capture Image"
        CaptureImageButton->setEnabled(mainRuns);
        for (QLabel* label : imageTimeEstimate)
            styleEstimate(label, false);
        const double speed = Globals.m_dwBaudRate;
        const int chosen = speed == 38400 ? 3 : speed == 19200 ? 2 : speed == 9600 ? 1 : speed == 4800 ? 0 : -1;
        if (chosen >= 0)
            styleEstimate(imageTimeEstimate[chosen], true);
        break;
    }
    default: // "Port", "Configuration"
        break;
    }
}
