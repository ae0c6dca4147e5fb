#include "ui/ImageCanvas.h"

#include <QPainter>

ImageCanvas::ImageCanvas(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void ImageCanvas::setBackdrop(const QPixmap& picture)
{
    m_backdrop = picture;
    update();
}

void ImageCanvas::paintEvent(QPaintEvent*)
{
    if (m_backdrop.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_backdrop);
}
