#pragma once

#include "core/Globals.h"

#include <QMainWindow>
#include <QStringList>

class LogTextArea;
class MyMsgBoxWin;
class SerialPort;

// The main window. One shared instance, created when first used.
class Window1 : public QMainWindow, public StatusSink {
    Q_OBJECT
public:
    static Window1* instance();
    static Window1* existingInstance();
    // Ends the shared instance (tests build a fresh window per case).
    static void destroyInstance();

    // Activity log.
    void UpdateTimeStamp() override;
    void SetStatus() override;
    // Shows text in the message window and returns at once.
    void MyMsgBox(const QString& text);
    // Logs the operating system's version line.
    void GetOSVersion();

    // Window properties.
    bool mStartup = true;
    bool m_Agree = false;
    QStringList mCommandMacroButtonText;
    QStringList mCommandMacroCommandText;
    qint64 m_Port = 0;
    QString m_PortName;
    bool m_MyYesWindowResponse = false;

    // Controls.
    LogTextArea* StatusField = nullptr;
    SerialPort* Serial1 = nullptr;

private:
    explicit Window1(QWidget* parent = nullptr);
    ~Window1() override;
};
