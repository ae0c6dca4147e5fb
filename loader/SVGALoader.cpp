#include "loader/SVGALoader.h"

#include "core/Clock.h"
#include "core/Formats.h"
#include "core/Globals.h"
#include "core/Platform.h"
#include "core/RadioState.h"
#include "core/SerialPort.h"
#include "firmware/VersionedFilename.h"
#include "loader/BlockExchange.h"
#include "loader/LoadView.h"
#include "loader/LoaderSupport.h"
#include "loader/MCULoader.h"

SVGALoaderModule SVGALoader;

namespace {
const HexBlockLayout kSvgaLayout{517, 32, 0x1D000000, 0x1D080000, false};

bool holdsAtLeast(const QString& held, int n) { return held.size() >= n; }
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
            // Only a whole image may be followed by the block that restarts
            // the board into it.
            const bool complete = !MCULoader.m_fImageIncomplete;
            if (complete)
                ComposePostLoadReset();
            view.setProgressMaximum(0);
            Globals.SetStatusText(QStringLiteral("Waiting 15 seconds for V7 to leave passthru"));
            clock.pauseProcessingEvents(15000);
            Platform::serial().write("#RST;");
            Globals.SetStatusText(QStringLiteral("Waiting 20 seconds for reset to complete"));
            clock.pauseProcessingEvents(20000);
            result = RadioState.Refresh(10);

            const RevisionCheckTexts texts{QStringLiteral("Loaded SVGA firmware revision "),
                                           QStringLiteral("SVGA responded with revision "),
                                           QStringLiteral("SVGA firmware load is complete"),
                                           QStringLiteral("SVGA verification failed. Reload SVGA firmware.")};
            if (checkLoadedRevision(texts, view.availableText(FirmwareImage::SVGA),
                                    FormatVersion(Globals.m_dwSVGAVersion)))
                result = true;
            if (!complete)
                result = false;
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
    SerialPort& port = Platform::serial();
    Clock& clock = Platform::clock();
    QString& reply = MCULoader.tcResponse;
    const QString failEnd = QStringLiteral("\nTurn V7 off and back on to reset and reload SVGA.");

    if (!Globals.firmwareStatusIs("BootLoader")) {
        port.readAll();
        traceSend(QStringLiteral("#LDS;"));
        port.flush();
        port.write("#LDS;");
        const ReplyWait wait;
        reply = wait.poll(ReplyRead::ReplaceAll, ReplyPause::Sleep5, 600,
                          [](const QString& held) { return holdsAtLeast(held, 2); });
        traceResponse(reply, wait);
    }
    clock.sleepMs(100);

    for (int attempt = 1;; ++attempt) {
        traceSend(QStringLiteral("U"));
        port.flush();
        port.write("U");
        const ReplyWait wait;
        reply = wait.poll(ReplyRead::ReplaceAll, ReplyPause::Sleep5, 60,
                          [](const QString& held) { return holdsAtLeast(held, 2); });
        traceResponse(reply, wait);
        if (occursWithin(reply, QStringLiteral("V3")))
            break;
        if (attempt == 6) {
            Globals.SetStatusText(QStringLiteral("No response to SVGA boot block Sync command (U)") + failEnd);
            return false;
        }
        clock.pauseProcessingEvents(250);
    }

    port.flush();
    traceSend(QStringLiteral("="));
    port.write("=");
    {
        const ReplyWait wait;
        reply = wait.poll(ReplyRead::ReplaceAll, ReplyPause::Sleep5, 90,
                          [](const QString& held) { return holdsAtLeast(held, 2); });
        if (!occursWithin(reply, QStringLiteral("V3"))) {
            Globals.SetStatusText(QStringLiteral("No response to SVGA boot block Unlock command (=)") + failEnd);
            return false;
        }
        traceResponse(reply, wait);
    }

    port.flush();
    traceSend(QStringLiteral("E"));
    Globals.SetStatusText(QStringLiteral("Erasing flash memory"));
    port.write("E");
    {
        // The erase takes seconds; the window stays responsive meanwhile.
        const ReplyWait wait;
        reply = wait.poll(ReplyRead::ReplaceAll, ReplyPause::Events10, 600,
                          [](const QString& held) { return holdsAtLeast(held, 1); });
        if (!occursWithin(reply, QStringLiteral("AN")))
            return false;
        traceResponse(reply, wait);
    }

    port.flush();
    traceSend(QStringLiteral("D"));
    port.write("D");
    const ReplyWait wait;
    reply = wait.poll(ReplyRead::ReplaceOneChar, ReplyPause::Sleep5, 30, [](const QString& held) {
        return held.compare(QLatin1String("D"), Qt::CaseInsensitive) == 0;
    });
    traceResponse(reply, wait);
    if (reply.isEmpty()) {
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
    for (int i = 4; i < 516; ++i) {
        MCULoader.m_dwOverallChecksum += quint8(block[i]);
        allErased = allErased && quint8(block[i]) == 0xFF;
    }
    if (allErased || MCULoader.m_fComputingChecksum)
        return true;
    if (WriteBlockToRadio(block, 517, QStringLiteral("AN")))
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
    const QByteArray block = finalBlock(517, QByteArray::fromHex("FFFFFF8F"), char(0xFF));
    if (!WriteBlockToRadio(block, 517, QStringLiteral("BF")))
        Globals.SetStatusText(QStringLiteral("SVGA Final Block write failed"));
}
