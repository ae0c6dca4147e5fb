#include "tests/e2e/AppProcess.h"
#include "tests/support/SimProcess.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

constexpr int kTestCommunicationsX = 376;
constexpr int kTestCommunicationsY = 183;
// The peak that a 60 MB flood must leave the program under.
constexpr qint64 kFloodPeakLimitKiB = 110 * 1024;

class EndToEndPortsTest : public EndToEndFixture {
protected:
    EndToEndPortsTest() : EndToEndFixture("ttyV7ports") {}
};

// Presses Return in the untitled windows (message boxes) until none is left;
// returns every window seen on the way.
QSet<QString> dismissBoxes(const AppProcess& app)
{
    QSet<QString> seen;
    app.pressReturnInBoxesUntil(
        [&] {
            const QStringList visible = app.untitledWindows();
            for (const QString& id : visible)
                seen.insert(id);
            return visible.isEmpty();
        },
        30000);
    return seen;
}

// A port that another program holds at the start and through the link test:
// the start's box, then the link test's own box about the port and nothing
// after it. A second click, made while the port is still held, shows that
// the first link test has ended: its box comes alone.
TEST_F(EndToEndPortsTest, ABusyPortGetsItsBoxAndNoNotRespondingAfterIt)
{
    SimProcess sim({}, link);
    ASSERT_TRUE(sim.started());
    HeldPort held(sim.ptyPath());
    ASSERT_TRUE(held.held());
    AppProcess app;
    app.writePrefs({"First", "1", "PortName", link.mid(5), "Tab", "0"});
    ASSERT_TRUE(app.start(x));

    ASSERT_TRUE(waitUntil([&] { return app.untitledWindows().size() == 2; }, 30000)) << "the notice and the error box";
    ASSERT_TRUE(app.pressReturnInBoxesUntil(
        [&] { return app.mainWindowTitle().contains(QRegularExpression("^Tarvonix V7 Utility Revision 1\\.0\\.0$")); },
        30000));

    for (int click = 1; click <= 2; ++click) {
        app.clickInMainWindow(kTestCommunicationsX, kTestCommunicationsY);
        ASSERT_TRUE(waitUntil([&] { return !app.untitledWindows().isEmpty(); }, 30000)) << "click " << click;
        EXPECT_EQ(dismissBoxes(app).size(), 1) << "click " << click << ": the port's box alone";
    }
    EXPECT_TRUE(app.running());
    EXPECT_EQ(app.terminate(), 0);
    held.release();
    sim.stop();
    EXPECT_TRUE(sim.record().isEmpty()) << "nothing reached the device";
}

// 60 MB of NUL bytes arrive just before the reply to the link test's first
// revision read: the reply wait keeps only the newest 64 KiB of them, so the
// program's peak memory stays small, and the link test still ends with its box.
class EndToEndFloodTest : public EndToEndPortsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EndToEndFloodTest, AFloodBeforeAReplyKeepsThePeakMemorySmall)
{
    // The start-up reads "#RVM;" once; the link test's read is the second.
    SimProcess sim({"--flood-before", "#RVM;=60000000@2"}, link);
    ASSERT_TRUE(sim.started());
    AppProcess app;
    ASSERT_TRUE(startOnLink(app, {"Tab", "0", "Verbose", GetParam() ? "true" : "false"}))
        << app.mainWindowTitle().toStdString();

    app.clickInMainWindow(kTestCommunicationsX, kTestCommunicationsY);
    ASSERT_TRUE(waitUntil([&] { return app.untitledWindows().size() == 1; }, 60000)) << "the link test's box";
    EXPECT_GE(sim.record().count("38400:#RVM;"), 3) << "the flooded read and its retry";
    EXPECT_TRUE(app.peakMemoryBelow(kFloodPeakLimitKiB));
    EXPECT_EQ(app.terminate(), 0);
    sim.stop();
}

INSTANTIATE_TEST_SUITE_P(Logging, EndToEndFloodTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "verbose" : "normal"; });

} // namespace
