#pragma once

#include "tests/startup/StartupFixture.h"

#include <QByteArray>
#include <QString>

class Window1;

// The main window built without its start-up (or after it), its port open
// on the simulated device with wire-time emulation, the device's main
// firmware answering, shown on the offscreen platform.
class TesterTest : public StartupTest {
protected:
    // With startUp the window runs its real start-up on the saved port.
    explicit TesterTest(bool startUp = false) : m_startUp(startUp) {}
    void SetUp() override;
    void TearDown() override;

    void showPage(int page);
    // Lets ms of virtual time pass in steps, with event passes after each so
    // that the port raises its data-available events and the program's timers
    // on the clock seam run.
    void runFor(int ms, int stepMs = 20);
    // Runs until the device has nothing more to send.
    void runUntilQuiet(int stepMs = 200);
    // The terminal's text, block separators as "\n".
    QString terminalText() const;
    // Everything the host wrote since the last call.
    QByteArray takeWritten();
    // Sends a key to a widget as the user would type it.
    void typeKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                 const QString& text = QString());

    Window1* window = nullptr;

private:
    bool m_startUp;
    qsizetype m_wireSeen = 0;
};
