#include "loader/FPGALoader.h"

#include "core/Clock.h"
#include "core/Formats.h"
#include "core/Globals.h"
#include "core/Platform.h"
#include "core/RadioState.h"
#include "core/RegularFile.h"
#include "core/SerialPort.h"
#include "core/VersionedFilename.h"
#include "loader/BlockExchange.h"
#include "loader/LoadView.h"
#include "loader/LoaderSupport.h"
#include "loader/MCULoader.h"

#include <QtEndian>

FPGALoaderModule FPGALoader;

namespace {
constexpr qint64 kHeaderLength = 528;
constexpr qint64 kIndexOffset = 352;
constexpr qint64 kBlockData = kFpgaBlockData;
constexpr int kEntryAttempts = 6;
// Block number 0xFFFF is the final block's.
constexpr qint64 kMaximumLength = 0xFFFF * kBlockData;

FirmwareImage image() { return fpgaImage(int(Globals.m_FPGA_ix)); }

// A failed seek or a short read gives 0, the same as a stored 0, so the caller needs the file's
// length as well to judge the field.
quint32 readLittleEndian32(QFile& file, qint64 offset)
{
    char bytes[4] = {};
    if (!file.seek(offset) || file.read(bytes, 4) != 4)
        return 0;
    return qFromLittleEndian<quint32>(bytes);
}
} // namespace

bool fpgaImageFileFits(QFile& file, qint64 index)
{
    const qint64 length = file.size();
    // Reading the fields moves the file position, so the blocks cannot be read from the same open
    // file without going back to its start.
    const quint32 lengthField = readLittleEndian32(file, 0);
    const quint32 indexField = readLittleEndian32(file, kIndexOffset);
    // Without wrap-around: a file shorter than its header never passes.
    return length >= kHeaderLength && length <= kMaximumLength && qint64(lengthField) == length - kHeaderLength
           && qint64(indexField) == index;
}

bool checkFpgaImageFile(const QString& path, qint64 index)
{
    const std::unique_ptr<QFile> file = openRegularFile(path);
    return file && fpgaImageFileFits(*file, index);
}

bool FPGALoaderModule::Load()
{
    // The caption goes into the log lines of the whole load, so it is set before anything is
    // checked or sent.
    Globals.m_strCaption = QStringLiteral("FPGA ") + QString::number(Globals.m_FPGA_ix);
    writeLoadHeader(QStringLiteral("Starting FPGA firmware load"));

    const QString name = VersionedFilename.of(image());
    if (!Verify(name))
        return false;
    loadView().setProgressValue(0);
    if (Load2(name))
        return true;
    Globals.SetStatusText(Globals.m_strCaption + QStringLiteral(" programming failed.\n\n")
                          + QLatin1String(kReloadAdvice));
    return false;
}

bool FPGALoaderModule::Verify(const QString& name)
{
    if (!MCULoader.openImage(Globals.m_FolderPath + name))
        return false;
    // Stored even when the check fails; Load goes no further then, so no transfer uses it.
    m_dwHighLoadAddress = quint32(MCULoader.bs->size());
    const bool passed = fpgaImageFileFits(*MCULoader.bs, Globals.m_FPGA_ix);
    // Closed here so that Load2 opens the file again and its first block is read from offset 0.
    MCULoader.closeImage();
    if (passed)
        Globals.SetStatusText(Globals.m_strCaption + QStringLiteral(" firmware file \"") + name
                              + QStringLiteral("\" verified"));
    else
        Globals.SetStatusText(QStringLiteral("Verification of ") + Globals.m_strCaption
                              + QStringLiteral(" firmware file \"") + name + QStringLiteral("\" failed"));
    return passed;
}

bool FPGALoaderModule::Load2(const QString& name)
{
    LoadView& view = loadView();
    bool result = true;
    m_dwBlockCurrent = 0;
    // An error code left by an earlier load would keep the final block from being sent.
    MCULoader.m_dwErrorCode = 0;

    // The file is opened first, so a missing image never puts the device into download mode.
    if (!MCULoader.openImage(Globals.m_FolderPath + name) || !EnterDownloadMode()) {
        result = false;
    } else {
        view.setProgressMaximum(m_dwHighLoadAddress);
        view.setInstalledText(image(), QStringLiteral("Loading"));
        Globals.SetStatusText(QStringLiteral("Sending firmware file \"") + name + QStringLiteral("\" to ")
                              + Globals.m_strCaption);
        // The call that finds no more data leaves the load address alone, so the bar stays at the
        // start of the last block. The block number goes up after every call, failed ones
        // included.
        const bool cancelled = runBlockLoop([&] {
            const bool sent = ComposeBlock();
            view.setProgressValue(MCULoader.m_dwLoadAddress);
            ++m_dwBlockCurrent;
            return sent;
        });
        // After a cancelled loop no final block is sent and result stays true, so Load does not
        // report failed programming.
        if (!cancelled) {
            const QString& caption = Globals.m_strCaption;
            const LoadEnding ending{
                image(),
                {QStringLiteral("Loaded ") + caption + QStringLiteral(" firmware revision"),
                 caption + QStringLiteral(" responded with revision "),
                 caption + QStringLiteral(" firmware load is complete"),
                 caption + QStringLiteral(" verification failed. Reload ") + caption + QStringLiteral(" firmware.")},
                [this] { ComposePostLoadReset(); },
                [] { waitLogged(QStringLiteral("Waiting 15 seconds for V7 to leave passthru"), 15000, true); },
                [] { waitLogged(QStringLiteral("Waiting 5 seconds after FPGA load"), 5000, true); },
                [] { return Globals.dwFPGAVersion(int(Globals.m_FPGA_ix)); }};
            // Only a whole image may be followed by the block that restarts
            // the FPGA into it.
            result = endLoad(ending, MCULoader.m_dwErrorCode == 0);
        }
    }

    // Every path comes through here, so a cancel raised during the handshake is logged and cleared
    // too.
    if (Globals.m_cancelling) {
        Globals.m_cancelling = false;
        logCancelLines(Globals.m_strCaption + QStringLiteral(" firmware load was cancelled."));
    }
    MCULoader.closeImage();
    // Replaces the "Loading" text whatever the outcome was.
    view.setInstalledText(image(), Globals.strFPGAVersion(int(Globals.m_FPGA_ix)));
    return result;
}

bool FPGALoaderModule::EnterDownloadMode()
{
    const auto hasEcho = [](const QString& held) { return held.contains(u'D', Qt::CaseInsensitive); };
    HandshakeStep enter{"#LDF;", ReplyRead::ReplaceAll, ReplyPause::Sleep5, 600, hasEcho};
    enter.dropPendingInput = true;
    for (int sends = 1;; ++sends) {
        const QString reply = handshake(enter);
        if (Globals.m_cancelling)
            return false;
        if (hasEcho(reply))
            return true;
        if (sends == kEntryAttempts || !mayTryAgain()) {
            Globals.SetStatusText(Globals.m_strCaption + QStringLiteral(" Bootstrap Loader did not echo \"D\""));
            Globals.SetStatusText(QStringLiteral("Remove power and retry firmware load"));
            return false;
        }
        Platform::clock().pauseProcessingEvents(250);
    }
}

// Builds and sends block m_dwBlockCurrent. For a file of 1300 bytes, block 2 starts at 1024 and
// takes 276 bytes, the other 236 data bytes stay 0, and block 3 at 1536 lies past the end, which
// returns false with no error code.
bool FPGALoaderModule::ComposeBlock()
{
    const quint16 b = m_dwBlockCurrent;
    // Widened before multiplying. At the greatest length the counter reaches 0xFFFF, the offset
    // 33553920 equals the length and the data ends before the number can wrap.
    const qint64 offset = qint64(b) * kBlockData;
    // The length checked before the transfer bounds it, also when the file
    // has grown since.
    if (offset >= m_dwHighLoadAddress)
        return false;
    QByteArray block(kFpgaBlockLength, '\0');
    // The block number goes low byte first: 300 is 0x012C and is sent as 2C 01.
    block[0] = char(b & 0xFF);
    block[1] = char(b >> 8);
    MCULoader.m_dwLoadAddress = quint32(offset);
    const qint64 n = qMin<qint64>(kBlockData, m_dwHighLoadAddress - offset);
    // Reads on from where the block before ended, without a seek, so nothing else may move the
    // file position during the transfer.
    const QByteArray data = MCULoader.bs->read(n);
    if (data.size() != n) {
        // The file has shrunk since it was checked: the image is incomplete.
        MCULoader.m_dwErrorCode = kFpgaBlockRefused;
        return false;
    }
    // Data fill bytes 2 to 513, the padding 514 to 529 stays 0, and byte 530 takes the checksum,
    // which covers the padding too.
    block.replace(kFpgaBlockHeader, data.size(), data);
    setBlockChecksum(block);
    if (WriteBlockToRadio(block, kFpgaBlockLength, QStringLiteral("AN")))
        return true;
    Globals.SetStatusText(Globals.m_strCaption + QStringLiteral(" Block ") + QString::number(b)
                          + QStringLiteral(" write failed"));
    // Load2 sees this code and withholds the final block. A cancel during the reply wait also
    // comes this way, since sendBlock returns false for it.
    MCULoader.m_dwErrorCode = kFpgaBlockRefused;
    return false;
}

bool FPGALoaderModule::WriteBlockToRadio(const QByteArray& block, quint32 count, const QString& expected)
{
    return sendBlock(block, count, expected, kFpgaBlocks, MCULoader.m_dwLoadAddress);
}

void FPGALoaderModule::ComposePostLoadReset()
{
    // FF FF adds up to 0x1FE, so the checksum byte of this block is 0x02.
    const QByteArray block = finalBlock(kFpgaBlockLength, QByteArray::fromHex("FFFF"), '\0');
    Platform::clock().pauseProcessingEvents(500);
    // "B" is the accepting reply here, not "A". A refusal is only logged, as the function returns
    // nothing.
    if (!WriteBlockToRadio(block, kFpgaBlockLength, QStringLiteral("BF")))
        Globals.SetStatusText(Globals.m_strCaption + QStringLiteral(" Final Block ")
                              + QString::number(m_dwBlockCurrent) + QStringLiteral(" write failed"));
}
