#include "loader/Window1LoadView.h"

#include "core/AnimationRate.h"
#include "core/LogTextArea.h"
#include "loader/LoadWindow.h"
#include "ui/Window1.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <climits>

namespace {
int clamped(qint64 value) { return int(std::clamp<qint64>(value, 0, INT_MAX)); }
} // namespace

void Window1LoadView::clearActivityLog()
{
    if (LoadWindow* w = LoadWindow::existingInstance())
        w->ActivityLog->clear();
}

void Window1LoadView::appendActivityLog(const QString& text)
{
    if (LoadWindow* w = LoadWindow::existingInstance())
        w->ActivityLog->appendLine(text);
}

void Window1LoadView::redrawLoadWindow()
{
    if (LoadWindow* w = LoadWindow::existingInstance())
        w->repaint();
}

void Window1LoadView::setProgressMaximum(qint64 maximum)
{
    if (LoadWindow* w = LoadWindow::existingInstance()) {
        // A maximum of 0 shows the bar busy.
        w->ProgressBar1->setMaximum(clamped(maximum));
        w->ProgressBar1->repaint();
    }
}

void Window1LoadView::setProgressValue(qint64 value)
{
    // The bar repaints itself at once whenever the change shows, at most ten
    // times a second.
    if (LoadWindow* w = LoadWindow::existingInstance())
        setProgressValueAtRate(w->ProgressBar1, qMin(clamped(value), w->ProgressBar1->maximum()), kProgressFrameMs);
}

void Window1LoadView::setButtonCaption(const QString& caption)
{
    if (LoadWindow* w = LoadWindow::existingInstance())
        w->CloseIt->setText(caption);
}

void Window1LoadView::closeLoadWindow()
{
    if (LoadWindow* w = LoadWindow::existingInstance())
        w->closeItself();
}

QString Window1LoadView::availableText(FirmwareImage image) { return m_window.availableText(int(image))->text(); }

void Window1LoadView::setInstalledText(FirmwareImage image, const QString& text)
{
    QLabel* label = m_window.installedText(int(image));
    label->setText(text);
    label->repaint();
}

bool Window1LoadView::imageChecked(FirmwareImage image) { return m_window.imageCheck(int(image))->isChecked(); }

bool Window1LoadView::newAvailable(FirmwareImage image) { return m_window.newAvailable(int(image)); }
