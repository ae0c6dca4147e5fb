#include "tests/ui/WindowFixture.h"

#include "core/LogTextArea.h"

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
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    // Comes back to page so its change runs again.
    void visit(int page)
    {
        selectPage(page == 0 ? 2 : 0);
        selectPage(page);
    }
    bool estimateMarked(int i) const
    {
        QLabel* label = window->imageTimeEstimate[i];
        return label->isEnabled() && label->font().bold()
               && label->palette().color(QPalette::Active, QPalette::WindowText) == QColor(0, 0, 208);
    }
    bool estimatePlain(int i) const
    {
        QLabel* label = window->imageTimeEstimate[i];
        return !label->isEnabled() && !label->font().bold()
               && label->palette().color(QPalette::Active, QPalette::WindowText) == QColor(0, 0, 0);
    }
};

TEST_F(PageSwitchingTest, EveryChangeStoresThePageValue)
{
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
        window->SerialPortMenu->setFocus();
        Globals.m_FirmwareStatus = c.state;
        visit(3);
        for (QPushButton* button : window->CommandMacroButton)
            EXPECT_EQ(button->isEnabled(), c.main);
        EXPECT_EQ(window->TesterField->isEnabled(), c.main);
        EXPECT_EQ(window->ClearButton->isEnabled(), c.main);
        EXPECT_TRUE(window->EditMacrosButton->isEnabled());
        EXPECT_TRUE(window->TesterTermField->isEnabled());
        EXPECT_EQ(window->TesterField->hasFocus(), c.main);
    }
}

TEST_F(PageSwitchingTest, ChangesOfStateShowOnlyAtTheNextVisit)
{
    Globals.m_FirmwareStatus = "Unknown";
    visit(3);
    Globals.m_FirmwareStatus = "Main";
    EXPECT_FALSE(window->TesterField->isEnabled());
    visit(3);
    EXPECT_TRUE(window->TesterField->isEnabled());
}

TEST_F(PageSwitchingTest, CaptureImageMarksTheEstimateOfTheLinkSpeed)
{
    struct Case {
        double speed;
        int marked; // -1: none
    };
    Globals.m_FirmwareStatus = "Main";
    for (const Case& c : {Case{9600, 1}, Case{38400, 3}, Case{4800, 0}, Case{19200, 2}, Case{0, -1},
                          Case{57600, -1}, Case{9601, -1}}) {
        SCOPED_TRACE(c.speed);
        Globals.m_dwBaudRate = c.speed;
        visit(4);
        EXPECT_TRUE(window->CaptureImageButton->isEnabled());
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
    EXPECT_FALSE(window->CaptureImageButton->isEnabled());
}

TEST_F(PageSwitchingTest, FirmwareGivesTheLogTheFocusPortAndConfigurationTouchNothing)
{
    Globals.m_FirmwareStatus = "Unknown";
    window->SendV7Button->setEnabled(false);
    visit(1);
    EXPECT_TRUE(window->StatusField->hasFocus());

    window->SaveConfigButton->setEnabled(true);
    visit(2);
    visit(0);
    EXPECT_TRUE(window->SaveConfigButton->isEnabled());
    EXPECT_FALSE(window->SendV7Button->isEnabled());
    EXPECT_TRUE(window->CaptureImageButton->isEnabled()) << "only its own page sets it up";
}

} // namespace
