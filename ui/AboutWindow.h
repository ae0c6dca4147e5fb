#pragma once

#include "core/SharedInstance.h"

#include <QWidget>

class ImageCanvas;
class QGroupBox;
class QLabel;
class QPushButton;

// The About window: the program's name, revision, notices and credits beside
// its icon, and the licence agreement in the document viewer. Modeless, one
// instance; "Ok", the close box or a click on the window closes it.
class AboutWindow : public QWidget, public SharedInstance<AboutWindow> {
    Q_OBJECT
public:
    // The open window, or a new one, which shows itself.
    static AboutWindow* instance();

    QGroupBox* GroupBox1 = nullptr;
    ImageCanvas* Canvas1 = nullptr;
    QLabel* StaticText1 = nullptr;
    QLabel* StaticText2 = nullptr;
    QLabel* StaticText4 = nullptr;
    QLabel* StaticText3 = nullptr;
    QLabel* StaticText5 = nullptr;
    QLabel* StaticText6 = nullptr;
    QPushButton* PushButton1 = nullptr;
    QPushButton* PushButton2 = nullptr;

    void PushButton1_Action();
    void PushButton2_Action();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    explicit AboutWindow(QWidget* parent);
    void StaticText2_Open();
    void StaticText5_Open();
    bool Event_MouseDown(const QPoint& position);
    void Event_MouseUp(const QPoint& position);

    bool m_pressed = false;
};
