#include "firmware/FirmwareLoadView.h"

#include "firmware/FirmwarePage.h"
#include "loader/LoadWindow.h"
#include "ui/AnimationRate.h"
#include "ui/LogTextArea.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <climits>

namespace {
// The bar counts in int: 3,000,000,000 becomes 2,147,483,647, and a negative value becomes 0.
int clamped(qint64 value) { return int(std::clamp<qint64>(value, 0, INT_MAX)); }
} // namespace

void FirmwareLoadView::clearActivityLog()
{
    if (LoadWindow* w = LoadWindow::existingInstance())
        w->ActivityLog->clear();
}

void FirmwareLoadView::appendActivityLog(const QString& text)
{
    if (LoadWindow* w = LoadWindow::existingInstance())
        w->ActivityLog->appendLine(text);
}

void FirmwareLoadView::redrawLoadWindow()
{
    if (LoadWindow* w = LoadWindow::existingInstance())
        w->repaint();
}

void FirmwareLoadView::setProgressMaximum(qint64 maximum)
{
    if (LoadWindow* w = LoadWindow::existingInstance()) {
        // A maximum of 0 shows the bar busy.
        w->ProgressBar1->setMaximum(clamped(maximum));
        w->ProgressBar1->repaint();
    }
}

// Values are capped at the bar's current maximum, so the maximum has to be set first: with 500
// set, 600 shows as 500, and with 0 set, every value becomes 0.
void FirmwareLoadView::setProgressValue(qint64 value)
{
    // The bar repaints itself at once whenever the change shows, at most ten
    // times a second.
    if (LoadWindow* w = LoadWindow::existingInstance())
        setProgressValueAtRate(w->ProgressBar1, qMin(clamped(value), w->ProgressBar1->maximum()), kProgressFrameMs);
}

void FirmwareLoadView::setButtonCaption(const QString& caption)
{
    if (LoadWindow* w = LoadWindow::existingInstance())
        w->CloseIt->setText(caption);
}

void FirmwareLoadView::closeLoadWindow()
{
    if (LoadWindow* w = LoadWindow::existingInstance())
        w->closeItself();
}

QString FirmwareLoadView::availableText(FirmwareImage image) { return m_page.row(image).availableText->text(); }

void FirmwareLoadView::setInstalledText(FirmwareImage image, const QString& text)
{
    QLabel* label = m_page.row(image).installedText;
    label->setText(text);
    // Draws the new text at once, without waiting for control to return to the event loop.
    label->repaint();
}

bool FirmwareLoadView::imageChecked(FirmwareImage image) { return m_page.row(image).check->isChecked(); }

bool FirmwareLoadView::newAvailable(FirmwareImage image) { return m_page.row(image).newAvailable; }
