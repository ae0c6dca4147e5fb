#pragma once

#include "core/Clock.h"
#include "tester/ImagePage.h"

#include <QImage>
#include <QList>
#include <QWidget>

#include <memory>

class AnchorLayout;
class DeviceOperation;
class ImageCanvas;
class MainWindow;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;

// The "Capture Image" page: the capture of the device's screen, its
// progress and end, its watchdog, and saving the picture.
class CaptureImagePage : public QWidget, public CaptureView {
    Q_OBJECT
public:
    // Builds the page as the main window's next page.
    CaptureImagePage(MainWindow& window, AnchorLayout& anchors);
    ~CaptureImagePage() override;

    // The watchdog ticks every kWatchdogPeriodMs while a capture runs; the
    // kWatchdogTicks-th tick in a row without data ends the capture.
    static constexpr int kWatchdogPeriodMs = 500;
    static constexpr int kWatchdogTicks = 3;
    // The count, the bar and the picture are redrawn at most this often: the
    // bytes come one or a few at a time, and the eye sees no more than that.
    static constexpr int kRefreshMs = 40;

    QGroupBox* GroupBox4 = nullptr;
    ImageCanvas* pictureBox = nullptr;
    QLabel* StaticText24 = nullptr;
    QList<QLabel*> imageTimeEstimate; // index 0 to 3: 4800, 9600, 19200, 38400 bit/s
    QLabel* bytesReadLabel = nullptr;
    QLabel* bytesReadText = nullptr;
    QProgressBar* imageBytesReadProgress = nullptr;
    QPushButton* CaptureImageButton = nullptr;
    ClockTimer* Timer1 = nullptr;

    void CaptureImageButton_Action();
    void Timer1_Action();
    bool _FileSaveAs_Action();

    // The page was selected: capture only while the main firmware answers,
    // and mark the time estimate of the link speed.
    void pageShown();
    // Ends a running capture where it is, for a program that is ending: no
    // more is asked of the device and the picture is not kept.
    void abandonCapture();

    // The page's value in the page control.
    static constexpr int kPage = 4;

    // ---- The running capture's view -------------------------------------
    void showProgress(qint64 count, const QImage& fileRows) override;
    void captureComplete(bool decoded) override;

private:
    void refreshSoon();
    void refresh();
    void showCount();
    void clearDrawing();
    // Last step of either end: a close that waited goes ahead here.
    void endOperation();

    MainWindow& m_window;
    ClockTimer m_later;
    qint64 m_lastRefreshUs = -1;
    qint64 m_count = 0;
    QImage m_rows;
    bool m_rowsPending = false;
    // A capture runs in data-available events and watchdog ticks, so it
    // holds its device operation from its start until it has ended: other
    // device actions are refused meanwhile, and a close waits for the end.
    std::unique_ptr<DeviceOperation> m_operation;
};
