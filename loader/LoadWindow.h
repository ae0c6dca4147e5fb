#pragma once

#include "core/SharedInstance.h"

#include <QDialog>

class LogTextArea;

// The loading window's bar is drawn at most ten times a second: its value,
// its stripes and its busy indicator.
inline constexpr int kProgressFrameMs = 100;
class QGroupBox;
class QProgressBar;
class QPushButton;
class QTimer;

// The modal window behind which a firmware load runs: its activity log,
// a progress bar and one button that reads "Cancel" during the run and
// "Close" after it. One shared instance, made when first used and gone once
// closed.
class LoadWindow : public QDialog, public SharedInstance<LoadWindow> {
    Q_OBJECT
public:
    static LoadWindow* instance();

    // The load sequence, run once per opening by Timer1.
    void BeginLoad();
    // The run's own close at its end, while the button still reads "Cancel".
    void closeItself();
    // Closes the window as "Close" would, unless a run is going on.
    void closeUnlessRunning();

    QGroupBox* GroupBox1 = nullptr;
    LogTextArea* ActivityLog = nullptr;
    QPushButton* CloseIt = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QTimer* Timer1 = nullptr;

    void Event_Open();
    void Event_Close();
    void Timer1_Action();
    void CloseIt_Action();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Escape while the load runs asks for a cancel like the button; it
    // never closes the window under a running load.
    void reject() override;

private:
    explicit LoadWindow(QWidget* parent);
    bool running() const;

    bool m_opened = false;
    // The load sequence runs; the button then reads "Cancel".
    bool m_running = false;
    bool m_closingItself = false;
};
