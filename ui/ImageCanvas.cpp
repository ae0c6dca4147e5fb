/*
 * Paints BMP rows while m_bmpRows is zero or more, otherwise the set picture, otherwise the
 * backdrop. The setters choose among these through m_bmpRows and m_picture, and picture and
 * paintEvent test them in the same order, so both give the same result.
 */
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
    m_bmpRows = -1;
    update();
}

void ImageCanvas::setPicture(const QImage& picture)
{
    m_picture = picture;
    m_bmpRows = -1;
    update();
}

void ImageCanvas::setBmpRows(const QImage& fileRows, int totalRows)
{
    const int rows = qMin(fileRows.height(), totalRows);
    // A first call, fewer rows or another size starts afresh; otherwise rows already copied are
    // kept.
    if (m_bmpRows < 0 || rows < m_bmpRows || m_picture.size() != QSize(fileRows.width(), totalRows)) {
        m_picture = QImage(fileRows.width(), totalRows, QImage::Format_RGB32);
        m_bmpRows = 0;
    }
    const QList<QRgb> colours = fileRows.colorTable();
    for (int row = m_bmpRows; row < rows; ++row) {
        const uchar* in = fileRows.constScanLine(row);
        auto* out = reinterpret_cast<QRgb*>(m_picture.scanLine(totalRows - 1 - row));
        // Each byte is a colour table index, so fileRows must have 8 bits a pixel; an index beyond
        // the table gives black.
        for (int x = 0; x < fileRows.width(); ++x)
            out[x] = in[x] < colours.size() ? colours[in[x]] : 0;
    }
    m_bmpRows = qMax(m_bmpRows, rows);
    update();
}

QImage ImageCanvas::picture() const
{
    if (m_bmpRows >= 0)
        return m_bmpRows > 0 ? m_picture.copy(0, m_picture.height() - m_bmpRows, m_picture.width(), m_bmpRows) : QImage();
    if (!m_picture.isNull())
        return m_picture.copy();
    return m_backdrop.toImage();
}

void ImageCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_bmpRows >= 0) {
        painter.drawImage(QPoint(0, 0), m_picture,
                          QRect(0, m_picture.height() - m_bmpRows, m_picture.width(), m_bmpRows));
        return;
    }
    if (!m_picture.isNull()) {
        painter.drawImage(0, 0, m_picture);
        return;
    }
    if (!m_backdrop.isNull())
        painter.drawPixmap(0, 0, m_backdrop);
}
