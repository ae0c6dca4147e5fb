#include "ui/Window1.h"

#include "core/DeviceOperation.h"
#include "core/FirmwareImage.h"
#include "core/Formats.h"
#include "core/Platform.h"
#include "core/ProgramInfo.h"
#include "core/Prompts.h"
#include "core/RadioState.h"
#include "core/SerialPort.h"
#include "core/SerialPortList.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

void Window1::SerialPortMenu_Change()
{
    if (mStartup)
        return;
    DeviceOperation operation(DeviceOperation::Port::AsItIs);
    if (operation.refused()) {
        // Put the menu back on the port in use.
        const QSignalBlocker blocker(SerialPortMenu);
        SerialPortMenu->setCurrentIndex(int(m_Port));
        return;
    }
    m_Port = SerialPortMenu->currentIndex();
    if (m_Port < 0)
        return;
    m_PortName = SerialPortMenu->itemText(int(m_Port));
    Serial1->close();
    openChosenPort();
}

void Window1::openChosenPort()
{
    m_portMeantOpen = true;
    if (!Serial1->open(SerialPortMenu->itemData(int(m_Port)).toString()))
        Platform::prompts().messageBox(Serial1->openFailureText(QStringLiteral("Unable to open serial port ") + m_PortName));
}

void Window1::reopenChosenPort()
{
    // A port that was busy or refused when it was chosen, or that went away
    // since, is tried again by its name.
    if (m_portMeantOpen && !Serial1->isOpen() && m_Port >= 0 && m_Port < SerialPortMenu->count())
        openChosenPort();
}

void Window1::SerialPortMenu_Close() { m_Port = SerialPortMenu->currentIndex(); }

void Window1::RefreshPortButton_Action()
{
    // The chosen port is found again by its name: a port that appeared or
    // went away before it moves it to another row.
    int row = -1;
    {
        DeviceOperation operation(DeviceOperation::Port::AsItIs);
        if (operation.refused())
            return;
        // Removing the rows must not count as a choice.
        mStartup = true;
        SerialPortMenu->clear();
        const QList<SerialPortEntry> ports = SerialPortList::systemPorts();
        for (qsizetype j = 0; j < ports.size(); ++j) {
            SerialPortMenu->addItem(ports[j].name, ports[j].path);
            if (ports[j].name.compare(m_PortName, Qt::CaseInsensitive) == 0)
                row = int(j);
        }
        mStartup = false;
        // The menu selects its first new row by itself; clear that so the
        // selection below always counts as a change.
        const QSignalBlocker blocker(SerialPortMenu);
        SerialPortMenu->setCurrentIndex(-1);
    }
    if (row < 0) {
        m_Port = -1;
        Serial1->close();
        setWindowTitle(QStringLiteral("Tarvonix V7 Utility Revision ") + programRevision());
        return;
    }
    // The change handler reopens the port of that row.
    SerialPortMenu->setCurrentIndex(row);
}

void Window1::TestCommunicationsButton_Action()
{
    DeviceOperation operation;
    if (operation.refused())
        return;
    TestCommunicationsButton->setEnabled(false);
    const bool ok = RadioState.Refresh(1);

    const QString speed = formatWhole(Globals.m_dwBaudRate);
    const QString portName = SerialPortMenu->currentText();
    if (Globals.firmwareStatusIs("BootLoader")) {
        MyMsgBox(QStringLiteral("V7 boot loader is ready for firmware load. RS232 ") + speed + QStringLiteral(" bps."));
        Globals.SetStatusText(QStringLiteral("V7 boot loader is ready for firmware load."), false);
    } else if (Globals.firmwareStatusIs("Main")) {
        MyMsgBox(mcuAnswerText(QStringLiteral("Revision"), u'\n' + portName) + u'.');
        Globals.SetStatusText(mcuAnswerText(QStringLiteral("Revision"), portName), false);
        setWindowTitle(mainWindowTitle(portName, Globals.m_dwBaudRate));
    } else {
        MyMsgBox(QStringLiteral("V7 is not responding."));
    }

    if (ok) {
        MCUinstalledText->setText(Globals.m_strMcuVersion);
        SVGAinstalledText->setText(Globals.m_strSVGAVersion);
        for (int k = 0; k < kFpgaImageCount; ++k)
            installedText(2 + k)->setText(Globals.strFPGAVersion(k));
        if (Globals.m_dwMcuVersion >= kConfigurationMcuRevision) {
            m_configuration->setOffered(true);
        }
    } else {
        for (int i = 0; i < kScannedImageCount; ++i)
            installedText(i)->setText(QStringLiteral("--"));
        m_configuration->setOffered(false);
    }
    SetAdvancedControls(Globals.m_AdvancedMode);
    mStartup = true;
    CheckNewVersion();
    mStartup = false;
    TestCommunicationsButton->setEnabled(true);
}
