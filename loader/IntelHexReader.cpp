// The Intel HEX reader of the MCU loader module.

#include "loader/IntelHexReader.h"

#include "core/Globals.h"
#include "core/Platform.h"
#include "core/RegularFile.h"
#include "loader/BlockExchange.h"
#include "loader/MCULoader.h"

// Resets the parser's state but not the file position or the read-ahead, so openImage or
// rewindImage has to put the file at its start.
void MCULoaderModule::startFile()
{
    m_fIsReadOK = true;
    m_fIsEndOfFile = false;
    m_dwOffset = 0;
    m_fRecordPending = false;
    m_fBadCharShown = false;
}

bool MCULoaderModule::openImage(const QString& path)
{
    // Held apart until it is known to be open: on failure an image opened earlier stays in place,
    // with its read-ahead.
    std::unique_ptr<QFile> file = openRegularFile(path);
    if (!file)
        return false;
    bs = std::move(file);
    m_readAhead.clear();
    m_readAheadPos = 0;
    return true;
}

// Seeking alone is not enough: the rest of the chunk already read would still be delivered first.
// An image must be open.
void MCULoaderModule::rewindImage()
{
    bs->seek(0);
    m_readAhead.clear();
    m_readAheadPos = 0;
}

void MCULoaderModule::closeImage()
{
    bs.reset();
    m_readAhead.clear();
    m_readAheadPos = 0;
}

// The file itself is at its end as soon as the last chunk has been read, so the chunk must be used
// up as well.
bool MCULoaderModule::imageAtEnd() const { return m_readAheadPos >= m_readAhead.size() && (!bs || bs->atEnd()); }

bool MCULoaderModule::nextFileChar(char& c)
{
    // Reading the file a character at a time through QIODevice costs more
    // than the check itself, so it is read in chunks.
    if (m_readAheadPos >= m_readAhead.size()) {
        if (!bs)
            return false;
        m_readAhead = bs->read(kReadAheadBytes);
        m_readAheadPos = 0;
        // An empty chunk means the end of the file or a read error; both are reported alike.
        if (m_readAhead.isEmpty())
            return false;
    }
    c = m_readAhead[m_readAheadPos++];
    return true;
}

// Line ends are skipped wherever they stand and are not counted in m_dwcbRead. Running out of file
// counts as one character and clears m_fIsReadOK.
char MCULoaderModule::ReadChar()
{
    while (true) {
        char c = 0;
        if (!nextFileChar(c)) {
            Globals.SetStatusText(QStringLiteral("End File record was not found"));
            m_fIsReadOK = false;
            ++m_dwcbRead;
            return kNoChar;
        }
        if (c == '\n' || c == '\r')
            continue;
        ++m_dwcbRead;
        return c;
    }
}

quint8 MCULoaderModule::NibbleToBin(char c)
{
    if (c >= '0' && c <= '9')
        return quint8(c - '0');
    if (c >= 'a' && c <= 'f')
        return quint8(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return quint8(c - 'A' + 10);
    // A corrupt file can hold thousands of bad characters; one box a pass
    // tells the user enough.
    if (!m_fBadCharShown) {
        m_fBadCharShown = true;
        const QString text = QStringLiteral("ERROR: Bad character in BIN file");
        if (m_fBadCharInLog)
            Globals.SetStatusText(text);
        else
            Platform::prompts().messageBox(text);
    }
    // The 0 returned is only a filler. The caller reads on to the end of the record, and the
    // cleared flag then makes ReadNext fail even if the checksum happens to match.
    m_fIsReadOK = false;
    return 0;
}

// Two digits, high one first: "3F" gives 3 * 16 + 15 = 63. The separate statements fix the order
// of the two reads, which operands of one expression would not.
quint8 MCULoaderModule::ReadByte()
{
    const quint8 high = NibbleToBin(ReadChar());
    const quint8 low = NibbleToBin(ReadChar());
    const quint8 value = quint8(high * 16 + low);
    // The longest record can overflow 16 bits, but 65536 is a multiple of 256, so the sum modulo
    // 256 stays right.
    m_wCheckSum = quint16(m_wCheckSum + value);
    return value;
}

quint16 MCULoaderModule::ReadWord()
{
    const quint16 high = ReadByte();
    return quint16(high * 256 + ReadByte());
}

// Reads records until one holds data, the end-of-file record comes or a fault is found; address
// records only change the offset on the way. It returns true for the end-of-file record too, so
// callers must look at m_fIsEndOfFile before they use the data.
bool MCULoaderModule::ReadNext()
{
    do {
        m_wCheckSum = 0;
        if (!m_fIsReadOK)
            break;
        if (ReadChar() != ':') {
            Globals.SetStatusText(QStringLiteral("Expected start character \":\" not found"));
            m_fIsReadOK = false;
            m_dwErrorCode = kNoStartCode;
            break;
        }
        m_bcb = ReadByte();
        const quint16 address = ReadWord();
        const quint8 type = ReadByte();
        // The count is one byte, so at most 255 data bytes and the checksum behind them use 256
        // entries of m_abData.
        for (int i = 0; i < m_bcb; ++i)
            m_abData[i] = ReadByte();
        // Reading the checksum through ReadByte adds it to the sum, which must then be 0 modulo
        // 256: for ":00000001FF" it is 1 + 0xFF = 0x100.
        m_abData[m_bcb] = ReadByte();
        if (m_wCheckSum % 256 != 0) {
            Globals.SetStatusText(QStringLiteral("Intel Hex checksum verification failed"));
            m_fIsReadOK = false;
            break;
        }
        // An address record carries exactly one big-endian word.
        if ((type == 2 || type == 4) && m_bcb != 2) {
            Globals.SetStatusText(QStringLiteral("Intel Hex extended address record is not 2 bytes long"));
            m_fIsReadOK = false;
            break;
        }
        // Worked out for every record but used only for types 2 and 4, whose length of 2 was
        // tested above; for a shorter record it may hold old bytes.
        const quint32 word = quint32(m_abData[0]) * 256 + m_abData[1];
        switch (type) {
        case 0: m_dwAddress = m_dwOffset + address; break;
        case 1: m_fIsEndOfFile = true; break;
        // Type 2 with 0x1000 gives offset 0x10000, and type 4 with 0x0800 gives 0x08000000. The
        // offset holds for all data records until the next address record.
        case 2: m_dwOffset = word << 4; break;
        case 4: m_dwOffset = word << 16; break;
        case 3:
        case 5: break;
        default:
            Globals.SetStatusText(QStringLiteral("Intel Hex file contains an unrecognized record type"));
            m_fIsReadOK = false;
            break;
        }
        // The breaks in the switch leave only the switch, so a data record needs this one to end
        // the loop.
        if (type == 0)
            break;
    } while (m_fIsReadOK && !m_fIsEndOfFile);
    if (m_fIsReadOK)
        m_dwErrorCode = 0;
    return m_fIsReadOK;
}

// Leaves the image open where the check stopped, so a load has to rewind or reopen it before
// reading blocks.
bool MCULoaderModule::Verify(const QString& path)
{
    if (!openImage(path))
        return false;
    startFile();
    m_dwcbSumOfAllFiles = bs->size() - 100;
    while (true) {
        if (!ReadNext())
            return false;
        if (imageAtEnd() || m_fIsEndOfFile)
            return true;
    }
}

bool checkIntelHexFile(const QString& path)
{
    MCULoaderModule reader;
    reader.m_fBadCharInLog = true;
    return reader.Verify(path);
}

bool MCULoaderModule::ValidateIntelHex(const QString& name)
{
    const bool ok = Verify(Globals.m_FolderPath + name);
    if (ok)
        Globals.SetStatusText(Globals.m_strCaption + QStringLiteral(" firmware file \"") + name
                                  + QStringLiteral("\" verified"),
                              true);
    else
        Globals.SetStatusText(QStringLiteral("Verification of ") + Globals.m_strCaption
                              + QStringLiteral(" firmware file \"") + name + QStringLiteral("\" failed"));
    return ok;
}

// Gathers records that follow on from each other into one block and returns false when there is
// none. False stands for a fault as well; m_fImageIncomplete tells the two apart. A record that
// does not fit stays pending and is looked at first by the next call.
bool MCULoaderModule::nextHexBlock(const HexBlockLayout& layout, QByteArray& block)
{
    // Unfilled bytes stay 0xFF, as in erased flash.
    block = QByteArray(layout.length, char(0xFF));
    int fill = 0;
    // The address header and the data, without the checksum: 8 records give 4 + 16 * 8 = 132, and
    // byte 133 is the checksum.
    const int full = 4 + 16 * layout.records;
    while (fill < full) {
        if (!m_fRecordPending) {
            if (m_fIsEndOfFile)
                break;
            if (!ReadNext()) {
                Globals.SetStatusText(QStringLiteral("intelHex ReadNext failed"));
                m_fImageIncomplete = true;
                return false;
            }
            if (m_fIsEndOfFile)
                break;
            m_fRecordPending = true;
        }
        // Left pending, not dropped, so a later call with a higher range can still start with it.
        if (m_dwAddress > layout.high)
            break;
        // Records below the range are dropped for good, and the search goes on.
        if (m_dwAddress < layout.low) {
            m_fRecordPending = false;
            continue;
        }
        if (m_bcb != 16) {
            Globals.SetStatusText(QStringLiteral("intelHex unexpected record length"));
            m_dwErrorCode = kBadRecordLength;
            m_fImageIncomplete = true;
            return false;
        }
        // Data must land at their record's address: a record that does not
        // follow on from the one before starts the next block.
        if (fill > 0 && m_dwAddress != m_dwLoadAddress + quint32(fill - 4))
            break;
        if (fill == 0) {
            m_dwLoadAddress = m_dwAddress;
            for (int i = 0; i < 4; ++i) {
                // Address 0x08001000 is sent as 08 00 10 00 with the most significant byte first,
                // otherwise as 00 10 00 08.
                const int shift = layout.mostSignificantFirst ? 24 - 8 * i : 8 * i;
                block[i] = char(quint8(m_dwLoadAddress >> shift));
            }
            fill = 4;
        }
        for (int i = 0; i < 16; ++i)
            block[fill + i] = char(m_abData[i]);
        fill += 16;
        m_dwLastPlacedAddress = m_dwAddress;
        m_fRecordPending = false;
    }
    if (fill == 0)
        return false;
    // A block cut short by a gap or the end of the image keeps its full length, so the checksum
    // covers the 0xFF filling too.
    setBlockChecksum(block);
    return true;
}
