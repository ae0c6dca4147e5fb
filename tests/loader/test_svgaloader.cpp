/*
 * Runs SVGALoader.Load() against a simulated V7 and compares the bytes on the wire, the activity
 * lines and the result with what a load should give. SetUp writes a sample image and sets the
 * versions. Where a test needs another case, it changes a device answer, the file or the cancel
 * flag before it calls Load(), because the whole sequence runs inside that call. Globals is shared
 * with the loader, so the cancel tests also check that its flag is cleared again.
 */
#include "core/Globals.h"
#include "core/OSXVersionInfo.h"
#include "core/VersionedFilename.h"
#include "loader/BlockExchange.h"
#include "loader/SVGALoader.h"
#include "tests/loader/LoaderFixture.h"

namespace {

using Target = V7Device::Target;

const QString kName = QStringLiteral("v7s0121.hex");
const QString kFailed = QStringLiteral(
    "SVGA programming failed.\n\nVerify file source and version.Turn the V7 off and back on, then re-try the firmware load.");

// A record below the window, a full block, an erased block, a partial
// block, the window's last address and one above it.
QMap<quint32, QByteArray> sampleRuns()
{
    return {{0x1CFFFFF0, pattern(16, 1)},          {0x1D000000, pattern(512, 2)},
            {0x1D000200, QByteArray(512, char(0xFF))}, {0x1D000400, pattern(80, 3)},
            {0x1D080000, pattern(16, 4)},          {0x1D080010, pattern(16, 5)}};
}

QByteArray svgaBlock(quint32 address, const QByteArray& data)
{
    // Four address bytes, 512 data bytes and one checksum byte make 517. Short data is filled with
    // 0xFF, so the 80-byte run gets 432 fill bytes.
    QByteArray block = QByteArray(4, '\0') + data + QByteArray(512 - data.size(), char(0xFF)) + '\0';
    for (int i = 0; i < 4; ++i)
        block[i] = char(address >> (8 * i));
    setBlockChecksum(block);
    return block;
}

// The checksum 0x74 makes the block sum to 0 modulo 256: three 0xFF and 0x8F give 140, the 512
// fill bytes add 0, and 140 + 116 is 256.
const QByteArray kSvgaFinal = QByteArray::fromHex("FFFFFF8F") + QByteArray(512, char(0xFF)) + char(0x74);

class SvgaLoadTest : public LoaderTest {
protected:
    void SetUp() override
    {
        LoaderTest::SetUp();
        VersionedFilename.m_sstrPath = kName;
        view.available[FirmwareImage::SVGA] = "01.21";
        Globals.m_strSVGAVersion = "01.20";
        // The device reports 01.21 only after a final block and a later "#RST;", so the reported
        // revision shows whether the load went through.
        device->config().revisionsAfterLoad["#RVS;"] = "01.21";
        writeFile(kName, hexImage(sampleRuns()));
    }

    QStringList commands() const
    {
        QStringList out;
        for (const V7Device::WireChunk& chunk : device->wire()) {
            // Blocks fail the length test; revision queries and anything holding '=' are dropped,
            // so the lists below show just handshake and mode commands.
            if (chunk.bytes.size() < 20 && !chunk.bytes.startsWith("#RV") && !chunk.bytes.contains('='))
                out.append(QString::fromLatin1(chunk.bytes));
        }
        return out;
    }
};

TEST_F(SvgaLoadTest, LoadsThroughThePassThroughAndRestartsTheDevice)
{
    EXPECT_TRUE(SVGALoader.Load());

    const QMap<quint32, QByteArray> runs = sampleRuns();
    // Three of the six runs reach the wire: the two outside the window and the erased one are
    // missing, and the 16 bytes at 0x1D080000 are followed by 0xFF, not by the run at 0x1D080010.
    const QList<QByteArray> blocks{svgaBlock(0x1D000000, runs[0x1D000000]), svgaBlock(0x1D000400, runs[0x1D000400]),
                                   svgaBlock(0x1D080000, runs[0x1D080000]), kSvgaFinal};
    EXPECT_EQ(writesOfSize(517), blocks) << "the erased block is skipped";
    EXPECT_EQ(blocks[0].left(4), QByteArray::fromHex("0000001D")) << "least significant byte first";
    EXPECT_EQ(device->received(Target::SVGA).bytes.value(0x1D000410), quint8(runs[0x1D000400][0x10]));
    EXPECT_EQ(device->received(Target::SVGA).finalBlocks, 1);
    EXPECT_EQ(commands(), (QStringList{"#LDS;", "U", "E", "D", "#RST;"}));

    const QStringList lines{"Tarvonix V7 Utility for Linux Revision " + QStringLiteral(V7_VERSION),
                            OSXVersionInfo::versionLine(OSXVersionInfo::OSVersion()),
                            "V7 MCU Revision 01.35.  RS232 speed 38400 bit/s.",
                            "Starting SVGA firmware load",
                            "Erasing flash memory",
                            "Sending firmware file \"v7s0121.hex\" to SVGA",
                            "Waiting 15 seconds for V7 to leave passthru",
                            "Waiting 20 seconds for reset to complete",
                            "Loaded SVGA firmware revision 01.21\nSVGA responded with revision 01.21",
                            "SVGA firmware load is complete"};
    EXPECT_EQ(view.activity, lines);
    EXPECT_EQ(view.installed[FirmwareImage::SVGA], (QStringList{"Loading", "01.21"}));
    EXPECT_GE(clock.pausedMs(), 35000);
}

TEST_F(SvgaLoadTest, DeviceInItsBootLoaderGetsNoPassThroughCommand)
{
    device->setMode(V7Device::Mode::SvgaPassThrough);
    Globals.m_FirmwareStatus = "BOOTLOADER";
    EXPECT_TRUE(SVGALoader.Load());
    EXPECT_EQ(commands().first(), "U");
}

TEST_F(SvgaLoadTest, SyncIsTriedSixTimesWithPauses)
{
    device->config().svgaIdentity = "";
    const qint64 pausedBefore = clock.pausedMs();
    EXPECT_FALSE(SVGALoader.Load());
    EXPECT_EQ(commands(), (QStringList{"#LDS;", "U", "U", "U", "U", "U", "U"}));
    // Six tries have five pauses between them, 1250 ms in all; no pause follows the last try.
    EXPECT_EQ(clock.pausedMs() - pausedBefore, 5 * 250);
    EXPECT_EQ(view.activity.mid(4), (QStringList{"No response to SVGA boot block Sync command (U)\n"
                                                 "Turn V7 off and back on to reset and reload SVGA.",
                                                 kFailed}));
}

TEST_F(SvgaLoadTest, LowerCaseSyncReplyIsAccepted)
{
    device->config().svgaIdentity = "v3";
    EXPECT_TRUE(SVGALoader.Load());
}

TEST_F(SvgaLoadTest, MissingEchoEndsTheHandshake)
{
    // The device still enters download mode on "D" but sends no echo, so the loader must stop
    // before the first block.
    device->config().downloadEcho = "";
    EXPECT_FALSE(SVGALoader.Load());
    EXPECT_EQ(view.activity.mid(5), (QStringList{"SVGA Bootstrap Loader did not echo \"D\"",
                                                 "Cycle power and retry firmware load", kFailed}));
    EXPECT_TRUE(writesOfSize(517).isEmpty());
}

TEST_F(SvgaLoadTest, CancelYesEndsTheImageAndClearsTheFlag)
{
    prompts.cautionAnswers = {true};
    // The flag is set when progress reaches 2, after one block has gone out. The loop's own test
    // finds it and asks the question that cautionAnswers answers with yes.
    view.onProgress = [](int update) {
        if (update == 2)
            Globals.m_cancelling = true;
    };
    EXPECT_TRUE(SVGALoader.Load());
    EXPECT_EQ(writesOfSize(517).size(), 1);
    EXPECT_EQ(device->received(Target::SVGA).finalBlocks, 0);
    EXPECT_FALSE(Globals.m_cancelling) << "the sequence goes on with the next image";
    EXPECT_EQ(view.activity.last(), "The V7 may remain in bootloader state until firmware  is loaded.");
    EXPECT_FALSE(commands().contains("#RST;"));
}

TEST_F(SvgaLoadTest, CancelSeenByTheSenderFailsTheIncompleteImage)
{
    // The click lands in the next block's trace line, after the loop's test.
    view.onProgress = [this](int update) {
        if (update == 2)
            clock.afterMs(0, [] { Globals.m_cancelling = true; });
    };
    EXPECT_FALSE(SVGALoader.Load());
    EXPECT_TRUE(prompts.cautionMessages.isEmpty());
    // Without a final block the device stays in its download and takes "#RST;" and the revision
    // query as block data, hence the "--" below.
    EXPECT_EQ(device->received(Target::SVGA).finalBlocks, 0);
    EXPECT_TRUE(commands().contains("#RST;")) << "the waits and the restart still run";
    EXPECT_FALSE(Globals.m_cancelling);
    EXPECT_EQ(activityFrom("SVGA Block write failed at address: 0x1D000400"),
              (QStringList{"SVGA Block write failed at address: 0x1D000400",
                           "Waiting 15 seconds for V7 to leave passthru", "Waiting 20 seconds for reset to complete",
                           "Loaded SVGA firmware revision 01.21\nSVGA responded with revision --",
                           "SVGA verification failed. Reload SVGA firmware.", "SVGA firmware load was cancelled.",
                           "Turn V7 off and back on to reset.",
                           "The V7 may remain in bootloader state until firmware  is loaded.", kFailed}));
}

TEST_F(SvgaLoadTest, ShortRecordInTheWindowSkipsTheFinalBlock)
{
    // The type 4 record sets the upper address 0x1D00, so the 8 data bytes fall at 0x1D000000,
    // inside the window.
    writeFile(kName, hexRecord(4, 0, QByteArray::fromHex("1D00")) + hexRecord(0, 0, pattern(8, 1))
                         + hexRecord(1, 0, {}));
    EXPECT_FALSE(SVGALoader.Load());
    // The final block is 517 bytes long too, so an empty list rules it out as well.
    EXPECT_TRUE(writesOfSize(517).isEmpty());
    EXPECT_TRUE(commands().contains("#RST;"));
    EXPECT_EQ(activityFrom("intelHex unexpected record length").mid(0, 2),
              (QStringList{"intelHex unexpected record length", "Waiting 15 seconds for V7 to leave passthru"}));
}

TEST_F(SvgaLoadTest, BlockGivenUpFailsTheImageEvenWhenTheDeviceRecovers)
{
    device->config().svgaFaults[0] = V7Device::refused(10);
    // Shorter than the 15 second wait, so the device falls back to its main firmware by itself and
    // can answer the revision query. It says 01.20, since only a final block lets "#RST;" switch
    // to 01.21.
    device->config().passThroughTimeoutUs = 12'000'000;
    EXPECT_FALSE(SVGALoader.Load());
    EXPECT_EQ(device->received(Target::SVGA).finalBlocks, 0);
    EXPECT_EQ(activityFrom("SVGA Block write failed at address: 0x1D000000").mid(3),
              (QStringList{"Loaded SVGA firmware revision 01.21\nSVGA responded with revision 01.20",
                           "SVGA verification failed. Reload SVGA firmware.", kFailed}));
}

TEST_F(SvgaLoadTest, ValidationFailureTouchesNothing)
{
    // The bytes sum to 0xFF instead of 0; the right checksum for this end record is FF.
    writeFile(kName, ":00000001FE");
    EXPECT_FALSE(SVGALoader.Load());
    EXPECT_TRUE(device->wire().isEmpty());
    EXPECT_EQ(view.activity.mid(4), (QStringList{"Intel Hex checksum verification failed",
                                                 "Verification of SVGA firmware file \"v7s0121.hex\" failed", kFailed}));
}

} // namespace
