#include "core/Clock.h"
#include "core/Platform.h"
#include "tests/support/VirtualClock.h"

#include <QList>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Timers on the clock seam, in the virtual clock's time.
class ClockTimerTest : public ::testing::Test {
protected:
    void SetUp() override { Platform::setClock(&clock); }
    void TearDown() override { Platform::setClock(nullptr); }
    // Event passes every 10 ms until the virtual time reaches endMs.
    void runUntilMs(qint64 endMs)
    {
        while (clock.microseconds() < endMs * 1000) {
            clock.advanceUs(10'000);
            clock.processEvents();
        }
    }
    qint64 nowMs() { return clock.microseconds() / 1000; }

    VirtualClock clock;
};

// The beat stays where it was, also when a tick's handler takes time; a stop
// in the handler ends the ticks, and a start begins a new beat from now.
TEST_F(ClockTimerTest, ARepeatingTimerKeepsItsBeat)
{
    ClockTimer timer;
    timer.setInterval(500);
    QList<qint64> ticksMs;
    QObject::connect(&timer, &ClockTimer::timeout, [&] {
        ticksMs << nowMs();
        clock.advanceUs(30'000);
        if (ticksMs.size() == 3)
            timer.stop();
    });
    timer.start();
    EXPECT_TRUE(timer.isActive());
    EXPECT_FALSE(timer.isSingleShot());
    runUntilMs(3000);
    EXPECT_EQ(ticksMs, (QList<qint64>{500, 1000, 1500}));
    EXPECT_FALSE(timer.isActive());

    ticksMs.clear();
    timer.start();
    const qint64 startMs = nowMs();
    runUntilMs(startMs + 1200);
    timer.stop();
    runUntilMs(startMs + 3000);
    EXPECT_EQ(ticksMs, (QList<qint64>{startMs + 500, startMs + 1000}));
}

// A single shot fires once; a restart before its time moves it, a stop
// voids it, and a timer that is gone fires nothing.
TEST_F(ClockTimerTest, ASingleShotFiresOnceAtItsLatestStart)
{
    auto timer = std::make_unique<ClockTimer>();
    timer->setSingleShot(true);
    timer->setInterval(40);
    QList<qint64> shotsMs;
    QObject::connect(timer.get(), &ClockTimer::timeout, [&] { shotsMs << nowMs(); });

    timer->start();
    runUntilMs(30);
    timer->start();
    runUntilMs(200);
    EXPECT_EQ(shotsMs, QList<qint64>{70});
    EXPECT_FALSE(timer->isActive());

    timer->start();
    runUntilMs(220);
    timer->stop();
    runUntilMs(400);
    EXPECT_EQ(shotsMs, QList<qint64>{70}) << "a stopped shot does not fire";

    timer->start();
    timer.reset();
    runUntilMs(600);
    EXPECT_EQ(shotsMs, QList<qint64>{70}) << "nor does one whose timer is gone";
}

// On the real clock the same timers run from the event loop.
TEST(RealClockTimerTest, TimersFireFromTheEventLoop)
{
    RealClock clock;
    Platform::setClock(&clock);
    ClockTimer once;
    once.setSingleShot(true);
    once.setInterval(10);
    int shots = 0;
    QObject::connect(&once, &ClockTimer::timeout, [&] { ++shots; });
    ClockTimer repeating;
    repeating.setInterval(10);
    int ticks = 0;
    QObject::connect(&repeating, &ClockTimer::timeout, [&] {
        if (++ticks == 3)
            repeating.stop();
    });
    once.start();
    repeating.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shots == 1 && ticks == 3; }, 10'000));
    EXPECT_FALSE(once.isActive());
    EXPECT_FALSE(repeating.isActive());
    Platform::setClock(nullptr);
}

} // namespace
