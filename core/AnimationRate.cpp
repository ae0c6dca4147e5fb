#include "core/AnimationRate.h"

#include "core/Clock.h"
#include "core/Platform.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QProgressBar>
#include <QWidget>

namespace {
class AnimationRateLimit : public QObject {
public:
    AnimationRateLimit(QWidget* widget, int intervalMs) : QObject(widget), m_intervalMs(intervalMs) {}

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::StyleAnimationUpdate)
            return false;
        // The first frame passes because the timer has not started. With 100 ms, a frame after 40
        // ms is swallowed; one after 100 ms passes and restarts the timer.
        if (m_shown.isValid() && m_shown.elapsed() < m_intervalMs)
            return true;
        m_shown.start();
        return false;
    }

private:
    const int m_intervalMs;
    QElapsedTimer m_shown;
};

// When the bar was last drawn for a new value; a child of the bar.
class ProgressRate : public QObject {
public:
    using QObject::QObject;
    qint64 setUs = -1;
};
} // namespace

void setProgressValueAtRate(QProgressBar* bar, int value, int intervalMs)
{
    auto* rate = bar->findChild<ProgressRate*>(QString(), Qt::FindDirectChildrenOnly);
    if (!rate)
        rate = new ProgressRate(bar);
    const qint64 nowUs = Platform::clock().microseconds();
    const bool atOnce = rate->setUs < 0 || nowUs - rate->setUs >= qint64(intervalMs) * 1000 || nowUs < rate->setUs
        || value <= bar->minimum() || value >= bar->maximum();
    if (!atOnce)
        return;
    rate->setUs = nowUs;
    bar->setValue(value);
}

void limitAnimationRate(QWidget* widget, int intervalMs)
{
    // The widget is the filter's parent and deletes it.
    widget->installEventFilter(new AnimationRateLimit(widget, intervalMs));
}
