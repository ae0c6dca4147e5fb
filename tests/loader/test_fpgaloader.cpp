/*
 * Runs the FPGA loader from start to end against the simulated device, with FPGA 2 as the image
 * under test. The fixture starts from revision 01.02 and lets the device report 01.05 once a load
 * has gone through, so the installed label and the log show whether an image took hold. Tests
 * prepare a good or spoiled image file, adjust the device or the prompts and call Load, then
 * compare the 531-byte writes, the log lines and the labels.
 */
#include "core/Globals.h"
#include "core/OSXVersionInfo.h"
#include "core/VersionedFilename.h"
#include "loader/BlockExchange.h"
#include "loader/FPGALoader.h"
#include "tests/loader/LoaderFixture.h"

#include <QFile>
#include <QtEndian>

namespace {

using Target = V7Device::Target;

const QString kName = QStringLiteral("v7f02_0105.bin");
const QString kFailed = QStringLiteral("FPGA 2 programming failed.\n\n"
                                       "Verify file source and version.Turn the V7 off and back on, then re-try the firmware load.");
const QByteArray kFpgaFinal = QByteArray::fromHex("FFFF") + QByteArray(528, '\0') + char(0x02);

class FpgaLoadTest : public LoaderTest {
protected:
    void SetUp() override
    {
        LoaderTest::SetUp();
        Globals.m_FPGA_ix = 2;
        Globals.m_strFPGA2Version = "01.02";
        VersionedFilename.m_2strpath = kName;
        view.available[FirmwareImage::FPGA2] = "01.05";
        // Takes effect only when a load completes; after one that fails, the device goes on
        // answering 01.02.
        device->config().revisionsAfterLoad["#RVF02;"] = "01.05";
    }

    // These lines open the log before anything that depends on the file, so a file that cannot be
    // opened leaves just these four.
    QStringList header() const
    {
        return {"Tarvonix V7 Utility for Linux Revision " + QStringLiteral(V7_VERSION),
                OSXVersionInfo::versionLine(OSXVersionInfo::OSVersion()),
                "V7 MCU Revision 01.35.  RS232 speed 38400 bit/s.", "Starting FPGA firmware load"};
    }

    int sendsOf(const QByteArray& command) const
    {
        int n = 0;
        for (const V7Device::WireChunk& chunk : device->wire())
            n += chunk.bytes == command;
        return n;
    }
};

class FpgaLengths : public FpgaLoadTest, public ::testing::WithParamInterface<int> {};

TEST_P(FpgaLengths, SendsTheWholeFileIn512ByteBlocks)
{
    const int length = GetParam();
    const QByteArray file = fpgaImageFile(length, 2);
    writeFile(kName, file);
    EXPECT_TRUE(FPGALoader.Load());

    const QList<QByteArray> blocks = writesOfSize(531);
    // Rounds up, so that 528 bytes take 2 blocks and 301 * 512 + 100 bytes take 302. The last of
    // those is number 301, or 0x012D, which needs both bytes of the block number.
    const int count = (length + 511) / 512;
    ASSERT_EQ(blocks.size(), count + 1);
    for (int b = 0; b < count; ++b) {
        SCOPED_TRACE(b);
        const QByteArray data = file.mid(b * 512, 512);
        EXPECT_EQ(qFromLittleEndian<quint16>(blocks[b].constData()), b);
        EXPECT_EQ(blocks[b].mid(2, data.size()), data);
        // A block has 528 bytes between number and checksum but carries at most 512 of the file.
        // The second block of a 528-byte file holds 16 bytes and then 512 zeros.
        EXPECT_EQ(blocks[b].mid(2 + data.size(), 528 - data.size()), QByteArray(528 - data.size(), '\0'));
        quint8 sum = 0;
        for (char c : blocks[b])
            sum += quint8(c);
        EXPECT_EQ(sum, 0);
    }
    EXPECT_EQ(blocks.last(), kFpgaFinal);
    // The comparison stops at the file's length, since the last block may end in padding.
    EXPECT_EQ(device->loadedFpgaImages().value(2).left(length), file);
    EXPECT_EQ(view.progressMaximum, 0);
}

INSTANTIATE_TEST_SUITE_P(Files, FpgaLengths, ::testing::Values(528, 1024, 301 * 512 + 100));

TEST_F(FpgaLoadTest, RunLogsAndRevisionCheck)
{
    writeFile(kName, fpgaImageFile(1124, 2));
    EXPECT_TRUE(FPGALoader.Load());
    EXPECT_EQ(writesOfSize(531)[1].left(2), QByteArray::fromHex("0100"));
    const QStringList lines{"FPGA 2 firmware file \"v7f02_0105.bin\" verified",
                            "Sending firmware file \"v7f02_0105.bin\" to FPGA 2",
                            "Waiting 15 seconds for V7 to leave passthru",
                            "Waiting 5 seconds after FPGA load",
                            "Loaded FPGA 2 firmware revision01.05\nFPGA 2 responded with revision 01.05",
                            "FPGA 2 firmware load is complete"};
    EXPECT_EQ(view.activity, header() + lines);
    EXPECT_EQ(view.installed[FirmwareImage::FPGA2], (QStringList{"Loading", "01.05"}));
    EXPECT_EQ(sendsOf("#LDF;"), 1);
}

struct BadImage {
    const char* name;
    QByteArray file;
};

class FpgaBadImage : public FpgaLoadTest, public ::testing::WithParamInterface<BadImage> {};

TEST_P(FpgaBadImage, FailsTheCheckAndSendsNothing)
{
    writeFile(kName, GetParam().file);
    EXPECT_FALSE(FPGALoader.Load());
    EXPECT_EQ(view.activity, header() + QStringList{"Verification of FPGA 2 firmware file \"v7f02_0105.bin\" failed"});
    EXPECT_TRUE(device->wire().isEmpty());
}

QByteArray withField(QByteArray file, int offset, quint32 value)
{
    qToLittleEndian<quint32>(value, file.data() + offset);
    return file;
}

// The first image is one byte short of the 528-byte header. The length field must hold the size
// less 528, here 472, so 473 is refused. The third image is sound in itself but made for FPGA 3
// while FPGA 2 is being loaded.
INSTANTIATE_TEST_SUITE_P(
    Files, FpgaBadImage,
    ::testing::Values(BadImage{"ShorterThanItsHeader", fpgaImageFile(1000, 2).left(527)},
                      BadImage{"WrongLengthField", withField(fpgaImageFile(1000, 2), 0, 1000 - 527)},
                      BadImage{"OtherImagesIndex", fpgaImageFile(1000, 3)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FpgaLoadTest, ImageTooLongForTheBlockNumberIsRefused)
{
    // One byte more than 65535 full blocks would need a block numbered 65535, which is 0xFFFF and
    // belongs to the final block.
    const qint64 length = qint64(0xFFFF) * 512 + 1;
    QFile file(Globals.m_FolderPath + kName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Only the size may cause the refusal, so the start of a good image is kept, the file is
    // stretched with resize, and the length field is rewritten to match the new size.
    file.write(fpgaImageFile(528, 2).left(356));
    ASSERT_TRUE(file.resize(length));
    file.seek(0);
    QByteArray field(4, '\0');
    qToLittleEndian<quint32>(quint32(length - 528), field.data());
    file.write(field);
    file.close();
    EXPECT_FALSE(FPGALoader.Load());
    EXPECT_EQ(view.activity.last(), "Verification of FPGA 2 firmware file \"v7f02_0105.bin\" failed");
    EXPECT_TRUE(device->wire().isEmpty());
}

TEST_F(FpgaLoadTest, MissingFileLogsOnlyTheHeader)
{
    VersionedFilename.m_2strpath = "-";
    EXPECT_FALSE(FPGALoader.Load());
    EXPECT_EQ(view.activity, header());
}

TEST_F(FpgaLoadTest, AFifoInPlaceOfTheImageFailsLikeAMissingFile)
{
    // The FIFO feeds a good image to whoever waits in its open.
    TestFifo fifo(Globals.m_FolderPath + kName, fpgaImageFile(1000, 2));
    EXPECT_FALSE(FPGALoader.Load());
    EXPECT_EQ(view.activity, header());
    EXPECT_TRUE(device->wire().isEmpty());
}

TEST_F(FpgaLoadTest, SilentPassThroughGetsSixSends)
{
    writeFile(kName, fpgaImageFile(1024, 2));
    device->config().silent = true;
    EXPECT_FALSE(FPGALoader.Load());
    EXPECT_EQ(sendsOf("#LDF;"), 6);
    // Index 5 skips the header and the verified line. No "Sending" line follows, because the
    // device did not answer.
    EXPECT_EQ(view.activity.mid(5), (QStringList{"FPGA 2 Bootstrap Loader did not echo \"D\"",
                                                 "Remove power and retry firmware load", kFailed}));
    EXPECT_GE(clock.ticks(), 6 * 600);
}

TEST_F(FpgaLoadTest, RetryLineNamesTheBlocksOffset)
{
    writeFile(kName, fpgaImageFile(2048, 2));
    // Block 2 starts at 2 * 512 = 1024 in the file, the number the retry line gives.
    device->config().fpgaFaults[2] = V7Device::refused(1);
    EXPECT_TRUE(FPGALoader.Load());
    EXPECT_TRUE(view.activity.contains("Retry 1 successful at address 1024"));
}

TEST_F(FpgaLoadTest, BlockGivenUpFailsTheImageEvenWhenTheDeviceRecovers)
{
    writeFile(kName, fpgaImageFile(2048, 2));
    // Ten refusals use up the attempts for block 1. The 5 second timeout then returns the device
    // to its main firmware within the 15 second wait, so it answers with the old revision and the
    // mismatch is logged as well.
    device->config().fpgaFaults[1] = V7Device::refused(10);
    device->config().passThroughTimeoutUs = 5'000'000;
    EXPECT_FALSE(FPGALoader.Load());
    EXPECT_EQ(device->received(Target::FPGA).finalBlocks, 0);
    EXPECT_EQ(activityFrom("FPGA 2 Block 1 write failed"),
              (QStringList{"FPGA 2 Block 1 write failed", "Waiting 15 seconds for V7 to leave passthru",
                           "Waiting 5 seconds after FPGA load",
                           "Loaded FPGA 2 firmware revision01.05\nFPGA 2 responded with revision 01.02",
                           "FPGA 2 verification failed. Reload FPGA 2 firmware.", kFailed}));
    EXPECT_EQ(view.installed[FirmwareImage::FPGA2].last(), "01.02");
}

TEST_F(FpgaLoadTest, CancelNoThenYes)
{
    writeFile(kName, fpgaImageFile(4096, 2));
    // The first caution is declined and the load goes on; the second is confirmed. Update 2
    // follows block 0 and update 4 follows block 2, which leaves three blocks sent and no final
    // one.
    prompts.cautionAnswers = {false, true};
    // Update 1 starts the bar; each later one follows a block.
    view.onProgress = [](int update) {
        if (update == 2 || update == 4)
            Globals.m_cancelling = true;
    };
    // A confirmed cancel returns true, so the caller does not see it as a failed load.
    EXPECT_TRUE(FPGALoader.Load());
    EXPECT_EQ(writesOfSize(531).size(), 3) << "blocks 0 to 2";
    EXPECT_EQ(device->received(Target::FPGA).finalBlocks, 0);
    EXPECT_FALSE(Globals.m_cancelling);
    EXPECT_EQ(view.activity.mid(view.activity.size() - 3),
              (QStringList{"FPGA 2 firmware load was cancelled.", "Turn V7 off and back on to reset.",
                           "The V7 may remain in bootloader state until firmware  is loaded."}));
    EXPECT_EQ(view.installed[FirmwareImage::FPGA2], (QStringList{"Loading", "01.02"}));
}

} // namespace
