#pragma once

#include "core/SharedInstance.h"

#include <QWidget>

class AnchorLayout;
class QProgressBar;
class QPushButton;
class QTextEdit;

// The read-only document viewer: the RTF document named by
// Globals.fileToDisplay from the help folder, with "Ok".
class LicenseView : public QWidget, public SharedInstance<LicenseView> {
    Q_OBJECT
public:
    // The open viewer, or a new one, which loads its document while it is
    // created. Null when the document was missing: the viewer reported it
    // and closed itself, so there is nothing to title or show.
    static LicenseView* instance();

    QTextEdit* TextArea1 = nullptr;
    QProgressBar* ProgressWheel1 = nullptr;
    QPushButton* PushButton1 = nullptr;

private:
    explicit LicenseView(QWidget* parent);
    void Event_Open();
    void PushButton1_Action();

    AnchorLayout* m_anchors = nullptr;
    bool m_closedItself = false;
};
