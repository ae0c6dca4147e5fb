#pragma once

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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_backdrop;
};
