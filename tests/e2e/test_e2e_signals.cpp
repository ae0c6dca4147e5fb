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

} // namespace
