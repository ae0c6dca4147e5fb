#include "loader/LoaderSupport.h"

#include "core/Clock.h"
#include "core/Formats.h"
#include "core/Globals.h"
#include "core/Platform.h"
#include "core/ProgramInfo.h"
#include "core/RadioState.h"
#include "core/SerialPort.h"
#include "core/TerminationState.h"
#include "loader/LoadView.h"
#include "loader/MCULoader.h"

// The reply is what is searched for, so a part of the text is enough: "v" and "V3" both match
// "V3", while "V3x" does not. Qt finds an empty string in every text, hence the separate test.
bool occursWithin(const QString& reply, const QString& text)
{
    return !reply.isEmpty() && text.contains(reply, Qt::CaseInsensitive);
}

QString handshake(const HandshakeStep& step)
{
    QString& reply = MCULoader.tcResponse;
    if (Termination::requested()) {
        reply.clear();
        return reply;
    }
    SerialPort& port = Platform::serial();
    const QString command = QLatin1String(step.command);
    if (step.dropPendingInput)
        port.readAll();
    traceSend(command);
    port.flush();
    if (step.announce)
        Globals.SetStatusText(QLatin1String(step.announce));
    port.write(step.command);
    const ReplyWait wait;
    reply = wait.poll(step.read, step.pause, step.tickLimit, step.done);
    if (step.traceAnyReply || step.accepted(reply))
        traceResponse(reply, wait);
    return reply;
}

bool mayTryAgain() { return !Platform::serial().gone() && !Termination::requested(); }

void writeLoadHeader(const QString& lastLine)
{
    LoadView& view = loadView();
    view.clearActivityLog();
    view.appendActivityLog(programRevisionLine());
    logOSVersion();
    // No port name: two blanks stand between the revision and "RS232".
    view.appendActivityLog(mcuAnswerText(QStringLiteral("Revision"), QString()) + u'.');
    view.appendActivityLog(lastLine);
    view.redrawLoadWindow();
}

bool userConfirmsCancel()
{
    // Escape never confirms a cancel: it answers "No".
    const MessageDialogButton pressed = Globals.DisplayMessageDialog(
        QStringLiteral("Are you sure you wish to close the V7 Utility while loading firmware?"),
        QStringLiteral("The V7 may remain in the bootloader state"), QStringLiteral("No"), QStringLiteral("Yes"),
        EscapeAnswer::Action);
    return pressed.cancel;
}

bool runBlockLoop(const std::function<bool()>& nextBlock)
{
    while (true) {
        // The flag is looked at only between blocks, so a cancel cuts no block short. A refusal
        // clears it and loading goes on; a confirmed cancel leaves it set for the caller's own
        // ending.
        if (Globals.m_cancelling) {
            if (userConfirmsCancel())
                return true;
            Globals.m_cancelling = false;
        }
        // False stands for the end of the image and for a fault alike; the loaders tell them apart
        // by MCULoader.m_fImageIncomplete.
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

bool endLoad(const LoadEnding& ending, bool whole)
{
    LoadView& view = loadView();
    // A port that went away ends the image at once: no final block, no
    // waits and no revision read on it.
    if (Platform::serial().gone()) {
        RadioState.setStatus(QStringLiteral("Unknown"));
        return false;
    }
    if (whole)
        ending.sendFinalBlock();
    view.setProgressMaximum(0);
    ending.beforeRevisionRead();
    if (Termination::requested())
        return false;
    bool result = RadioState.Refresh(10);
    if (ending.afterRevisionRead)
        ending.afterRevisionRead();
    // Without a revision read of its own the image is never reported
    // complete: the revision held from before the load proves nothing.
    const QString reported = result ? FormatVersion(ending.installedRevision()) : QStringLiteral("--");
    if (checkLoadedRevision(ending.texts, view.availableText(ending.image), reported))
        result = true;
    return whole && result;
}

bool waitLogged(const QString& line, int ms, bool processingEvents)
{
    if (Termination::requested())
        return false;
    Globals.SetStatusText(line);
    // The request comes as an event, which these waits run for the windows'
    // sake (the long sleep too), so it ends them.
    Platform::clock().interruptibleWait(ms, processingEvents, Termination::requested);
    return !Termination::requested();
}

void logCancelLines(const QString& first)
{
    Globals.SetStatusText(first);
    Globals.SetStatusText(QStringLiteral("Turn V7 off and back on to reset."));
    Globals.SetStatusText(QStringLiteral("The V7 may remain in bootloader state until firmware  is loaded."));
}
