#include "ui/AnimationRate.h"

#include "core/Clock.h"
#include "core/Platform.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QProgressBar>
#include <QVariant>
#include <QWidget>

namespace {
class AnimationRateLimit : public QObject {
public:
    AnimationRateLimit(QWidget* widget, int intervalMs) : QObject(widget), m_intervalMs(intervalMs) {}

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::StyleAnimationUpdate)
            return false;
        if (m_shown.isValid() && m_shown.elapsed() < m_intervalMs)
            return true;
        m_shown.start();
        return false;
    }

private:
    const int m_intervalMs;
    QElapsedTimer m_shown;
};

// When the bar was last given a value, kept on the bar itself.
constexpr char kSetAtProperty[] = "v7ProgressSetAtUs";
} // namespace

void setProgressValueAtRate(QProgressBar* bar, int value, int intervalMs)
{
    const QVariant setAt = bar->property(kSetAtProperty);
    const qint64 setUs = setAt.isValid() ? setAt.toLongLong() : -1;
    const qint64 nowUs = Platform::clock().microseconds();
    const bool atOnce = setUs < 0 || nowUs - setUs >= qint64(intervalMs) * 1000 || nowUs < setUs
        || value <= bar->minimum() || value >= bar->maximum();
    if (!atOnce)
        return;
    bar->setProperty(kSetAtProperty, nowUs);
    bar->setValue(value);
}

void limitAnimationRate(QWidget* widget, int intervalMs)
{
    widget->installEventFilter(new AnimationRateLimit(widget, intervalMs));
}
