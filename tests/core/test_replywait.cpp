#include "core/BufferedSerialPort.h"
#include "core/Clock.h"
#include "core/Globals.h"
#include "core/Platform.h"
#include "core/ReplyWait.h"
#include "core/SerialPort.h"
#include "core/TermiosSerialPort.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualClock.h"

#include <QCoreApplication>
#include <QTimer>

#include <map>
#include <pty.h>
#include <thread>
#include <unistd.h>

namespace {

// A port whose bytes arrive at given virtual times.
class ScheduledPort : public BufferedSerialPort {
public:
    explicit ScheduledPort(VirtualClock& clock) : m_clock(clock)
    {
        // Tells the clock when the next bytes are due, or -1 for none. That lets a wait end at the
        // arrival itself and not at the next full poll.
        clock.setNextInput([this] { return m_arrivals.empty() ? -1 : m_arrivals.begin()->first; });
    }
    // The callback holds a pointer to this port, so it has to go before the port does. The clock
    // must still exist here, which is why the fixture declares it first.
    ~ScheduledPort() override { m_clock.setNextInput(nullptr); }

    void arriveAt(qint64 us, const QByteArray& bytes) { m_arrivals.emplace(us, bytes); }

    bool open(const QString&) override { return true; }
    void close() override {}
    bool isOpen() const override { return true; }
    QString path() const override { return {}; }
    void setBaudRate(int) override {}
    int baudRate() const override { return 38400; }
    void setRTS(bool) override {}
    void setDTR(bool) override {}
    void write(const QByteArray&) override {}
    void flush() override {}
    void reset() override {}

private:
    // What has arrived by the virtual time now.
    void fetchInput(qsizetype) override
    {
        // Takes everything that is due, including bytes due at exactly this moment; with "<" a
        // wait woken at the arrival time would find nothing. Each entry is erased once it is
        // handed over, so it is delivered only once.
        while (!m_arrivals.empty() && m_arrivals.begin()->first <= m_clock.microseconds()) {
            appendInput(m_arrivals.begin()->second);
            m_arrivals.erase(m_arrivals.begin());
        }
    }

    VirtualClock& m_clock;
    // A multimap, because two pieces may be due at the same time; equal times keep the order in
    // which they were added.
    std::multimap<qint64, QByteArray> m_arrivals;
};

// One call of collect: how it reads and pauses, its limit in ticks, how many characters satisfy
// it, and what it returns at which time.
struct WaitCase {
    const char* name;
    ReplyRead read;
    ReplyPause pause;
    int tickLimit;
    int minimumChars;
    std::vector<std::pair<qint64, QByteArray>> arrivals; // microseconds after the start
    QByteArray expected;
    qint64 endUs; // when the wait returns
};

class ReplyWaitTest : public ::testing::TestWithParam<WaitCase> {
protected:
    void SetUp() override
    {
        resetModules();
        Platform::setClock(&clock);
        Platform::setSerial(&port);
    }
    void TearDown() override
    {
        // Cleared while port and clock still exist, so Platform is not left pointing at destroyed
        // members.
        Platform::setSerial(nullptr);
        Platform::setClock(nullptr);
    }

    VirtualClock clock;
    ScheduledPort port{clock};
};

// Ticks are 1/60 s: a limit of 20 ticks runs out at 350 ms, the first 5 ms
// poll at which 21 ticks have passed; 10 ms polls see it at 350 ms too.
const WaitCase kWaitCases[] = {
    {"replyEndsTheWaitOnArrival", ReplyRead::ReplaceAll, ReplyPause::Sleep5, 60, 2, {{2300, "V3"}}, "V3", 2300},
    {"silenceRunsToTheTickLimit", ReplyRead::ReplaceAll, ReplyPause::Sleep5, 20, 2, {}, "", 350000},
    {"tenMsPollsKeepTheTickLimit", ReplyRead::ReplaceAll, ReplyPause::Events10, 20, 1, {}, "", 350000},
    {"replyAfterTheLimitIsNotSeen", ReplyRead::ReplaceAll, ReplyPause::Sleep5, 20, 2, {{400000, "V3"}}, "", 350000},
    // A replacing read keeps only what its own poll brought.
    {"splitReplyIsLostByReplacingReads", ReplyRead::ReplaceAll, ReplyPause::Sleep5, 20, 2,
     {{1000, "V"}, {20000, "3"}}, "", 350000},
    {"appendingReadsCollectASplitReply", ReplyRead::AppendAll, ReplyPause::Sleep5, 60, 10,
     {{1000, "#RVM"}, {3000, "01."}, {7100, "35;"}}, "#RVM01.35;", 7100},
    {"oneCharacterAtATime", ReplyRead::AppendOneChar, ReplyPause::Sleep5, 20, 2, {{1500, "v7"}}, "v7", 1500},
    {"eventPollsEndOnArrivalToo", ReplyRead::ReplaceAll, ReplyPause::Events10, 600, 1, {{123456, "A"}}, "A", 123456},
};

TEST_P(ReplyWaitTest, EndsAtTheArrivalAndKeepsTheTickLimit)
{
    const WaitCase& c = GetParam();
    const ReplyWait wait;
    for (const auto& [us, bytes] : c.arrivals)
        port.arriveAt(us, bytes);
    const QByteArray held
        = wait.collect(c.read, c.pause, c.tickLimit, [&](const QByteArray& h) { return h.size() >= c.minimumChars; });
    EXPECT_EQ(held, c.expected);
    // The virtual clock starts at 0, so its reading is also the time since the start of the wait.
    EXPECT_EQ(clock.microseconds(), c.endUs);
}

INSTANTIATE_TEST_SUITE_P(Waits, ReplyWaitTest, ::testing::ValuesIn(kWaitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReplyWaitTest, EventPollsLetAClickInDuringTheWait)
{
    bool clicked = false;
    // Due at 40 ms, well before the reply at 90 ms. It can only run in time if the wait processes
    // events between its polls.
    clock.at(40000, [&] { clicked = true; });
    port.arriveAt(90000, "AN");
    const ReplyWait wait;
    const QByteArray held = wait.collect(ReplyRead::ReplaceAll, ReplyPause::Events10, 600,
                                         [](const QByteArray& h) { return !h.isEmpty(); });
    EXPECT_TRUE(clicked);
    EXPECT_EQ(held, "AN");
    EXPECT_EQ(clock.microseconds(), 90000);
}

// A line that floods: the wait holds the newest 64 KiB of what it read,
// however much came, and still sees the reply that ends it.
TEST_F(ReplyWaitTest, AFloodIsHeldToItsNewest64KiB)
{
    const QByteArray reply = "#RVM01.35;";
    port.arriveAt(1000, QByteArray(200 * 1024, '\0'));
    port.arriveAt(2000, QByteArray(100 * 1024, '\0') + reply);
    const ReplyWait wait;
    const QByteArray held = wait.collect(ReplyRead::AppendAll, ReplyPause::Sleep5, 60,
                                         [](const QByteArray& h) { return h.endsWith(';'); });
    EXPECT_EQ(held.size(), SerialPort::kUnreadLimit);
    EXPECT_EQ(held, QByteArray(SerialPort::kUnreadLimit - reply.size(), '\0') + reply);
}

// The same wait on a real pseudo-terminal with the real clock.
class ReplyWaitPtyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetModules();
        // The master end plays the device. The slave end is needed for its name, under which the
        // port then opens the terminal a second time.
        ASSERT_EQ(openpty(&m_master, &m_slave, nullptr, nullptr, nullptr), 0);
        char name[256] = {};
        ASSERT_EQ(ttyname_r(m_slave, name, sizeof name), 0);
        ASSERT_TRUE(port.open(QString::fromLocal8Bit(name)));
        Platform::setClock(&clock);
        Platform::setSerial(&port);
    }
    void TearDown() override
    {
        // Joined first, because the thread uses m_master and may close it, and because destroying
        // a thread that is still joinable ends the program.
        if (m_writer.joinable())
            m_writer.join();
        port.close();
        Platform::setSerial(nullptr);
        Platform::setClock(nullptr);
        // After a hang-up the thread has closed the master and left -1 here, so it is not closed
        // twice.
        if (m_master >= 0)
            ::close(m_master);
        ::close(m_slave);
    }
    // The device side answers after a delay, from a thread of the test.
    void answerAfter(int ms, QByteArray bytes, bool hangUp = false)
    {
        // Everything but the fixture is captured by value, since the function returns long before
        // the thread is done. One call per test is the limit: assigning to a thread that is still
        // joinable ends the program.
        m_writer = std::thread([this, ms, bytes, hangUp] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            if (!bytes.isEmpty())
                (void)!::write(m_master, bytes.constData(), size_t(bytes.size()));
            if (hangUp) {
                ::close(m_master);
                m_master = -1;
            }
        });
    }

    RealClock clock;
    TermiosSerialPort port;
    int m_master = -1;
    int m_slave = -1;
    std::thread m_writer;
};

TEST_F(ReplyWaitPtyTest, ReplyArrivesThroughTheDescriptor)
{
    answerAfter(30, "#RVS01.20;");
    const ReplyWait wait;
    // Appending reads, because a real terminal may deliver the reply in several pieces; the
    // semicolon marks its end.
    const QByteArray held = wait.collect(ReplyRead::AppendAll, ReplyPause::Sleep5, 60,
                                         [](const QByteArray& h) { return h.endsWith(';'); });
    EXPECT_EQ(held, "#RVS01.20;");
}

TEST_F(ReplyWaitPtyTest, ReplyArrivesWhileProcessingEvents)
{
    bool timerRan = false;
    // Due long before the reply at 60 ms, so it has to run inside the wait.
    QTimer::singleShot(5, [&] { timerRan = true; });
    answerAfter(60, "A");
    const ReplyWait wait;
    const QByteArray held = wait.collect(ReplyRead::ReplaceAll, ReplyPause::Events10, 120,
                                         [](const QByteArray& h) { return !h.isEmpty(); });
    EXPECT_EQ(held, "A");
    EXPECT_TRUE(timerRan) << "events are processed while the wait polls";
}

TEST_F(ReplyWaitPtyTest, HangUpDuringTheWaitReadsNothing)
{
    // The hang-up ends the wait, so its limit can be generous: a loaded
    // machine that starts the device's thread late cannot fail the case.
    constexpr int kTickLimit = 10 * Clock::kTicksPerSecond;
    answerAfter(20, {}, true);
    const ReplyWait wait;
    const QByteArray held = wait.collect(ReplyRead::AppendAll, ReplyPause::Sleep5, kTickLimit,
                                         [](const QByteArray& h) { return h.endsWith(';'); });
    EXPECT_TRUE(held.isEmpty());
    EXPECT_FALSE(port.isOpen()) << "a hung-up line closes the port";
}

// A long sleep keeps the windows painted: non-input events are delivered
// during it, early and late, and it lasts its full time. Timers due before
// its end run before it ends, however late a loaded machine wakes it.
TEST(LongSleepTest, ProcessesNonInputEventsAndLastsItsTime)
{
    constexpr int kSleepMs = 1200;
    constexpr int kEarlyMs = 100;
    constexpr int kLateMs = kSleepMs - 100;
    RealClock clock;
    bool early = false;
    bool late = false;
    QTimer::singleShot(kEarlyMs, Qt::PreciseTimer, [&] { early = true; });
    QTimer::singleShot(kLateMs, Qt::PreciseTimer, [&] { late = true; });
    const qint64 start = clock.microseconds();
    clock.sleepMs(kSleepMs);
    EXPECT_GE(clock.microseconds() - start, kSleepMs * 1000);
    EXPECT_TRUE(early);
    EXPECT_TRUE(late);
}

// The virtual clock sleeps as the real one: a short sleep processes nothing;
// a long one lets in what is not user input (a timer, a notifier's notice)
// while a click waits for its end. Either lasts its full time.
struct VirtualSleepCase {
    const char* name;
    int ms;
    bool eventsInside;
};
class VirtualSleepTest : public ::testing::TestWithParam<VirtualSleepCase> {};

TEST_P(VirtualSleepTest, LetsInWhatIsNotUserInputOnlyWhenLong)
{
    const VirtualSleepCase& c = GetParam();
    const qint64 endUs = qint64(c.ms) * 1000;
    VirtualClock clock;
    // -1 stands for "has not run", since 0 is a possible time on this clock.
    qint64 noticeUs = -1;
    qint64 timerUs = -1;
    qint64 clickUs = -1;
    // Both actions are due at the same time and differ only in kind, so any difference in when
    // they run comes from the kind.
    clock.afterMs(100, [&] { noticeUs = clock.microseconds(); }, VirtualClock::ActionKind::NotUserInput);
    clock.afterMs(100, [&] { clickUs = clock.microseconds(); });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] { timerUs = clock.microseconds(); });
    // Due at once, so it runs at the first event pass that lets timers in.
    timer.start(0);

    clock.sleepMs(c.ms);
    EXPECT_EQ(clock.microseconds(), endUs);
    // The notice counts as seen inside the sleep only if it ran after it was due and before the
    // sleep ended.
    EXPECT_EQ(noticeUs >= 100'000 && noticeUs < endUs, c.eventsInside) << "notice at " << noticeUs;
    EXPECT_EQ(timerUs >= 0 && timerUs < endUs, c.eventsInside) << "timer at " << timerUs;
    EXPECT_EQ(clickUs, -1) << "user input waits for the end of the sleep";

    clock.processEvents();
    // The click was due at 100 ms but carries the end time: an action runs when events are
    // processed, not when it falls due.
    EXPECT_EQ(clickUs, endUs) << "and is seen at the next event pass";
    EXPECT_GE(noticeUs, 0);
    EXPECT_GE(timerUs, 0);
}

// The first two cases sit on either side of the limit: a sleep of exactly kLongSleepMs still
// processes nothing, one millisecond more does.
INSTANTIATE_TEST_SUITE_P(Sleeps, VirtualSleepTest,
                         ::testing::Values(VirtualSleepCase{"upToTheLongLimitNothingRuns", Clock::kLongSleepMs, false},
                                           VirtualSleepCase{"longerLetsInWhatIsNotUserInput",
                                                            Clock::kLongSleepMs + 1, true},
                                           VirtualSleepCase{"restartWait", 20000, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PauseTest, PauseProcessingEventsRunsTimersAndLastsItsTime)
{
    RealClock clock;
    bool ran = false;
    QTimer::singleShot(20, [&] { ran = true; });
    const qint64 start = clock.microseconds();
    // At 150 ms this is short, yet the timer runs: unlike sleepMs, a pause processes events
    // whatever its length.
    clock.pauseProcessingEvents(150);
    EXPECT_GE(clock.microseconds() - start, 150 * 1000);
    EXPECT_TRUE(ran);
}

// The open wait ends with the event that makes its condition hold, not at
// a later one.
TEST(WaitUntilTest, RealClockEndsRightAfterTheEventThatMakesItHold)
{
    RealClock clock;
    bool done = false;
    bool late = false;
    QTimer::singleShot(20, [&] { done = true; });
    QTimer::singleShot(3000, [&] { late = true; });
    clock.waitUntil([&] { return done; });
    EXPECT_TRUE(done);
    EXPECT_FALSE(late) << "the wait ran on after its condition held";
}

// The waits that a condition may end (the restart wait that a termination
// ends, the start-up notice's wait for its window) end with the event that
// makes it hold, long before their time; those that take no user input are
// long sleeps while they last.
struct ConditionWait {
    const char* name;
    std::function<void(RealClock&, int, const std::function<bool()>&)> wait;
    bool longSleep;
};

void PrintTo(const ConditionWait& wait, std::ostream* os) { *os << wait.name; }

class ConditionWaitTest : public ::testing::TestWithParam<ConditionWait> {};

TEST_P(ConditionWaitTest, RealClockEndsWithTheEventThatMakesItsConditionHold)
{
    RealClock clock;
    bool holds = false;
    bool inLongSleep = false;
    QTimer::singleShot(50, [&] {
        holds = true;
        inLongSleep = clock.inLongSleep();
    });
    const qint64 start = clock.microseconds();
    GetParam().wait(clock, 20000, [&] { return holds; });
    EXPECT_TRUE(holds);
    EXPECT_LT(clock.microseconds() - start, 10'000'000) << "the wait ran on after its condition held";
    EXPECT_EQ(inLongSleep, GetParam().longSleep);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, ConditionWaitTest,
    ::testing::Values(
        ConditionWait{"interruptibleLongSleep",
                      [](RealClock& c, int ms, const std::function<bool()>& stop) { c.interruptibleWait(ms, false, stop); },
                      true},
        ConditionWait{"interruptiblePause",
                      [](RealClock& c, int ms, const std::function<bool()>& stop) { c.interruptibleWait(ms, true, stop); },
                      false},
        ConditionWait{"withoutInput",
                      [](RealClock& c, int ms, const std::function<bool()>& done) { c.waitWithoutInput(ms, done); },
                      true}),
    [](const auto& info) { return std::string(info.param.name); });

// In test time the wait moves to the next scheduled action; with none it
// waits for a real event, and the time stands still.
TEST(WaitUntilTest, VirtualClockMovesToScheduledActionsAndWaitsForRealEvents)
{
    VirtualClock clock;
    bool done = false;
    bool later = false;
    clock.afterMs(5000, [&] { done = true; });
    clock.afterMs(9000, [&] { later = true; }, VirtualClock::ActionKind::NotUserInput);
    clock.waitUntil([&] { return done; });
    EXPECT_EQ(clock.microseconds(), 5'000'000);
    EXPECT_FALSE(later);

    VirtualClock idle;
    done = false;
    QTimer::singleShot(20, [&] { done = true; });
    idle.waitUntil([&] { return done; });
    EXPECT_TRUE(done);
    EXPECT_EQ(idle.microseconds(), 0);
}

// The bounded wait without user input ends at its bound when nothing makes
// its condition hold; in test time what is not user input runs inside it and
// a click waits for its end.
TEST(WaitWithoutInputTest, RealClockEndsAtItsBoundWhenTheConditionNeverHolds)
{
    RealClock clock;
    const qint64 start = clock.microseconds();
    EXPECT_FALSE(clock.waitWithoutInput(100, [] { return false; }));
    EXPECT_GE(clock.microseconds() - start, 100 * 1000);
}

TEST(WaitWithoutInputTest, VirtualClockRunsWhatIsNotUserInputUntilItsConditionHolds)
{
    VirtualClock clock;
    bool done = false;
    bool clicked = false;
    clock.afterMs(100, [&] { clicked = true; });
    clock.afterMs(300, [&] { done = true; }, VirtualClock::ActionKind::NotUserInput);
    EXPECT_TRUE(clock.waitWithoutInput(1000, [&] { return done; }));
    EXPECT_EQ(clock.microseconds(), 300'000);
    EXPECT_FALSE(clicked) << "user input waits for the end of the wait";

    EXPECT_FALSE(clock.waitWithoutInput(1000, [] { return false; }));
    EXPECT_EQ(clock.microseconds(), 1'300'000);
}

} // namespace
