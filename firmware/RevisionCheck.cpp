#include "ui/Window1.h"

#include "core/DeviceOperation.h"
#include "core/FirmwareImage.h"
#include "core/Formats.h"
#include "core/Platform.h"
#include "core/ProgramInfo.h"
#include "core/Prompts.h"
#include "core/RadioState.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

bool Window1::CheckV7Version()
{
    const bool result = RadioState.Refresh(2);

    if (Globals.firmwareStatusIs("Unknown")) {
        Globals.SetStatusText(QStringLiteral("V7 is not responding."), false);
    } else if (Globals.firmwareStatusIs("BootLoader")) {
        Globals.SetStatusText(QStringLiteral("V7 boot loader is waiting for firmware load."), false);
    } else if (Globals.firmwareStatusIs("Main")) {
        const QString portName = m_port->portName();
        Globals.SetStatusText(mcuAnswerText(QStringLiteral("revision"), portName), false);
        setWindowTitle(mainWindowTitle(portName, Globals.m_dwBaudRate));
    }

    if (result) {
        for (int i = 0; i < kScannedImageCount; ++i)
            installedText(i)->setText(Globals.strImageVersion(i));
        if (Globals.m_dwMcuVersion >= kConfigurationMcuRevision) {
            m_configuration->setOffered(true);
        }
    } else if (!mStartup) {
        for (int i = 0; i < kScannedImageCount; ++i)
            installedText(i)->setText(QStringLiteral("---"));
        m_configuration->setOffered(false);
    }

    SetAdvancedControls(Globals.m_AdvancedMode);
    return result;
}

void Window1::CheckNewVersion()
{
    bool anyNew = false;
    for (int i = 0; i < kScannedImageCount; ++i) {
        const QString installed = installedText(i)->text();
        const bool isNew = installed.compare(QLatin1String("N/A"), Qt::CaseInsensitive) != 0
            && leadingNumber(availableText(i)->text()) > leadingNumber(installed);
        newAvailable(i) = isNew;
        anyNew = anyNew || isNew;
    }
    if (Globals.firmwareStatusIs("BootLoader")) {
        newMCUavailable = true;
        SendV7Button->setEnabled(true);
    }
    if (anyNew && !Globals.firmwareStatusIs("Unknown")) {
        if (Globals.firmwareStatusIs("Main") && !mStartup) {
            Platform::prompts().beep();
            ShowReleaseNotes();
        }
        Globals.SetStatusText(QStringLiteral("New firmware is available for your V7"), false);
        SendV7AllButton->setEnabled(true);
    } else {
        SendV7AllButton->setEnabled(false);
    }
}

void Window1::compareRevisionsQuietly()
{
    const bool startup = mStartup;
    mStartup = true;
    CheckNewVersion();
    mStartup = startup;
}

void Window1::GetRevButton_Action()
{
    DeviceOperation operation;
    if (operation.refused())
        return;
    GetRevButton->setEnabled(false);
    Checklocalfiles();
    CheckV7Version();
    CheckNewVersion();
    GetRevButton->setEnabled(true);
}
