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
    // Shows the rows of a BMP file of totalRows rows as a BMP of just these
    // rows shows them: the first row at the bottom. Rows are taken in once,
    // so a picture that grows costs no more than the rows it gained; fewer
    // rows than last time start a new picture.
    void setBmpRows(const QImage& fileRows, int totalRows);
    // What the canvas shows, in screen orientation; null when it shows nothing.
    QImage picture() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_backdrop;
    QImage m_picture;
    // The BMP rows received so far, in screen orientation at the bottom of m_picture.
    int m_bmpRows = -1; // -1: m_picture is a whole picture

};
