#pragma once

#include <QString>

// What the configuration transfer sees of the progress window: its log and
// its bar. The operations install the window's own view; tests install theirs.
class ConfigProgressView {
public:
    virtual ~ConfigProgressView() = default;

    // Appends a line to the window's log, opening the window when it is not.
    virtual void SetActivityLog(const QString& text) = 0;
    // A maximum of 0 shows a busy bar.
    virtual void setProgressMaximum(int maximum) = 0;
    virtual void setProgressValue(int value) = 0;
    virtual int progressValue() = 0;
    virtual void repaintWindow() = 0;
    virtual void repaintLog() = 0;
    virtual void repaintBar() = 0;
};

// Shows nothing.
class SilentConfigProgressView : public ConfigProgressView {
public:
    void SetActivityLog(const QString&) override {}
    void setProgressMaximum(int) override {}
    void setProgressValue(int value) override { m_value = value; }
    int progressValue() override { return m_value; }
    void repaintWindow() override {}
    void repaintLog() override {}
    void repaintBar() override {}

private:
    int m_value = 0;
};

// The view in force; a silent one while none is installed.
ConfigProgressView& configProgress();
void setConfigProgress(ConfigProgressView* view);
