#include "firmware/FirmwarePage.h"

#include "core/DeviceOperation.h"
#include "core/FirmwareImage.h"
#include "core/Formats.h"
#include "core/Globals.h"
#include "core/ProgramInfo.h"
#include "core/Platform.h"
#include "core/Prompts.h"
#include "core/RadioState.h"
#include "firmware/FTP.h"
#include "ui/LogTextArea.h"
#include "ui/MainWindow.h"
#include "ui/PortPage.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

namespace {
const QString kServerDirectory = QStringLiteral("/V7/firmware");
const QString kReleaseNotes = QStringLiteral("v7fwnotes.rtf");
} // namespace

void FirmwarePage::CopyNewFilesButton_Action()
{
    // The run itself, which reads the device at its end, opens the port.
    DeviceOperation operation(DeviceOperation::Port::AsItIs);
    if (operation.refused())
        return;
    CopyNewFilesButton->setEnabled(false);
    FTP.clearStop();
    Checklocalfiles();
    StatusField->verticalScrollBar()->setValue(StatusField->verticalScrollBar()->maximum());
    Globals.mRETR = false;
    FTPTimer->start();
}

void FirmwarePage::FTPTimer_Action()
{
    // The run reads the device at its end: it waits for a device action
    // that is still running.
    DeviceOperation::whenIdle(this, [this] { DoMacDownload(); });
}

void FirmwarePage::DoMacDownload()
{
    // Held for the whole run: the run ends with a device refresh, and a
    // close waits for the run to end.
    DeviceOperation operation;
    if (operation.busy()) {
        CopyNewFilesButton->setEnabled(true);
        return;
    }
    QStringList fileList;
    int count = 0;
    // The run keeps to the folder and the local revisions it started with.
    const QString folder = Globals.m_FolderPath;
    for (int image = 0; image < kScannedImageCount; ++image)
        FTP.localRevisions[image] = rows[image].newestVersion;
    FTP.filesCopied = 0;

    const auto end = [this] {
        CopyNewFilesButton->setEnabled(true);
        Globals.SetStatusText(QStringLiteral("Ready"), false);
    };
    // A close or a termination stops the run where it is; the window is
    // going, so no box asks to be answered first.
    const auto fail = [&end](const char* message) {
        if (!FTP.downloadStopped())
            Platform::prompts().messageBox(QString::fromLatin1(message));
        end();
    };

    if (!FTP.FTPLogon()) {
        fail("Logon to Tarvonix FTP server failed");
        return;
    }
    if (!FTP.FTPChangeDir(kServerDirectory)) {
        fail("Could not find /V7/firmware directory on Tarvonix server");
        return;
    }
    const std::optional<QStringList> list = FTP.FTPGetDirectory();
    if (!list) {
        fail("Error getting directory listing from ftp server.");
        return;
    }
    fileList = *list;
    FTP.setLocalFolder(folder);

    for (int image = 0; image <= int(FirmwareImage::FPGA5) && !FTP.downloadStopped(); ++image) {
        const FirmwareImageInfo& info = imageInfo(image);
        if (QLatin1String(info.extension) == QLatin1String(".hex"))
            FTP.FTPGetNewHexVersion(fileList, QLatin1String(info.prefix), count);
        else
            FTP.FTPGetNewVersion(fileList, QLatin1String(info.prefix), QLatin1String(info.extension), count);
    }
    if (!FTP.downloadStopped() && (count > 0 || !QFileInfo::exists(folder + kReleaseNotes)))
        FTP.FTPGetFile(kReleaseNotes);
    if (FTP.downloadStopped()) {
        end();
        return;
    }
    if (count > 0)
        Globals.SetStatusText(QStringLiteral("Copied ") + QString::number(FTP.filesCopied)
                                  + QStringLiteral(" files from Tarvonix to \"") + folder + u'"',
                              false);
    else
        Globals.SetStatusText(QStringLiteral("Your folder has the most recent V7 firmware files from Tarvonix."),
                              false);

    FTP.FTPLogoff();
    Checklocalfiles();

    // A port that did not open again has shown its message; the device is not asked.
    if (!operation.portNotOpened())
        showDeviceAfterDownload();
    end();
}

void FirmwarePage::showDeviceAfterDownload()
{
    const bool refreshed = RadioState.Refresh(2);
    if (Globals.firmwareStatusIs("Unknown") || Globals.firmwareStatusIs("BootLoader")) {
        Globals.SetStatusText(deviceWithoutMainText(), false);
    } else if (Globals.firmwareStatusIs("Main")) {
        Globals.SetStatusText(QStringLiteral("V7 MCU revision ") + Globals.m_strMcuVersion + QStringLiteral(". ")
                                  + m_window.portPage()->portName() + QStringLiteral(" RS232 speed ")
                                  + formatWhole(Globals.m_dwBaudRate) + QStringLiteral(" bit/s"),
                              false);
    }
    if (refreshed) {
        for (int image = 0; image < kScannedImageCount; ++image)
            rows[image].installedText->setText(Globals.strImageVersion(image));
        SetAdvancedControls(Globals.m_AdvancedMode);
        CheckNewVersion();
    } else {
        for (int image = 0; image < kScannedImageCount; ++image)
            rows[image].installedText->setText(QStringLiteral("--"));
    }
}
