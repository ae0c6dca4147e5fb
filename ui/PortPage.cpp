#include "ui/PortPage.h"

#include "core/DeviceOperation.h"
#include "core/Formats.h"
#include "core/Platform.h"
#include "core/ProgramInfo.h"
#include "core/Prompts.h"
#include "core/RadioState.h"
#include "core/SerialPort.h"
#include "core/SerialPortList.h"
#include "ui/PageDesign.h"
#include "ui/Window1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>

using namespace PageDesign;

PortPage::PortPage(Window1& window, AnchorLayout& anchors) : m_window(window)
{
    window.TabPanel1->addTab(this, QStringLiteral("Port"));

    StaticText18 = makeLabel(anchors, this, QStringLiteral("StaticText18"), {89, 93, 311, 20},
                             QStringLiteral("Choose Serial Port connected to V7:"));
    SerialPortMenu = new QComboBox(this);
    SerialPortMenu->setObjectName(QStringLiteral("SerialPortMenu"));
    SerialPortMenu->setToolTip(QStringLiteral("Choose port connected to the V7"));
    anchors.place(SerialPortMenu, {89, 125, 142, 20});
    RefreshPortButton = makeButton(anchors, this, QStringLiteral("RefreshPortButton"), {296, 125, 160, 20},
                                   QStringLiteral("Refresh Port List"));
    RefreshPortButton->setToolTip(QStringLiteral("Refresh available port list after plugging in a USB to Serial Adapter"));
    TestCommunicationsButton = makeButton(anchors, this, QStringLiteral("TestCommunicationsButton"),
                                          {296, 173, 160, 20}, QStringLiteral("Test Communications"));

    // Kept by the design but never shown.
    PortCheck = new QCheckBox(this);
    PortCheck->setObjectName(QStringLiteral("PortCheck"));
    PortCheck->hide();
    PortField = new QLineEdit(QStringLiteral("/dev/ttyUSB0"), this);
    PortField->setObjectName(QStringLiteral("PortField"));
    PortField->hide();

    chainFocus({SerialPortMenu, RefreshPortButton, TestCommunicationsButton});

    connect(SerialPortMenu, &QComboBox::currentIndexChanged, this, &PortPage::SerialPortMenu_Change);
    connect(RefreshPortButton, &QPushButton::clicked, this, &PortPage::RefreshPortButton_Action);
    connect(TestCommunicationsButton, &QPushButton::clicked, this, &PortPage::TestCommunicationsButton_Action);
}

QString PortPage::portName() const { return SerialPortMenu->currentText(); }

// The menu is filled here without blocking its signals, so mStartup has to be set during the call.
// Otherwise the first addItem, which makes the menu select row 0, would run SerialPortMenu_Change
// and overwrite m_Port and m_PortName.
void PortPage::openSavedPort()
{
    SerialPort* port = m_window.Serial1;
    const QList<SerialPortEntry> ports = SerialPortList::systemPorts();
    port->setRTS(false);
    for (qsizetype j = 0; j < ports.size(); ++j) {
        // Rows are added in list order, so index j means the same port in the menu and in ports.
        // The path travels as item data for openChosenPort.
        SerialPortMenu->addItem(ports[j].name, ports[j].path);
        if (ports[j].name.compare(m_PortName, Qt::CaseInsensitive) == 0)
            m_Port = j;
    }
    if (m_Port >= 0 && ports[m_Port].name.compare(QLatin1String("modem"), Qt::CaseInsensitive) != 0) {
        m_portMeantOpen = true;
        if (!port->open(ports[m_Port].path)) {
            Platform::prompts().beep();
            Platform::prompts().messageBox(port->openFailureText(QStringLiteral("Error opening serial port")));
        }
    }
    SerialPortMenu->setCurrentIndex(int(m_Port));
}

// m_Port and m_PortName change only after the operation is granted, so on refusal m_Port still
// holds the row to go back to. Without the blocker, putting that row back would call this handler
// again.
void PortPage::SerialPortMenu_Change()
{
    if (m_window.mStartup)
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
    // Serial1 is the one connection object, so the former port is let go before the new one is
    // opened on it.
    m_window.Serial1->close();
    openChosenPort();
}

bool PortPage::openChosenPort()
{
    m_portMeantOpen = true;
    if (m_window.Serial1->open(SerialPortMenu->itemData(int(m_Port)).toString()))
        return true;
    Platform::prompts().messageBox(m_window.Serial1->openFailureText(QStringLiteral("Unable to open serial port ") + m_PortName));
    return false;
}

bool PortPage::reopenChosenPort()
{
    // A port that was busy or refused when it was chosen, or that went away
    // since, is tried again by its name.
    if (m_portMeantOpen && !m_window.Serial1->isOpen() && m_Port >= 0 && m_Port < SerialPortMenu->count())
        return openChosenPort();
    return true;
}

void PortPage::SerialPortMenu_Close() { m_Port = SerialPortMenu->currentIndex(); }

void PortPage::RefreshPortButton_Action()
{
    // The chosen port is found again by its name: a port that appeared or
    // went away before it moves it to another row.
    int row = -1;
    {
        DeviceOperation operation(DeviceOperation::Port::AsItIs);
        if (operation.refused())
            return;
        // Removing the rows must not count as a choice.
        m_window.mStartup = true;
        SerialPortMenu->clear();
        const QList<SerialPortEntry> ports = SerialPortList::systemPorts();
        for (qsizetype j = 0; j < ports.size(); ++j) {
            SerialPortMenu->addItem(ports[j].name, ports[j].path);
            if (ports[j].name.compare(m_PortName, Qt::CaseInsensitive) == 0)
                row = int(j);
        }
        m_window.mStartup = false;
        // The menu selects its first new row by itself; clear that so the
        // selection below always counts as a change.
        const QSignalBlocker blocker(SerialPortMenu);
        SerialPortMenu->setCurrentIndex(-1);
    }
    if (row < 0) {
        m_Port = -1;
        m_window.Serial1->close();
        m_window.setWindowTitle(mainWindowTitle());
        return;
    }
    // The change handler reopens the port of that row.
    SerialPortMenu->setCurrentIndex(row);
}

// The message depends on the firmware status held in Globals after the refresh, while the
// refresh's own result only goes to the firmware page. The operation lasts until the method
// returns, so it also covers the message boxes and the page update.
void PortPage::TestCommunicationsButton_Action()
{
    DeviceOperation operation;
    if (operation.refused())
        return;
    // Disabled until the last line, so a second click cannot start another test while this one
    // waits in a message box.
    TestCommunicationsButton->setEnabled(false);
    const bool ok = RadioState.Refresh(1);

    const QString speed = formatWhole(Globals.m_dwBaudRate);
    const QString portName = this->portName();
    if (Globals.firmwareStatusIs("BootLoader")) {
        m_window.MyMsgBox(QStringLiteral("V7 boot loader is ready for firmware load. RS232 ") + speed + QStringLiteral(" bps."));
        Globals.SetStatusText(QStringLiteral("V7 boot loader is ready for firmware load."), false);
    } else if (Globals.firmwareStatusIs("Main")) {
        // The same answer is shown twice: the box puts the port name on a line of its own, the
        // status text keeps it on one line.
        m_window.MyMsgBox(mcuAnswerText(QStringLiteral("Revision"), u'\n' + portName) + u'.');
        Globals.SetStatusText(mcuAnswerText(QStringLiteral("Revision"), portName), false);
        m_window.setWindowTitle(mainWindowTitle(portName, Globals.m_dwBaudRate));
    } else {
        m_window.MyMsgBox(QStringLiteral("V7 is not responding."));
    }

    // The page is updated after a failed test too, with "--" handed over as the text to use.
    FirmwarePage* firmware = m_window.firmwarePage();
    firmware->showInstalledRevisions(ok, QStringLiteral("--"));
    firmware->SetAdvancedControls(Globals.m_AdvancedMode);
    firmware->compareRevisionsQuietly();
    TestCommunicationsButton->setEnabled(true);
}
