#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The message window: a bold message with an "OK" button. Shown without
// waiting; one shared instance that a second message reuses.
class MyMsgBoxWin : public QDialog {
    Q_OBJECT
public:
    static MyMsgBoxWin* instance();
    static MyMsgBoxWin* existingInstance();

    void setMessage(const QString& text);
    QString message() const;

    QLabel* MyMsgBoxText = nullptr;
    QPushButton* PushButton1 = nullptr;

private:
    explicit MyMsgBoxWin(QWidget* parent);
    void PushButton1_Action();
};
