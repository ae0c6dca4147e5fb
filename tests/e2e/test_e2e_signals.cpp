#include "tests/e2e/AppProcess.h"
#include "tests/support/SimProcess.h"

#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

constexpr int kExitWaitMs = 30000;
// "Check Versions Now" on the "Firmware" page.
constexpr int kCheckVersionsX = 131;
constexpr int kCheckVersionsY = 181;
constexpr int kFirmwarePage = 1;
// "Test Communications" on the "Port" page.
constexpr int kTestCommunicationsX = 376;
constexpr int kTestCommunicationsY = 183;
constexpr int kPortPage = 0;
// A device check ends at the signal, the probe under way running out at
// most; going on through the speeds of a silent device takes 4 s and more.
constexpr int kCheckEndsWithinMs = 3000;

class EndToEndSignalsTest : public EndToEndFixture {
protected:
    EndToEndSignalsTest() : EndToEndFixture("ttyV7sig") {}
};

// A closed terminal (SIGHUP) ends the program as a logout does: exit code 0
// and the settings written.
TEST_F(EndToEndSignalsTest, HangUpEndsTheProgramWithItsSettings)
{
    SimProcess sim({}, link);
    ASSERT_TRUE(sim.started());
    AppProcess app;
    ASSERT_TRUE(startOnLink(app, {}));
    ASSERT_FALSE(app.prefsLines().contains("winLEFT"));

    ASSERT_EQ(::kill(pid_t(app.pid()), SIGHUP), 0);
    EXPECT_EQ(app.waitForExit(kExitWaitMs), 0) << "killed, or still running";
    EXPECT_TRUE(app.prefsLines().contains("winLEFT")) << "the settings are written";
}

// A thousand SIGTERMs while the version check searches a silent device for
// its link, in a wait that runs no events: the program ends with its
// settings, as after one.
TEST_F(EndToEndSignalsTest, ABurstOfTerminationsDuringAWaitEndsTheProgramWithItsSettings)
{
    SimProcess sim({"--silent"}, link);
    ASSERT_TRUE(sim.started());
    AppProcess app;
    app.writePrefs({"First", "1", "PortName", link.mid(5), "Tab", QString::number(kFirmwarePage)});
    ASSERT_TRUE(app.start(x));
    ASSERT_TRUE(waitUntil([&] { return !app.mainWindow().isEmpty(); }, kExitWaitMs)) << "the start-up ended";
    const int sentAtStart = int(sim.record().size());

    app.clickInMainWindow(kCheckVersionsX, kCheckVersionsY);
    ASSERT_TRUE(waitUntil([&] { return sim.record().size() > sentAtStart; }, kExitWaitMs)) << "the check runs";
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(::kill(pid_t(app.pid()), SIGTERM), 0) << "signal " << i;
        QThread::usleep(500);
    }
    EXPECT_EQ(app.waitForExit(kExitWaitMs), 0) << "killed, or still running";
    EXPECT_TRUE(app.prefsLines().contains("winLEFT")) << "the settings are written";
}

// A device check of a silent device, which searches its speeds again and
// again in waits that run no events, and the page it runs from.
struct SilentCheck {
    const char* name;
    int page;
    // The button that runs the check once the start-up has ended; none (-1):
    // the start-up's own check.
    int x, y;
};

void PrintTo(const SilentCheck& check, std::ostream* os) { *os << check.name; }

class TerminationDuringACheck : public EndToEndSignalsTest, public ::testing::WithParamInterface<SilentCheck> {};

// SIGTERM just after a probe of the check: the program ends within a moment
// and nothing reaches the device after the signal.
TEST_P(TerminationDuringACheck, EndsTheProgramAtOnceAndSendsNothingMore)
{
    const SilentCheck& check = GetParam();
    SimProcess sim({"--silent"}, link);
    ASSERT_TRUE(sim.started());
    AppProcess app;
    app.writePrefs({"First", "1", "PortName", link.mid(5), "Tab", QString::number(check.page)});
    ASSERT_TRUE(app.start(x));
    qsizetype sentBefore = 0;
    if (check.x >= 0) {
        ASSERT_TRUE(waitUntil([&] { return !app.mainWindow().isEmpty(); }, kExitWaitMs)) << "the start-up ended";
        sentBefore = sim.record().size();
        app.clickInMainWindow(check.x, check.y);
    }
    // The next probe would come half a second after this one.
    ASSERT_TRUE(waitUntil([&] { return sim.record().size() > sentBefore; }, kExitWaitMs)) << "the check runs";
    const qsizetype sentAtSignal = sim.record().size();

    ASSERT_EQ(::kill(pid_t(app.pid()), SIGTERM), 0);
    EXPECT_EQ(app.waitForExit(kCheckEndsWithinMs), 0) << "killed, or still running";
    EXPECT_EQ(sim.record().mid(sentAtSignal).join(u' ').toStdString(), "") << "sent after the signal";
}

INSTANTIATE_TEST_SUITE_P(Checks, TerminationDuringACheck,
                         ::testing::Values(SilentCheck{"startup", kFirmwarePage, -1, -1},
                                           SilentCheck{"checkVersionsNow", kFirmwarePage, kCheckVersionsX,
                                                       kCheckVersionsY},
                                           SilentCheck{"testCommunications", kPortPage, kTestCommunicationsX,
                                                       kTestCommunicationsY}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
