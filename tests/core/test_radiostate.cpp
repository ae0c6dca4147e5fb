#include "core/Globals.h"
#include "core/Platform.h"
#include "core/RadioState.h"
#include "core/SerialPort.h"
#include "tests/support/TestSupport.h"

#include <QRegularExpression>

namespace {

class RadioStateTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        openPort();
        // Set after the port is opened, so that a test starts from Unknown whatever opening did to
        // the state. Tests that call SendReadCommand directly set Main themselves, because it
        // sends nothing in the other states.
        Globals.m_FirmwareStatus = QStringLiteral("Unknown");
    }

    // Number of writes of exactly this text.
    int writesOf(const QByteArray& text) const
    {
        int n = 0;
        // Each chunk is compared whole, and the comparison adds 1 or 0. A command that went out as
        // part of a longer chunk would not be counted.
        for (const auto& chunk : device->wire())
            n += chunk.bytes == text;
        return n;
    }
};

TEST_F(RadioStateTest, SpeedSearchFindsSlowerDeviceWithoutStateProbe)
{
    // The search starts at 38400, gets no answer there and goes down to 19200. The answer at the
    // lower speed is taken as Main at once: no lone "=" follows it on the wire, although that is
    // the probe that tells the boot loader from the main firmware.
    device->config().baud = 19200;
    EXPECT_TRUE(RadioState.SenseStatus(1));
    EXPECT_EQ(wireLog(), (QStringList{"38400:;=", "19200:;="}));
    EXPECT_EQ(Globals.m_FirmwareStatus, "Main");
    EXPECT_EQ(Globals.m_dwBaudRate, 19200);
    EXPECT_EQ(port->baudRate(), 19200);
}

struct StateCase {
    const char* name;
    bool bootLoader;
    QByteArray identity;
    const char* expected;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name in a
// failure, instead of the raw bytes of the structure.
void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }

// The parameter comes in through WithParamInterface because the fixture is already a test class;
// TestWithParam would add a second Test base.
class StateProbeTest : public RadioStateTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(StateProbeTest, StateFollowsTheAnswerToTheStateProbe)
{
    const StateCase& c = GetParam();
    device->setMode(c.bootLoader ? V7Device::Mode::BootLoader : V7Device::Mode::Main);
    // Both modes get the same identity, so the answer is the one from the case table whichever
    // mode was set above.
    device->config().bootIdentity = c.identity;
    device->config().mainIdentity = c.identity;
    EXPECT_TRUE(RadioState.SenseStatus(1));
    // At 38400 the answer to ";=" settles only the speed. The lone "=" that follows settles the
    // state, so exactly two writes are expected.
    EXPECT_EQ(wireLog(), (QStringList{"38400:;=", "38400:="}));
    EXPECT_EQ(Globals.m_FirmwareStatus, c.expected);
    EXPECT_EQ(Globals.m_dwBaudRate, 38400);
}

// Case and length both matter: "v7" means the boot loader, while "V7" means Main. "v7x" also gives
// Main, so beginning with "v7" is not enough.
INSTANTIATE_TEST_SUITE_P(Answers, StateProbeTest,
                         ::testing::Values(StateCase{"bootloader", true, "v7", "BootLoader"},
                                           StateCase{"capitals", false, "V7", "Main"},
                                           StateCase{"trailing", false, "v7x", "Main"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RadioStateTest, SilentDeviceLeavesStateUnknownAndPortAtLowestSpeed)
{
    device->config().silent = true;
    // Values left from an earlier connection. The failed sensing has to replace the text with "--"
    // but leave the number, and only values set beforehand can show that difference.
    Globals.m_dwMcuVersion = 135;
    Globals.m_strMcuVersion = "01.35";
    EXPECT_FALSE(RadioState.SenseStatus(1));
    EXPECT_EQ(Globals.m_FirmwareStatus, "Unknown");
    EXPECT_EQ(Globals.m_dwBaudRate, 0);
    // The speeds are tried downwards and the port stays at the last one, 4800, while the recorded
    // speed is 0 because none was found.
    EXPECT_EQ(port->baudRate(), 4800);
    EXPECT_EQ(Globals.m_strMcuVersion, "--");
    EXPECT_EQ(Globals.m_strSVGAVersion, "--");
    EXPECT_EQ(Globals.m_strFPGA3Version, "--");
    EXPECT_EQ(Globals.m_dwMcuVersion, 135) << "a state reset keeps the MCU number";
    EXPECT_EQ(wireLog(), (QStringList{"38400:;=", "19200:;=", "9600:;=", "4800:;="}));
    EXPECT_TRUE(sink.mainLog.isEmpty());
}

TEST_F(RadioStateTest, NoAnswerToStateProbeKeepsSpeedButNotState)
{
    // The device still answers ";=", so the speed is found and kept, but the lone "=" stays
    // unanswered. The call then fails with the state Unknown although m_dwBaudRate holds 38400.
    device->config().answerLoneEquals = false;
    EXPECT_FALSE(RadioState.SenseStatus(1));
    EXPECT_EQ(Globals.m_FirmwareStatus, "Unknown");
    EXPECT_EQ(Globals.m_dwBaudRate, 38400);
}

TEST_F(RadioStateTest, ErrorRepliesAreRetriedWithPausesUntilAProperReply)
{
    Globals.m_FirmwareStatus = "Main";
    // Five error replies are the most that one call survives: the sixth write gets the proper
    // reply. Between the six writes lie five pauses of 250 ms, 1250 ms in all.
    device->config().errorRepliesBeforeProper = 5;
    const qint64 pausedBefore = clock.pausedMs();
    EXPECT_TRUE(RadioState.SendReadCommand("#RVM;"));
    EXPECT_EQ(RadioState.strResult, "01.35");
    EXPECT_EQ(writesOf("#RVM;"), 6);
    EXPECT_EQ(clock.pausedMs() - pausedBefore, 5 * 250);
    EXPECT_TRUE(sink.mainLog.isEmpty()) << "no failure line and no verbose lines";
}

TEST_F(RadioStateTest, SixBadRepliesGiveOneFailureLineAndVerboseTraces)
{
    Globals.m_FirmwareStatus = "Main";
    Globals.m_Verbose = true;
    // One error reply more than a single call can absorb, so all six attempts are used up. Each
    // attempt logs a Send and a Response line, and the failure line comes once, after the last of
    // them.
    device->config().errorRepliesBeforeProper = 6;
    EXPECT_FALSE(RadioState.SendReadCommand("#RVM;"));
    const QStringList lines = sink.messages();
    EXPECT_EQ(lines.filter(QRegularExpression("^Send \"#RVM;\"$")).size(), 6);
    EXPECT_EQ(lines.filter(QRegularExpression("^Response \"#;\"   \\d+ msec$")).size(), 6);
    EXPECT_EQ(lines.filter("Failed to get proper response to #RVM; command").size(), 1);
    EXPECT_EQ(lines.last(), "Failed to get proper response to #RVM; command");
}

TEST_F(RadioStateTest, VerboseLinesAreDroppedWhileVerboseLoggingIsOff)
{
    Globals.m_FirmwareStatus = "Main";
    device->config().errorRepliesBeforeProper = 6;
    // Taken right before the call, so that event passes made while the port was being opened do
    // not count towards the 18.
    const int passesBefore = clock.eventPasses();
    EXPECT_FALSE(RadioState.SendReadCommand("#RVM;"));
    EXPECT_EQ(sink.messages(), QStringList{"Failed to get proper response to #RVM; command"});
    // Every log call processes events, dropped lines included (12 traces,
    // the failure line, and the five pauses at least once each).
    EXPECT_GE(clock.eventPasses() - passesBefore, 18);
}

TEST_F(RadioStateTest, ReadCommandOutsideMainSendsNothing)
{
    for (const char* state : {"BootLoader", "Unknown"}) {
        Globals.m_FirmwareStatus = state;
        // The refusal is silent: the call returns false without a write and without the failure
        // line that six bad replies would give.
        EXPECT_FALSE(RadioState.SendReadCommand("#RVM;"));
    }
    EXPECT_TRUE(device->wire().isEmpty());
    EXPECT_TRUE(sink.mainLog.isEmpty());
}

// One reply to "#RVM;" and what SendReadCommand has to make of it. The value matters only when ok
// is true.
struct ReplyCase {
    const char* name;
    QByteArray reply;
    bool ok;
    QString value;
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class ReplyRuleTest : public RadioStateTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyRuleTest, ValueAndLengthRule)
{
    const ReplyCase& c = GetParam();
    Globals.m_FirmwareStatus = "Main";
    // The reply is queued six times, once for each possible attempt, so a refused reply is refused
    // every time and no retry meets the device's ordinary answer.
    device->config().scriptedReplies["#RVM;"] = QList<QByteArray>(6, c.reply);
    EXPECT_EQ(RadioState.SendReadCommand("#RVM;"), c.ok);
    if (c.ok) {
        EXPECT_EQ(RadioState.strResult, c.value);
    }
    // An accepted reply ends the call after one write; a refused one costs all six attempts.
    EXPECT_EQ(writesOf("#RVM;"), c.ok ? 1 : 6);
}

// The accepted replies are all ten bytes long, counted before the front is removed. "#RVM1.35;"
// has nine and is refused, but with a leading blank it has ten and gives "1.35". "#RVM01.35;X" has
// eleven and is refused. A last byte that is not a semicolon stays in the value, as in "01.35X".
// The NUL case passes its length explicitly, since a QByteArray built from a plain literal would
// end at the first NUL.
INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyRuleTest,
    ::testing::Values(ReplyCase{"proper", "#RVM01.35;", true, "01.35"},
                      ReplyCase{"leadingBlank", " #RVM1.35;", true, "1.35"},
                      ReplyCase{"tenWithoutSemicolon", "#RVM01.35X", true, "01.35X"},
                      ReplyCase{"errorReply", "#;", false, ""},
                      ReplyCase{"tooShort", "#RVM1.35;", false, ""},
                      ReplyCase{"charactersAfterSemicolon", "#RVM01.35;X", false, ""},
                      ReplyCase{"nothing", "", false, ""},
                      ReplyCase{"nulBytes", QByteArray("#RVM\0\0\0\0\0;", 10), true, QString(5, QChar(0))}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RadioStateTest, ReplyWithTrailingCharactersWaitsTheFullSecond)
{
    Globals.m_FirmwareStatus = "Main";
    // Only the first reply is scripted. The retry falls back to the value set below, which gives
    // the proper "#RVM01.35;".
    device->config().scriptedReplies["#RVM;"] = {"#RVM01.35;X"};
    device->config().values["#RVM;"] = "01.35";
    const qint64 before = clock.microseconds();
    RadioState.SendReadCommand("#RVM;");
    // The first wait ran its 60 ticks; the retry got the proper reply at once.
    EXPECT_GE(clock.microseconds() - before, 1'000'000 + 250'000);
    EXPECT_EQ(RadioState.strResult, "01.35");
}

// Overrides for the device's revision values, and everything that one Refresh has to leave behind
// because of them.
struct GatingCase {
    const char* name;
    QMap<QString, QByteArray> values; // overrides; an empty value removes the command
    QStringList expectedTexts;        // MCU, SVGA, FPGA 0 to 4
    double mcuNumber;
    bool svgaInstalled;
    QStringList commandsSent;
    bool result;
};

void PrintTo(const GatingCase& c, std::ostream* os) { *os << c.name; }

class RevisionGatingTest : public RadioStateTest, public ::testing::WithParamInterface<GatingCase> {};

TEST_P(RevisionGatingTest, RevisionsFollowTheGates)
{
    const GatingCase& c = GetParam();
    for (auto it = c.values.begin(); it != c.values.end(); ++it) {
        if (it.value().isEmpty())
            device->config().values.remove(it.key());
        else
            device->config().values[it.key()] = it.value();
    }
    // The argument is the number of retries, so 0 means a single pass over the reads and the
    // commands on the wire come from that pass alone.
    EXPECT_EQ(RadioState.Refresh(0), c.result);
    const QStringList texts{Globals.m_strMcuVersion,  Globals.m_strSVGAVersion,  Globals.m_strFPGA0Version,
                            Globals.m_strFPGA1Version, Globals.m_strFPGA2Version, Globals.m_strFPGA3Version,
                            Globals.m_strFPGA4Version};
    EXPECT_EQ(texts, c.expectedTexts);
    EXPECT_EQ(Globals.m_dwMcuVersion, c.mcuNumber);
    EXPECT_EQ(Globals.m_SVGAinstalled, c.svgaInstalled);
    QStringList sent;
    for (const auto& chunk : device->wire()) {
        // Probes are left out, and repeats of the command just before are folded into one entry. A
        // failed read is written six times but still appears once in commandsSent.
        if (chunk.bytes.startsWith("#RV") && (sent.isEmpty() || sent.last() != chunk.bytes))
            sent.append(QString::fromLatin1(chunk.bytes));
    }
    EXPECT_EQ(sent, c.commandsSent);
}

const QStringList kAllReads{"#RVM;", "#RVS;", "#RVF00;", "#RVF01;", "#RVF02;", "#RVF03;", "#RVF04;"};
// The texts of FPGA 0 to 4 when those reads are skipped. Added to the MCU and SVGA texts, they
// make up the seven entries of expectedTexts.
const QStringList kNA5{"N/A", "N/A", "N/A", "N/A", "N/A"};

INSTANTIATE_TEST_SUITE_P(
    Revisions, RevisionGatingTest,
    ::testing::Values(
        GatingCase{"allRead", {}, {"01.35", "01.20", "01.00", "01.01", "01.02", "01.03", "01.04"}, 135, true,
                   kAllReads, true},
        GatingCase{"mcuBelow110", {{"#RVM;", "01.09"}}, QStringList{"01.09", "N/A"} + kNA5, 109, false,
                   {"#RVM;"}, true},
        GatingCase{"mcuExactly110",
                   {{"#RVM;", "01.10"}},
                   {"01.10", "01.20", "01.00", "01.01", "01.02", "01.03", "01.04"},
                   110, true, kAllReads, true},
        GatingCase{"svgaAbsent", {{"#RVS;", "99.99"}}, QStringList{"01.35", "N/A"} + kNA5, 135, false,
                   {"#RVM;", "#RVS;"}, true},
        GatingCase{"svgaZero",
                   {{"#RVS;", "00.00"}},
                   {"01.35", "??.??", "01.00", "01.01", "01.02", "01.03", "01.04"},
                   135, true, kAllReads, true},
        GatingCase{"fpgaSpecialValues",
                   {{"#RVF01;", "99.99"}, {"#RVF03;", "00.00"}},
                   {"01.35", "01.20", "01.00", "N/A", "01.02", "N/A", "01.04"},
                   135, true, kAllReads, true},
        GatingCase{"mcuAbsentStillReadsTheRest",
                   {{"#RVM;", "99.99"}},
                   {"N/A", "01.20", "01.00", "01.01", "01.02", "01.03", "01.04"},
                   9999, true, kAllReads, true},
        GatingCase{"mcuZero", {{"#RVM;", "00.00"}}, QStringList{"00.00", "N/A"} + kNA5, 0, false, {"#RVM;"},
                   true},
        GatingCase{"failedReadKeepsReset",
                   {{"#RVF02;", ""}},
                   {"01.35", "01.20", "01.00", "01.01", "--", "01.03", "01.04"},
                   135, true, kAllReads, true},
        GatingCase{"lastReadFails",
                   {{"#RVF04;", ""}},
                   {"01.35", "01.20", "01.00", "01.01", "01.02", "01.03", "--"},
                   135, true, kAllReads, false},
        GatingCase{"letterValueReadsAsZero",
                   {{"#RVS;", "ab.cd"}},
                   {"01.35", "??.??", "01.00", "01.01", "01.02", "01.03", "01.04"},
                   135, true, kAllReads, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RadioStateTest, ProperReplyWithoutUsableValueCountsAsAbsent)
{
    // A leading blank leaves four characters of value after the front removal.
    device->config().scriptedReplies["#RVS;"] = {" #RVS1.20;"};
    // The reply has ten characters and so passes as proper, but its value "1.20" is one short of
    // the usual five. It is treated like 99.99: number 9999, not installed, and no FPGA reads.
    EXPECT_TRUE(RadioState.Refresh(0));
    EXPECT_EQ(Globals.m_strSVGAVersion, "N/A");
    EXPECT_EQ(Globals.m_dwSVGAVersion, 9999);
    EXPECT_FALSE(Globals.m_SVGAinstalled);
    EXPECT_EQ(Globals.m_strFPGA0Version, "N/A");
    EXPECT_EQ(device->commandCount("#RVF00;"), 0);
}

TEST_F(RadioStateTest, FailedFpgaReadKeepsItsNumber)
{
    // Without a value the device gives no proper reply to this command. The reads after it still
    // run, which FPGA 3 shows with 103 from "01.03".
    device->config().values.remove("#RVF02;");
    RadioState.Refresh(0);
    EXPECT_EQ(Globals.m_dwFPGA2Version, 0);
    EXPECT_EQ(Globals.m_dwFPGA3Version, 103);
    EXPECT_EQ(sink.messages(), QStringList{"Failed to get proper response to #RVF02; command"});
}

TEST_F(RadioStateTest, RefreshOfSilentPortRetriesWithPauses)
{
    device->config().silent = true;
    const qint64 before = clock.microseconds();
    // Two retries make three attempts. Each senses all four speeds in vain, which gives the twelve
    // writes, and none gets as far as a read command, so there is no failure line either.
    EXPECT_FALSE(RadioState.Refresh(2));
    EXPECT_EQ(Globals.m_FirmwareStatus, "Unknown");
    EXPECT_EQ(Globals.m_strMcuVersion, "--");
    EXPECT_EQ(writesOf(";="), 12) << "three sensings of four speeds";
    const double seconds = double(clock.microseconds() - before) / 1e6;
    EXPECT_NEAR(seconds, 7.0, 0.5);
    EXPECT_TRUE(sink.mainLog.isEmpty());
}

TEST_F(RadioStateTest, RefreshOfBootLoader)
{
    device->setMode(V7Device::Mode::BootLoader);
    // Refresh sets the state to Main before it reads, and the boot loader does not answer the read
    // properly. With no retry nothing senses the link again, so that forced state remains.
    EXPECT_FALSE(RadioState.Refresh(0));
    EXPECT_EQ(Globals.m_FirmwareStatus, "Main") << "without a retry the forced state stays";
    EXPECT_EQ(sink.messages(), QStringList{"Failed to get proper response to #RVM; command"});

    device->clearWire();
    // With one retry the link is sensed once more after the failed read, and the real state
    // replaces the forced one.
    EXPECT_FALSE(RadioState.Refresh(1));
    EXPECT_EQ(Globals.m_FirmwareStatus, "BootLoader");
    EXPECT_EQ(Globals.m_strMcuVersion, "--");
}

TEST_F(RadioStateTest, RefreshRetriesUntilTheReadsSucceed)
{
    // The first attempt's MCU read gets only error replies.
    device->config().scriptedReplies["#RVM;"] = QList<QByteArray>(6, "#;");
    EXPECT_TRUE(RadioState.Refresh(1));
    EXPECT_EQ(Globals.m_strMcuVersion, "01.35");
    EXPECT_EQ(Globals.m_strFPGA4Version, "01.04");
    // Six writes belong to the first attempt, which uses up the scripted replies, and one to the
    // retry.
    EXPECT_EQ(writesOf("#RVM;"), 7);
}

TEST_F(RadioStateTest, MainFirmwareThatDoesNotAnswerReadsLeavesMainAndFalse)
{
    // The device still answers both probes, so sensing gives Main, but no revision command has a
    // value. Main therefore does not mean that Refresh succeeded.
    device->config().values.clear();
    EXPECT_FALSE(RadioState.Refresh(1));
    EXPECT_EQ(Globals.m_FirmwareStatus, "Main");
}

TEST_F(RadioStateTest, NoiseAndNulBytesGiveALoggedFailureNotACrash)
{
    // The length is explicit because the noise contains NUL bytes: three single bytes and the
    // seven letters make ten.
    device->config().noiseBeforeReply = QByteArray("\0\xff\0garbage", 10);
    EXPECT_FALSE(RadioState.Refresh(0));
    EXPECT_EQ(Globals.m_FirmwareStatus, "Main") << "the probe still saw V7 among the noise";
    EXPECT_EQ(sink.messages(), QStringList{"Failed to get proper response to #RVM; command"});
}

// A megabyte of NUL bytes before the reply to the first revision read: the
// read is retried as any bad reply is, and its trace shows the newest 64 KiB
// of what came, not the whole flood.
TEST_F(RadioStateTest, AFloodBeforeAReplyIsTracedToItsNewest64KiB)
{
    Globals.m_Verbose = true;
    device->config().floodsBeforeReply["#RVM;"] = {1, 1024 * 1024};
    EXPECT_TRUE(RadioState.Refresh(0));
    EXPECT_EQ(Globals.m_strMcuVersion, "01.35");
    const QStringList responses = sink.messages().filter(QRegularExpression("^Response "));
    ASSERT_FALSE(responses.isEmpty());
    const QString flooded = responses.first();
    const QString reply = "#RVM01.35;";
    EXPECT_TRUE(flooded.startsWith("Response \"" + QString(SerialPort::kUnreadLimit - reply.size(), u'\0') + reply
                                   + "\"   "))
        << flooded.size() << " characters";
    EXPECT_LE(flooded.size(), SerialPort::kUnreadLimit + 30);
    EXPECT_EQ(device->commandCount("#RVM;"), 2) << "the flooded reply was retried";
}

// A termination signal at a moment of a device check (here the refresh that
// "Check Versions Now" runs): the check sends no further command and returns
// soon, a reply wait under way running out at most; the request that
// follows ends the program.
struct CheckMoment {
    const char* name;
    bool silent;
    int errorReplies; // "#;" before each proper reply to a read
    // The signal comes delayMs after the first write that starts so.
    const char* write;
    int delayMs;
};

void PrintTo(const CheckMoment& moment, std::ostream* os) { *os << moment.name; }

class TerminationDuringACheck : public RadioStateTest, public ::testing::WithParamInterface<CheckMoment> {
protected:
    int quits = 0;
};

TEST_P(TerminationDuringACheck, SendsNoFurtherCommand)
{
    // The longest reply wait of a check is a read's second.
    constexpr qint64 kReturnsWithinUs = 1'500'000;
    const CheckMoment& moment = GetParam();
    device->config().silent = moment.silent;
    device->config().errorRepliesBeforeProper = moment.errorReplies;
    Platform::setQuitHandler([this] { ++quits; });
    TerminationSignal signal(clock, *device, moment.write, moment.delayMs);

    EXPECT_FALSE(RadioState.Refresh(2));
    ASSERT_TRUE(signal.raised());
    EXPECT_EQ(signal.writesAfter(), QStringList());
    EXPECT_LT(clock.microseconds() - signal.atUs(), kReturnsWithinUs);
    EXPECT_TRUE(signal.requestRuns());
    EXPECT_EQ(quits, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, TerminationDuringACheck,
    ::testing::Values(CheckMoment{"probeAt38400", true, 0, "38400:;=", 0},
                      CheckMoment{"probeAt19200", true, 0, "19200:;=", 0},
                      CheckMoment{"probeAt9600", true, 0, "9600:;=", 0},
                      CheckMoment{"probeAt4800", true, 0, "4800:;=", 0},
                      // In the pause before the refresh searches again.
                      CheckMoment{"beforeTheNextSearch", true, 0, "4800:;=", 700},
                      CheckMoment{"beforeTheStateProbe", false, 0, "38400:;=", 0},
                      CheckMoment{"mcuRead", false, 0, "38400:#RVM;", 0},
                      CheckMoment{"fpgaRead", false, 0, "38400:#RVF02;", 0},
                      CheckMoment{"readRetried", false, 5, "38400:#RVM;", 0},
                      // In the pause before a read is retried, which runs events:
                      // the request itself runs there.
                      CheckMoment{"beforeAReadsRetry", false, 5, "38400:#RVM;", 100}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RadioStateTest, PortThatDisappearsDuringAnExchange)
{
    // Pulled out after the probe and the first read command.
    port->unplugAfterBytes(2 + 1 + 5);
    // The byte limit is the sum of ";=", "=" and "#RVM;", so the port goes just after the read
    // command was written. The retry then finds no device, which turns the state to Unknown and
    // adds no second failure line.
    EXPECT_FALSE(RadioState.Refresh(1));
    EXPECT_EQ(Globals.m_FirmwareStatus, "Unknown");
    EXPECT_EQ(sink.messages(), QStringList{"Failed to get proper response to #RVM; command"});
}

} // namespace
