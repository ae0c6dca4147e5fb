// The "Capture Image" page: the capture's start, its progress and end, the
// watchdog, and saving the picture.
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
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>

namespace {
constexpr int kBytesPerStep = 32;
constexpr int kWatchdogTicks = 3;
const QByteArray kRequest = QByteArrayLiteral("#BMP;");

// The page's side of a running capture.
class CapturePage : public QObject, public CaptureView {
public:
    explicit CapturePage(Window1* window) : QObject(window), m_window(window)
    {
        setObjectName(QStringLiteral("CapturePage"));
    }
    ~CapturePage() override
    {
        if (ImagePage.view == this)
            ImagePage.view = nullptr;
    }

    void showBytesRead(qint64 count) override
    {
        m_window->bytesReadText->setText(QString::number(count));
        QProgressBar* bar = m_window->imageBytesReadProgress;
        bar->setValue(int(qMin<qint64>(count / kBytesPerStep, bar->maximum())));
    }
    void showPicture(const QImage& fileRows) override { m_window->pictureBox->setBmpRows(fileRows); }
    void captureComplete(bool decoded) override
    {
        Window1* w = m_window;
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
            return;
        }
        // The canvas keeps a copy of its own: the buffer belongs to the next capture.
        const QImage picture = ImagePage.fileRows().mirrored();
        w->pictureBox->setPicture(picture);
        w->bytesReadLabel->setText(QStringLiteral("Bitmap copied to clipboard"));
        QGuiApplication::clipboard()->setImage(picture);
        ImagePage.m_imageAvailable = true;
    }

private:
    Window1* m_window;
};

void installCapturePage(Window1* window)
{
    auto* page = window->findChild<CapturePage*>(QStringLiteral("CapturePage"), Qt::FindDirectChildrenOnly);
    if (!page)
        page = new CapturePage(window);
    ImagePage.view = page;
}
} // namespace

void Window1::CaptureImageButton_Action()
{
    if (ImagePage.m_bitmapReadState != 0)
        return;
    DeviceOperation operation;
    if (operation.refused())
        return;
    CaptureImageButton->setEnabled(false);
    ImagePage.m_ImageData.clear();
    imageBytesReadProgress->setValue(0);
    ImagePage.m_imageAvailable = false;
    if (!ImagePage.startBuffer()) {
        Platform::prompts().messageBox(QStringLiteral("Not enough memory to create bitmap buffer"));
        return;
    }
    installCapturePage(this);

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
    Platform::prompts().messageBox(QStringLiteral("The bitmap download failed.\nPlease try again.."));

    CaptureImageButton->setEnabled(true);
    TabPanel1->setEnabled(true);
    bytesReadText->hide();
    bytesReadLabel->setText(QStringLiteral("Bitmap error"));
    bytesReadLabel->show();
    imageBytesReadProgress->hide();
    ImagePage.m_imageAvailable = false;
    pictureBox->setBackdrop(sample());
}

bool Window1::_FileSaveAs_Action()
{
    if (!ImagePage.m_imageAvailable)
        return false;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString path = Platform::prompts().saveFileName(
        QStringLiteral("Save image As"), QDir(pictures).filePath(QStringLiteral("v7image.png")),
        QStringLiteral("PNG image (*.png)"));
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
