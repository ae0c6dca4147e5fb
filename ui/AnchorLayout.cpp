/*
 * Positions controls from their design rectangles and repeats this when something around them
 * changes. place() records a control, watches the containers between it and the content widget,
 * and positions it at once. Later resize, move and show events of watched widgets reach
 * eventFilter(), which calls update() to go over the recorded controls until they settle.
 */
#include "ui/AnchorLayout.h"

#include <QEvent>
#include <QWidget>

// The content widget becomes the parent and so deletes this object. It is watched here because
// watchAncestors() stops before reaching it.
AnchorLayout::AnchorLayout(QWidget* content, const QSize& designSize)
    : QObject(content), m_content(content), m_designSize(designSize)
{
    content->installEventFilter(this);
    m_watched.insert(content);
}

void AnchorLayout::place(QWidget* control, const QRect& designRect, Edges anchors)
{
    m_items.push_back({control, designRect, anchors});
    watchAncestors(control);
    placeItem(m_items.back());
}

QRect AnchorLayout::currentRect(const QRect& design, Edges anchors) const
{
    const int dx = m_content->width() - m_designSize.width();
    const int dy = m_content->height() - m_designSize.height();
    QRect rect = design;
    // With the content 100 wider than designed, a control 200 wide anchored left and right becomes
    // 300 wide, while one anchored only right moves 100 to the right. The height works the same
    // way.
    if (anchors.testFlag(Right)) {
        if (anchors.testFlag(Left))
            rect.setWidth(qMax(0, design.width() + dx));
        else
            rect.moveLeft(design.left() + dx);
    }
    if (anchors.testFlag(Bottom)) {
        if (anchors.testFlag(Top))
            rect.setHeight(qMax(0, design.height() + dy));
        else
            rect.moveTop(design.top() + dy);
    }
    return rect;
}

void AnchorLayout::update()
{
    // Placing a control moves it, which reports back here; such reports only
    // ask for another pass once this one is done.
    if (m_updating) {
        m_again = true;
        return;
    }
    m_updating = true;
    // Stops early once a pass moves nothing and no report arrived. The limit of 8 ends layouts
    // that keep disturbing each other.
    for (int pass = 0; pass < 8; ++pass) {
        m_again = false;
        bool moved = false;
        for (const Item& item : m_items)
            moved |= placeItem(item);
        if (!moved && !m_again)
            break;
    }
    m_updating = false;
}

bool AnchorLayout::placeItem(const Item& item)
{
    QWidget* control = item.control;
    // The QPointer turns null when its control is deleted, so such items are skipped.
    if (!control)
        return false;
    QWidget* parent = control->parentWidget();
    // For a parent whose origin is at (10, 30) in the content, a design position of (50, 80)
    // becomes (40, 50).
    const QPoint origin = parent == m_content ? QPoint() : parent->mapTo(m_content, QPoint());
    const QRect rect = currentRect(item.design, item.anchors).translated(-origin);
    if (control->geometry() == rect)
        return false;
    control->setGeometry(rect);
    return true;
}

void AnchorLayout::watchAncestors(QWidget* control)
{
    // A page's origin inside the page control is known only once the page
    // control has laid it out, so every container on the way is watched.
    for (QWidget* w = control->parentWidget(); w && w != m_content; w = w->parentWidget()) {
        // Controls can share containers, and each needs the filter only once.
        if (m_watched.contains(w))
            continue;
        m_watched.insert(w);
        w->installEventFilter(this);
        // Forgets the address, so that a later widget allocated there is not taken for one already
        // watched.
        connect(w, &QObject::destroyed, this, [this, w] { m_watched.remove(w); });
    }
}

bool AnchorLayout::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
        if (m_watched.contains(watched))
            update();
        break;
    default:
        break;
    }
    // The event is only observed, so the widget still receives it.
    return false;
}
