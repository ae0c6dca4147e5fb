#include "loader/SVGALoader.h"

#include "core/Clock.h"
#include "core/Formats.h"
#include "core/Globals.h"
#include "core/Platform.h"
#include "core/RadioState.h"
#include "core/SerialPort.h"
#include "core/VersionedFilename.h"
#include "loader/BlockExchange.h"
#include "loader/LoadView.h"
#include "loader/LoaderSupport.h"
#include "loader/MCULoader.h"

SVGALoaderModule SVGALoader;

namespace {
// 32 records of 16 bytes give 512 data bytes per block; the address goes out least significant
// byte first, the reverse of the MCU layout.
const HexBlockLayout kSvgaLayout{kSvgaBlockLength, 32, 0x1D000000, 0x1D080000, false};

bool holdsAtLeast(const QString& held, int n) { return held.size() >= n; }
constexpr int kSyncAttempts = 6;
} // namespace

bool SVGALoaderModule::Load()
{
    Globals.m_strCaption = QStringLiteral("SVGA");
    writeLoadHeader(QStringLiteral("Starting SVGA firmware load"));

    const QString name = VersionedFilename.m_sstrPath;
    bool result = MCULoader.ValidateIntelHex(name);
    if (result) {
        loadView().setProgressValue(0);
        loadView().setProgressMaximum(MCULoader.m_dwcbSumOfAllFiles);
        result = Load2(name);
    }
    if (!result)
        Globals.SetStatusText(QStringLiteral("SVGA programming failed.\n\n") + QLatin1String(kReloadAdvice));
    return result;
}

bool SVGALoaderModule::Load2(const QString& name)
{
    LoadView& view = loadView();
    Clock& clock = Platform::clock();
    bool result = true;
    MCULoader.m_dwcbRead = 0;
    MCULoader.m_fImageIncomplete = false;

    const bool opened = MCULoader.openImage(Globals.m_FolderPath + name);
    if (opened)
        MCULoader.startFile();
    if (!opened || !EnterDownloadMode()) {
        result = false;
    } else {
        view.setInstalledText(FirmwareImage::SVGA, QStringLiteral("Loading"));
        Globals.SetStatusText(QStringLiteral("Sending firmware file \"") + name + QStringLiteral("\" to SVGA"));
        const bool cancelled = runBlockLoop([&] {
            const bool sent = ComposeBlock();
            view.setProgressValue(MCULoader.m_dwcbRead);
            clock.yield();
            return sent;
        });
        if (!cancelled) {
            const LoadEnding ending{
                FirmwareImage::SVGA,
                {QStringLiteral("Loaded SVGA firmware revision "), QStringLiteral("SVGA responded with revision "),
                 QStringLiteral("SVGA firmware load is complete"),
                 QStringLiteral("SVGA verification failed. Reload SVGA firmware.")},
                [this] { ComposePostLoadReset(); },
                [] {
                    if (!waitLogged(QStringLiteral("Waiting 15 seconds for V7 to leave passthru"), 15000, true))
                        return;
                    Platform::serial().write("#RST;");
                    waitLogged(QStringLiteral("Waiting 20 seconds for reset to complete"), 20000, true);
                },
                {},
                [] { return Globals.m_dwSVGAVersion; }};
            // Only a whole image may be followed by the block that restarts
            // the board into it.
            result = endLoad(ending, !MCULoader.m_fImageIncomplete);
        }
    }

    if (Globals.m_cancelling) {
        Globals.m_cancelling = false;
        logCancelLines(QStringLiteral("SVGA firmware load was cancelled."));
    }
    MCULoader.closeImage();
    view.setInstalledText(FirmwareImage::SVGA, Globals.m_strSVGAVersion);
    return result;
}

bool SVGALoaderModule::EnterDownloadMode()
{
    Clock& clock = Platform::clock();
    const QString failEnd = QStringLiteral("\nTurn V7 off and back on to reset and reload SVGA.");
    const auto twoChars = [](const QString& held) { return holdsAtLeast(held, 2); };
    const auto withinV3 = [](const QString& reply) { return occursWithin(reply, QStringLiteral("V3")); };

    if (!Globals.firmwareStatusIs("BootLoader")) {
        HandshakeStep passThrough{"#LDS;", ReplyRead::ReplaceAll, ReplyPause::Sleep5, 600, twoChars};
        passThrough.dropPendingInput = true;
        handshake(passThrough);
    }
    clock.sleepMs(100);

    for (int attempt = 1;; ++attempt) {
        if (withinV3(handshake({"U", ReplyRead::ReplaceAll, ReplyPause::Sleep5, 60, twoChars})))
            break;
        if (attempt == kSyncAttempts || !mayTryAgain()) {
            Globals.SetStatusText(QStringLiteral("No response to SVGA boot block Sync command (U)") + failEnd);
            return false;
        }
        clock.pauseProcessingEvents(250);
    }

    HandshakeStep unlock{"=", ReplyRead::ReplaceAll, ReplyPause::Sleep5, 90, twoChars};
    unlock.traceAnyReply = false;
    unlock.accepted = withinV3;
    if (!withinV3(handshake(unlock))) {
        Globals.SetStatusText(QStringLiteral("No response to SVGA boot block Unlock command (=)") + failEnd);
        return false;
    }

    // The erase takes seconds; the window stays responsive meanwhile.
    const auto withinAN = [](const QString& reply) { return occursWithin(reply, QStringLiteral("AN")); };
    HandshakeStep erase{"E", ReplyRead::ReplaceAll, ReplyPause::Events10, 600,
                        [](const QString& held) { return holdsAtLeast(held, 1); }};
    erase.announce = "Erasing flash memory";
    erase.traceAnyReply = false;
    erase.accepted = withinAN;
    if (!withinAN(handshake(erase)))
        return false;

    const auto echo = [](const QString& held) { return held.compare(QLatin1String("D"), Qt::CaseInsensitive) == 0; };
    if (handshake({"D", ReplyRead::ReplaceOneChar, ReplyPause::Sleep5, 30, echo}).isEmpty()) {
        Globals.SetStatusText(Globals.m_strCaption + QStringLiteral(" Bootstrap Loader did not echo \"D\""));
        Globals.SetStatusText(QStringLiteral("Cycle power and retry firmware load"));
        return false;
    }
    return true;
}

bool SVGALoaderModule::ComposeBlock()
{
    QByteArray block;
    if (!MCULoader.nextHexBlock(kSvgaLayout, block))
        return false;
    bool allErased = true;
    for (int i = kHexBlockHeader; i < kSvgaBlockLength - 1; ++i) {
        MCULoader.m_dwOverallChecksum += quint8(block[i]);
        allErased = allErased && quint8(block[i]) == 0xFF;
    }
    // Erased flash reads 0xFF, so a block of nothing else need not be sent; a single 0x00 among
    // its 512 data bytes is enough to send it. Returning true for a skipped block keeps the block
    // loop going.
    if (allErased || MCULoader.m_fComputingChecksum)
        return true;
    if (WriteBlockToRadio(block, kSvgaBlockLength, QStringLiteral("AN")))
        return true;
    Globals.SetStatusText(QStringLiteral("SVGA Block write failed at address: 0x")
                          + QString::number(MCULoader.m_dwLoadAddress, 16).toUpper());
    MCULoader.m_fImageIncomplete = true;
    return false;
}

bool SVGALoaderModule::WriteBlockToRadio(const QByteArray& block, quint32 count, const QString& expected)
{
    return sendBlock(block, count, expected, kSvgaBlocks, MCULoader.m_dwLastPlacedAddress);
}

void SVGALoaderModule::ComposePostLoadReset()
{
    // This block goes straight to WriteBlockToRadio, so the 0xFF test in ComposeBlock cannot skip
    // it.
    const QByteArray block = finalBlock(kSvgaBlockLength, QByteArray::fromHex("FFFFFF8F"), char(0xFF));
    if (!WriteBlockToRadio(block, kSvgaBlockLength, QStringLiteral("BF")))
        Globals.SetStatusText(QStringLiteral("SVGA Final Block write failed"));
}
