/*
 * Builds Intel HEX and FPGA files whose bytes follow from the arguments, so tests can compute the
 * blocks they expect.
 */
#include "tests/sim/FirmwareFiles.h"

#include <QtEndian>

QByteArray hexRecord(int type, quint16 address, const QByteArray& data)
{
    QByteArray bytes;
    bytes += char(data.size());
    bytes += char(address >> 8);
    bytes += char(address & 0xFF);
    bytes += char(type);
    bytes += data;
    quint8 sum = 0;
    for (char c : bytes)
        sum += quint8(c);
    // Two's complement of the sum: the end record 00 00 00 01 sums to 1 and gets FF.
    bytes += char(quint8(0 - sum));
    return ':' + bytes.toHex().toUpper() + "\r\n";
}

QByteArray hexImage(const QMap<quint32, QByteArray>& runs)
{
    QByteArray out;
    // -1 matches no upper half, so even address 0 gets a type 4 record first.
    qint64 upper = -1;
    for (auto it = runs.cbegin(); it != runs.cend(); ++it) {
        for (qsizetype i = 0; i < it.value().size(); i += 16) {
            const quint32 address = it.key() + quint32(i);
            if (qint64(address >> 16) != upper) {
                upper = address >> 16;
                QByteArray word(2, '\0');
                qToBigEndian<quint16>(quint16(upper), word.data());
                out += hexRecord(4, 0, word);
            }
            out += hexRecord(0, quint16(address & 0xFFFF), it.value().mid(i, 16));
        }
    }
    return out + hexRecord(1, 0, {});
}

QByteArray pattern(int n, int seed)
{
    QByteArray out(n, '\0');
    // i * 7 repeats after 256 bytes; i >> 8 makes the next 256 differ.
    for (int i = 0; i < n; ++i)
        out[i] = char((i * 7 + seed * 31 + (i >> 8)) & 0xFF);
    return out;
}

QByteArray fpgaImageFile(int length, int index)
{
    QByteArray file = pattern(length, 100 + index);
    qToLittleEndian<quint32>(quint32(length - 528), file.data());
    // The simulated device reads the index back from offset 352.
    qToLittleEndian<quint32>(quint32(index), file.data() + 352);
    return file;
}
