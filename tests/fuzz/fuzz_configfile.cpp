// The configuration file's verify pass on arbitrary bytes, as a restore runs
// it before anything is sent; a file it passes must end its data with a CRC
// line that matches every line before it.

#include "config/SaveRestoreV7Config.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {
// The stored value: the complement of the CRC-32 of the lines' bytes.
quint32 storedCrc(const QByteArray& text)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : text) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

bool isCrcLine(const QByteArray& line) { return line.size() > 5 && line.left(6).toUpper() == "CRC32 "; }

// The value of the last CRC line and the stored CRC of the lines before it;
// false when there is none. Only lines ended by a line feed count, carriage
// returns anywhere are dropped, as the reader does.
bool lastCrcLine(const QByteArray& bytes, quint32& written, quint32& computed)
{
    QByteArray text, line;
    bool found = false;
    for (const char c : bytes) {
        if (c == '\r')
            continue;
        if (c != '\n') {
            line += c;
            continue;
        }
        if (isCrcLine(line)) {
            bool ok = false;
            written = line.mid(10, 8).toUInt(&ok, 16);
            if (!ok || line.size() < 18)
                __builtin_trap();
            computed = storedCrc(text);
            found = true;
        } else {
            text += line;
        }
        line.clear();
    }
    return found;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::initialise(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    SaveRestoreV7Config = SaveRestoreV7ConfigModule{};
    SaveRestoreV7Config.FileInstream = ConfigInput{bytes, 0};
    SaveRestoreV7Config.RestoreData(false);
    if (SaveRestoreV7Config.FileInstream->pos != bytes.size())
        if (!SaveRestoreV7Config.m_fCrcLineRefused)
            __builtin_trap();
    if (!SaveRestoreV7Config.fileVerified())
        return 0;
    quint32 written = 0, computed = 0;
    if (!lastCrcLine(bytes, written, computed) || written != computed)
        __builtin_trap();
    for (const quint16 end : SaveRestoreV7Config.m_maxOffset) {
        if (end > kConfigPageBytes)
            __builtin_trap();
    }
    return 0;
}
