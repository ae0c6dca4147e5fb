/*
 * Feeds small files to the Intel HEX reader of the MCU loader and checks what it accepts, what it
 * logs and which addresses it yields. A table of files goes through Verify; later tests step
 * through an opened image with startFile and ReadNext, or call ValidateIntelHex, which takes a
 * bare file name and adds a verdict line. The reader's state lives in the global MCULoader, so
 * some tests run several files in a row to see what carries over.
 */
#include "core/Globals.h"
#include "loader/MCULoader.h"
#include "tests/loader/LoaderFixture.h"

namespace {

const QString kEndFile = QStringLiteral("End File record was not found");
const QString kNoStart = QStringLiteral("Expected start character \":\" not found");
const QString kChecksum = QStringLiteral("Intel Hex checksum verification failed");
const QString kType = QStringLiteral("Intel Hex file contains an unrecognized record type");
const QString kAddressLength = QStringLiteral("Intel Hex extended address record is not 2 bytes long");

// A record from hexRecord ends in a line end of two characters, while kEnd has none; the table
// relies on that difference.
const QByteArray kData = hexRecord(0, 0x0010, pattern(16, 1));
// The bytes 00 00 00 01 FF add up to 0x100, so the checksum holds. With FE in the last place the
// sum is 0xFF and the record is refused.
const QByteArray kEnd = ":00000001FF";

struct HexCase {
    const char* name;
    QByteArray file;
    bool ok;
    QStringList lines;
    int boxes = 0;
};

class IntelHexTable : public LoaderTest, public ::testing::WithParamInterface<HexCase> {};

TEST_P(IntelHexTable, VerifyResultLinesAndBoxes)
{
    const HexCase& c = GetParam();
    writeFile("image.hex", c.file);
    EXPECT_EQ(MCULoader.Verify(Globals.m_FolderPath + "image.hex"), c.ok);
    EXPECT_EQ(view.activity, c.lines);
    EXPECT_EQ(prompts.messages, QStringList(c.boxes, "ERROR: Bad character in BIN file"));
}

QByteArray withBlank(QByteArray record, int at)
{
    record[at] = ' ';
    return record;
}

// A file may stop without an end record only if a data record is its very last text: kData passes
// without its line end, but with it the reader looks for another record and fails. Line ends are
// skipped even inside a record. A blank is not: inside a record it brings the box and a checksum
// failure, between records the missing start character. In :40000000zz the count 0x40 asks for 64
// data bytes, which reach into the records that follow.
INSTANTIATE_TEST_SUITE_P(
    Records, IntelHexTable,
    ::testing::Values(
        HexCase{"EndRecordAlone", kEnd, true, {}},
        HexCase{"EndRecordWithBadChecksum", ":00000001FE", false, {kChecksum}},
        HexCase{"LastDataRecordEndsTheFile", kData.chopped(2), true, {}},
        HexCase{"LineEndAfterLastDataRecord", kData, false, {kEndFile, kNoStart}},
        HexCase{"AddressRecordLast", kData + hexRecord(4, 0, QByteArray::fromHex("0001")), false,
                {kEndFile, kNoStart}},
        HexCase{"StartAddressRecordLast", kData + hexRecord(5, 0, QByteArray::fromHex("00004000")), false,
                {kEndFile, kNoStart}},
        HexCase{"StartRecordsAreSkipped",
                hexRecord(3, 0, QByteArray::fromHex("00004000")) + hexRecord(5, 0, QByteArray::fromHex("00004000"))
                    + kData + kEnd,
                true, {}},
        // An address record without its word must not borrow the bytes of
        // the record before.
        HexCase{"LinearAddressRecordWithoutData", kData + ":00000004FC" + kEnd, false, {kAddressLength}},
        HexCase{"SegmentAddressRecordOfOneByte", hexRecord(2, 0, QByteArray::fromHex("10")) + kEnd, false,
                {kAddressLength}},
        HexCase{"LinearAddressRecordOfThreeBytes", hexRecord(4, 0, QByteArray::fromHex("000100")) + kEnd, false,
                {kAddressLength}},
        HexCase{"AddressRecordsOfTwoBytes",
                hexRecord(2, 0, QByteArray::fromHex("1000")) + hexRecord(4, 0, QByteArray::fromHex("0001")) + kData
                    + kEnd,
                true, {}},
        HexCase{"RecordTypeSixRefused", hexRecord(6, 0, {}) + kEnd, false, {kType}},
        HexCase{"NothingAfterTheEndIsRead", kEnd + QByteArray("\r\nrubbish !"), true, {}},
        HexCase{"LineEndsInsideRecordsAndMixedCase",
                kData.left(5).toLower() + "\r" + kData.mid(5, 6) + "\n" + kData.mid(11, 9).toLower() + "\r\n"
                    + kData.mid(20) + "\n\n" + kEnd + "\r",
                true, {}},
        HexCase{"BlankInsideRecord", withBlank(kData, 10) + kEnd, false, {kChecksum}, 1},
        HexCase{"BlankBetweenRecords", kData + " " + kEnd, false, {kNoStart}},
        HexCase{"EmptyFile", "", false, {kEndFile, kNoStart}},
        // A large count byte swallows the following lines; their every
        // non-hexadecimal character fails the read, with one box a pass.
        HexCase{"CorruptRecordOneBox", ":40000000zz" + kData + kData + kData + kData + kEnd, false, {kChecksum}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoaderTest, MissingStartCodeSetsTheErrorCodeAndSuccessClearsIt)
{
    writeFile("bad.hex", kData);
    EXPECT_FALSE(MCULoader.Verify(Globals.m_FolderPath + "bad.hex"));
    EXPECT_EQ(MCULoader.m_dwErrorCode, kNoStartCode);
    writeFile("good.hex", kEnd);
    EXPECT_TRUE(MCULoader.Verify(Globals.m_FolderPath + "good.hex"));
    EXPECT_EQ(MCULoader.m_dwErrorCode, 0u);
}

TEST_F(LoaderTest, MissingFileFailsSilently)
{
    EXPECT_FALSE(MCULoader.Verify(Globals.m_FolderPath + "absent.hex"));
    // This path is the folder itself, which cannot be read as a file.
    EXPECT_FALSE(MCULoader.Verify(Globals.m_FolderPath));
    EXPECT_TRUE(view.activity.isEmpty());
}

TEST_F(LoaderTest, AddressRecordsSetTheOffsetForTheirFileOnly)
{
    const QByteArray data = hexRecord(0, 0x0010, pattern(16, 2));
    writeFile("linear.hex", hexRecord(4, 0, QByteArray::fromHex("0001")) + data + kEnd);
    writeFile("segment.hex", hexRecord(2, 0x1234, QByteArray::fromHex("1000")) + data + kEnd);
    writeFile("plain.hex", data + kEnd);

    ASSERT_TRUE(MCULoader.openImage(Globals.m_FolderPath + "linear.hex"));
    MCULoader.startFile();
    ASSERT_TRUE(MCULoader.ReadNext());
    // The address record supplies the upper half: 0x0001 * 0x10000 + 0x0010. ReadNext deals with
    // that record by itself and returns at the data record.
    EXPECT_EQ(MCULoader.m_dwAddress, 0x00010010u);
    EXPECT_EQ(MCULoader.m_bcb, 16);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(MCULoader.m_abData.data()), 16), pattern(16, 2));

    ASSERT_TRUE(MCULoader.openImage(Globals.m_FolderPath + "segment.hex"));
    MCULoader.startFile();
    ASSERT_TRUE(MCULoader.ReadNext());
    // 0x1000 shifted left by 4 is 0x10000, so both kinds of address record lead to the same
    // address here.
    EXPECT_EQ(MCULoader.m_dwAddress, 0x00010010u) << "the data word shifted by 4; the address field plays no part";

    ASSERT_TRUE(MCULoader.openImage(Globals.m_FolderPath + "plain.hex"));
    MCULoader.startFile();
    ASSERT_TRUE(MCULoader.ReadNext());
    // The offset of 0x10000 from the two files before must be gone by now.
    EXPECT_EQ(MCULoader.m_dwAddress, 0x00000010u);
}

TEST_F(LoaderTest, CountsCharactersWithoutLineEndsAndSetsTheProgressMaximum)
{
    writeFile("end.hex", QByteArray(kEnd) + "\r\n");
    MCULoader.m_dwcbRead = 5;
    ASSERT_TRUE(MCULoader.Verify(Globals.m_FolderPath + "end.hex"));
    // The 11 characters of the record are added to the 5 already there; Verify does not reset the
    // counter.
    EXPECT_EQ(MCULoader.m_dwcbRead, 16u);
    // The file's size of 13 bytes does include the line end; less 100 it is -87, so the value can
    // be negative.
    EXPECT_EQ(MCULoader.m_dwcbSumOfAllFiles, 13 - 100);
}

TEST_F(LoaderTest, EveryPassMayShowTheBadCharacterBoxOnce)
{
    // Both records are bad, yet a pass shows one box. The second pass shows its own, which gives
    // two in total.
    writeFile("bad.hex", withBlank(kData, 3) + withBlank(kData, 4) + kEnd);
    EXPECT_FALSE(MCULoader.Verify(Globals.m_FolderPath + "bad.hex"));
    EXPECT_FALSE(MCULoader.Verify(Globals.m_FolderPath + "bad.hex"));
    EXPECT_EQ(prompts.messages.size(), 2);
}

TEST_F(LoaderTest, ValidationLogsItsVerdictWithTheCaption)
{
    Globals.m_strCaption = "V7";
    writeFile("v7m0136.hex", kEnd);
    writeFile("broken.hex", ":00000001FE");
    EXPECT_TRUE(MCULoader.ValidateIntelHex("v7m0136.hex"));
    EXPECT_TRUE(view.activity.isEmpty()) << "the verified line is verbose-only";
    Globals.m_Verbose = true;
    EXPECT_TRUE(MCULoader.ValidateIntelHex("v7m0136.hex"));
    EXPECT_FALSE(MCULoader.ValidateIntelHex("broken.hex"));
    EXPECT_FALSE(MCULoader.ValidateIntelHex("-"));
    // The name "-" adds only its verdict, with no reason line before it as the checksum failure
    // has.
    EXPECT_EQ(view.activity, (QStringList{"V7 firmware file \"v7m0136.hex\" verified", kChecksum,
                                          "Verification of V7 firmware file \"broken.hex\" failed",
                                          "Verification of V7 firmware file \"-\" failed"}));
}

} // namespace
