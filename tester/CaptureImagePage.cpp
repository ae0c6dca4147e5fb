#include "tester/CaptureImagePage.h"

#include "core/ApplicationPictures.h"
#include "core/Clock.h"
#include "core/DeviceOperation.h"
#include "core/Globals.h"
#include "core/Platform.h"
#include "core/Prompts.h"
#include "core/RegularFile.h"
#include "core/SaveName.h"
#include "core/SerialPort.h"
#include "ui/ImageCanvas.h"
#include "ui/MainWindow.h"
#include "ui/PageDesign.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>

using namespace PageDesign;

namespace {
constexpr int kBytesPerStep = 32;
const QByteArray kRequest = QByteArrayLiteral("#BMP;");

void styleEstimate(QLabel* label, bool marked)
{
    label->setEnabled(marked);
    QFont font = label->font();
    font.setBold(marked);
    label->setFont(font);
    setColour(label, QPalette::WindowText, marked ? QColor(0, 0, 208) : kBlack);
}
} // namespace

CaptureImagePage::CaptureImagePage(MainWindow& window, AnchorLayout& anchors) : m_window(window)
{
    window.TabPanel1->addTab(this, QStringLiteral("Capture Image"));

    StaticText24 = makeLabel(anchors, this, QStringLiteral("StaticText24"), {67, 355, 230, 20},
                             QStringLiteral("Capture Image time estimate:"));
    QFont underlined = StaticText24->font();
    underlined.setUnderline(true);
    StaticText24->setFont(underlined);

    const char* estimates[4] = {"270 seconds at 4800 bps", "135 seconds at 9600 bps", "70 seconds at 19200 bps",
                                "35 seconds at 38400 bps"};
    for (int i = 0; i < 4; ++i) {
        QLabel* label = makeLabel(anchors, this, QStringLiteral("imageTimeEstimate"), {67, 377 + 22 * i, 188, 20},
                                  QString::fromLatin1(estimates[i]));
        label->setProperty("index", i);
        label->setEnabled(false);
        imageTimeEstimate.append(label);
    }

    bytesReadLabel =
        makeLabel(anchors, this, QStringLiteral("bytesReadLabel"), {353, 377, 194, 20}, QStringLiteral("Bytes read:"));
    bytesReadLabel->hide();
    bytesReadText =
        makeLabel(anchors, bytesReadLabel, QStringLiteral("bytesReadText"), {429, 377, 100, 20}, QStringLiteral("0"));
    bytesReadText->hide();
    imageBytesReadProgress = new QProgressBar(this);
    imageBytesReadProgress->setObjectName(QStringLiteral("imageBytesReadProgress"));
    imageBytesReadProgress->setRange(0, 4000);
    imageBytesReadProgress->setValue(0);
    imageBytesReadProgress->setTextVisible(false);
    anchors.place(imageBytesReadProgress, {353, 409, 194, 15});
    imageBytesReadProgress->hide();

    GroupBox4 = makeGroupBox(anchors, this, QStringLiteral("GroupBox4"), {62, 60, 490, 284});
    pictureBox = new ImageCanvas(GroupBox4);
    pictureBox->setObjectName(QStringLiteral("pictureBox"));
    pictureBox->setBackdrop(sample());
    anchors.place(pictureBox, {67, 65, 480, 272});

    CaptureImageButton = makeButton(anchors, this, QStringLiteral("CaptureImageButton"), {429, 436, 118, 20},
                                    QStringLiteral("Capture Image"));

    Timer1 = new ClockTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kWatchdogPeriodMs);
    m_later.setSingleShot(true);
    m_later.setInterval(kRefreshMs);

    connect(CaptureImageButton, &QPushButton::clicked, this, &CaptureImagePage::CaptureImageButton_Action);
    connect(Timer1, &ClockTimer::timeout, this, &CaptureImagePage::Timer1_Action);
    connect(&m_later, &ClockTimer::timeout, this, &CaptureImagePage::refresh);
}

CaptureImagePage::~CaptureImagePage()
{
    // ImagePage holds a plain pointer that would dangle after this. It is cleared only when it
    // still points here, so that another page's registration survives.
    if (ImagePage.view == this)
        ImagePage.view = nullptr;
}

void CaptureImagePage::pageShown()
{
    CaptureImageButton->setEnabled(Globals.firmwareStatusIs("Main"));
    for (QLabel* label : imageTimeEstimate)
        styleEstimate(label, false);
    const double speed = Globals.m_dwBaudRate;
    // 19200 marks index 2, the 70-second estimate; a speed outside these four gives -1 and marks
    // none.
    const int chosen = speed == 38400 ? 3 : speed == 19200 ? 2 : speed == 9600 ? 1 : speed == 4800 ? 0 : -1;
    if (chosen >= 0)
        styleEstimate(imageTimeEstimate[chosen], true);
}

void CaptureImagePage::CaptureImageButton_Action()
{
    if (ImagePage.m_bitmapReadState != 0)
        return;
    // Kept in a local until the buffer is ready, so that an early return destroys it; afterwards
    // m_operation holds it until endOperation.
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
    clearDrawing();
    m_operation = std::move(operation);
    ImagePage.view = this;

    bytesReadLabel->setText(QStringLiteral("Bytes read:"));
    bytesReadLabel->show();
    QFont bold = bytesReadText->font();
    bold.setBold(true);
    bytesReadText->setFont(bold);
    bytesReadText->setText(QStringLiteral("0"));
    bytesReadText->show();
    imageBytesReadProgress->show();

    m_window.Serial1->flush();
    m_window.Serial1->write(kRequest);

    ImagePage.m_bitmapReadState = 1;
    m_window.TabPanel1->setEnabled(false);
    Globals.m_bmpTimer = 0;
    Timer1->start();
}

void CaptureImagePage::Timer1_Action()
{
    if (ImagePage.m_bitmapReadState == 0) {
        Timer1->stop();
        return;
    }
    // The capture fails on tick number kWatchdogTicks, that is after kWatchdogTicks times
    // kWatchdogPeriodMs milliseconds, unless the count is set back in between.
    if (++Globals.m_bmpTimer < kWatchdogTicks)
        return;
    Globals.m_bmpTimer = 0;
    // The capture ends before the box shows, so it fails once and no late
    // byte or tick can touch it while the box is open.
    Timer1->stop();
    ImagePage.endCapture();
    clearDrawing();
    Platform::prompts().messageBox(QStringLiteral("The bitmap download failed.\nPlease try again.."));

    // The tabs and the device operation are given back only after the box has been closed.
    CaptureImageButton->setEnabled(true);
    m_window.TabPanel1->setEnabled(true);
    bytesReadText->hide();
    bytesReadLabel->setText(QStringLiteral("Bitmap error"));
    bytesReadLabel->show();
    imageBytesReadProgress->hide();
    ImagePage.m_imageAvailable = false;
    pictureBox->setBackdrop(sample());
    endOperation();
}

void CaptureImagePage::abandonCapture()
{
    if (!m_operation)
        return;
    Timer1->stop();
    ImagePage.endCapture();
    clearDrawing();
    ImagePage.m_imageAvailable = false;
    pictureBox->setBackdrop(sample());
    endOperation();
}

void CaptureImagePage::showProgress(qint64 count, const QImage& fileRows)
{
    m_count = count;
    // A null image means that only the count has changed, so rows still waiting to be drawn are
    // kept.
    if (!fileRows.isNull()) {
        m_rows = fileRows;
        m_rowsPending = true;
    }
    refreshSoon();
}

// Ends a capture whose data has all arrived. Drawing is stopped first, so no scheduled refresh can
// put partial rows over the final picture. The buffer has its rows in BMP file order, bottom row
// first, so they are flipped top to bottom for the canvas and the clipboard.
void CaptureImagePage::captureComplete(bool decoded)
{
    clearDrawing();
    showCount();
    Timer1->stop();
    CaptureImageButton->setEnabled(true);
    m_window.TabPanel1->setEnabled(true);
    bytesReadText->hide();
    imageBytesReadProgress->hide();
    if (!decoded) {
        // Nothing that is not the device's screen reaches the clipboard.
        bytesReadLabel->setText(QStringLiteral("Bitmap error"));
        ImagePage.m_imageAvailable = false;
        pictureBox->setBackdrop(sample());
        endOperation();
        return;
    }
    // The canvas keeps a copy of its own: the buffer belongs to the next capture.
    const QImage picture = ImagePage.fileRows().mirrored();
    pictureBox->setPicture(picture);
    bytesReadLabel->setText(QStringLiteral("Bitmap copied to clipboard"));
    QGuiApplication::clipboard()->setImage(picture);
    ImagePage.m_imageAvailable = true;
    endOperation();
}

void CaptureImagePage::endOperation() { m_operation.reset(); }

void CaptureImagePage::clearDrawing()
{
    m_later.stop();
    // A negative time stands for no refresh yet, so the next refreshSoon draws at once.
    m_lastRefreshUs = -1;
    m_rows = QImage();
    m_rowsPending = false;
}

// Limits how often incoming data redraws the page. If kRefreshMs were 100, an update 40 ms after
// the last redraw would start the timer and one at 70 ms would leave it running. With no further
// calls the timer redraws at 140 ms, so the last update is not lost; a call at 100 ms or later
// redraws at once, and refresh stops the timer.
void CaptureImagePage::refreshSoon()
{
    const qint64 now = Platform::clock().microseconds();
    if (m_lastRefreshUs < 0 || now - m_lastRefreshUs >= qint64(kRefreshMs) * 1000)
        refresh();
    else if (!m_later.isActive())
        m_later.start();
}

void CaptureImagePage::refresh()
{
    m_later.stop();
    m_lastRefreshUs = Platform::clock().microseconds();
    showCount();
    // Rows are drawn only while a capture runs; the count is shown in either case.
    if (m_rowsPending && ImagePage.m_bitmapReadState > 0) {
        pictureBox->setBmpRows(m_rows, ImagePageModule::kHeight);
        m_rowsPending = false;
    }
}

void CaptureImagePage::showCount()
{
    bytesReadText->setText(QString::number(m_count));
    // 64,000 bytes give step 2000 of 4000. QProgressBar ignores values above its maximum, so
    // 200,000 bytes, which would be step 6250, are held to 4000. The comparison is made in 64
    // bits, before the narrowing to int.
    imageBytesReadProgress->setValue(
        int(qMin<qint64>(m_count / kBytesPerStep, imageBytesReadProgress->maximum())));
}

bool CaptureImagePage::_FileSaveAs_Action()
{
    if (!ImagePage.m_imageAvailable)
        return false;
    // Without a Pictures folder the dialog would open wherever the program was started.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    QString path = Platform::prompts().saveFileDialog(QStringLiteral("Save image As"), folder,
                                                      QStringLiteral("v7image.png"), QString());
    if (path.isEmpty())
        return false;
    // The file holds PNG data: a name typed without an extension gets ".png".
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || dot == name.size() - 1) {
        if (path.endsWith(u'.'))
            path.chop(1);
        path += QStringLiteral(".png");
        if (!confirmReplace(path))
            return false;
    }
    const QImage picture = pictureBox->picture();
    RegularFileWriter file(path);
    if (!file.open(QIODevice::WriteOnly) || !picture.save(&file.device(), "PNG") || !file.commit()) {
        const QString reason = file.errorString();
        file.cancel();
        Platform::prompts().messageBox(QStringLiteral("The picture could not be saved as\n%1\n%2").arg(path, reason));
    }
    return false;
}
