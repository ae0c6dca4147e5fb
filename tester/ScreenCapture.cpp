// The "Capture Image" page: the capture's start, its progress and end, the
// watchdog, and saving the picture.
#include "core/Clock.h"
#include "core/DeviceOperation.h"
#include "core/Platform.h"
#include "core/Prompts.h"
#include "core/SerialPort.h"
#include "tester/ImagePage.h"
#include "ui/ApplicationPictures.h"
#include "ui/ImageCanvas.h"
#include "ui/Window1.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>

#include <memory>

namespace {
constexpr int kBytesPerStep = 32;
constexpr int kWatchdogTicks = 3;
const QByteArray kRequest = QByteArrayLiteral("#BMP;");

// The page's side of a running capture. The count, the bar and the picture
// follow every chunk, redrawn at most every kRefreshMs: the bytes come one
// or a few at a time, and the eye sees no more than that.
class CapturePage : public QObject, public CaptureView {
public:
    static constexpr int kRefreshMs = 40;

    explicit CapturePage(Window1* window) : QObject(window), m_window(window)
    {
        setObjectName(QStringLiteral("CapturePage"));
        m_later.setSingleShot(true);
        m_later.setInterval(kRefreshMs);
        connect(&m_later, &QTimer::timeout, this, &CapturePage::refresh);
    }
    ~CapturePage() override
    {
        if (ImagePage.view == this)
            ImagePage.view = nullptr;
    }

    // A capture runs in data-available events and watchdog ticks, so it
    // holds its device operation from its start until it has ended: other
    // device actions are refused meanwhile, and a close waits for the end.
    void begin(std::unique_ptr<DeviceOperation> operation)
    {
        clearDrawing();
        m_operation = std::move(operation);
    }
    // Last step of either end: a close that waited goes ahead here.
    void endOperation() { m_operation.reset(); }
    void showProgress(qint64 count, const QImage& fileRows) override
    {
        m_count = count;
        if (!fileRows.isNull()) {
            m_rows = fileRows;
            m_rowsPending = true;
        }
        refreshSoon();
    }
    void captureComplete(bool decoded) override
    {
        m_later.stop();
        m_rows = QImage();
        m_rowsPending = false;
        m_lastRefreshUs = -1;
        Window1* w = m_window;
        showCount();
        w->Timer1->stop();
        w->CaptureImageButton->setEnabled(true);
        w->TabPanel1->setEnabled(true);
        w->bytesReadText->hide();
        w->imageBytesReadProgress->hide();
        if (!decoded) {
            // Nothing that is not the device's screen reaches the clipboard.
            w->bytesReadLabel->setText(QStringLiteral("Bitmap error"));
            ImagePage.m_imageAvailable = false;
            w->pictureBox->setBackdrop(sample());
            endOperation();
            return;
        }
        // The canvas keeps a copy of its own: the buffer belongs to the next capture.
        const QImage picture = ImagePage.fileRows().mirrored();
        w->pictureBox->setPicture(picture);
        w->bytesReadLabel->setText(QStringLiteral("Bitmap copied to clipboard"));
        QGuiApplication::clipboard()->setImage(picture);
        ImagePage.m_imageAvailable = true;
        endOperation();
    }
    // A capture that failed leaves nothing to draw later.
    void abandon() { clearDrawing(); }

private:
    void clearDrawing()
    {
        m_later.stop();
        m_lastRefreshUs = -1;
        m_rows = QImage();
        m_rowsPending = false;
    }
    void refreshSoon()
    {
        const qint64 now = Platform::clock().microseconds();
        if (m_lastRefreshUs < 0 || now - m_lastRefreshUs >= qint64(kRefreshMs) * 1000)
            refresh();
        else if (!m_later.isActive())
            m_later.start();
    }
    void refresh()
    {
        m_later.stop();
        m_lastRefreshUs = Platform::clock().microseconds();
        showCount();
        if (m_rowsPending && ImagePage.m_bitmapReadState > 0) {
            m_window->pictureBox->setBmpRows(m_rows, ImagePageModule::kHeight);
            m_rowsPending = false;
        }
    }
    void showCount()
    {
        m_window->bytesReadText->setText(QString::number(m_count));
        QProgressBar* bar = m_window->imageBytesReadProgress;
        bar->setValue(int(qMin<qint64>(m_count / kBytesPerStep, bar->maximum())));
    }

    Window1* m_window;
    QTimer m_later;
    qint64 m_lastRefreshUs = -1;
    qint64 m_count = 0;
    QImage m_rows;
    bool m_rowsPending = false;
    std::unique_ptr<DeviceOperation> m_operation;
};

CapturePage* capturePage(Window1* window)
{
    auto* page = window->findChild<CapturePage*>(QStringLiteral("CapturePage"), Qt::FindDirectChildrenOnly);
    return page ? page : new CapturePage(window);
}
} // namespace

void Window1::CaptureImageButton_Action()
{
    if (ImagePage.m_bitmapReadState != 0)
        return;
    auto operation = std::make_unique<DeviceOperation>();
    if (operation->refused())
        return;
    CaptureImageButton->setEnabled(false);
    ImagePage.m_ImageData.clear();
    imageBytesReadProgress->setValue(0);
    ImagePage.m_imageAvailable = false;
    if (!ImagePage.startBuffer()) {
        Platform::prompts().messageBox(QStringLiteral("Not enough memory to create bitmap buffer"));
        return;
    }
    CapturePage* page = capturePage(this);
    page->begin(std::move(operation));
    ImagePage.view = page;

    bytesReadLabel->setText(QStringLiteral("Bytes read:"));
    bytesReadLabel->show();
    QFont bold = bytesReadText->font();
    bold.setBold(true);
    bytesReadText->setFont(bold);
    bytesReadText->setText(QStringLiteral("0"));
    bytesReadText->show();
    imageBytesReadProgress->show();

    Serial1->flush();
    Serial1->write(kRequest);

    ImagePage.m_bitmapReadState = 1;
    TabPanel1->setEnabled(false);
    Globals.m_bmpTimer = 0;
    Timer1->start();
}

void Window1::Timer1_Action()
{
    if (ImagePage.m_bitmapReadState == 0) {
        Timer1->stop();
        return;
    }
    if (++Globals.m_bmpTimer < kWatchdogTicks)
        return;
    Globals.m_bmpTimer = 0;
    // The capture ends before the box shows, so it fails once and no late
    // byte or tick can touch it while the box is open.
    Timer1->stop();
    ImagePage.endCapture();
    capturePage(this)->abandon();
    Platform::prompts().messageBox(QStringLiteral("The bitmap download failed.\nPlease try again.."));

    CaptureImageButton->setEnabled(true);
    TabPanel1->setEnabled(true);
    bytesReadText->hide();
    bytesReadLabel->setText(QStringLiteral("Bitmap error"));
    bytesReadLabel->show();
    imageBytesReadProgress->hide();
    ImagePage.m_imageAvailable = false;
    pictureBox->setBackdrop(sample());
    capturePage(this)->endOperation();
}

bool Window1::_FileSaveAs_Action()
{
    if (!ImagePage.m_imageAvailable)
        return false;
    // Without a Pictures folder the dialog would open wherever the program was started.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    const QString path =
        Platform::prompts().saveFileDialog(QStringLiteral("Save image As"), folder, QStringLiteral("v7image.png"));
    if (path.isEmpty())
        return false;
    const QImage picture = pictureBox->picture();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, "PNG") || !file.commit()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        Platform::prompts().messageBox(QStringLiteral("The picture could not be saved as\n%1\n%2").arg(path, reason));
    }
    return false;
}
