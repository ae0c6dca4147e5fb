#include "firmware/FirmwarePage.h"

#include "core/Clock.h"
#include "core/DeviceOperation.h"
#include "core/FirmwareImage.h"
#include "core/Globals.h"
#include "core/Platform.h"
#include "core/TerminationState.h"
#include "firmware/FirmwareLoadView.h"
#include "loader/LoadWindow.h"
#include "ui/LogTextArea.h"

#include <QPushButton>
#include <QScrollBar>

namespace {
void scrollToLastLine(LogTextArea* log) { log->verticalScrollBar()->setValue(log->verticalScrollBar()->maximum()); }

void logElapsed(const QDateTime& start)
{
    const qint64 seconds = start.secsTo(Platform::clock().localDateTime());
    Globals.SetStatusText(QStringLiteral("Elapsed time: %1 seconds").arg(seconds), true);
}
} // namespace

bool FirmwarePage::LoadFirmware()
{
    // The loaders reach this page and the loading window through the view.
    FirmwareLoadView view(*this);
    setLoadView(&view);
    LoadWindow::instance()->exec();
    setLoadView(nullptr);
    // The check after the load is a device action of its own.
    return !Termination::requested() && DeviceOperation::reopenPort();
}

void FirmwarePage::SendV7Button_Action()
{
    DeviceOperation operation;
    if (operation.refused())
        return;
    const QDateTime start = Platform::clock().localDateTime();
    SendV7Button->setEnabled(false);
    Checklocalfiles();
    scrollToLastLine(StatusField);
    Globals.SetStatusText(QStringLiteral("Loading firmware from ") + Globals.m_FolderPath, false);
    // Must be set before LoadFirmware, which blocks until the loading window closes, and is
    // cleared once the load is over.
    Globals.m_sendAll = true;
    if (LoadFirmware()) {
        CheckV7Version();
        compareRevisionsQuietly();
    }
    SetAdvancedControls(Globals.m_AdvancedMode);
    logElapsed(start);
    SendV7Button->setEnabled(true);
    Globals.m_sendAll = false;
    Platform::clock().processEvents();
}

void FirmwarePage::SendV7AllButton_Action()
{
    DeviceOperation operation;
    if (operation.refused())
        return;
    const QDateTime start = Platform::clock().localDateTime();
    SendV7AllButton->setEnabled(false);
    if (!CheckV7Version()) {
        SendV7AllButton->setEnabled(true);
        return;
    }
    Checklocalfiles();
    // What is new is decided by the revisions just read, not by an earlier
    // check that a load or another folder has overtaken.
    compareRevisionsQuietly();
    SendV7AllButton->setEnabled(false);
    scrollToLastLine(StatusField);
    Globals.SetStatusText(QStringLiteral("Loading firmware from ") + Globals.m_FolderPath, false);
    bool anyNew = false;
    for (int image = 0; image < kScannedImageCount; ++image)
        anyNew = anyNew || rows[image].newAvailable;
    bool mayAskAgain = true;
    if (anyNew) {
        Globals.m_sendNew = true;
        mayAskAgain = LoadFirmware();
        if (mayAskAgain) {
            CheckV7Version();
            Checklocalfiles();
            compareRevisionsQuietly();
            SendV7AllButton->setEnabled(false);
            Globals.m_sendNew = false;
        }
    }
    logElapsed(start);
    // Nothing new is asked of a device that the program is leaving, nor
    // tried on a port that did not open again.
    if (mayAskAgain && !Termination::requested())
        CheckV7Version();
    Platform::clock().processEvents();
}
