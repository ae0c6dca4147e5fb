// The configuration memory commands, their exchange with the device, and the
// save's reading and the restore's two passes.
#include "config/ConfigProgressView.h"
#include "config/SaveRestoreV7Config.h"

#include "core/Clock.h"
#include "core/Globals.h"
#include "core/Platform.h"
#include "core/Prompts.h"
#include "core/ReplyWait.h"
#include "core/SerialPort.h"
#include "core/TerminationState.h"

#include <QIODevice>

#include <algorithm>

namespace {
// An exchange polls every 10 ms, 201 times after the first pause, so it gives
// up after 202 pauses (2020 ms, 121.2 ticks): the wait ends at the first poll
// past 120 ticks, which on the 10 ms grid is the end of the 202nd pause.
constexpr int kReplyPauses = 202;
// Integer division drops the .2 of 121.2 ticks, so 121 - 1 gives the limit of 120 that the wait
// has to pass.
constexpr int kReplyTickLimit = kReplyPauses * ReplyWait::kEventsPauseMs * Clock::kTicksPerSecond / 1000 - 1;
// Counts the first send as well, so a block gets at most five retries. A device that stays silent
// costs about 12 seconds (6 x 2020 ms) before the block fails.
constexpr int kBlockAttempts = 6;
constexpr int kRestartWaitMs = 20000;
constexpr int kBlocksPerPage = kConfigPageBytes / kConfigBlockBytes;
// The read reply: "#ER", page, offset, count, the data, checksum and ";".
constexpr int kEchoChars = 9;
// The 9 echoed characters, 2 checksum digits and the ";". A full block adds 64 data digits, so its
// reply is 76 characters long.
constexpr int kReplyFrameChars = 12;

// Not owned: whoever installs a view must put the previous one back before the view is destroyed,
// as ProgressViewInForce does in its destructor.
ConfigProgressView* g_view = nullptr;

// The value that brings the sum to 0 modulo 256. Page 1, offset 32, count 32 sum to 65, which
// gives 191 (BF). The outer modulo handles a sum that is already a multiple of 256, where 256 - 0
// would not fit a byte.
quint8 checksum(int sum) { return quint8((256 - sum % 256) % 256); }

// Page and offset as three decimal digits each, as the failure boxes show them.
QString blockAddress(int page, int offset)
{
    // Page 1, offset 32 becomes "001.032".
    return QStringLiteral("%1.%2").arg(page, 3, 10, QLatin1Char('0')).arg(offset, 3, 10, QLatin1Char('0'));
}

void trace(const QString& line)
{
    if (Globals.m_Verbose)
        configProgress().SetActivityLog(line);
}
} // namespace

ConfigProgressView& configProgress()
{
    // Static because ProgressViewInForce may keep this object's address as the previous view and
    // install it again later.
    static SilentConfigProgressView silent;
    return g_view ? *g_view : silent;
}

void setConfigProgress(ConfigProgressView* view) { g_view = view; }

QString SaveRestoreV7ConfigModule::FormatERCommand(quint8 page, quint8 offset, quint8 count)
{
    return QStringLiteral("#ER") + Globals.Hex2(page) + Globals.Hex2(offset) + Globals.Hex2(count)
           + Globals.Hex2(checksum(page + offset + count)) + u';';
}

QString SaveRestoreV7ConfigModule::FormatEWCommand(quint8 page, quint8 offset, quint8 count, const quint8* data)
{
    // Unlike a read command, the checksum here also covers the data. Page 0, offset 0, count 2
    // with bytes 16 and 32 sum to 50, so the checksum is 206 (CE).
    int sum = page + offset + count;
    for (int k = 0; k < count; ++k)
        sum += data[k];
    return QStringLiteral("#EW") + Globals.Hex2(page) + Globals.Hex2(offset) + Globals.Hex2(count)
           + ByteArrayToHex(data, count) + Globals.Hex2(checksum(sum)) + u';';
}

QString SaveRestoreV7ConfigModule::ByteArrayToHex(const quint8* data, quint8 count)
{
    QString out;
    for (int k = 0; k < count; ++k)
        out += Globals.Hex2(data[k]);
    return out;
}

QString SaveRestoreV7ConfigModule::SendCommandGetResponse(const QString& command)
{
    SerialPort& port = Platform::serial();
    port.flush();
    port.write(command.toLatin1());
    const ReplyWait wait;
    // Tests the end of everything collected so far, so a reply that arrives in pieces is joined
    // until its ";" is the last byte held. The same test afterwards tells a complete reply from a
    // timeout.
    const auto ended = [](const QByteArray& held) { return held.endsWith(';'); };
    const QByteArray held = wait.collect(ReplyRead::AppendAll, ReplyPause::Events10, kReplyTickLimit, ended);
    // What came without its closing ";" before the time ran out is no reply.
    return ended(held) ? QString::fromUtf8(held) : QString();
}

// Does not wait for an answer; RestoreData pauses after the call.
void SaveRestoreV7ConfigModule::ResetMcu() { Platform::serial().write("#RST;"); }

bool SaveRestoreV7ConfigModule::exchangeBlock(const QString& command,
                                              const std::function<bool(const QString&)>& check, QString& reply)
{
    ConfigProgressView& view = configProgress();
    SerialPort& port = Platform::serial();
    for (int attempt = 1;; ++attempt) {
        trace(QStringLiteral("Send \"%1\"").arg(command));
        if (Globals.m_Verbose)
            view.repaintWindow();
        const ReplyWait wait;
        reply = SendCommandGetResponse(command);
        trace(QStringLiteral("Response \"%1\" %2 ms").arg(reply, wait.elapsedMs()));
        if (Globals.m_Verbose)
            view.repaintLog();
        if (check(reply))
            return true;
        // A port that has gone answers nothing more: no further attempts.
        if (port.gone()) {
            m_portGone = true;
            return false;
        }
        if (attempt == kBlockAttempts)
            return false;
        trace(QStringLiteral("Retry %1").arg(attempt));
        if (Globals.m_Verbose)
            view.repaintWindow();
    }
}

namespace {
// A read reply is good when it echoes the command, has the block's length,
// carries hexadecimal digits only and sums to 0 with what was sent.
bool goodReadReply(const QString& reply, const QString& command, int page, int offset, int count)
{
    // The exact length matters to the loop below: from character 9 to the ";" it leaves count + 1
    // whole pairs. The ";" itself is not tested, because SendCommandGetResponse returns either
    // text ending in it or empty text, which fails here.
    if (reply.size() < kReplyFrameChars
        || QStringView(reply).left(kEchoChars).compare(QStringView(command).left(kEchoChars), Qt::CaseInsensitive) != 0
        || reply.size() != 2 * count + kReplyFrameChars)
        return false;
    int sum = page + offset + count;
    // The data pairs and the checksum pair, which stands just before the ";".
    for (int at = kEchoChars; at < reply.size() - 1; at += 2) {
        quint8 byte = 0;
        if (!SaveRestoreV7ConfigModule::HexPairToBin(QStringView(reply).mid(at, 2), byte))
            return false;
        sum += byte;
    }
    return sum % 256 == 0;
}
} // namespace

bool SaveRestoreV7ConfigModule::SaveEEPROMData()
{
    ConfigProgressView& view = configProgress();
    // Stands for any failure that sets no text of its own, such as a line that cannot be written;
    // a failed read replaces it. Save appends it to the status text when the save fails.
    m_ErrorText = QStringLiteral("Error saving EEPROM Data.");
    view.setProgressMaximum(kConfigMemoryBytes);
    for (int page = 0; page < kConfigPages; ++page) {
        for (int block = 0; block < kBlocksPerPage; ++block) {
            const int offset = block * kConfigBlockBytes;
            const int count = kConfigBlockBytes;
            const QString command = FormatERCommand(quint8(page), quint8(offset), quint8(count));
            QString reply;
            const bool good = exchangeBlock(
                command, [&](const QString& r) { return goodReadReply(r, command, page, offset, count); }, reply);
            if (!good) {
                m_ErrorText = QStringLiteral("Error reading EEPROM Data.");
                Platform::prompts().messageBox(QStringLiteral("*Unable to read EEPROM address ")
                                               + blockAddress(page, offset));
                return false;
            }
            // Gives "MEM2 01 20 20 " and 64 digits for page 1, offset 32. The data is copied as
            // the device sent it, without the reply's checksum.
            const QString line = QStringLiteral("MEM2 ") + Globals.Hex2(page) + u' ' + Globals.Hex2(offset) + u' '
                                 + Globals.Hex2(count) + u' ' + reply.mid(kEchoChars, 2 * count);
            if (!WriteLine(line)) {
                Platform::prompts().messageBox(QStringLiteral("Error ") + QString::number(filestreamError())
                                               + QStringLiteral(" writing EEPROM data to file."));
                return false;
            }
            view.setProgressValue(view.progressValue() + count);
            view.repaintBar();
        }
    }
    // The argument is built before WriteLine feeds this line to the CRC, so the stored value
    // covers the lines before it and not itself. Only the digits are upper-cased; the "0x" stays
    // as it is.
    return WriteLine(QStringLiteral("CRC32 = 0x")
                     + QStringLiteral("%1").arg(~Globals.m_dwCrc32, 8, 16, QLatin1Char('0')).toUpper());
}

void SaveRestoreV7ConfigModule::startPass()
{
    // Both passes share this state. Without the reset, the write pass could rely on the verify
    // pass's flags, and each data line would be listed twice and fail pagesCovered. The read
    // position is not reset here; Restore sets it to 0 between the passes.
    m_wLines = 0;
    Globals.m_dwCrc32 = 0;
    m_fCrcLineFound = false;
    m_fCrcVerified = false;
    m_fDataLineRefused = false;
    m_fCrcLineRefused = false;
    for (auto& page : m_bytearray)
        page.fill(0);
    m_maxOffset.fill(0);
    for (auto& lines : m_pageLines)
        lines.clear();
}

bool SaveRestoreV7ConfigModule::pagesCovered() const
{
    for (int page = 0; page < kConfigPages; ++page) {
        // Sorts a copy, so the file may list a page's lines in any order. Lines (32,32) and (0,32)
        // run 0, 32, 64 and pass with an end of 64. A gap such as (0,32), (64,32) fails because 64
        // is not 32, and a repeated (0,32) fails because 0 is not 32. A page without lines passes
        // when its end is 0.
        QList<std::pair<int, int>> lines = m_pageLines[page];
        std::sort(lines.begin(), lines.end());
        int next = 0;
        for (const auto& [offset, count] : lines) {
            if (offset != next)
                return false;
            next += count;
        }
        if (next != m_maxOffset[page])
            return false;
    }
    return true;
}

bool SaveRestoreV7ConfigModule::fileVerified() const
{
    return m_fCrcLineFound && m_fCrcVerified && !m_fDataLineRefused && pagesCovered();
}

bool SaveRestoreV7ConfigModule::RestoreData(bool write)
{
    startPass();
    bool result = true;
    while (GetLine()) {
        ++m_wLines;
        if (IsCrc32()) {
            result = DoCrcLine();
            if (result)
                continue;
            m_fCrcLineRefused = true;
            if (m_fCrcLineFound)
                Platform::prompts().messageBox(QStringLiteral("The configuration file has been modified since it\n"
                                                              "was written. Cannot restore V7 from a modified \n"
                                                              "configuration file."));
            else
                Platform::prompts().messageBox(QStringLiteral("The configuration file is incomplete.\n"
                                                              "Cannot restore V7 from an incomplete \n"
                                                              "configuration file."));
            return false;
        }
        if (IsMem()) {
            m_fCrcVerified = false;
            result = DoMemLine(write);
        }
    }
    if (!write)
        return result;
    // The write pass runs over the bytes that the verify pass passed; it
    // still sends nothing from a file it would not have passed.
    if (!fileVerified())
        return false;
    if (!writeBlocks())
        return false;

    ConfigProgressView& view = configProgress();
    view.setProgressMaximum(0);
    view.SetActivityLog(QStringLiteral("Waiting 20 seconds while Resetting MCU"));
    view.repaintBar();
    view.repaintLog();
    ResetMcu();
    // The written device restarts by itself; a program that is ending need
    // not see it back. The request runs inside this wait, which runs events.
    Platform::clock().interruptibleWait(kRestartWaitMs, true, Termination::requested);
    Platform::serial().flush();
    return result;
}

namespace {
// Any answer that ends in ";" and is not the error reply "#;".
bool goodWriteReply(const QString& reply) { return reply.endsWith(u';') && reply != QLatin1String("#;"); }
} // namespace

bool SaveRestoreV7ConfigModule::writeBlocks()
{
    ConfigProgressView& view = configProgress();
    for (int page = 0; page < kConfigPages; ++page) {
        // A page ending at 40 is sent as 32 bytes at offset 0 and 8 at offset 32; a page with an
        // end of 0 sends nothing.
        int left = m_maxOffset[page];
        quint8 offset = 0;
        while (left > 0) {
            const int count = std::min(left, kConfigBlockBytes);
            left -= count;
            std::array<quint8, kConfigBlockBytes + 1> block{};
            for (int k = 0; k < count; ++k)
                block[k] = m_bytearray[page][quint8(offset + k)];
            const QString command = FormatEWCommand(quint8(page), offset, quint8(count), block.data());
            QString reply;
            if (!exchangeBlock(command, goodWriteReply, reply)) {
                Platform::prompts().messageBox(QStringLiteral("*Unable to write EEPROM address ")
                                               + blockAddress(page, offset));
                return false;
            }
            // After the last block of a full page, 224 + 32 wraps to 0. This is harmless because
            // the loop runs on the bytes left, which reach 0 in the same round.
            offset = quint8(offset + count);
            view.setProgressValue(view.progressValue() + count);
            view.repaintBar();
        }
    }
    return true;
}
