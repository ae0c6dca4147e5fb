#pragma once

#include <QDialog>

class QLabel;

// The start-up notice "Initializing...". The start-up shows it without
// waiting and closes it when it is done; the user cannot close it.
class initWin : public QDialog {
    Q_OBJECT
public:
    static initWin* instance();
    static initWin* existingInstance();

    QLabel* StaticText1 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    explicit initWin(QWidget* parent);
};
