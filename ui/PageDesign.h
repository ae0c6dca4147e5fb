#pragma once

#include "ui/AnchorLayout.h"

#include <QColor>
#include <QList>
#include <QPalette>
#include <QRect>
#include <QString>

#include <functional>

class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QPushButton;
class QWidget;

// The main window's controls as its design gives them: each is named,
// placed at its design rectangle and anchored there.
namespace PageDesign {
inline const QColor kBlack(0, 0, 0);
inline const QColor kWhite(255, 255, 255);
inline const QColor kHeadingBlue(0, 70, 215);

// Colours apply to the normal and the inactive look; a disabled control
// keeps the style's dimmed colours.
void setColour(QWidget* w, QPalette::ColorRole role, const QColor& colour);
// Text fields and text areas: black on white.
void setBlackOnWhite(QWidget* w);
// The design's "12 points" are logical pixels, so texts fit their 20-pixel rows.
void setPixelSize(QWidget* w, int pixels);

struct LabelLook {
    int pixelSize = 0; // 0: the default size
    QColor colour = kBlack;
    Qt::Alignment alignment = Qt::AlignLeft;
};

// Plain-text labels: a label never reads its text as markup.
QLabel* makeLabel(AnchorLayout& anchors, QWidget* parent, const QString& name, const QRect& rect, const QString& text,
                  const LabelLook& look = {});
QPushButton* makeButton(AnchorLayout& anchors, QWidget* parent, const QString& name, const QRect& rect,
                        const QString& caption, AnchorLayout::Edges edges = AnchorLayout::LeftTop());
QGroupBox* makeGroupBox(AnchorLayout& anchors, QWidget* parent, const QString& name, const QRect& rect,
                        AnchorLayout::Edges edges = AnchorLayout::LeftTop());
QLineEdit* makeTextField(AnchorLayout& anchors, QWidget* parent, const QString& name, const QRect& rect,
                         AnchorLayout::Edges edges);
// The focus passes from each control to the next in the given order.
void chainFocus(const QList<QWidget*>& order);

// Bind a control's key-down or mouse-down event to its handler; the event
// goes no further when the handler returns true (it consumed it).
void onKeyDown(QWidget* control, std::function<bool(QKeyEvent*)> handler);
void onMouseDown(QWidget* control, std::function<bool(QMouseEvent*)> handler);
} // namespace PageDesign
