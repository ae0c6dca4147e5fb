/*
 * Runs the save and restore of the 4096-byte configuration memory against a simulated device and
 * checks what went over the line, the file bytes, the prompts and the virtual time taken. A test
 * first sets up the device, often by queuing faults for one block, then calls saveToBytes() or
 * restoreFrom() and compares the recorded commands with a list built here. The memory moves in 128
 * blocks of 32 bytes, and a block gets six attempts before the transfer gives up. The wire log and
 * prompts gather over a whole test, so a test that runs two transfers clears the wire between
 * them.
 */
#include "config/SaveRestoreV7Config.h"
#include "core/Globals.h"
#include "tests/config/ConfigFixture.h"

namespace {

// A reference, not a copy: the error text and port state read through it are those the transfer
// itself has set.
auto& M = SaveRestoreV7Config;
using Fault = V7Device::ConfigFault;

class ConfigTransferTest : public ConfigTest {
protected:
    // The 128 commands of a full save, in order. A block's place is page * 8 + offset / 32, so
    // page 3, offset 96 is entry 27.
    QStringList readCommands() const
    {
        QStringList out;
        for (int page = 0; page < 16; ++page)
            for (int offset = 0; offset < 256; offset += 32)
                out.append(M.FormatERCommand(quint8(page), quint8(offset), 32));
        return out;
    }
    // Replies an exchange's wait took, in virtual milliseconds.
    qint64 timeOf(const std::function<void()>& action)
    {
        // The clock is virtual, so timeouts of many seconds cost the test no real waiting. Parts
        // of a millisecond are cut off.
        const qint64 start = clock.microseconds();
        action();
        return (clock.microseconds() - start) / 1000;
    }
};

TEST_F(ConfigTransferTest, CommandsCarryTheirChecksums)
{
    // The last two digits bring the sum of the bytes to zero modulo 256. For page 3, offset 96: 03
    // + 60 + 20 = 83 hex, and 100 - 83 = 7D.
    EXPECT_EQ(M.FormatERCommand(0, 0, 32), "#ER000020E0;");
    EXPECT_EQ(M.FormatERCommand(3, 96, 32), "#ER0360207D;");
    EXPECT_EQ(M.FormatERCommand(15, 224, 32), "#ER0FE020F1;");
    const quint8 counting[] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(M.FormatEWCommand(2, 32, 8, counting), "#EW0220080102030405060708B2;");
    const QByteArray ones(32, char(0xFF));
    const QString allOnes = M.FormatEWCommand(0, 0, 32, reinterpret_cast<const quint8*>(ones.constData()));
    // The sum can overflow a byte many times: 0x20 + 32 * 0xFF = 0x2000, whose low byte is 0, so
    // the checksum is 00 and not 100.
    EXPECT_EQ(allOnes, "#EW000020" + QString(64, 'F') + "00;");
    // Three characters of command, six of address and length, 64 of data, two of checksum and the
    // semicolon. The unplug test for the restore counts on this length.
    EXPECT_EQ(allOnes.size(), 76);
    EXPECT_EQ(M.ByteArrayToHex(counting, 0), "");
}

TEST_F(ConfigTransferTest, SaveReadsEveryBlockInOrderIntoTheFile)
{
    const QByteArray file = saveToBytes();
    QStringList wire;
    for (const QString& command : readCommands())
        wire.append("38400:" + command);
    EXPECT_EQ(wireLog(), wire) << "nothing else on the line";
    EXPECT_EQ(file, configFile(device->configMemory()));
    EXPECT_EQ(view.maxima, QList<int>{4096});
    EXPECT_EQ(view.value, 4096);
    // One repaint for each block: 4096 / 32.
    EXPECT_EQ(view.barRepaints, 128);
    EXPECT_TRUE(view.lines.isEmpty()) << "no traces without verbose logging";
    EXPECT_TRUE(sink.mainLog.isEmpty());
}

TEST_F(ConfigTransferTest, LowerCaseRepliesKeepTheirCaseInTheFile)
{
    // The reply's hex digits go into the file as received, so the expected data lines are in lower
    // case too.
    device->config().configLowerCase = true;
    EXPECT_EQ(saveToBytes(), joinLines(expectedLines(device->configMemory(), true)));
}

TEST_F(ConfigTransferTest, VerboseTracesEachAttempt)
{
    Globals.m_Verbose = true;
    // Faults are used up one an attempt, so block 0 fails twice and is read on the third try.
    device->config().configReadFaults[0] = {Fault::WrongChecksum, Fault::ErrorReply};
    device->config().latencyUs = 4000;
    ASSERT_FALSE(saveToBytes().isEmpty());
    const QString good = "#ER000020" + QString::fromLatin1(device->configMemory().left(32).toHex().toUpper());
    // Stops the test here if lines are missing, since entries 1 and 7 are indexed below.
    ASSERT_GE(view.lines.size(), 8);
    // Entries 1 and 7 are compared with themselves, which always holds; they carry a whole block
    // of data and are checked by their start and end instead.
    EXPECT_EQ(view.lines.mid(0, 8),
              (QStringList{"Send \"#ER000020E0;\"", view.lines[1], "Retry 1", "Send \"#ER000020E0;\"",
                           "Response \"#;\" 4 ms", "Retry 2", "Send \"#ER000020E0;\"", view.lines[7]}));
    // The reply with the wrong checksum holds the right data, so it starts just like the good one.
    EXPECT_TRUE(view.lines[1].startsWith("Response \"" + good)) << view.lines[1].toStdString();
    EXPECT_TRUE(view.lines[7].startsWith("Response \"" + good));
    EXPECT_TRUE(view.lines[7].endsWith(";\" 4 ms"));
    // A send and a response for each of 128 blocks, the same for two extra attempts, and two
    // "Retry" lines: 262.
    EXPECT_EQ(view.lines.size(), 2 * 128 + 2 * 2 + 2);
}

// Names the test cases. The table is indexed by the enum's value, so it must keep the enum's order
// and grow with it.
std::string faultName(Fault fault)
{
    static const char* const names[] = {"Silent",    "ErrorReply", "WrongChecksum", "DroppedChar",
                                        "ExtraChar", "NotHex",     "WrongEnd"};
    return names[int(fault)];
}

// WithParamInterface adds the fault parameter to the existing fixture, so the helpers above stay
// usable.
class ConfigReadFault : public ConfigTransferTest, public ::testing::WithParamInterface<Fault> {};

TEST_P(ConfigReadFault, ABadReplyIsAskedAgain)
{
    const int block = V7Device::configBlock(3, 96);
    device->config().configReadFaults[block] = {GetParam()};
    const QByteArray file = saveToBytes();
    EXPECT_EQ(file, configFile(device->configMemory()));
    QStringList expected = readCommands();
    // One fault means one repeat: the same command twice in a row, with the rest of the order
    // unchanged.
    expected.insert(block, expected[block]);
    EXPECT_EQ(configCommands(), expected);
}

INSTANTIATE_TEST_SUITE_P(Faults, ConfigReadFault,
                         ::testing::Values(Fault::Silent, Fault::ErrorReply, Fault::WrongChecksum,
                                           Fault::DroppedChar, Fault::ExtraChar, Fault::NotHex, Fault::WrongEnd),
                         [](const auto& info) { return faultName(info.param); });

TEST_F(ConfigTransferTest, ABlockThatNeverAnswersEndsTheSave)
{
    const int block = V7Device::configBlock(3, 96);
    // Six faults use up all six attempts; with five, the last attempt would succeed.
    device->config().configReadFaults[block] = QList<Fault>(6, Fault::Silent);
    const qint64 ms = timeOf([&] { EXPECT_TRUE(saveToBytes().isEmpty()); });
    // The 27 good blocks before it and six attempts, after which no further block is asked for.
    EXPECT_EQ(configCommands().size(), block + 6);
    EXPECT_EQ(configCommands().last(), "#ER0360207D;");
    EXPECT_EQ(prompts.messages, QStringList{"*Unable to read EEPROM address 003.096"});
    EXPECT_EQ(M.m_ErrorText, "Error reading EEPROM Data.");
    // Six waits of 202 polls of 10 ms each, on top of the good blocks.
    EXPECT_GE(ms, 6 * 2016);
    // Six waits of 2020 ms make 12120 ms, between the bounds of 12096 and 12450. The upper one
    // allows 10 ms for each good block.
    EXPECT_LE(ms, 6 * 2030 + block * 10);
}

TEST_F(ConfigTransferTest, ASilentDeviceFailsTheFirstBlock)
{
    device->config().silent = true;
    Globals.m_Verbose = true;
    EXPECT_TRUE(saveToBytes().isEmpty());
    EXPECT_EQ(prompts.messages, QStringList{"*Unable to read EEPROM address 000.000"});
    EXPECT_EQ(view.lines.filter("Response").size(), 6);
    // An empty reply is traced as well, with a time that starts with 20, the wait of about 2020
    // ms.
    EXPECT_TRUE(view.lines[1].startsWith("Response \"\" 20")) << view.lines[1].toStdString();
}

TEST_F(ConfigTransferTest, APortThatGoesAwayEndsTheSaveAtOnce)
{
    device->config().vanishAfterConfigCommands = 5;
    // A read command has 12 characters, so the port goes just as the sixth is complete. That one
    // asks for address 5 * 32 = 160, the address in the prompt.
    port->unplugAfterBytes(12 * 6);
    EXPECT_TRUE(saveToBytes().isEmpty());
    EXPECT_EQ(configCommands().size(), 6) << "no attempts after the port went";
    EXPECT_TRUE(M.m_portGone);
    EXPECT_EQ(prompts.messages, QStringList{"*Unable to read EEPROM address 000.160"});
}

TEST_F(ConfigTransferTest, RestoreWritesTheFileAndRestartsTheDevice)
{
    const QByteArray saved = configFile(device->configMemory());
    // The file is built before the memory is cleared, so the match at the end can only come from
    // the restore's writes.
    device->config().configMemory.fill('\0');
    const qint64 pausedBefore = clock.pausedMs();
    EXPECT_TRUE(restoreFrom(saved));
    QStringList expected;
    const QByteArray memory = V7Device::defaultConfigMemory();
    for (int address = 0; address < 4096; address += 32)
        expected.append(M.FormatEWCommand(quint8(address / 256), quint8(address % 256), 32,
                                          reinterpret_cast<const quint8*>(memory.constData() + address)));
    expected.append("#RST;");
    QStringList wire;
    for (const QString& command : expected)
        wire.append("38400:" + command);
    EXPECT_EQ(wireLog(), wire) << "the verify pass sends nothing";
    EXPECT_EQ(device->configMemory(), memory);
    EXPECT_GE(clock.pausedMs() - pausedBefore, 20000);
    EXPECT_EQ(view.maxima.last(), 0) << "a busy bar for the wait";
    EXPECT_EQ(view.lines, QStringList{"Waiting 20 seconds while Resetting MCU"});
}

TEST_F(ConfigTransferTest, WritePassSendsEachPageFromOffsetZero)
{
    // The second data line holds only 8 bytes, and its command must keep that length rather than
    // be filled up to 32.
    QStringList lines{"*x", "MEM2 05 00 20 " + QString(64, '1'), "MEM2 05 20 08 " + QString(16, '2')};
    lines.append(crcLineFor(lines));
    EXPECT_TRUE(restoreFrom(joinLines(lines)));
    const QStringList commands = configCommands();
    ASSERT_EQ(commands.size(), 3);
    EXPECT_TRUE(commands[0].startsWith("#EW050020" + QString(64, '1')));
    EXPECT_TRUE(commands[1].startsWith("#EW052008" + QString(16, '2')));
    EXPECT_EQ(commands[2], "#RST;");

    device->clearWire();
    // A file with a header and a valid CRC line but no data passes the check; nothing is written,
    // yet the device is still restarted.
    const QStringList none{"*x", crcLineFor({"*x"})};
    EXPECT_TRUE(restoreFrom(joinLines(none)));
    EXPECT_EQ(configCommands(), QStringList{"#RST;"});
}

class ConfigWriteFault : public ConfigTransferTest, public ::testing::WithParamInterface<Fault> {};

TEST_P(ConfigWriteFault, IsRetriedAndAfterSixAttemptsStopsBeforeTheRestart)
{
    const QByteArray saved = configFile(device->configMemory());
    const int block = V7Device::configBlock(2, 64);
    device->config().configWriteFaults[block] = {GetParam()};
    EXPECT_TRUE(restoreFrom(saved));
    // All 128 blocks, one repeat and the restart.
    EXPECT_EQ(configCommands().size(), 128 + 1 + 1);

    device->clearWire();
    device->config().configWriteFaults[block] = QList<Fault>(6, GetParam());
    EXPECT_FALSE(restoreFrom(saved));
    const QStringList commands = configCommands();
    // Block 18 is the faulty one (2 * 8 + 64 / 32), so 18 good writes and six attempts make 24
    // commands.
    EXPECT_EQ(commands.size(), block + 6);
    EXPECT_FALSE(commands.contains("#RST;"));
    // The prompts weren't cleared after the first restore, so a single message also shows that a
    // retry which succeeds prompts nothing.
    EXPECT_EQ(prompts.messages, QStringList{"*Unable to write EEPROM address 002.064"});
}

// The naming function knows two faults. A third would also be named "ErrorReply", and GoogleTest
// refuses duplicate names.
INSTANTIATE_TEST_SUITE_P(Faults, ConfigWriteFault, ::testing::Values(Fault::Silent, Fault::ErrorReply),
                         [](const auto& info) { return info.param == Fault::Silent ? "NoReply" : "ErrorReply"; });

TEST_F(ConfigTransferTest, APortThatGoesAwayEndsTheRestoreBeforeTheRestart)
{
    const QByteArray saved = configFile(device->configMemory());
    // Room for ten write commands of 76 characters. The tenth is for address 9 * 32 = 288, page 1,
    // offset 32, as the prompt says.
    port->unplugAfterBytes(76 * 10);
    EXPECT_FALSE(restoreFrom(saved));
    EXPECT_TRUE(M.m_portGone);
    EXPECT_EQ(device->configWrites().size(), 10) << "the last one whole, its reply lost";
    EXPECT_EQ(prompts.messages, QStringList{"*Unable to write EEPROM address 001.032"});
    EXPECT_LT(clock.pausedMs(), 20000) << "no restart wait";
}

} // namespace
