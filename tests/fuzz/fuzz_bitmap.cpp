// The screen capture's assembly of its reply on arbitrary bytes, taken in a
// few chunks. The first four bytes steer: three chunk lengths, and whether
// the rest is padded with zeros to a whole reply (the corpus stays small).
// A header the page calls valid must give a 480 x 272 picture.

#include "tester/ImagePage.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QBuffer>
#include <QImageReader>

namespace {
constexpr size_t kSteering = 4;
constexpr int kChunkUnit = 64;
constexpr quint8 kPadFlag = 0x80;

// Looks at every row the page offers, to its last byte.
class CheckingView : public CaptureView {
public:
    void showProgress(qint64 count, const QImage& rows) override
    {
        if (count < m_count)
            __builtin_trap();
        m_count = count;
        if (rows.isNull())
            return;
        if (rows.width() != ImagePageModule::kWidth || rows.height() > ImagePageModule::kHeight
            || qint64(ImagePageModule::kHeaderBytes) + qint64(rows.height()) * rows.width() > count)
            __builtin_trap();
        m_sum += rows.constScanLine(rows.height() - 1)[rows.width() - 1];
    }
    void captureComplete(bool decoded) override
    {
        if (m_completed)
            __builtin_trap();
        m_completed = true;
        m_decoded = decoded;
    }
    qint64 m_count = 0;
    bool m_completed = false;
    bool m_decoded = false;
    int m_sum = 0;
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::initialise(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kSteering)
        return 0;
    QByteArray reply(reinterpret_cast<const char*>(data + kSteering), qsizetype(size - kSteering));
    if ((data[3] & kPadFlag) && reply.size() < ImagePageModule::kReplyBytes)
        reply.append(ImagePageModule::kReplyBytes - reply.size(), '\0');

    CheckingView view;
    ImagePage = ImagePageModule{};
    if (!ImagePage.startBuffer())
        return 0;
    ImagePage.view = &view;
    ImagePage.m_bitmapReadState = 1;
    qsizetype at = 0;
    for (int chunk = 0; at < reply.size() && ImagePage.m_bitmapReadState > 0; ++chunk) {
        const qsizetype length = chunk < 3 ? 1 + data[chunk] * kChunkUnit : reply.size() - at;
        ImagePage.m_ImageData = reply.mid(at, length);
        at += ImagePage.m_ImageData.size();
        ImagePage.ProcessBMP();
    }
    const bool whole = reply.size() >= ImagePageModule::kReplyBytes;
    if (view.m_completed != whole || (whole && view.m_decoded != ImagePage.headerValid()))
        __builtin_trap();
    if (!ImagePage.headerValid())
        return 0;
    if (!whole) {
        if (ImagePage.completeRows() > ImagePageModule::kHeight)
            __builtin_trap();
        return 0;
    }
    if (ImagePage.fileRows().size() != QSize(ImagePageModule::kWidth, ImagePageModule::kHeight))
        __builtin_trap();
    // Any BMP reader sees the device's screen in the patched file.
    QByteArray file = ImagePage.BMPmemoryBlock.left(ImagePageModule::kReplyBytes);
    QBuffer buffer(&file);
    QImageReader reader(&buffer, "bmp");
    const QImage picture = reader.read();
    if (picture.size() != QSize(ImagePageModule::kWidth, ImagePageModule::kHeight))
        __builtin_trap();
    ImagePage.view = nullptr;
    return 0;
}
