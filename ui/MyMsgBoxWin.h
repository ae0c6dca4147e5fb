#pragma once

#include "core/SharedInstance.h"

#include <QDialog>

class ImageCanvas;
class QLabel;
class QPushButton;

// The message window: a bold message beside the program's icon with an
// "OK" button. Shown without waiting; one shared instance that a second
// message reuses.
class MyMsgBoxWin : public QDialog, public SharedInstance<MyMsgBoxWin> {
    Q_OBJECT
public:
    static MyMsgBoxWin* instance();

    void setMessage(const QString& text);
    QString message() const;

    ImageCanvas* Canvas1 = nullptr;
    QLabel* MyMsgBoxText = nullptr;
    QPushButton* PushButton1 = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    explicit MyMsgBoxWin(QWidget* parent);
    void PushButton1_Action();
};
