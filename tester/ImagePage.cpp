#include "tester/ImagePage.h"

#include "core/Globals.h"

#include <QtEndian>

#include <new>

ImagePageModule ImagePage;

namespace {
// Where the fields lie in the file and information headers (little-endian).
constexpr int kFileSizeField = 2;
constexpr int kDataOffsetField = 10;
constexpr int kInfoHeaderSizeField = 14;
constexpr int kWidthField = 18;
constexpr int kHeightField = 22;
constexpr int kPlanesField = 26;
constexpr int kBitsPerPixelField = 28;
constexpr int kCompressionField = 30;
constexpr int kColoursUsedField = 46;
constexpr int kPaletteOffset = 54;

constexpr int kInfoHeaderBytes = 40;
constexpr int kPaletteEntries = 256;
constexpr int kBitsPerPixel = 8;

// No bounds check here: the caller makes sure that the bytes are there, as ProcessBMP() does by
// waiting for the whole header.
quint32 le32(const QByteArray& b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }
quint16 le16(const QByteArray& b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }
} // namespace

bool ImagePageModule::startBuffer()
{
    m_ImageData.clear();
    m_headerChecked = m_headerValid = false;
    m_rows = 0;
    try {
        BMPmemoryBlock = QByteArray();
        BMPmemoryBlock.reserve(kReplyBytes + kSpareBytes);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void ImagePageModule::checkHeader()
{
    // Checked before the size fields are patched: the device's own values.
    m_headerChecked = true;
    const QByteArray& b = BMPmemoryBlock;
    const quint32 colours = le32(b, kColoursUsedField);
    // The height is compared unsigned, so a negative one, which marks a file stored top row first,
    // is refused. A colour count of 0 stands for the full 256.
    m_headerValid = b.startsWith("BM") && le32(b, kDataOffsetField) == quint32(kHeaderBytes)
                    && le32(b, kInfoHeaderSizeField) == quint32(kInfoHeaderBytes)
                    && le32(b, kWidthField) == quint32(kWidth) && le32(b, kHeightField) == quint32(kHeight)
                    && le16(b, kPlanesField) == 1 && le16(b, kBitsPerPixelField) == kBitsPerPixel
                    && le32(b, kCompressionField) == 0 // uncompressed
                    && (colours == 0 || colours == quint32(kPaletteEntries));
    if (!m_headerValid)
        return;
    m_colours.resize(kPaletteEntries);
    const auto* quads = reinterpret_cast<const uchar*>(b.constData()) + kPaletteOffset;
    // Entries are blue, green, red and an unused byte: entry 1 takes bytes 58 to 60 of the file.
    for (int i = 0; i < kPaletteEntries; ++i)
        m_colours[i] = qRgb(quads[4 * i + 2], quads[4 * i + 1], quads[4 * i]);
}

// BMP rows are padded to a multiple of four bytes; 480 already is one, so the stride equals the
// width.
QImage ImagePageModule::fileRows() const
{
    if (!m_headerValid || m_rows == 0)
        return {};
    // No copy: the rows are read where they arrived.
    QImage rows(reinterpret_cast<const uchar*>(BMPmemoryBlock.constData()) + kHeaderBytes, kWidth, m_rows, kWidth,
                QImage::Format_Indexed8);
    rows.setColorTable(m_colours);
    return rows;
}

void ImagePageModule::ProcessBMP()
{
    // Every data-available event of a capture starts the watchdog's count again.
    Globals.m_bmpTimer = 0;
    if (m_ImageData.isEmpty())
        return;
    BMPmemoryBlock.append(m_ImageData);
    const qint64 length = BMPmemoryBlock.size();

    if (!m_headerChecked && length >= kHeaderBytes)
        checkHeader();
    if (length > kHeaderBytes + 1) {
        // Only whole rows count: 2100 bytes give 1022 / 480 = 2 rows. The cap keeps surplus bytes
        // from adding rows.
        m_rows = int(qMin<qint64>((length - kHeaderBytes) / kWidth, kHeight));
        qToLittleEndian<quint32>(quint32(m_rows), BMPmemoryBlock.data() + kHeightField);
        qToLittleEndian<quint32>(quint32(length), BMPmemoryBlock.data() + kFileSizeField);
    }
    if (view)
        view->showProgress(length, fileRows());
    if (length >= kReplyBytes) {
        // The state is back at 0 before the view hears of the end, whether or not the header was
        // valid.
        endCapture();
        if (view)
            view->captureComplete(m_headerValid);
    }
}
