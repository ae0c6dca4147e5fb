#pragma once

#include <QByteArray>
#include <QImage>

// What the capture page shows while a capture runs and when it ends.
class CaptureView {
public:
    virtual ~CaptureView() = default;
    // After every chunk: the number of bytes received so far and the complete
    // rows among them, in the order of the file (the bottom of the screen
    // first). The rows are null while there are none or the header is not
    // the screen's; they refer to the capture's buffer and stay valid while
    // the capture runs.
    virtual void showProgress(qint64 count, const QImage& fileRows) = 0;
    // The reply is complete; decoded tells whether it was a picture.
    virtual void captureComplete(bool decoded) = 0;
};

// State of the screen capture and the handling of its reply, a BMP file of
// the device's 480 x 272 screen with one byte per pixel.
struct ImagePageModule {
    static constexpr int kWidth = 480;
    static constexpr int kHeight = 272;
    static constexpr int kHeaderBytes = 1078; // file and information headers, 256 colours
    static constexpr int kReplyBytes = kHeaderBytes + kWidth * kHeight; // 131638
    // Room beyond the reply for the rest of the chunk that completes it.
    static constexpr int kSpareBytes = 64 * 1024;

    // True while the capture canvas shows a completely received picture.
    bool m_imageAvailable = false;
    // Above 0 while a capture runs.
    int m_bitmapReadState = 0;
    // The chunk that the receive dispatch read last.
    QByteArray m_ImageData;
    // Every byte of the current capture, the two size fields patched.
    QByteArray BMPmemoryBlock;

    // Starts a new capture's buffer; false when there is no memory for it.
    bool startBuffer();
    // Takes the chunk in m_ImageData: appends it, shows the count and the
    // rows complete so far, and completes the capture once the whole reply is in.
    void ProcessBMP();
    // Ends the running capture; the buffer keeps its bytes.
    void endCapture() { m_bitmapReadState = 0; }
    // The most that the next chunk may bring without moving the buffer: the
    // rest of the reply and the room behind it.
    qsizetype room() const { return kReplyBytes + kSpareBytes - BMPmemoryBlock.size(); }

    // Whether the header is one this page can show; valid once kHeaderBytes are in.
    bool headerValid() const { return m_headerChecked && m_headerValid; }
    // The complete rows received, in file order, over the buffer itself.
    QImage fileRows() const;
    int completeRows() const { return m_rows; }

    CaptureView* view = nullptr;

private:
    void checkHeader();

    bool m_headerChecked = false;
    bool m_headerValid = false;
    int m_rows = 0;
    QList<QRgb> m_colours;
};

extern ImagePageModule ImagePage;
