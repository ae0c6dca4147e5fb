#include "core/AnimationRate.h"

#include <QElapsedTimer>
#include <QEvent>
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
} // namespace

void limitAnimationRate(QWidget* widget, int intervalMs)
{
    widget->installEventFilter(new AnimationRateLimit(widget, intervalMs));
}
