#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QSize>

#include <vector>

class QWidget;

// Keeps the controls of a window where its design puts them. Each control
// has a rectangle in the coordinates of the window's content area, whatever
// page or group box it sits in, and keeps its distances to the edges it is
// anchored to when the content area is resized. A control anchored to two
// opposite edges stretches; one anchored to neither of a pair keeps its place.
class AnchorLayout : public QObject {
    Q_OBJECT
public:
    enum Edge { Left = 0x1, Top = 0x2, Right = 0x4, Bottom = 0x8 };
    Q_DECLARE_FLAGS(Edges, Edge)

    static constexpr Edges LeftTop() { return Edges{Left, Top}; }
    static constexpr Edges LeftRight() { return Edges{Left, Top, Right}; }
    static constexpr Edges AllEdges() { return Edges{Left, Top, Right, Bottom}; }

    AnchorLayout(QWidget* content, const QSize& designSize);

    // Places control (a descendant of the content area) at designRect, given
    // in content coordinates at the design size, and keeps it anchored.
    void place(QWidget* control, const QRect& designRect, Edges anchors = LeftTop());

    // Where a control with this design rectangle and these anchors belongs
    // at the content area's present size, in content coordinates.
    QRect currentRect(const QRect& designRect, Edges anchors) const;

    // Places every control again.
    void update();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Item {
        QPointer<QWidget> control;
        QRect design;
        Edges anchors;
    };
    void watchAncestors(QWidget* control);
    bool placeItem(const Item& item);

    QWidget* m_content;
    QSize m_designSize;
    std::vector<Item> m_items;
    QSet<QObject*> m_watched;
    bool m_updating = false;
    bool m_again = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(AnchorLayout::Edges)
