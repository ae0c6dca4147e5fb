#pragma once

#include <QWidget>

class AnchorLayout;
class MainWindow;
class QPushButton;

// The "Configuration" page: saving the device's configuration memory to a
// file and restoring it from one.
class ConfigurationPage : public QWidget {
    Q_OBJECT
public:
    // Builds the page as the main window's next page.
    ConfigurationPage(MainWindow& window, AnchorLayout& anchors);

    QPushButton* SaveConfigButton = nullptr;
    QPushButton* RestoreConfigButton = nullptr;

    void SaveConfigButton_Action();
    void RestoreConfigButton_Action();

    // Save and restore are offered once a revision read found a device that
    // keeps its configuration, and no longer after a read that failed.
    void setOffered(bool offered);

private:
    MainWindow& m_window;
};
