#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

// A canvas that shows a backdrop picture from its top-left corner at the
// picture's own size. It draws nothing else, so it is transparent around
// the picture, and it takes no keyboard focus.
class ImageCanvas : public QWidget {
    Q_OBJECT
public:
    explicit ImageCanvas(QWidget* parent = nullptr);

    void setBackdrop(const QPixmap& picture);
    QPixmap backdrop() const { return m_backdrop; }

    // Shows a picture in place of the backdrop.
    void setPicture(const QImage& picture);
    // Shows the rows of a BMP file as a BMP of that many rows shows them:
    // the first row at the bottom. The image may refer to memory it does not
    // own; it must stay valid until the next call that changes the canvas.
    void setBmpRows(const QImage& fileRows);
    // What the canvas shows, in screen orientation; null when it shows nothing.
    QImage picture() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_backdrop;
    QImage m_picture;
    bool m_bottomUp = false;
};
