#pragma once

#include "loader/LoadView.h"

class Window1;

// The loaders' view of the real windows: the open loading window and the
// main window's firmware page.
class Window1LoadView : public LoadView {
public:
    explicit Window1LoadView(Window1& window) : m_window(window) {}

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
    Window1& m_window;
};
