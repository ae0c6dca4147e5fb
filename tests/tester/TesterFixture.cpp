#include "tests/tester/TesterFixture.h"

#include "ui/LogTextArea.h"
#include "ui/Window1.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTabWidget>
#include <QTest>

void TesterTest::SetUp()
{
    StartupTest::SetUp();
    device.config().wireTime = true;
    if (m_startUp) {
        writePrefs({"PortName", "ttyV7sim", "Tab", "0"});
        window = start();
        ASSERT_TRUE(port->isOpen());
        ASSERT_TRUE(Globals.firmwareStatusIs("Main"));
    } else {
        window = build();
        ASSERT_TRUE(port->open(QStringLiteral("/dev/ttyV7sim")));
        Globals.m_FirmwareStatus = QStringLiteral("Main");
        Globals.m_dwBaudRate = 38400;
    }
    window->show();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
}

void TesterTest::TearDown()
{
    QApplication::clipboard()->clear();
    StartupTest::TearDown();
}

void TesterTest::showPage(int page)
{
    // QTabWidget reports a change only when the index differs, so another page is chosen first.
    window->TabPanel1->setCurrentIndex(page == 0 ? 1 : 0);
    window->TabPanel1->setCurrentIndex(page);
    QApplication::processEvents();
}

void TesterTest::runFor(int ms, int stepMs)
{
    for (int done = 0; done < ms; done += stepMs) {
        clock.advanceUs(qint64(stepMs) * 1000);
        // The port's poll timer runs in real time: the step delivers what
        // arrived without waiting for it. The program's timers on the clock
        // seam run in these event passes.
        clock.processEvents();
        port->deliverArrivedInput();
        clock.processEvents();
    }
}

void TesterTest::runUntilQuiet(int stepMs)
{
    while (device.nextOutputUs() >= 0)
        runFor(stepMs, stepMs);
    // One step more, so that the last bytes sent can still reach the window.
    runFor(stepMs, stepMs);
}

QString TesterTest::terminalText() const { return window->commandTesterPage()->TesterTermField->toPlainText(); }

QByteArray TesterTest::takeWritten()
{
    QByteArray out;
    const auto& wire = device.wire();
    // m_wireSeen stays behind the last write returned, so the next call starts there.
    for (; m_wireSeen < wire.size(); ++m_wireSeen)
        out += wire[m_wireSeen].bytes;
    return out;
}

void TesterTest::typeKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
}
