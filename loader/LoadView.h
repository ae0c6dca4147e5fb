#pragma once

#include "core/FirmwareImage.h"

#include <QString>
#include <QtGlobal>

// What the loaders and the load sequence see of the windows: the loading
// window's log, progress bar and button, and the firmware page's revision
// labels, check boxes and new-revision flags. The main window installs the
// real one; tests install their own.
class LoadView {
public:
    virtual ~LoadView() = default;

    // ---- The loading window -------------------------------------------
    virtual void clearActivityLog() = 0;
    // Appends text and a line end to the loading window's log directly,
    // not through the status line.
    virtual void appendActivityLog(const QString& text) = 0;
    // Repaints the loading window at once.
    virtual void redrawLoadWindow() = 0;
    // Both redraw the bar at once. A maximum of 0 shows a busy bar.
    virtual void setProgressMaximum(qint64 maximum) = 0;
    virtual void setProgressValue(qint64 value) = 0;
    virtual void setButtonCaption(const QString& caption) = 0;
    virtual void closeLoadWindow() = 0;

    // ---- The firmware page --------------------------------------------
    virtual QString availableText(FirmwareImage image) = 0;
    // Sets the installed-revision label and redraws it at once.
    virtual void setInstalledText(FirmwareImage image, const QString& text) = 0;
    virtual bool imageChecked(FirmwareImage image) = 0;
    virtual bool newAvailable(FirmwareImage image) = 0;
};

// Shows nothing and answers "missing", unchecked and not new.
class SilentLoadView : public LoadView {
public:
    void clearActivityLog() override {}
    void appendActivityLog(const QString&) override {}
    void redrawLoadWindow() override {}
    void setProgressMaximum(qint64) override {}
    void setProgressValue(qint64) override {}
    void setButtonCaption(const QString&) override {}
    void closeLoadWindow() override {}
    QString availableText(FirmwareImage) override { return QStringLiteral("missing"); }
    void setInstalledText(FirmwareImage, const QString&) override {}
    bool imageChecked(FirmwareImage) override { return false; }
    bool newAvailable(FirmwareImage) override { return false; }
};

// The view in force; one that shows and answers nothing while none is installed.
LoadView& loadView();
void setLoadView(LoadView* view);
