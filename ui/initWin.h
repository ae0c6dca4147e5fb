#pragma once

#include "core/SharedInstance.h"

#include <QDialog>

class QLabel;

// The start-up notice "Initializing...". The start-up shows it without
// waiting and closes it when it is done; the user cannot close it.
class initWin : public QDialog, public SharedInstance<initWin> {
    Q_OBJECT
public:
    static initWin* instance();

    QLabel* StaticText1 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    explicit initWin(QWidget* parent);
};
