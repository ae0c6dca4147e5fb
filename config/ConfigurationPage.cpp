// The "Configuration" page's two buttons.
#include "config/SaveRestoreV7Config.h"
#include "core/DeviceOperation.h"
#include "core/Platform.h"
#include "core/SerialPort.h"
#include "ui/Window1.h"

#include <QTabWidget>

namespace {
// No page can be switched while an operation runs, so the replies stay in
// the port for the transfer.
void runWithPagesDisabled(QTabWidget* pages, bool (SaveRestoreV7ConfigModule::*operation)())
{
    DeviceOperation guard;
    if (guard.refused())
        return;
    pages->setEnabled(false);
    Platform::serial().flush();
    (SaveRestoreV7Config.*operation)();
    pages->setEnabled(true);
}
} // namespace

void Window1::SaveConfigButton_Action() { runWithPagesDisabled(TabPanel1, &SaveRestoreV7ConfigModule::Save); }

void Window1::RestoreConfigButton_Action() { runWithPagesDisabled(TabPanel1, &SaveRestoreV7ConfigModule::Restore); }
