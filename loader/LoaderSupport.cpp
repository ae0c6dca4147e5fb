#include "loader/LoaderSupport.h"

#include "core/Clock.h"
#include "core/Formats.h"
#include "core/Globals.h"
#include "core/Platform.h"
#include "core/ProgramInfo.h"
#include "core/SerialPort.h"
#include "loader/LoadView.h"

ReplyWait::ReplyWait()
    : m_startTicks(Platform::clock().ticks()), m_startUs(Platform::clock().microseconds())
{
}

QString ReplyWait::poll(ReplyRead read, ReplyPause pause, int tickLimit,
                        const std::function<bool(const QString&)>& done) const
{
    Clock& clock = Platform::clock();
    SerialPort& port = Platform::serial();
    QString held;
    do {
        if (pause == ReplyPause::Sleep5)
            clock.sleepMs(5);
        else
            clock.pauseProcessingEvents(10);
        switch (read) {
        case ReplyRead::ReplaceAll: held = QString::fromUtf8(port.readAll()); break;
        case ReplyRead::ReplaceOneChar: held = QString::fromUtf8(port.read(1)); break;
        case ReplyRead::AppendOneChar: held += QString::fromUtf8(port.read(1)); break;
        }
        clock.yield();
    } while (!done(held) && clock.ticks() - m_startTicks <= tickLimit);
    return held;
}

QString ReplyWait::elapsedMs() const { return formatMilliseconds(Platform::clock().microseconds() - m_startUs); }

bool occursWithin(const QString& reply, const QString& text)
{
    return !reply.isEmpty() && text.contains(reply, Qt::CaseInsensitive);
}

void traceSend(const QString& command) { Globals.SetStatusText(QStringLiteral("Send \"%1\"").arg(command), true); }

void traceResponse(const QString& reply, const ReplyWait& wait)
{
    Globals.SetStatusText(QStringLiteral("Response \"%1\"   %2 msec").arg(reply, wait.elapsedMs()), true);
}

void writeLoadHeader(const QString& lastLine)
{
    LoadView& view = loadView();
    view.clearActivityLog();
    view.appendActivityLog(QStringLiteral("Tarvonix V7 Utility for Linux Revision ") + programRevision());
    logOSVersion();
    view.appendActivityLog(QStringLiteral("V7 MCU Revision ") + Globals.m_strMcuVersion + QStringLiteral(". ")
                           + QStringLiteral(" RS232 speed ") + formatWhole(Globals.m_dwBaudRate)
                           + QStringLiteral(" bit/s."));
    view.appendActivityLog(lastLine);
    view.redrawLoadWindow();
}

bool userConfirmsCancel()
{
    const MessageDialogButton pressed = Globals.DisplayMessageDialog(
        QStringLiteral("Are you sure you wish to close the V7 Utility while loading firmware?"),
        QStringLiteral("The V7 may remain in the bootloader state"), QStringLiteral("No"), QStringLiteral("Yes"));
    return pressed.cancel;
}

bool runBlockLoop(const std::function<bool()>& nextBlock)
{
    while (true) {
        if (Globals.m_cancelling) {
            if (userConfirmsCancel())
                return true;
            Globals.m_cancelling = false;
        }
        if (!nextBlock())
            return false;
    }
}

bool checkLoadedRevision(const RevisionCheckTexts& texts, const QString& available, const QString& reported)
{
    Globals.SetStatusText(texts.loaded + available + u'\n' + texts.responded + reported);
    Globals.m_UpdateStatusField = true;
    if (available.compare(reported, Qt::CaseInsensitive) != 0) {
        Globals.SetStatusText(texts.failed);
        return false;
    }
    Globals.SetStatusText(texts.complete);
    Globals.m_UpdateStatusField = false;
    return true;
}

void logCancelLines(const QString& first)
{
    Globals.SetStatusText(first);
    Globals.SetStatusText(QStringLiteral("Turn V7 off and back on to reset."));
    Globals.SetStatusText(QStringLiteral("The V7 may remain in bootloader state until firmware  is loaded."));
}
