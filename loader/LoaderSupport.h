#pragma once

#include "core/FirmwareImage.h"
#include "core/ReplyWait.h"

#include <QString>
#include <QtGlobal>

#include <functional>

// True when the reply is not empty and is part of text, letter case ignored.
bool occursWithin(const QString& reply, const QString& text);

// One command of a boot-loader handshake and the wait for its reply.
struct HandshakeStep {
    const char* command;
    ReplyRead read;
    ReplyPause pause;
    int tickLimit;
    std::function<bool(const QString&)> done;
    bool dropPendingInput = false; // reads and drops what is waiting before the flush
    const char* announce = nullptr; // a line always shown, written just before the command
    bool traceAnyReply = true;     // false: the reply is traced only when accepted(reply)
    std::function<bool(const QString&)> accepted = {};
};

// Traces the command, flushes, writes it and waits for the reply; the held
// reply is stored in MCULoader.tcResponse and returned. After a termination
// request nothing new is asked of the device: the step sends nothing and
// ends unanswered.
QString handshake(const HandshakeStep& step);

// Whether an unanswered boot-loader step is worth another attempt: not on a
// port that went away, nor once a termination has been requested.
bool mayTryAgain();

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

// How an image's load ends once its block loop is over.
struct LoadEnding {
    FirmwareImage image;
    RevisionCheckTexts texts;
    std::function<void()> sendFinalBlock;
    // The waits and commands around the revision read that let the target restart.
    std::function<void()> beforeRevisionRead;
    std::function<void()> afterRevisionRead;
    // The image's installed revision after the read.
    std::function<double()> installedRevision;
};

// Sends the final block when the image went whole, waits for the restart,
// reads the revisions and checks the image's. True when the image went
// whole and the read or the check succeeded. After a termination request
// the image ends with its final block: no restart is waited for and nothing
// is read back, so it is not reported complete.
bool endLoad(const LoadEnding& ending, bool whole);

// Writes a line and waits ms milliseconds, processing events or not. A
// termination request ends the wait, or skips it when it came first; false
// then.
bool waitLogged(const QString& line, int ms, bool processingEvents);

// The three lines that end a cancelled image; first is the image's own.
void logCancelLines(const QString& first);

// The advice that follows every failed image.
inline constexpr char kReloadAdvice[] =
    "Verify file source and version.Turn the V7 off and back on, then re-try the firmware load.";
