#include "firmware/FirmwarePage.h"

#include "core/DeviceOperation.h"
#include "core/FirmwareImage.h"
#include "core/Formats.h"
#include "core/Globals.h"
#include "core/Platform.h"
#include "core/ProgramInfo.h"
#include "core/Prompts.h"
#include "core/RadioState.h"
#include "core/TerminationState.h"
#include "ui/MainWindow.h"
#include "ui/PortPage.h"

#include <QLabel>
#include <QPushButton>

bool FirmwarePage::CheckV7Version()
{
    const bool result = RadioState.Refresh(2);

    if (Globals.firmwareStatusIs("Unknown") || Globals.firmwareStatusIs("BootLoader")) {
        Globals.SetStatusText(deviceWithoutMainText(), false);
    } else if (Globals.firmwareStatusIs("Main")) {
        const QString portName = m_window.portPage()->portName();
        Globals.SetStatusText(mcuAnswerText(QStringLiteral("revision"), portName), false);
        m_window.widget()->setWindowTitle(mainWindowTitle(portName, Globals.m_dwBaudRate));
    }

    if (result || !m_window.mStartup)
        showInstalledRevisions(result, QStringLiteral("---"));

    SetAdvancedControls(Globals.m_AdvancedMode);
    return result;
}

void FirmwarePage::showInstalledRevisions(bool read, const QString& unreadText)
{
    if (read) {
        for (int i = 0; i < kScannedImageCount; ++i)
            rows[i].installedText->setText(Globals.strImageVersion(i));
        if (Globals.m_dwMcuVersion >= kConfigurationMcuRevision)
            emit configurationOffered(true);
    } else {
        for (ImageRow& row : rows)
            row.installedText->setText(unreadText);
        emit configurationOffered(false);
    }
}

void FirmwarePage::CheckNewVersion()
{
    bool anyNew = false;
    for (int i = 0; i < kScannedImageCount; ++i) {
        const QString installed = rows[i].installedText->text();
        // "N/A" rules an image out whatever file is available. Otherwise only a higher number
        // counts: 13 against 12 is new, 13 against 13 is not.
        const bool isNew = installed.compare(QLatin1String("N/A"), Qt::CaseInsensitive) != 0
            && leadingNumber(rows[i].availableText->text()) > leadingNumber(installed);
        rows[i].newAvailable = isNew;
        anyNew = anyNew || isNew;
    }
    if (Globals.firmwareStatusIs("BootLoader")) {
        // Set after the loop, so it does not count in anyNew: a waiting boot loader marks MCU for
        // loading but does not by itself enable the button for new firmware.
        row(FirmwareImage::MCU).newAvailable = true;
        SendV7Button->setEnabled(true);
    }
    if (anyNew && !Globals.firmwareStatusIs("Unknown")) {
        // The beep and the release notes need running main firmware and a finished start-up; the
        // status text below appears either way.
        if (Globals.firmwareStatusIs("Main") && !m_window.mStartup) {
            Platform::prompts().beep();
            m_window.ShowReleaseNotes();
        }
        Globals.SetStatusText(QStringLiteral("New firmware is available for your V7"), false);
        SendV7AllButton->setEnabled(true);
    } else {
        SendV7AllButton->setEnabled(false);
    }
}

void FirmwarePage::compareRevisionsQuietly()
{
    // CheckNewVersion skips its alert while mStartup is set. The old value is put back rather than
    // false, so a call during the real start-up does not end it early.
    const bool startup = m_window.mStartup;
    m_window.mStartup = true;
    CheckNewVersion();
    m_window.mStartup = startup;
}

void FirmwarePage::GetRevButton_Action()
{
    DeviceOperation operation;
    if (operation.refused())
        return;
    GetRevButton->setEnabled(false);
    Checklocalfiles();
    CheckV7Version();
    // A check that a termination cut short has no revisions to compare
    // (they would all look old), and nobody is left to read release notes.
    if (!Termination::underway())
        CheckNewVersion();
    GetRevButton->setEnabled(true);
}
