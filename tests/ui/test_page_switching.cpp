#include "tests/ui/WindowFixture.h"

#include "ui/LogTextArea.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {

class PageSwitchingTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        showWindow();
        // hasFocus() is true only in the active window, so without this wait the focus checks
        // could fail for reasons that have nothing to do with the pages. A failed assertion here
        // also keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    // Comes back to page so its change runs again.
    void visit(int page)
    {
        // Selecting the page that is already current would be no change, hence the detour:
        // visit(3) goes 0, 3 and visit(0) goes 2, 0. Pages 0 and 2 serve because their own change
        // leaves the controls alone, as a test below checks.
        selectPage(page == 0 ? 2 : 0);
        selectPage(page);
    }
    // Not the opposite of estimatePlain(): a label that is bold but still disabled satisfies
    // neither, so a mark set or removed by halves fails both ways.
    bool estimateMarked(int i) const
    {
        QLabel* label = window->captureImagePage()->imageTimeEstimate[i];
        return label->isEnabled() && label->font().bold()
               && label->palette().color(QPalette::Active, QPalette::WindowText) == QColor(0, 0, 208);
    }
    bool estimatePlain(int i) const
    {
        // The colour is read from the Active group although the label is disabled, so it is the
        // colour that was set and not the greyed one.
        QLabel* label = window->captureImagePage()->imageTimeEstimate[i];
        return !label->isEnabled() && !label->font().bold()
               && label->palette().color(QPalette::Active, QPalette::WindowText) == QColor(0, 0, 0);
    }
};

TEST_F(PageSwitchingTest, EveryChangeStoresThePageValue)
{
    // No page follows itself and the first differs from page 0, where the window starts, so each
    // step is a real change.
    for (int page : {1, 4, 3, 0, 2}) {
        selectPage(page);
        EXPECT_EQ(Globals.m_TabPanel, page);
    }
}

TEST_F(PageSwitchingTest, CommandTesterFollowsTheDeviceState)
{
    struct Case {
        const char* state;
        bool main;
    };
    for (const Case& c : {Case{"Main", true}, Case{"MAIN", true}, Case{"main", true}, Case{"BootLoader", false},
                          Case{"Unknown", false}, Case{"", false}}) {
        SCOPED_TRACE(c.state);
        // Parks the focus elsewhere, so that focus left in TesterField by an earlier round cannot
        // count for this one.
        window->portPage()->SerialPortMenu->setFocus();
        Globals.m_FirmwareStatus = c.state;
        visit(3);
        for (QPushButton* button : window->commandTesterPage()->CommandMacroButton)
            EXPECT_EQ(button->isEnabled(), c.main);
        EXPECT_EQ(window->commandTesterPage()->TesterField->isEnabled(), c.main);
        EXPECT_EQ(window->commandTesterPage()->ClearButton->isEnabled(), c.main);
        EXPECT_TRUE(window->commandTesterPage()->EditMacrosButton->isEnabled());
        EXPECT_TRUE(window->commandTesterPage()->TesterTermField->isEnabled());
        // A disabled field cannot hold the focus, so the expected value is the same as for its
        // enabled state.
        EXPECT_EQ(window->commandTesterPage()->TesterField->hasFocus(), c.main);
    }
}

TEST_F(PageSwitchingTest, ChangesOfStateShowOnlyAtTheNextVisit)
{
    Globals.m_FirmwareStatus = "Unknown";
    visit(3);
    Globals.m_FirmwareStatus = "Main";
    // Only the global has changed since the visit in the "Unknown" state, so the field must still
    // show the old state.
    EXPECT_FALSE(window->commandTesterPage()->TesterField->isEnabled());
    visit(3);
    EXPECT_TRUE(window->commandTesterPage()->TesterField->isEnabled());
}

TEST_F(PageSwitchingTest, CaptureImageMarksTheEstimateOfTheLinkSpeed)
{
    struct Case {
        double speed;
        int marked; // -1: none
    };
    Globals.m_FirmwareStatus = "Main";
    // The order makes the mark jump and vanish: after 38400 the speed 4800 must clear label 3 and
    // mark label 0, and 0 must clear label 2. 9601 shows that a near match marks nothing.
    for (const Case& c : {Case{9600, 1}, Case{38400, 3}, Case{4800, 0}, Case{19200, 2}, Case{0, -1},
                          Case{57600, -1}, Case{9601, -1}}) {
        SCOPED_TRACE(c.speed);
        Globals.m_dwBaudRate = c.speed;
        visit(4);
        EXPECT_TRUE(window->captureImagePage()->CaptureImageButton->isEnabled());
        for (int i = 0; i < 4; ++i) {
            if (i == c.marked) {
                EXPECT_TRUE(estimateMarked(i)) << i;
            } else {
                EXPECT_TRUE(estimatePlain(i)) << i;
            }
        }
    }
    Globals.m_FirmwareStatus = "BootLoader";
    visit(4);
    EXPECT_FALSE(window->captureImagePage()->CaptureImageButton->isEnabled());
}

TEST_F(PageSwitchingTest, FirmwareGivesTheLogTheFocusPortAndConfigurationTouchNothing)
{
    Globals.m_FirmwareStatus = "Unknown";
    // Set against its state at creation, so that a page change that sets it up again would show at
    // the end.
    window->firmwarePage()->SendV7Button->setEnabled(false);
    visit(1);
    EXPECT_TRUE(window->StatusField->hasFocus());

    // This button is built disabled; enabling it by hand makes any later reset visible.
    window->configurationPage()->SaveConfigButton->setEnabled(true);
    visit(2);
    visit(0);
    EXPECT_TRUE(window->configurationPage()->SaveConfigButton->isEnabled());
    EXPECT_FALSE(window->firmwarePage()->SendV7Button->isEnabled());
    EXPECT_TRUE(window->captureImagePage()->CaptureImageButton->isEnabled()) << "only its own page sets it up";
}

TEST_F(PageSwitchingTest, PageStateAndSpeedTable)
{
    // Every page in every device state and at every link speed: what its
    // preparation enables, focuses and marks; the other pages' controls stay.
    const char* states[] = {"Main", "mAiN", "BootLoader", "Unknown", ""};
    const double speeds[] = {0, 4800, 9600, 19200, 38400, 115200};
    // 5 pages, 5 states and 6 speeds give 150 rounds.
    for (int page = 0; page < 5; ++page) {
        for (const char* state : states) {
            for (double speed : speeds) {
                SCOPED_TRACE(QStringLiteral("page %1, state \"%2\", %3 bit/s").arg(page).arg(state).arg(speed).toStdString());
                // Known settings on every page first, so a page that is not
                // the one selected shows that it was left alone.
                Globals.m_FirmwareStatus = "Unknown";
                // State "Unknown" and speed 0 leave the tester and the capture button disabled and
                // the four estimates plain. Whatever differs after the visit below was done by the
                // page under test.
                Globals.m_dwBaudRate = 0;
                visit(3);
                visit(4);
                window->portPage()->SerialPortMenu->setFocus();
                Globals.m_FirmwareStatus = state;
                Globals.m_dwBaudRate = speed;
                visit(page);
                // The expectation ignores case too, so "mAiN" counts as "Main", while the empty
                // state does not.
                const bool main = QString(state).compare("Main", Qt::CaseInsensitive) == 0;
                EXPECT_EQ(Globals.m_TabPanel, page);

                const bool tester = page == 3 && main;
                for (QPushButton* button : window->commandTesterPage()->CommandMacroButton)
                    EXPECT_EQ(button->isEnabled(), tester);
                EXPECT_EQ(window->commandTesterPage()->TesterField->isEnabled(), tester);
                EXPECT_EQ(window->commandTesterPage()->ClearButton->isEnabled(), tester);
                EXPECT_EQ(window->commandTesterPage()->TesterField->hasFocus(), tester);
                EXPECT_TRUE(window->commandTesterPage()->EditMacrosButton->isEnabled());

                EXPECT_EQ(window->captureImagePage()->CaptureImageButton->isEnabled(), page == 4 && main);
                // The mark depends on page and speed but not on the device state: 19200 on page 4
                // gives 2 even in "BootLoader", and the same speed on page 3 gives -1.
                const int marked = page != 4 ? -1 : speed == 4800 ? 0 : speed == 9600 ? 1 : speed == 19200 ? 2 : speed == 38400 ? 3 : -1;
                for (int i = 0; i < 4; ++i)
                    EXPECT_TRUE(i == marked ? estimateMarked(i) : estimatePlain(i)) << i;

                EXPECT_EQ(window->StatusField->hasFocus(), page == 1);
            }
        }
    }
}

} // namespace
