#pragma once

#include "core/SharedInstance.h"

#include <QDialog>

class AnchorLayout;
class ImageCanvas;
class QGroupBox;
class QLabel;
class QPushButton;

// The question window: a question and a second line beside the program's
// icon, with "Yes" and "Cancel". The asker fills the two lines, shows it with
// exec() and then reads Window1::m_MyYesWindowResponse.
class MyYesWindow : public QDialog, public SharedInstance<MyYesWindow> {
    Q_OBJECT
public:
    // Creating the window sets the answer to false.
    static MyYesWindow* instance();

    QGroupBox* GroupBox1 = nullptr;
    QLabel* LabelText2 = nullptr;
    QLabel* LabelText = nullptr;
    ImageCanvas* Canvas1 = nullptr;
    QPushButton* YesButton = nullptr;
    QPushButton* CancelButton = nullptr;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    explicit MyYesWindow(QWidget* parent);
    void Event_Open();
    void Event_Activate();
    void YesButton_Action();
    void CancelButton_Action();

    AnchorLayout* m_anchors = nullptr;
};
