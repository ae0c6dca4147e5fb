#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>

// How a reply wait reads the port on each poll.
enum class ReplyRead {
    ReplaceAll,     // the held reply becomes what arrived since the last poll
    ReplaceOneChar, // the held reply becomes the next character
    AppendOneChar,  // the next character is added to the held reply
    AppendAll,      // what arrived is added to the held reply
};
// What a poll does before it reads: sleep the thread up to 5 ms, or process
// user-interface events up to 10 ms. Either ends early once the read that
// follows can lose nothing and brings the reply nearer, so the wait returns
// as soon as the bytes it waits for are in; the tick limit stays as it is.
enum class ReplyPause { Sleep5, Events10 };

// The device link's one way of waiting for a reply, started just after the
// command was written.
class ReplyWait {
public:
    ReplyWait();

    // Polls until done(held reply) or more than tickLimit ticks have passed
    // since the start; returns the held reply. A poll reads at most 64 KiB
    // and an appending wait holds only the newest 64 KiB of what it read, so
    // a flood of input costs no more than that (and neither do the traces
    // of the reply). On a port that is gone it returns at once, empty.
    QByteArray collect(ReplyRead read, ReplyPause pause, int tickLimit,
                       const std::function<bool(const QByteArray&)>& done) const;
    // The same with the reply as UTF-8 text.
    QString poll(ReplyRead read, ReplyPause pause, int tickLimit,
                 const std::function<bool(const QString&)>& done) const;

    qint64 elapsedUs() const;
    // Whole milliseconds since the start, as the traces show them.
    QString elapsedMs() const;

    // True while a reply wait polls the port: bytes that arrive then are its.
    static bool waiting();
    // Tests start each case afresh, with no wait under way.
    static void reset();

    // The length of one poll's pause.
    static constexpr int kSleepPauseMs = 5;
    static constexpr int kEventsPauseMs = 10;
    static int pauseMs(ReplyPause pause) { return pause == ReplyPause::Sleep5 ? kSleepPauseMs : kEventsPauseMs; }

private:
    qint64 m_startTicks;
    qint64 m_startUs;
};

// The verbose-only traces of a command and its reply.
void traceSend(const QString& command);
void traceResponse(const QString& reply, const ReplyWait& wait);
