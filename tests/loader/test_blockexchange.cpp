/*
 * Checks how a single block is sent and answered in the MCU, SVGA and FPGA protocols, without
 * running a whole load. A Protocol value carries the block length and the calls into the global
 * loader, so one test body can serve several loaders. Faults are planted in the device's
 * configuration first, then download mode is entered, which clears the wire record, and then the
 * block is sent. The tests compare return values, writes of block length, log lines and the
 * simulated clock.
 */
#include "core/Globals.h"
#include "loader/BlockExchange.h"
#include "loader/FPGALoader.h"
#include "loader/MCULoader.h"
#include "loader/SVGALoader.h"
#include "tests/loader/LoaderFixture.h"

#include <QRegularExpression>

namespace {

using Target = V7Device::Target;

// The lengths follow from the layout that the final blocks below show: 4 + 128 + 1 = 133 for MCU,
// 4 + 512 + 1 = 517 for SVGA and 2 + 528 + 1 = 531 for FPGA. The function pointers hold lambdas
// without captures, which reach the loaders as globals.
struct Protocol {
    const char* name;
    Target target;
    int length;
    bool (*send)(const QByteArray&, quint32, const QString&);
    void (*sendFinal)();
};

const Protocol kMcu{"MCU", Target::MCU, 133,
                    [](const QByteArray& b, quint32 n, const QString& e) { return MCULoader.WriteBlockToRadio(b, n, e); },
                    [] { MCULoader.ComposePostLoadReset(); }};
const Protocol kSvga{"SVGA", Target::SVGA, 517,
                     [](const QByteArray& b, quint32 n, const QString& e) { return SVGALoader.WriteBlockToRadio(b, n, e); },
                     [] { SVGALoader.ComposePostLoadReset(); }};
const Protocol kFpga{"FPGA", Target::FPGA, 531,
                     [](const QByteArray& b, quint32 n, const QString& e) { return FPGALoader.WriteBlockToRadio(b, n, e); },
                     [] { FPGALoader.ComposePostLoadReset(); }};

// A device whose loader for the protocol takes blocks.
class BlockTest : public LoaderTest {
protected:
    void enterDownload(const Protocol& p)
    {
        switch (p.target) {
        case Target::MCU: device->setMode(V7Device::Mode::BootLoader); break;
        case Target::SVGA: device->setMode(V7Device::Mode::SvgaPassThrough); break;
        case Target::FPGA: device->setMode(V7Device::Mode::FpgaPassThrough); break;
        }
        // In the MCU and SVGA modes the device must echo a "D" before blocks are sent; for FPGA,
        // setting the mode is enough.
        if (p.target != Target::FPGA) {
            port->write("D");
            clock.sleepMs(10);
            ASSERT_EQ(port->readAll(), "D");
        }
        // Drops the handshake from the record, so later counts see blocks only.
        device->clearWire();
    }

    // Takes effect when the loader is entered.
    void faultFirstBlock(const Protocol& p, const V7Device::BlockFault& fault)
    {
        auto& faults = p.target == Target::MCU    ? device->config().mcuFaults
                       : p.target == Target::SVGA ? device->config().svgaFaults
                                                  : device->config().fpgaFaults;
        faults[0] = fault;
    }

    static QByteArray dataBlock(const Protocol& p)
    {
        QByteArray block = pattern(p.length, 3);
        setBlockChecksum(block);
        return block;
    }

    QStringList linesMatching(const char* pattern) const
    {
        return view.activity.filter(QRegularExpression(QLatin1String(pattern)));
    }
};

struct ReplyCase {
    const char* name;
    QList<QByteArray> answers;
    bool accepted;
    int attempts;
    QString retryLine;
};

class BlockReplies : public BlockTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(BlockReplies, ReplyDecidesEachAttempt)
{
    const ReplyCase& c = GetParam();
    faultFirstBlock(kMcu, {c.answers, 0});
    enterDownload(kMcu);
    // 0x4070 is 16496 in decimal, the form in which the retry line gives the address.
    MCULoader.m_dwLastPlacedAddress = 0x4070;
    const QByteArray block = dataBlock(kMcu);
    const qint64 start = clock.ticks();

    EXPECT_EQ(MCULoader.WriteBlockToRadio(block, 133, "AN"), c.accepted);

    EXPECT_EQ(writesOfSize(133), QList<QByteArray>(c.attempts, block));
    // Acceptance at attempt n leaves n - 1 retries, so the tenth attempt leaves 9, while giving up
    // leaves 10.
    EXPECT_EQ(MCULoader.m_dwCurrentBlockRetries, quint32(c.accepted ? c.attempts - 1 : 10));
    EXPECT_EQ(view.activity, c.retryLine.isEmpty() ? QStringList() : QStringList{c.retryLine});
    // Only an answer that could be the expected one ends a wait early.
    int waitedOut = 0;
    // The check for an empty answer comes first because contains() is true for an empty array. "a"
    // and "N" end the wait, and so does "AN", although it is not accepted; "x" and silence cost
    // the full 151 ticks. Nine silent attempts and an accepted tenth must thus take at least 1359
    // ticks and fewer than 1359 + 22 = 1381.
    for (const QByteArray& answer : c.answers)
        waitedOut += answer.isEmpty() || !QByteArray("AN").contains(answer.toUpper());
    EXPECT_GE(clock.ticks() - start, 151 * waitedOut);
    EXPECT_LT(clock.ticks() - start, 151 * waitedOut + 2 * c.attempts + 2);
}

// A listed answer takes the place of the device's own for one attempt, and once the list is used
// up the block is accepted: {"N"} gives two attempts, nine empty answers give ten.
INSTANTIATE_TEST_SUITE_P(
    Mcu, BlockReplies,
    ::testing::Values(ReplyCase{"LowerCaseAccepts", {"a"}, true, 1, {}},
                      ReplyCase{"RefusalIsRetriedAtOnce", {"N"}, true, 2, "Retry 1 successful at address 16496"},
                      ReplyCase{"BothCharactersInOneReadFail", {"AN"}, true, 2, "Retry 1 successful at address 16496"},
                      ReplyCase{"GarbledReplyTimesOut", {"x"}, true, 2, "Retry 1 successful at address 16496"},
                      ReplyCase{"AcceptedAtTheTenthAttempt", QList<QByteArray>(9, {}), true, 10,
                                "Retry 9 successful at address 16496"},
                      ReplyCase{"NeverAnsweredGivesUpAfterTen", QList<QByteArray>(10, {}), false, 10, {}}),
    [](const auto& info) { return std::string(info.param.name); });

class EveryProtocol : public BlockTest, public ::testing::WithParamInterface<Protocol> {};

TEST_P(EveryProtocol, VerboseTracesPerBlockOrPerAttempt)
{
    const Protocol& p = GetParam();
    Globals.m_Verbose = true;
    // Two refusals and then an acceptance make three attempts, hence two "N" lines, one "A" line
    // and retry number 2.
    faultFirstBlock(p, V7Device::refused(2));
    enterDownload(p);
    const QByteArray block = dataBlock(p);
    ASSERT_TRUE(p.send(block, quint32(p.length), "AN"));

    const QString dump = QString::fromLatin1(block.toHex().toUpper());
    const QString send = QStringLiteral("Send %1 bytes %2%3").arg(p.length).arg(p.target == Target::MCU ? "0x" : "", dump);
    EXPECT_EQ(view.activity.count(send), p.target == Target::MCU ? 1 : 3);
    EXPECT_EQ(linesMatching("^Response \"N\"    \\d+ msec$").size(), 2);
    EXPECT_EQ(linesMatching("^Response \"A\"    \\d+ msec$").size(), 1);
    EXPECT_EQ(linesMatching("^Retry 2 successful at address \\d+$").size(), 1);
}

TEST_P(EveryProtocol, FinalBlockOnTheWireAndItsFailureLine)
{
    const Protocol& p = GetParam();
    // The last byte brings the sum of the block to 0 modulo 256. For MCU, 3 * 0xFF + 0xF5 + 128 *
    // 0xFF is 33650, which is 0x72 modulo 256, and 0x72 + 0x8E = 0x100.
    const QByteArray expected = p.target == Target::MCU
                                    ? QByteArray::fromHex("FFFFFFF5") + QByteArray(128, char(0xFF)) + char(0x8E)
                                : p.target == Target::SVGA
                                    ? QByteArray::fromHex("FFFFFF8F") + QByteArray(512, char(0xFF)) + char(0x74)
                                    : QByteArray::fromHex("FFFF") + QByteArray(528, '\0') + char(0x02);
    enterDownload(p);
    const qint64 pausedBefore = clock.pausedMs();
    p.sendFinal();
    EXPECT_EQ(writesOfSize(p.length), QList<QByteArray>{expected});
    EXPECT_EQ(device->received(p.target).finalBlocks, 1);
    EXPECT_EQ(clock.pausedMs() - pausedBefore, p.target == Target::FPGA ? 500 : 0);
    EXPECT_TRUE(view.activity.isEmpty());

    // In the main firmware nothing answers the block.
    device->setMode(V7Device::Mode::Main);
    Globals.m_strCaption = "FPGA 2";
    // The FPGA failure line is built from this caption and block number.
    FPGALoader.m_dwBlockCurrent = 7;
    p.sendFinal();
    // The wire record still holds the accepted block from above, so ten failed attempts bring the
    // count to 11.
    EXPECT_EQ(writesOfSize(p.length).size(), 11);
    EXPECT_EQ(view.activity, QStringList{p.target == Target::MCU    ? "V7 Final Block write failed"
                                         : p.target == Target::SVGA ? "SVGA Final Block write failed"
                                                                    : "FPGA 2 Final Block 7 write failed"});
}

INSTANTIATE_TEST_SUITE_P(Protocols, EveryProtocol, ::testing::Values(kMcu, kSvga, kFpga),
                         [](const auto& info) { return std::string(info.param.name); });

class CancellableProtocol : public EveryProtocol {};

TEST_P(CancellableProtocol, CancelSeenBeforeTheWriteEndsTheSendAfterItsWait)
{
    const Protocol& p = GetParam();
    Globals.m_Verbose = true;
    enterDownload(p);
    clock.afterMs(0, [] { Globals.m_cancelling = true; });
    const QByteArray block = dataBlock(p);
    // The send fails although nothing was refused: it logs no response even in verbose mode, and
    // it does not try again.
    EXPECT_FALSE(p.send(block, quint32(p.length), "AN"));
    EXPECT_EQ(writesOfSize(p.length), QList<QByteArray>{block}) << "the attempt still writes its block";
    EXPECT_TRUE(linesMatching("^Response").isEmpty());
    EXPECT_TRUE(Globals.m_cancelling) << "the loader acts on the flag";
}

TEST_P(CancellableProtocol, CancelClickedDuringAnAcceptedWaitIsLeftForTheLoader)
{
    const Protocol& p = GetParam();
    // An empty answer list with a delay still gets the block accepted, only later, so that the
    // click at 20 ms falls inside the wait.
    faultFirstBlock(p, {{}, 50'000});
    enterDownload(p);
    clock.afterMs(20, [] { Globals.m_cancelling = true; });
    EXPECT_TRUE(p.send(dataBlock(p), quint32(p.length), "AN"));
    EXPECT_TRUE(Globals.m_cancelling);
}

// MCU is left out because its sender does not look at the flag, as the next test shows.
INSTANTIATE_TEST_SUITE_P(Protocols, CancellableProtocol, ::testing::Values(kSvga, kFpga),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BlockTest, McuSenderIgnoresTheCancelFlag)
{
    enterDownload(kMcu);
    Globals.m_cancelling = true;
    EXPECT_TRUE(MCULoader.WriteBlockToRadio(dataBlock(kMcu), 133, "AN"));
    EXPECT_EQ(device->received(Target::MCU).dataBlocks, 1);
}

TEST_F(BlockTest, SendsOnlyCountBytes)
{
    enterDownload(kMcu);
    // These are five bytes more than the count. Sending them too would make a write of 138 bytes,
    // which the search for 133 would miss.
    QByteArray block = dataBlock(kMcu) + "extra";
    EXPECT_TRUE(MCULoader.WriteBlockToRadio(block, 133, "AN"));
    EXPECT_EQ(writesOfSize(133).size(), 1);
}

} // namespace
