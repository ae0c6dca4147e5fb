#pragma once

#include <QString>
#include <QWidget>

class AnchorLayout;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class Window1;

// The "Port" page: the choice of the serial port connected to the V7 and
// the link test.
class PortPage : public QWidget {
    Q_OBJECT
public:
    // Builds the page as the main window's next page.
    PortPage(Window1& window, AnchorLayout& anchors);

    QLabel* StaticText18 = nullptr;
    QComboBox* SerialPortMenu = nullptr;
    QPushButton* RefreshPortButton = nullptr;
    QPushButton* TestCommunicationsButton = nullptr;
    QCheckBox* PortCheck = nullptr; // hidden
    QLineEdit* PortField = nullptr; // hidden

    // The chosen port's row in the system's port list, -1 for none, and its name.
    qint64 m_Port = 0;
    QString m_PortName;

    void SerialPortMenu_Change();
    void SerialPortMenu_Close();
    void RefreshPortButton_Action();
    void TestCommunicationsButton_Action();

    // The start-up's part: lists the system's ports and opens the one named
    // m_PortName (a "modem" stays closed), reporting a port that does not open.
    void openSavedPort();
    // At the start of a device action: the chosen port, when it should be
    // open and is not, is opened again. False when that open failed (its
    // message is shown): the action must not go on.
    bool reopenChosenPort();
    // The chosen port's name as the menu shows it.
    QString portName() const;

    // The page's value in the page control.
    static constexpr int kPage = 0;

private:
    // Opens the port of row m_Port, reporting a port that does not open;
    // true when it opened.
    bool openChosenPort();

    Window1& m_window;
    // The chosen port was opened or meant to be: everything but a saved
    // "modem", which the start-up leaves closed.
    bool m_portMeantOpen = false;
};
