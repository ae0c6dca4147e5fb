#include "loader/MCULoader.h"

#include "core/Clock.h"
#include "core/Formats.h"
#include "core/Globals.h"
#include "core/Platform.h"
#include "core/RadioState.h"
#include "core/SerialPort.h"
#include "core/TerminationState.h"
#include "core/VersionedFilename.h"
#include "loader/BlockExchange.h"
#include "loader/LoadView.h"
#include "loader/LoaderSupport.h"

MCULoaderModule MCULoader;

namespace {
// Eight records of 16 bytes give 128 data bytes per block. The header carries its address most
// significant byte first.
const HexBlockLayout kMcuLayout{kMcuBlockLength, 8, 0x4000, 0x557FF, true};
constexpr quint32 kCheckWordAddress = 0x4000;

QString hex8(quint32 value) { return QString::number(value, 16).toUpper().rightJustified(8, u'0'); }
} // namespace

bool MCULoaderModule::Load()
{
    Globals.m_strCaption = QStringLiteral("V7");
    writeLoadHeader(QStringLiteral("Starting MCU firmware load"));

    const QString name = VersionedFilename.m_mstrPath;
    bool result = false;
    if (!ValidateIntelHex(name)) {
        Globals.SetStatusText(QStringLiteral("Firmware file validation failed"));
    } else {
        loadView().setProgressValue(0);
        loadView().setProgressMaximum(m_dwcbSumOfAllFiles);
        if (!VerifyOverallChecksum())
            Platform::prompts().messageBox(QStringLiteral("Checksum verification failed.."));
        else
            result = Load2(name);
    }
    // Load2 writes the closing lines of a cancelled load itself. A confirmed cancel also leaves
    // result true, so true does not by itself mean that the image was loaded.
    if (!result && !Globals.m_cancelling)
        Globals.SetStatusText(QStringLiteral("V7 MCU programming failed\n") + QLatin1String(kReloadAdvice));
    return result;
}

// Runs the whole image through ComposeBlock without sending anything. The file must already be
// open, since it is only rewound here; it is closed at the end, so Load2 has to open it again.
bool MCULoaderModule::VerifyOverallChecksum()
{
    // Each pass sums its own image only.
    m_dwOverallChecksum = 0;
    m_dwOverallCheckDWORD = 0;
    rewindImage();
    const bool readOK = m_fIsReadOK;
    startFile();
    m_fIsReadOK = readOK;
    m_fComputingChecksum = true;
    while (ComposeBlock()) {
    }
    m_fComputingChecksum = false;

    bool result = true;
    if (m_dwErrorCode != 0) {
        Globals.SetStatusText(QStringLiteral("File does not pass zero checksum test. Sum is 0x\"")
                              + QString::number(m_dwOverallChecksum & 0xFFFFFF, 16).toUpper());
        m_dwErrorCode = kDryPassFailed;
        result = false;
    } else if (m_dwOverallCheckDWORD == 0) {
        // Zero means the pass met no check word, or one of zero, so one is worked out that brings
        // the 24-bit sum to zero: a sum of 0x012345 gives 0xFEDCBB, and the two add up to
        // 0x1000000, whose low 24 bits are zero.
        m_dwOverallCheckDWORD = (0 - m_dwOverallChecksum) & 0xFFFFFF;
        Globals.SetStatusText(QStringLiteral("Computed check word is 0x") + hex8(m_dwOverallCheckDWORD));
    }
    closeImage();
    return result;
}

bool MCULoaderModule::Load2(const QString& fileName)
{
    LoadView& view = loadView();
    m_dwcbRead = 0;
    // Drops a cancel requested during the checking passes; from here on runBlockLoop looks for it.
    Globals.m_cancelling = false;
    m_fImageIncomplete = false;
    bool result = true;
    bool cancelled = false;

    const bool opened = openImage(Globals.m_FolderPath + fileName);
    if (opened)
        startFile();
    // A file that cannot be opened ends Load2 before it sends the device anything.
    if (!opened || !EnterDownloadMode()) {
        result = false;
    } else {
        view.setInstalledText(FirmwareImage::MCU, QStringLiteral("Loading"));
        Globals.SetStatusText(QStringLiteral("Sending firmware file \"") + fileName + QStringLiteral("\" to V7"));
        cancelled = runBlockLoop([&] {
            const bool sent = ComposeBlock();
            view.setProgressValue(m_dwcbRead);
            return sent;
        });
        if (!cancelled) {
            const LoadEnding ending{
                FirmwareImage::MCU,
                {QStringLiteral("Loaded V7 firmware revision"), QStringLiteral("V7 responded with revision "),
                 QStringLiteral("MCU firmware load is complete"),
                 QStringLiteral("MCU verification failed. Reload MCU firmware.")},
                [this] { ComposePostLoadReset(); },
                [] { waitLogged(QStringLiteral("Waiting 20 seconds for reset to complete"), 20000, false); },
                {},
                [] { return Globals.m_dwMcuVersion; }};
            // Only a whole image may be followed by the block that restarts
            // the device into it.
            result = endLoad(ending, !m_fImageIncomplete);
        }
    }

    if (Globals.m_cancelling)
        logCancelLines(QStringLiteral("V7 firmware load was cancelled."));
    closeImage();
    view.setInstalledText(FirmwareImage::MCU, Globals.m_strMcuVersion);
    return result;
}

bool MCULoaderModule::EnterDownloadMode()
{
    SerialPort& port = Platform::serial();
    // A program that is ending leaves the device where it is, also when the
    // request came during the read below.
    if (Termination::requested())
        return false;
    if (!Globals.firmwareStatusIs("BootLoader")) {
        // A device that was left in its boot loader fails the refresh but
        // is found there by it; the load goes on from the identify step.
        if (!RadioState.Refresh(1) && !Globals.firmwareStatusIs("BootLoader"))
            return false;
    }
    if (!Globals.firmwareStatusIs("BootLoader") && !Termination::requested()) {
        traceSend(QStringLiteral("#LDM;"));
        port.write("#LDM;");
        Platform::clock().pauseProcessingEvents(2000);
    }

    const auto twoChars = [](const QString& held) { return held.size() >= 2; };
    if (handshake({"=", ReplyRead::AppendOneChar, ReplyPause::Sleep5, 20, twoChars}) != QLatin1String("v7"))
        return false;

    const auto echo = [](const QString& held) { return held.compare(QLatin1String("D"), Qt::CaseInsensitive) == 0; };
    handshake({"D", ReplyRead::ReplaceOneChar, ReplyPause::Sleep5, 20, echo});
    if (tcResponse.isEmpty()) {
        Globals.SetStatusText(QStringLiteral("V7 Bootstrap Loader did not echo \"D\""));
        Globals.SetStatusText(QStringLiteral("Remove V7 power and retry firmware load"));
        return false;
    }
    return true;
}

bool MCULoaderModule::ComposeBlock()
{
    QByteArray block;
    if (!nextHexBlock(kMcuLayout, block))
        return false;
    // Bytes 4 to 7 of the block at 0x4000 hold the check word, least significant first: 78 56 34
    // 12 gives 0x12345678. The casts to quint8 keep a signed char such as 0xFF from spreading ones
    // into the upper bits.
    if (m_dwLoadAddress == kCheckWordAddress && m_fComputingChecksum) {
        m_dwOverallCheckDWORD = quint32(quint8(block[4])) | quint32(quint8(block[5])) << 8
                                | quint32(quint8(block[6])) << 16 | quint32(quint8(block[7])) << 24;
        Globals.SetStatusText(QStringLiteral("MCU firmware file check word is x") + hex8(m_dwOverallCheckDWORD),
                              true);
    }
    for (int i = kHexBlockHeader; i < kMcuBlockLength - 1; ++i)
        m_dwOverallChecksum += quint8(block[i]);
    if (m_fComputingChecksum)
        return true;
    if (WriteBlockToRadio(block, kMcuBlockLength, QStringLiteral("AN")))
        return true;
    Globals.SetStatusText(QStringLiteral("V7 Block write failed at address: 0x")
                          + QString::number(m_dwLoadAddress, 16).toUpper());
    // Without this mark Load2 would take the failed write for the end of the image, and endLoad
    // would send the final block.
    m_fImageIncomplete = true;
    return false;
}

bool MCULoaderModule::WriteBlockToRadio(const QByteArray& block, quint32 count, const QString& expected)
{
    return sendBlock(block, count, expected, kMcuBlocks, m_dwLastPlacedAddress);
}

void MCULoaderModule::ComposePostLoadReset()
{
    const QByteArray block = finalBlock(kMcuBlockLength, QByteArray::fromHex("FFFFFFF5"), char(0xFF));
    // The final block is answered with "BF", not with the "AN" of data blocks. A refusal is only
    // logged; endLoad still waits and reads the revision.
    if (!WriteBlockToRadio(block, kMcuBlockLength, QStringLiteral("BF")))
        Globals.SetStatusText(QStringLiteral("V7 Final Block write failed"));
}
