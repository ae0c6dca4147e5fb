#pragma once

#include "core/Platform.h"
#include "tester/ImagePage.h"
#include "tests/support/TestSupport.h"
#include "ui/Window1.h"

#include <QApplication>
#include <QTest>

#include <ostream>

// Readable rectangles and sizes in failure messages.
inline void PrintTo(const QRect& r, std::ostream* os)
{
    *os << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height();
}
inline void PrintTo(const QSize& s, std::ostream* os) { *os << s.width() << " x " << s.height(); }

// The main window as it is built, without its start-up, shown on the
// offscreen platform, with scripted dialogs and a virtual clock.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetModules();
        Platform::setClock(&clock);
        Platform::setPrompts(&prompts);
        Platform::setQuitHandler([this] { ++quits; });
        beforeBuilding();
        Window1::setOpenOnCreate(false);
        window = Window1::instance();
    }
    void TearDown() override
    {
        Window1::destroyInstance();
        Window1::setOpenOnCreate(true);
        resetModules();
    }
    // What a fixture installs before the window is built (a port factory).
    virtual void beforeBuilding() {}

    // Shows the window and lets the toolkit lay it out.
    void showWindow()
    {
        window->show();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        QApplication::processEvents();
    }
    QWidget* content() const { return window->centralWidget(); }
    // A control's rectangle in the content area's coordinates.
    QRect designRect(const QWidget* control) const
    {
        return {control->mapTo(content(), QPoint()), control->size()};
    }
    void selectPage(int page)
    {
        window->TabPanel1->setCurrentIndex(page);
        QApplication::processEvents();
    }

    VirtualClock clock;
    ScriptedPrompts prompts;
    Window1* window = nullptr;
    int quits = 0;
};
