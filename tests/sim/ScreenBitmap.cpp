/*
 * Computes the bitmap the simulated V7 sends for "#BMP;" and a copy with a wrong header.
 */
#include "tests/sim/ScreenBitmap.h"

#include <QtEndian>

namespace {
constexpr int kWidth = 480;
constexpr int kHeight = 272;
// 14 bytes of file header, 40 of info header and 256 colours of 4 bytes.
constexpr int kHeaderBytes = 1078;

void put32(QByteArray& b, int at, quint32 v) { qToLittleEndian<quint32>(v, b.data() + at); }
void put16(QByteArray& b, int at, quint16 v) { qToLittleEndian<quint16>(v, b.data() + at); }
} // namespace

QByteArray screenBitmap()
{
    // 480 is a multiple of 4, so rows need no padding; the zero fill also supplies the fourth byte
    // of each colour.
    QByteArray b(kHeaderBytes + kWidth * kHeight, '\0');
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, quint32(b.size()));
    put32(b, 10, kHeaderBytes);
    put32(b, 14, 40);
    put32(b, 18, kWidth);
    put32(b, 22, kHeight);
    put16(b, 26, 1);
    put16(b, 28, 8);
    put32(b, 30, 0);
    put32(b, 34, kWidth * kHeight);
    put32(b, 38, 2835);
    put32(b, 42, 2835);
    put32(b, 46, 256);
    put32(b, 50, 0);
    for (int i = 0; i < 256; ++i) {
        b[54 + 4 * i] = char(255 - i);     // blue
        b[54 + 4 * i + 1] = char(i * 3);   // green
        b[54 + 4 * i + 2] = char(i);       // red
    }
    // Every row differs from its neighbours, so a row out of place shows.
    for (int row = 0; row < kHeight; ++row) {
        for (int x = 0; x < kWidth; ++x)
            b[kHeaderBytes + row * kWidth + x] = char((x / 4 + row * 7 + (x * row) / 97) & 0xFF);
    }
    return b;
}

QByteArray screenBitmapWithWrongHeader()
{
    QByteArray b = screenBitmap();
    // Only the width field changes; the file keeps its length, so a size check alone cannot tell
    // the two apart.
    put32(b, 18, 320);
    return b;
}
