#pragma once

#include "core/SharedInstance.h"

#include <QDialog>

class AnchorLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QTextEdit;
class QTimer;

// The licence agreement of the first start: the text of License.rtf from
// the help folder with "Yes" and "No". The answer goes to Window1::m_Agree;
// the close box declines. Without a readable licence text it reports the
// missing file and quits.
class LicenseAgreement : public QDialog, public SharedInstance<LicenseAgreement> {
    Q_OBJECT
public:
    // Creating the window loads the licence text.
    static LicenseAgreement* instance();

    QLabel* StaticText1 = nullptr;
    QLabel* StaticText2 = nullptr;
    QPushButton* BevelButton1 = nullptr;
    QPushButton* BevelButton2 = nullptr;
    QTextEdit* TextArea1 = nullptr;
    QProgressBar* ProgressWheel1 = nullptr;
    QTimer* Timer1 = nullptr;

    // Set when the licence text could not be read.
    bool kill = false;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    explicit LicenseAgreement(QWidget* parent);
    void Event_Open();
    void Timer1_Action();
    void BevelButton1_Action();
    void BevelButton2_Action();

    AnchorLayout* m_anchors = nullptr;
};
