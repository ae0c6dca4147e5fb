#include "core/Globals.h"

#include "core/Clock.h"
#include "core/FirmwareImage.h"
#include "core/Platform.h"

GlobalsModule Globals;

double& GlobalsModule::dwFPGAVersion(int k)
{
    switch (k) {
    case 0: return m_dwFPGA0Version;
    case 1: return m_dwFPGA1Version;
    case 2: return m_dwFPGA2Version;
    case 3: return m_dwFPGA3Version;
    // Takes 4 and any index outside 0 to 3.
    default: return m_dwFPGA4Version;
    }
}

QString& GlobalsModule::strFPGAVersion(int k)
{
    switch (k) {
    case 0: return m_strFPGA0Version;
    case 1: return m_strFPGA1Version;
    case 2: return m_strFPGA2Version;
    case 3: return m_strFPGA3Version;
    default: return m_strFPGA4Version;
    }
}

QString& GlobalsModule::strImageVersion(int image)
{
    switch (image) {
    case int(FirmwareImage::MCU): return m_strMcuVersion;
    case int(FirmwareImage::SVGA): return m_strSVGAVersion;
    // FPGA 0 is image 2, so image 6 becomes index 4.
    default: return strFPGAVersion(image - kFirstFpgaImage);
    }
}

void GlobalsModule::SetStatusText(const QString& message, bool verboseOnly)
{
    // The time stamp is renewed even when the line itself is held back.
    if (statusSink)
        statusSink->UpdateTimeStamp();
    if (!verboseOnly || m_Verbose) {
        // Must be set before SetStatus, which takes its text from here.
        m_StatusMsg = message;
        if (statusSink)
            statusSink->SetStatus();
    }
    // Event handlers can run inside this call, so shared state may differ once it returns.
    Platform::clock().processEvents();
}

MessageDialogButton GlobalsModule::DisplayMessageDialog(const QString& message, const QString& explanation,
                                                        const QString& actionCaption,
                                                        const QString& cancelCaption, EscapeAnswer escape)
{
    return Platform::prompts().cautionDialog(message, explanation, actionCaption, cancelCaption, escape);
}

QString GlobalsModule::Hex2(qint64 n)
{
    const QString digits = QString::number(n, 16).toUpper();
    // 10 gives "0A", 255 gives "FF" and 256 gives "100".
    return n < 16 ? QStringLiteral("0") + digits : digits;
}
