#include "ui/ImageCanvas.h"

#include <QPainter>

ImageCanvas::ImageCanvas(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void ImageCanvas::setBackdrop(const QPixmap& picture)
{
    m_backdrop = picture;
    m_picture = QImage();
    update();
}

void ImageCanvas::setPicture(const QImage& picture)
{
    m_picture = picture;
    m_bottomUp = false;
    update();
}

void ImageCanvas::setBmpRows(const QImage& fileRows)
{
    m_picture = fileRows;
    m_bottomUp = true;
    update();
}

QImage ImageCanvas::picture() const
{
    if (!m_picture.isNull())
        return m_bottomUp ? m_picture.mirrored() : m_picture.copy();
    return m_backdrop.toImage();
}

void ImageCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_picture.isNull()) {
        if (m_bottomUp) {
            painter.translate(0, m_picture.height());
            painter.scale(1, -1);
        }
        painter.drawImage(0, 0, m_picture);
        return;
    }
    if (!m_backdrop.isNull())
        painter.drawPixmap(0, 0, m_backdrop);
}
