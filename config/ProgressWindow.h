#pragma once

#include "core/SharedInstance.h"

#include "config/ConfigProgressView.h"

#include <QWidget>

class LogTextArea;
class QGroupBox;
class QProgressBar;
class QPushButton;

// The window that follows a configuration save or restore: its log, a bar
// and "Close", which an operation enables at its end when verbose logging
// is on. One shared instance, made (and shown) when first used and gone once
// closed.
class ProgressWindow : public QWidget, public SharedInstance<ProgressWindow> {
    Q_OBJECT
public:
    // The shared instance, made from the design when there is none.
    static ProgressWindow* ProgressWin();

    // Appends a line to the log, scrolls it into view and draws it at once.
    void SetActivityLog(const QString& text);
    // Places the window relative to the main window's top-left corner.
    void placeOverMainWindow(int dx, int dy);
    // Draws the window at once: its log and bar, the only controls that
    // change while an operation runs.
    void redraw();
    // The operation's own close at its end.
    void closeByOperation();

    QGroupBox* GroupBox1 = nullptr;
    LogTextArea* ActivityLog = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* CloseIt = nullptr;

    bool ActivityLog_KeyDown(QKeyEvent* event);
    void CloseIt_Action();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    explicit ProgressWindow(QWidget* parent);

    bool m_closing = false;
};

// The progress window as the transfer sees it; each call reaches the window
// through its accessor, so a line written after the user closed it opens a
// fresh one.
class ProgressWindowView : public ConfigProgressView {
public:
    void SetActivityLog(const QString& text) override;
    void setProgressMaximum(int maximum) override;
    void setProgressValue(int value) override;
    int progressValue() override;
    void repaintWindow() override;
    void repaintLog() override;
    void repaintBar() override;
};
