#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// How a boot-loader reply wait reads the port on each poll. Every poll
// replaces the held reply except AppendOneChar.
enum class ReplyRead { ReplaceAll, ReplaceOneChar, AppendOneChar };
// What a poll does before it reads: sleep the thread 5 ms (no events), or
// process user-interface events for 10 ms.
enum class ReplyPause { Sleep5, Events10 };

// A reply wait, started just after a command was written.
class ReplyWait {
public:
    ReplyWait();
    // Polls until done(held reply) or more than tickLimit ticks have passed
    // since the start; returns the held reply.
    QString poll(ReplyRead read, ReplyPause pause, int tickLimit,
                 const std::function<bool(const QString&)>& done) const;
    // Whole milliseconds since the start.
    QString elapsedMs() const;

private:
    qint64 m_startTicks;
    qint64 m_startUs;
};

// True when the reply is not empty and is part of text, letter case ignored.
bool occursWithin(const QString& reply, const QString& text);

// Verbose-only handshake traces.
void traceSend(const QString& command);
void traceResponse(const QString& reply, const ReplyWait& wait);

// Starts the loading window's log for an image: the program, system, MCU
// revision and speed lines, then lastLine.
void writeLoadHeader(const QString& lastLine);

// The question asked between blocks after "Cancel"; true when the user
// confirmed the cancel.
bool userConfirmsCancel();

// Sends blocks while nextBlock succeeds; before each block a pending cancel
// is put to the user. True when the user confirmed the cancel.
bool runBlockLoop(const std::function<bool()>& nextBlock);

// The lines of the revision check after a load.
struct RevisionCheckTexts {
    QString loaded;    // "Loaded ... firmware revision", the file's revision follows
    QString responded; // "... responded with revision ", the device's revision follows
    QString complete;
    QString failed;
};

// Logs both revisions and whether they match. From the entry on, lines also
// reach the main log, until a match clears that again. True on a match.
bool checkLoadedRevision(const RevisionCheckTexts& texts, const QString& available, const QString& reported);

// The three lines that end a cancelled image; first is the image's own.
void logCancelLines(const QString& first);

// The advice that follows every failed image.
inline constexpr char kReloadAdvice[] =
    "Verify file source and version.Turn the V7 off and back on, then re-try the firmware load.";
