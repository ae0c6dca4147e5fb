/*
 * Passes the loaders' requests on to the firmware page, so that they can write the log, report
 * progress and use the revision rows through the LoadView interface alone.
 */
#pragma once

#include "loader/LoadView.h"

class FirmwarePage;

// The loaders' view of the real windows: the open loading window and the
// firmware page.
class FirmwareLoadView : public LoadView {
public:
    explicit FirmwareLoadView(FirmwarePage& page) : m_page(page) {}

    void clearActivityLog() override;
    void appendActivityLog(const QString& text) override;
    void redrawLoadWindow() override;
    void setProgressMaximum(qint64 maximum) override;
    void setProgressValue(qint64 value) override;
    void setButtonCaption(const QString& caption) override;
    void closeLoadWindow() override;

    QString availableText(FirmwareImage image) override;
    void setInstalledText(FirmwareImage image, const QString& text) override;
    bool imageChecked(FirmwareImage image) override;
    bool newAvailable(FirmwareImage image) override;

private:
    // Not owned: the page must outlive the view, as it does in LoadFirmware, where the view is a
    // local variable.
    FirmwarePage& m_page;
};
