/*
 * Calls MCULoader.Load() directly and checks the bytes on the simulated wire, the lines shown and
 * the revision label. A good load logs a header, validates the file, refreshes, sends "#LDM;", "="
 * and "D", writes 133-byte blocks and a final block, waits 20 seconds and reads the revision back.
 * The fixture prepares the globals, the image file and matching revisions for that path. Each
 * failure test then upsets one stage through the device settings, a progress hook, a global or the
 * file, and checks where the sequence stops.
 */
#include "core/Globals.h"
#include "core/OSXVersionInfo.h"
#include "core/VersionedFilename.h"
#include "loader/BlockExchange.h"
#include "loader/MCULoader.h"
#include "tests/loader/LoaderFixture.h"

#include <QDir>
#include <QRegularExpression>
#include <QTimer>

namespace {

using Target = V7Device::Target;

const QString kName = QStringLiteral("v7m0136.hex");
const QString kAdvice = QStringLiteral(
    "Verify file source and version.Turn the V7 off and back on, then re-try the firmware load.");
// The view receives this as one entry with a line break inside, so it counts as one line in the
// comparisons.
const QString kFailed = QStringLiteral("V7 MCU programming failed\n") + kAdvice;

// Records below the window, whole and partial blocks, a gap, an extended
// address and a record above the window.
QMap<quint32, QByteArray> sampleRuns()
{
    // The window takes in 0x4000 to at least 0x1000F. The 176 bytes at 0x4000 need two blocks, 128
    // + 48; 0x4100 and 0x10000 need one each; the first and last runs yield none. That makes four
    // data blocks and then the final one.
    return {{0x3FF0, pattern(16, 1)},      {0x4000, pattern(176, 2)}, {0x4100, pattern(32, 3)},
            {0x10000, pattern(16, 4)},    {0x55800, pattern(16, 5)}};
}

// Builds the expected frame: 4 address bytes, 128 data bytes and 1 checksum byte, 133 in total.
// Data may be at most 128 bytes long, and shorter data is filled up with 0xFF like erased memory.
QByteArray mcuBlock(quint32 address, const QByteArray& data)
{
    QByteArray block = QByteArray(4, '\0') + data + QByteArray(128 - data.size(), char(0xFF)) + '\0';
    // The top byte goes first: 0x4080 becomes 00 00 40 80.
    for (int i = 0; i < 4; ++i)
        block[i] = char(address >> (24 - 8 * i));
    // Comes last, once the address and data are in place; the zero byte at the end only reserves
    // the room.
    setBlockChecksum(block);
    return block;
}

// The checksum is written out instead of computed, which checks the sender independently. Modulo
// 256 the bytes add up to nothing: the address gives -3 - 11, the data -128, and 0x8E is 142.
const QByteArray kMcuFinal = QByteArray::fromHex("FFFFFFF5") + QByteArray(128, char(0xFF)) + char(0x8E);

class McuLoadTest : public LoaderTest {
protected:
    void SetUp() override
    {
        LoaderTest::SetUp();
        Globals.m_strCaption = "V7";
        VersionedFilename.m_mstrPath = kName;
        // This is the revision the loader expects to read back. The next line makes the device
        // report the same, so a load succeeds unless a test changes one of them.
        view.available[FirmwareImage::MCU] = "01.36";
        device->config().revisionsAfterLoad["#RVM;"] = "01.36";
        writeFile(kName, hexImage(sampleRuns()));
    }

    // These lines come before the file is validated, so even a refused file produces them. 01.35
    // is the revision installed before the load.
    QStringList header() const
    {
        return {"Tarvonix V7 Utility for Linux Revision " + QStringLiteral(V7_VERSION),
                OSXVersionInfo::versionLine(OSXVersionInfo::OSVersion()),
                "V7 MCU Revision 01.35.  RS232 speed 38400 bit/s.", "Starting MCU firmware load"};
    }

    // What the host wrote other than blocks, at the device's speed.
    QStringList commands() const
    {
        QStringList out;
        for (const V7Device::WireChunk& chunk : device->wire()) {
            // Blocks are 133 bytes long, so the length limit leaves just the short commands; the
            // speed test drops what was sent at other rates.
            if (chunk.baud == 38400 && chunk.bytes.size() < 20)
                out.append(QString::fromLatin1(chunk.bytes));
        }
        return out;
    }
};

TEST_F(McuLoadTest, LoadsTheImageInAddressedBlocksAndChecksTheRevision)
{
    EXPECT_TRUE(MCULoader.Load());

    const QMap<quint32, QByteArray> runs = sampleRuns();
    const QByteArray data = runs[0x4000];
    // The second block ends at 0x40FF, so the run at 0x4100 starts a block of its own and the gap
    // before it is sent as 0xFF filling.
    const QList<QByteArray> blocks{mcuBlock(0x4000, data.left(128)), mcuBlock(0x4080, data.mid(128)),
                                   mcuBlock(0x4100, runs[0x4100]), mcuBlock(0x10000, runs[0x10000]), kMcuFinal};
    EXPECT_EQ(writesOfSize(133), blocks);
    EXPECT_EQ(blocks[1].left(4), QByteArray::fromHex("00004080")) << "most significant byte first";

    // The device holds every in-window byte at its address, erased bytes elsewhere in the blocks.
    const V7Device::ImageRecord& got = device->received(Target::MCU);
    QMap<quint32, quint8> expected;
    // The final block is left out: it carries no image data and its address is not a memory
    // location.
    for (const QByteArray& block : blocks.mid(0, 4)) {
        const quint32 address = quint32(quint8(block[0])) << 24 | quint32(quint8(block[1])) << 16
                                | quint32(quint8(block[2])) << 8 | quint8(block[3]);
        for (int i = 0; i < 128; ++i)
            expected[address + i] = quint8(block[4 + i]);
    }
    EXPECT_EQ(got.bytes, expected);
    // 0x40AF is the last byte of the 176-byte run, 0x4000 + 175, just before the filling begins.
    for (quint32 address : {0x4000u, 0x40AFu, 0x4100u, 0x10000u})
        EXPECT_EQ(got.bytes.value(address), memoryOf(runs).value(address));
    EXPECT_EQ(got.finalBlocks, 1);

    QStringList lines = header();
    lines << "Sending firmware file \"v7m0136.hex\" to V7"
          << "Waiting 20 seconds for reset to complete"
          << "Loaded V7 firmware revision01.36\nV7 responded with revision 01.36"
          << "MCU firmware load is complete";
    EXPECT_EQ(view.activity, lines);
    // The main log gets the closing line alone; the other lines stay with the view.
    EXPECT_EQ(loadingSink.messages(), QStringList{"MCU firmware load is complete"});
    EXPECT_FALSE(Globals.m_UpdateStatusField);
    EXPECT_EQ(view.installed[FirmwareImage::MCU], (QStringList{"Loading", "01.36"}));
    EXPECT_EQ(view.progressMaximum, 0);

    const QStringList sent = commands();
    const qsizetype ldm = sent.indexOf("#LDM;");
    // Above 0 means both that the command was found and that something, the refresh, was sent
    // before it. A missing command would give -1.
    ASSERT_GT(ldm, 0) << "after the refresh";
    EXPECT_EQ(sent.mid(ldm, 3), (QStringList{"#LDM;", "=", "D"}));
    // A lower bound, since other short sleeps may add to the restart wait.
    EXPECT_GE(clock.sleptMs(), 20000);
}

// The restart wait is a sleep without event processing, but a long one: as
// in the program, timers and notices that are not user input run inside it,
// while a click made meanwhile waits for its end.
TEST_F(McuLoadTest, RestartWaitLetsInEventsButNotUserInput)
{
    const QString waiting = QStringLiteral("Waiting 20 seconds for reset to complete");
    const qint64 waitUs = 20'000'000;
    // -1 marks a moment that has not come yet.
    qint64 startUs = -1;
    qint64 timerUs = -1;
    qint64 noticeUs = -1;
    qint64 clickUs = -1;
    // Fires at every event pass; the wait's log line makes one just before it.
    QTimer everyPass;
    QObject::connect(&everyPass, &QTimer::timeout, [&] {
        // The first pass after the log line is taken as the start of the wait. Both actions are
        // then set for the same moment one second later, so their kind is the one thing that can
        // part them.
        if (startUs < 0 && !view.history.isEmpty() && view.history.last() == waiting) {
            startUs = clock.microseconds();
            clock.afterMs(1000, [&] { noticeUs = clock.microseconds(); }, VirtualClock::ActionKind::NotUserInput);
            clock.afterMs(1000, [&] { clickUs = clock.microseconds(); });
        } else if (startUs >= 0 && timerUs < 0 && clock.microseconds() > startUs) {
            // A pass with the clock already past the start shows that timers run inside the sleep;
            // the first such moment is kept.
            timerUs = clock.microseconds();
        }
    });
    everyPass.start(0);

    EXPECT_TRUE(MCULoader.Load());
    ASSERT_GE(startUs, 0);
    const auto inside = [&](qint64 us) { return us > startUs && us < startUs + waitUs; };
    EXPECT_TRUE(inside(timerUs)) << "a timer fires during the wait";
    EXPECT_TRUE(inside(noticeUs)) << "a notice is taken during the wait";
    EXPECT_GE(clickUs, startUs + waitUs) << "the click waits for the end of the wait";
}

TEST_F(McuLoadTest, CheckWordOfTheImageOrComputed)
{
    Globals.m_Verbose = true;
    EXPECT_TRUE(MCULoader.Load());
    QByteArray word = sampleRuns()[0x4000].left(4);
    // The image stores the word with its lowest byte first, while the log prints the highest
    // first.
    std::reverse(word.begin(), word.end());
    EXPECT_TRUE(view.activity.contains("MCU firmware file check word is x" + QString::fromLatin1(word.toHex().toUpper())));
    EXPECT_TRUE(view.activity.filter("Computed check word").isEmpty());

    // Without a check word the dry pass computes the one that brings the
    // image's sum to a multiple of 2^24.
    QMap<quint32, QByteArray> runs = sampleRuns();
    // Four zero bytes at the start of the image count as having no check word.
    runs[0x4000].replace(0, 4, QByteArray(4, '\0'));
    writeFile(kName, hexImage(runs));
    view.activity.clear();
    EXPECT_TRUE(MCULoader.Load());
    const QStringList computed = view.activity.filter(QRegularExpression("^Computed check word is 0x[0-9A-F]{8}$"));
    ASSERT_EQ(computed.size(), 1);
    const quint32 value = computed[0].mid(26).toUInt(nullptr, 16);
    quint32 sum = 0;
    // The first load left five frames, four with data and the final one, so the second load's data
    // blocks start at position 5.
    for (const QByteArray& block : writesOfSize(133).mid(5, 4))
        for (int i = 4; i < 132; ++i)
            sum += quint8(block[i]);
    // Only the low 24 bits have to vanish. Sums carried over from the first load would break this.
    EXPECT_EQ((sum + value) & 0xFFFFFF, 0u) << "summed from this image only";
}

TEST_F(McuLoadTest, DeviceInItsBootLoaderStartsAtTheIdentify)
{
    device->setMode(V7Device::Mode::BootLoader);
    // Here the program's stored state agrees with the device, which lets the loader skip both the
    // refresh and the switch command.
    Globals.m_FirmwareStatus = "bootloader";
    EXPECT_TRUE(MCULoader.Load());
    EXPECT_EQ(commands().mid(0, 2), (QStringList{"=", "D"})) << "no refresh and no \"#LDM;\"";
    EXPECT_EQ(device->received(Target::MCU).finalBlocks, 1);
}

TEST_F(McuLoadTest, StaleMainStateDoesNotStopTheLoadOfADeviceInItsBootLoader)
{
    // Only the device is switched; the program still believes that the main firmware is running.
    // The loader has to find out for itself and leave "#LDM;" out.
    device->setMode(V7Device::Mode::BootLoader);
    EXPECT_TRUE(MCULoader.Load());
    EXPECT_FALSE(commands().contains("#LDM;"));
    EXPECT_EQ(device->received(Target::MCU).finalBlocks, 1);
}

// One way for the device to spoil the handshake. The lines are those expected between the header
// and the failure text; an empty list means that no further reason is given.
struct HandshakeCase {
    const char* name;
    std::function<void(V7Device::Config&)> setUp;
    QStringList lines;
};

class McuHandshake : public McuLoadTest, public ::testing::WithParamInterface<HandshakeCase> {};

TEST_P(McuHandshake, FailureSendsNoBlock)
{
    GetParam().setUp(device->config());
    EXPECT_FALSE(MCULoader.Load());
    EXPECT_EQ(view.activity, header() + GetParam().lines + QStringList{kFailed});
    EXPECT_TRUE(writesOfSize(133).isEmpty());
    // A single entry holding the old revision: the label is not set to "Loading" when the
    // handshake fails.
    EXPECT_EQ(view.installed[FirmwareImage::MCU], QStringList{Globals.m_strMcuVersion});
}

INSTANTIATE_TEST_SUITE_P(
    Devices, McuHandshake,
    ::testing::Values(HandshakeCase{"IdentityInCapitals", [](V7Device::Config& c) { c.bootIdentity = "V7"; }, {}},
                      HandshakeCase{"NoEcho", [](V7Device::Config& c) { c.downloadEcho = ""; },
                                    {"V7 Bootstrap Loader did not echo \"D\"", "Remove V7 power and retry firmware load"}},
                      HandshakeCase{"Silent", [](V7Device::Config& c) { c.silent = true; }, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(McuLoadTest, LowerCaseEchoIsEnough)
{
    // Together with the "NoEcho" case this shows that the echo may be in either case but may not
    // be missing.
    device->config().downloadEcho = "d";
    EXPECT_TRUE(MCULoader.Load());
}

TEST_F(McuLoadTest, BlockGivenUpFailsTheImageWithoutTheFinalBlock)
{
    // Entry 1 is the second block, at 0x4080, and it is refused ten times.
    device->config().mcuFaults[1] = V7Device::refused(10);
    EXPECT_FALSE(MCULoader.Load());
    // One write for the first block and ten tries for the second.
    EXPECT_EQ(writesOfSize(133).size(), 11);
    EXPECT_EQ(device->received(Target::MCU).finalBlocks, 0);
    EXPECT_FALSE(writesOfSize(133).contains(kMcuFinal));
    // The port is still there, so the loader waits and reads the revision even after a failed
    // block. The "--" stands for a read without an answer.
    EXPECT_EQ(activityFrom("V7 Block write failed at address: 0x4080"),
              (QStringList{"V7 Block write failed at address: 0x4080", "Waiting 20 seconds for reset to complete",
                           "Loaded V7 firmware revision01.36\nV7 responded with revision --",
                           "MCU verification failed. Reload MCU firmware.", kFailed}));
}

class McuDeviceGoesAway : public McuLoadTest, public ::testing::WithParamInterface<bool> {};

TEST_P(McuDeviceGoesAway, MidImageFailsWithoutTheFinalBlock)
{
    // Both ways lose the device after two blocks. Update 1 starts the bar and updates 2 and 3
    // follow the first two blocks, so unplugging at 3 makes the third block, at 0x4100, the one
    // that fails.
    if (GetParam())
        view.onProgress = [this](int update) {
            if (update == 3)
                port->unplug();
        };
    else
        device->config().vanishAfterBlocks = 2;
    EXPECT_FALSE(MCULoader.Load());
    EXPECT_EQ(device->received(Target::MCU).finalBlocks, 0);
    EXPECT_FALSE(writesOfSize(133).contains(kMcuFinal));
    EXPECT_TRUE(view.activity.contains("V7 Block write failed at address: 0x4100"));
    EXPECT_EQ(view.activity.last(), kFailed);
    EXPECT_EQ(view.installed[FirmwareImage::MCU].last(), "--") << "the label shows the fresh read";
}

INSTANTIATE_TEST_SUITE_P(Ways, McuDeviceGoesAway, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Unplugged" : "StopsAnswering"; });

// An image of the installed revision: the revision held from before the
// load matches the file, so only the load's own read can tell.
class McuReadFailsAfterTheLoad : public McuLoadTest, public ::testing::WithParamInterface<int> {};

TEST_P(McuReadFailsAfterTheLoad, IsNeverReportedComplete)
{
    // File, installed revision and later answer are all 01.35, so comparing with the value held
    // from before would wrongly pass.
    view.available[FirmwareImage::MCU] = "01.35";
    device->config().revisionsAfterLoad["#RVM;"] = "01.35";
    device->config().vanishAfterBlocks = GetParam();
    EXPECT_FALSE(MCULoader.Load());
    EXPECT_FALSE(view.history.contains("MCU firmware load is complete")) << view.history.join(" | ").toStdString();
    EXPECT_FALSE(loadingSink.messages().contains("MCU firmware load is complete"));
    EXPECT_EQ(activityFrom("Loaded V7 firmware revision01.35\nV7 responded with revision --"),
              (QStringList{"Loaded V7 firmware revision01.35\nV7 responded with revision --",
                           "MCU verification failed. Reload MCU firmware.", kFailed}));
}

// Gone in the middle of the image, and after its last data block.
INSTANTIATE_TEST_SUITE_P(Moments, McuReadFailsAfterTheLoad, ::testing::Values(2, 3));

// Unplugged after two blocks: nothing more is tried or waited for on the port.
TEST_F(McuLoadTest, PortThatGoesAwayEndsTheLoadAtOnce)
{
    view.onProgress = [this](int update) {
        if (update == 3)
            port->unplug();
    };
    // This is virtual time, so the limit below measures the waits the loader asks for and not the
    // speed of the machine.
    const qint64 start = clock.microseconds();
    EXPECT_FALSE(MCULoader.Load());
    EXPECT_LT(clock.microseconds() - start, 3'000'000) << "no retries, no restart wait, no revision reads";
    // With the port gone the third block is not even written, whereas a refused block is tried ten
    // times.
    EXPECT_EQ(writesOfSize(133).size(), 2);
    EXPECT_EQ(device->received(Target::MCU).finalBlocks, 0);
    // The restart wait and the verification lines that follow a failed block on a live port are
    // absent here.
    EXPECT_EQ(activityFrom("V7 Block write failed at address: 0x4100"),
              (QStringList{"V7 Block write failed at address: 0x4100", kFailed}));
    EXPECT_TRUE(port->gone());
    EXPECT_EQ(Globals.m_FirmwareStatus, "Unknown");
    EXPECT_EQ(view.installed[FirmwareImage::MCU].last(), "--");
}

TEST_F(McuLoadTest, CancelNoGoesOnAndYesEndsTheImage)
{
    // The first question is answered "No" and the second "Yes".
    prompts.cautionAnswers = {false, true};
    // Update 1 starts the bar; each later one follows a block.
    view.onProgress = [](int update) {
        // Update 2 follows the first block, where "No" lets the second one go out. Update 3
        // follows that block, where "Yes" stops the image.
        if (update == 2 || update == 3)
            Globals.m_cancelling = true;
    };
    // A cancel is not reported as a failure: Load() returns true, so a caller has to look at
    // m_cancelling to know that it must stop.
    EXPECT_TRUE(MCULoader.Load());
    EXPECT_EQ(prompts.cautionMessages,
              QStringList(2, "Are you sure you wish to close the V7 Utility while loading firmware?"));
    EXPECT_EQ(writesOfSize(133).size(), 2) << "one block after \"No\", none after \"Yes\"";
    EXPECT_EQ(device->received(Target::MCU).finalBlocks, 0);
    EXPECT_LT(clock.sleptMs(), 20000) << "no restart wait";
    EXPECT_TRUE(Globals.m_cancelling) << "the sequence stops on it";
    EXPECT_EQ(activityFrom("V7 firmware load was cancelled."),
              (QStringList{"V7 firmware load was cancelled.", "Turn V7 off and back on to reset.",
                           "The V7 may remain in bootloader state until firmware  is loaded."}));
    // The label returns to the revision held from before, since no new one is read after a cancel.
    EXPECT_EQ(view.installed[FirmwareImage::MCU], (QStringList{"Loading", "01.35"}));
}

TEST_F(McuLoadTest, StaleCancelIsForgottenWhenTheDeviceTakesOver)
{
    // Set before Load(), so it cannot concern this load; keeping it would bring up the question at
    // the first block.
    Globals.m_cancelling = true;
    EXPECT_TRUE(MCULoader.Load());
    EXPECT_TRUE(prompts.cautionMessages.isEmpty());
}

TEST_F(McuLoadTest, RevisionMismatchIsMirroredToTheMainLog)
{
    // The file is 01.36. A wrong answer still counts as an answer, so Load() succeeds and the
    // mismatch is reported in the log.
    device->config().revisionsAfterLoad["#RVM;"] = "01.34";
    EXPECT_TRUE(MCULoader.Load()) << "the device answered";
    EXPECT_EQ(view.activity.last(), "MCU verification failed. Reload MCU firmware.");
    // Unlike after a good load, the flag stays set, so later status text keeps going to the main
    // log as well.
    EXPECT_TRUE(Globals.m_UpdateStatusField);
    Globals.SetStatusText("next line");
    EXPECT_EQ(loadingSink.messages(), (QStringList{"MCU verification failed. Reload MCU firmware.", "next line"}));
}

// A damaged file with what it should cause: lines go to the activity log between header and
// failure text, boxes are the messages put to the user.
struct BadFile {
    const char* name;
    QByteArray file;
    QStringList lines;
    QStringList boxes;
};

class McuBadFile : public McuLoadTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(McuBadFile, IsRefusedBeforeTheDeviceIsTouched)
{
    writeFile(kName, GetParam().file);
    EXPECT_FALSE(MCULoader.Load());
    EXPECT_EQ(view.activity, header() + GetParam().lines + QStringList{kFailed});
    EXPECT_EQ(prompts.messages, GetParam().boxes);
    // Nothing was written, not even a refresh, so a bad file cannot leave the device in its boot
    // loader.
    EXPECT_TRUE(device->wire().isEmpty());
}

const QByteArray kImage = hexImage(sampleRuns());
const QString kNotValid = QStringLiteral("Verification of V7 firmware file \"v7m0136.hex\" failed");

// The first case cuts the end record off the tail, the second puts a character that is no hex
// digit into a record, and the third has a well-formed 8-byte record at 0x4000, a length the
// loader does not take inside the window.
INSTANTIATE_TEST_SUITE_P(
    Files, McuBadFile,
    ::testing::Values(
        BadFile{"WithoutEndRecord", kImage.left(kImage.size() - 13),
                {"End File record was not found", "Expected start character \":\" not found", kNotValid,
                 "Firmware file validation failed"},
                {}},
        BadFile{"Corrupt", QByteArray(kImage).replace(200, 1, "#"),
                {"Intel Hex checksum verification failed", kNotValid, "Firmware file validation failed"},
                {"ERROR: Bad character in BIN file"}},
        BadFile{"ShortRecordInTheWindow", hexRecord(0, 0x4000, pattern(8, 1)) + hexRecord(1, 0, {}),
                {"intelHex unexpected record length", "File does not pass zero checksum test. Sum is 0x\"0"},
                {"Checksum verification failed.."}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(McuLoadTest, MissingFileFailsWithTheValidationLines)
{
    // No file has this name, so the result is the plain validation failure without a line about
    // the contents.
    VersionedFilename.m_mstrPath = "-";
    EXPECT_FALSE(MCULoader.Load());
    const QStringList lines{"Verification of V7 firmware file \"-\" failed", "Firmware file validation failed", kFailed};
    EXPECT_EQ(view.activity, header() + lines);
}

TEST_F(McuLoadTest, AnImageThatIsNoRegularFileFailsLikeAMissingOne)
{
    const QString folder = Globals.m_FolderPath;
    // A FIFO feeds a good image to whoever waits in its open.
    TestFifo fifo(folder + "fifo.hex", hexImage(sampleRuns()));
    // A link to the FIFO is tried too, so the check has to look at what the link leads to and not
    // at the link.
    ASSERT_TRUE(QFile::link(folder + "fifo.hex", folder + "to-fifo.hex"));
    ASSERT_TRUE(QDir().mkpath(folder + "folder.hex"));
    ASSERT_TRUE(QFile::link("/dev/null", folder + "null.hex"));
    // The FIFO would deliver a valid image, so its refusal rests on the kind of file and not on
    // the contents.
    for (const QString name : {"fifo.hex", "to-fifo.hex", "folder.hex", "null.hex"}) {
        SCOPED_TRACE(name.toStdString());
        VersionedFilename.m_mstrPath = name;
        EXPECT_FALSE(MCULoader.Load());
        const QStringList lines{"Verification of V7 firmware file \"" + name + "\" failed",
                                "Firmware file validation failed", kFailed};
        // Holds on each pass because a load starts with an emptied activity log; lines from the
        // previous name would break the comparison.
        EXPECT_EQ(view.activity, header() + lines);
    }
    // Checked once after the loop, which covers the four names together.
    EXPECT_TRUE(device->wire().isEmpty());
}

} // namespace
