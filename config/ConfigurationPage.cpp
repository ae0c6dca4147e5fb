/*
 * Puts the save and restore buttons on a tab of the main window and runs the chosen operation when
 * one is clicked. Both handlers hand a member function of the shared SaveRestoreV7Config to one
 * helper, which claims the device, disables the tabs and returns only when the operation has
 * ended. The buttons start disabled and are switched together through setOffered.
 */
#include "config/ConfigurationPage.h"

#include "config/SaveRestoreV7Config.h"
#include "core/DeviceOperation.h"
#include "core/SerialPort.h"
#include "ui/MainWindow.h"
#include "ui/PageDesign.h"

#include <QPushButton>
#include <QTabWidget>

using namespace PageDesign;

namespace {
// No page can be switched while an operation runs, so the replies stay in
// the port for the transfer.
void runWithPagesDisabled(MainWindow& window, bool (SaveRestoreV7ConfigModule::*operation)())
{
    // Must come before the tabs are touched: a refused call returns without enabling them again
    // under an operation that is still running. The guard lives until the function returns, after
    // the tabs are back.
    DeviceOperation guard;
    if (guard.refused())
        return;
    window.TabPanel1->setEnabled(false);
    window.Serial1->flush();
    (SaveRestoreV7Config.*operation)();
    // Also reached when the user cancels a file dialog. The operation's result is dropped because
    // Save and Restore report their outcome themselves.
    window.TabPanel1->setEnabled(true);
}
} // namespace

ConfigurationPage::ConfigurationPage(MainWindow& window, AnchorLayout& anchors) : m_window(window)
{
    window.TabPanel1->addTab(this, QStringLiteral("Configuration"));
    SaveConfigButton =
        makeButton(anchors, this, QStringLiteral("SaveConfigButton"), {104, 109, 230, 20}, QStringLiteral("Save V7 Configuration..."));
    SaveConfigButton->setEnabled(false);
    RestoreConfigButton = makeButton(anchors, this, QStringLiteral("RestoreConfigButton"), {104, 159, 230, 20},
                                     QStringLiteral("Restore V7 Configuration..."));
    RestoreConfigButton->setEnabled(false);
    chainFocus({SaveConfigButton, RestoreConfigButton});

    connect(SaveConfigButton, &QPushButton::clicked, this, &ConfigurationPage::SaveConfigButton_Action);
    connect(RestoreConfigButton, &QPushButton::clicked, this, &ConfigurationPage::RestoreConfigButton_Action);
}

void ConfigurationPage::SaveConfigButton_Action() { runWithPagesDisabled(m_window, &SaveRestoreV7ConfigModule::Save); }

void ConfigurationPage::RestoreConfigButton_Action()
{
    runWithPagesDisabled(m_window, &SaveRestoreV7ConfigModule::Restore);
}

void ConfigurationPage::setOffered(bool offered)
{
    SaveConfigButton->setEnabled(offered);
    RestoreConfigButton->setEnabled(offered);
}
