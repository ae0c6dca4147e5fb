#include "tests/e2e/AppProcess.h"

#include <gtest/gtest.h>

namespace {

class EndToEndHelpTest : public EndToEndFixture {
protected:
    EndToEndHelpTest() : EndToEndFixture("ttyV7e2ehelp") {}
    // No device here: only the X server is needed.
    void SetUp() override
    {
        if (!x.running())
            GTEST_SKIP() << "no X server (Xvfb) here";
    }
};

// The real program: F1 opens the help, Alt+H and A the About window, and a
// real click on its "Ok" closes it.
TEST_F(EndToEndHelpTest, F1OpensTheHelpAndTheAboutWindowClosesOnItsOkButton)
{
    AppProcess app;
    app.writePrefs({"First", "1", "PortName", "ttyNoSuchPort", "Tab", "0"});
    ASSERT_TRUE(app.start(x));
    const QString main = app.waitForWindow("^Tarvonix V7 Utility", 30000);
    ASSERT_FALSE(main.isEmpty());
    ASSERT_TRUE(app.waitForTitle("^Tarvonix V7 Utility Revision", 30000));

    app.xdotool({"windowfocus", "--sync", main});
    app.xdotool({"key", "F1"});
    EXPECT_FALSE(app.waitForWindow("^V7 Utility Help$", 10000).isEmpty());

    app.xdotool({"windowfocus", "--sync", main});
    const qsizetype shown = app.windows().size();
    app.xdotool({"key", "alt+h"});
    ASSERT_TRUE(waitUntil([&] { return app.windows().size() > shown; }, 10000)) << "the Help menu opens";
    app.xdotool({"key", "a"});
    const QString about = app.waitForWindow("^About$", 10000);
    ASSERT_FALSE(about.isEmpty());
    // "Ok" sits at 292, 176 and is 86 x 20.
    app.xdotool({"mousemove", "--window", about, "335", "186"});
    app.xdotool({"click", "1"});
    EXPECT_TRUE(app.waitForNoWindow("^About$", 10000));

    EXPECT_EQ(app.terminate(), 0);
}

} // namespace
