#include "core/RadioState.h"

#include "core/Clock.h"
#include "core/Formats.h"
#include "core/Globals.h"
#include "core/Platform.h"
#include "core/ReplyWait.h"
#include "core/SerialPort.h"
#include "core/TerminationState.h"

RadioStateModule RadioState;

namespace {
const double kSpeeds[] = {38400, 19200, 9600, 4800};
constexpr int kReplyTicks = 60;
constexpr int kCommandAttempts = 6;


// The number at the start of a two-character text; 0 when it has none.
int twoCharNumber(const QString& text) { return int(leadingNumber(text)); }
} // namespace

// Ends early once minimumChars bytes are held. The result can be shorter or empty, so callers
// check it themselves.
QByteArray RadioStateModule::collectUntil(int minimumChars, int tickLimit)
{
    const ReplyWait wait;
    return wait.collect(ReplyRead::AppendAll, ReplyPause::Sleep5, tickLimit,
                        [&](const QByteArray& held) { return held.size() >= minimumChars; });
}

bool RadioStateModule::SenseStatus(int n)
{
    setStatus(QStringLiteral("Unknown"));
    const double rate = SenseBaudRate(n);
    if (rate == 0)
        return false;
    if (rate != 38400) {
        Globals.m_FirmwareStatus = QStringLiteral("Main");
        return true;
    }
    if (Termination::underway())
        return false;
    Platform::serial().write("=");
    const QByteArray reply = collectUntil(2, 30);
    if (reply.isEmpty())
        return false;
    Globals.m_FirmwareStatus = reply == "v7" ? QStringLiteral("BootLoader") : QStringLiteral("Main");
    return true;
}

double RadioStateModule::SenseBaudRate(int n)
{
    bool found = false;
    Globals.m_dwBaudRate = 0;
    Clock& clock = Platform::clock();
    while (true) {
        for (double rate : kSpeeds) {
            if (TestBaudRate(rate, int(rate), found))
                break;
        }
        if (found || Platform::serial().gone() || Termination::underway())
            break;
        clock.sleepMs(30);
        --n;
        clock.yield();
        if (n <= 0)
            break;
    }
    return Globals.m_dwBaudRate;
}

bool RadioStateModule::TestBaudRate(double rate, int speedSetting, bool& found)
{
    // A termination stops every device check before its next command. The
    // checks' reply waits run no events, so they look at the signal itself.
    if (Termination::underway())
        return false;
    SerialPort& port = Platform::serial();
    port.setBaudRate(speedSetting);
    port.reset();
    port.write(";=");
    const QByteArray held = collectUntil(2, 30);
    port.flush();
    if (!QString::fromLatin1(held).contains(QLatin1String("V7"), Qt::CaseInsensitive))
        return false;
    Globals.m_dwBaudRate = rate;
    found = true;
    return true;
}

bool RadioStateModule::setStatus(const QString& state)
{
    Globals.m_FirmwareStatus = state;
    if (Globals.firmwareStatusIs("BootLoader") || Globals.firmwareStatusIs("Main"))
        return true;
    Globals.m_dwBaudRate = 0;
    Globals.m_dwSVGAVersion = 0;
    const QString reset = QStringLiteral("--");
    Globals.m_strMcuVersion = reset;
    Globals.m_strSVGAVersion = reset;
    for (int k = 0; k < kFpgaImageCount; ++k) {
        Globals.dwFPGAVersion(k) = 0;
        Globals.strFPGAVersion(k) = reset;
    }
    return false;
}

bool RadioStateModule::SendReadCommand(const QString& command)
{
    SerialPort& port = Platform::serial();
    Clock& clock = Platform::clock();
    if (!Globals.firmwareStatusIs("Main")) {
        port.flush();
        return false;
    }
    const QByteArray wire = command.toLatin1();
    for (int attempt = 1;; ++attempt) {
        // Nobody is left to read of a read that a termination ended.
        if (Termination::underway())
            return false;
        traceSend(command);
        port.flush();
        port.write(wire);
        const ReplyWait wait;
        strResult = QString::fromUtf8(wait.collect(ReplyRead::AppendAll, ReplyPause::Sleep5, kReplyTicks,
                                                   [](const QByteArray& held) { return held.endsWith(';'); }));
        traceResponse(strResult, wait);

        const bool bad = strResult == QLatin1String("#;") || strResult.size() - command.size() != 5;
        if (!bad) {
            const qsizetype semicolon = strResult.indexOf(u';');
            QString value = (semicolon < 0 ? strResult : strResult.left(semicolon)).trimmed();
            const qsizetype commandSemicolon = command.indexOf(u';');
            value.remove(0, commandSemicolon < 0 ? command.size() : commandSemicolon);
            strResult = value;
            port.flush();
            return true;
        }
        if (attempt >= kCommandAttempts || port.gone())
            break;
        clock.interruptibleWait(250, true, Termination::underway);
    }
    Globals.SetStatusText(QStringLiteral("Failed to get proper response to %1 command").arg(command), false);
    return false;
}

bool RadioStateModule::SendReadVersionCommand(const QString& command)
{
    const bool ok = SendReadCommand(command);
    if (ok && strResult.size() == 5) {
        // The separator in the middle is skipped: "01.35" gives 1 * 100 + 35 = 135.
        dwVersionResult = twoCharNumber(strResult.left(2)) * 100 + twoCharNumber(strResult.right(2));
        strVersionResult = FormatVersion(dwVersionResult);
    } else {
        // Marks a version that is not known. It can go with a true result too, when the value is
        // not five characters long.
        strVersionResult = QStringLiteral("99.99");
        dwVersionResult = 9999;
    }
    return ok;
}

bool RadioStateModule::ReadFirmWareImage(int k)
{
    const bool r = SendReadVersionCommand(QStringLiteral("#RVF0%1;").arg(k));
    if (r) {
        Globals.dwFPGAVersion(k) = dwVersionResult;
        // Only the text becomes "N/A"; the number keeps its 9999 or 0.
        const bool absent = strVersionResult == QLatin1String("99.99") || strVersionResult == QLatin1String("00.00");
        Globals.strFPGAVersion(k) = absent ? QStringLiteral("N/A") : strVersionResult;
    }
    return r;
}

bool RadioStateModule::ReadFirmWareVersions()
{
    Platform::serial().readAll();

    bool r = SendReadVersionCommand(QStringLiteral("#RVM;"));
    if (r) {
        Globals.m_dwMcuVersion = dwVersionResult;
        Globals.m_strMcuVersion = strVersionResult == QLatin1String("99.99") ? QStringLiteral("N/A") : strVersionResult;
    }

    const QString notApplicable = QStringLiteral("N/A");
    if (Globals.m_dwMcuVersion < kSvgaBoardMcuRevision) {
        Globals.m_strSVGAVersion = notApplicable;
        for (int k = 0; k < kFpgaImageCount; ++k)
            Globals.strFPGAVersion(k) = notApplicable;
        return r;
    }

    r = SendReadVersionCommand(QStringLiteral("#RVS;"));
    if (r) {
        Globals.m_dwSVGAVersion = dwVersionResult;
        if (strVersionResult == QLatin1String("99.99")) {
            Globals.m_strSVGAVersion = notApplicable;
            Globals.m_SVGAinstalled = false;
        } else if (strVersionResult == QLatin1String("00.00")) {
            // A version of 00.00 still counts as an installed board, so the FPGA images are read
            // below.
            Globals.m_strSVGAVersion = QStringLiteral("??.??");
            Globals.m_SVGAinstalled = true;
        } else {
            Globals.m_strSVGAVersion = strVersionResult;
            Globals.m_SVGAinstalled = true;
        }
    }

    if (Globals.m_strSVGAVersion.compare(notApplicable, Qt::CaseInsensitive) == 0) {
        for (int k = 0; k < kFpgaImageCount; ++k)
            Globals.strFPGAVersion(k) = notApplicable;
        return r;
    }

    for (int k = 0; k < kFpgaImageCount; ++k)
        r = ReadFirmWareImage(k);
    return r;
}

bool RadioStateModule::Refresh(int n)
{
    Clock& clock = Platform::clock();
    if (SenseStatus(1))
        Globals.m_FirmwareStatus = QStringLiteral("Main");
    bool result = ReadFirmWareVersions();
    // No retries on a port that went away or after a termination.
    while (!result && n > 0 && !Platform::serial().gone() && !Termination::underway()) {
        --n;
        clock.sleepMs(500);
        const bool s = SenseStatus(1);
        result = s && Globals.firmwareStatusIs("Main") && ReadFirmWareVersions();
        clock.yield();
    }
    // Nothing answers on a port that went away.
    if (Platform::serial().gone())
        setStatus(QStringLiteral("Unknown"));
    return result;
}
