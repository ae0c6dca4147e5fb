/*
 * Creates and styles the controls of the pages and binds input handlers to them. The make
 * functions share one route: create the control under its parent, name it, set its look and hand
 * its rectangle to the AnchorLayout. Parents own the controls, and an InputHandler belongs to the
 * control it watches, so callers have nothing to delete.
 */
#include "ui/PageDesign.h"

#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

namespace {
// Hands one kind of input event of a control to a handler.
class InputHandler : public QObject {
public:
    // As a child of the control, the filter is deleted together with it.
    InputHandler(QWidget* control, QEvent::Type type, std::function<bool(QEvent*)> handler)
        : QObject(control), m_type(type), m_handler(std::move(handler))
    {
        control->installEventFilter(this);
    }

protected:
    // The type is compared first, so the handler sees no other kind of event and the casts in
    // onKeyDown and onMouseDown hold. Returning true stops the event before the control gets it.
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == m_type && m_handler(event); }

private:
    QEvent::Type m_type;
    std::function<bool(QEvent*)> m_handler;
};
} // namespace

namespace PageDesign {

void setColour(QWidget* w, QPalette::ColorRole role, const QColor& colour)
{
    // Works on a copy of the palette, so the other roles keep their colours.
    QPalette palette = w->palette();
    palette.setColor(QPalette::Active, role, colour);
    palette.setColor(QPalette::Inactive, role, colour);
    w->setPalette(palette);
}

void setBlackOnWhite(QWidget* w)
{
    setColour(w, QPalette::Text, kBlack);
    setColour(w, QPalette::Base, kWhite);
}

void setPixelSize(QWidget* w, int pixels)
{
    QFont font = w->font();
    font.setPixelSize(pixels);
    w->setFont(font);
}

QLabel* makeLabel(AnchorLayout& anchors, QWidget* parent, const QString& name, const QRect& rect, const QString& text,
                  const LabelLook& look)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    // Vertical centring is added here, so look.alignment should name a horizontal place:
    // AlignRight gives a text at the right, centred in height.
    label->setAlignment(look.alignment | Qt::AlignVCenter);
    if (look.pixelSize > 0)
        setPixelSize(label, look.pixelSize);
    setColour(label, QPalette::WindowText, look.colour);
    anchors.place(label, rect);
    return label;
}

QPushButton* makeButton(AnchorLayout& anchors, QWidget* parent, const QString& name, const QRect& rect,
                        const QString& caption, AnchorLayout::Edges edges)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    // None of the window's buttons is a default button.
    button->setAutoDefault(false);
    anchors.place(button, rect, edges);
    return button;
}

// Group boxes have no caption, so their design font shows nowhere; it is
// left alone so that the controls inside keep their own sizes.
QGroupBox* makeGroupBox(AnchorLayout& anchors, QWidget* parent, const QString& name, const QRect& rect,
                        AnchorLayout::Edges edges)
{
    auto* box = new QGroupBox(parent);
    box->setObjectName(name);
    anchors.place(box, rect, edges);
    return box;
}

QLineEdit* makeTextField(AnchorLayout& anchors, QWidget* parent, const QString& name, const QRect& rect,
                         AnchorLayout::Edges edges)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    setBlackOnWhite(field);
    anchors.place(field, rect, edges);
    return field;
}

void chainFocus(const QList<QWidget*>& order)
{
    // For the list A, B, C this links A to B and then B to C; a list with fewer than two entries
    // changes nothing.
    QWidget* previous = nullptr;
    for (QWidget* w : order) {
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

void onKeyDown(QWidget* control, std::function<bool(QKeyEvent*)> handler)
{
    // The pointer is not stored, because the control owns the filter. A held key repeats as
    // further KeyPress events, which call the handler again.
    new InputHandler(control, QEvent::KeyPress,
                     [handler = std::move(handler)](QEvent* event) { return handler(static_cast<QKeyEvent*>(event)); });
}

void onMouseDown(QWidget* control, std::function<bool(QMouseEvent*)> handler)
{
    // The second press of a double click arrives as MouseButtonDblClick and does not reach the
    // handler.
    new InputHandler(control, QEvent::MouseButtonPress, [handler = std::move(handler)](QEvent* event) {
        return handler(static_cast<QMouseEvent*>(event));
    });
}

} // namespace PageDesign
