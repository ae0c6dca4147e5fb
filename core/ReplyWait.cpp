#include "core/ReplyWait.h"

#include "core/Clock.h"
#include "core/Formats.h"
#include "core/Globals.h"
#include "core/Platform.h"
#include "core/SerialPort.h"

namespace {
// A count rather than a flag, so that when one wait runs inside another, the end of the inner one
// leaves the outer still counted.
int g_waiting = 0;

// What one poll reads at most, and what an appending wait keeps of all it
// read: the newest bytes. A device that floods the line costs no more.
constexpr qsizetype kHeldLimit = SerialPort::kUnreadLimit;

bool appends(ReplyRead read) { return read == ReplyRead::AppendOneChar || read == ReplyRead::AppendAll; }
int readLength(ReplyRead read)
{
    return read == ReplyRead::ReplaceOneChar || read == ReplyRead::AppendOneChar ? 1 : int(kHeldLimit);
}
} // namespace

ReplyWait::ReplyWait() : m_startTicks(Platform::clock().ticks()), m_startUs(Platform::clock().microseconds()) {}

QByteArray ReplyWait::collect(ReplyRead read, ReplyPause pause, int tickLimit,
                              const std::function<bool(const QByteArray&)>& done) const
{
    Clock& clock = Platform::clock();
    SerialPort& port = Platform::serial();
    const int length = readLength(read);
    struct Waiting {
        Waiting() { ++g_waiting; }
        ~Waiting() { --g_waiting; }
    } waiting;
    QByteArray held;
    // An appending read loses nothing, so any arrival ends the pause; a
    // replacing read waits for what completes the reply, or its full pause.
    const auto readReady = [&] {
        const QByteArray next = port.peek(length);
        if (next.isEmpty())
            return false;
        return appends(read) || done(next);
    };
    // A port that is not open answers nothing, at once.
    while (!port.gone()) {
        clock.waitForInput(port, pauseMs(pause), pause == ReplyPause::Events10, readReady);
        const QByteArray next = port.read(length);
        if (appends(read)) {
            held += next;
            if (held.size() > kHeldLimit)
                held.remove(0, held.size() - kHeldLimit);
        } else {
            held = next;
        }
        clock.yield();
        if (done(held) || clock.ticks() - m_startTicks > tickLimit)
            break;
    }
    return held;
}

QString ReplyWait::poll(ReplyRead read, ReplyPause pause, int tickLimit,
                        const std::function<bool(const QString&)>& done) const
{
    // The whole of held is decoded afresh each time, so a multi-byte character split between two
    // appending reads comes out right once its last byte is in.
    return QString::fromUtf8(
        collect(read, pause, tickLimit, [&](const QByteArray& held) { return done(QString::fromUtf8(held)); }));
}

bool ReplyWait::waiting() { return g_waiting > 0; }

void ReplyWait::reset() { g_waiting = 0; }

qint64 ReplyWait::elapsedUs() const { return Platform::clock().microseconds() - m_startUs; }

QString ReplyWait::elapsedMs() const { return formatMilliseconds(elapsedUs()); }

void traceSend(const QString& command) { Globals.SetStatusText(QStringLiteral("Send \"%1\"").arg(command), true); }

void traceResponse(const QString& reply, const ReplyWait& wait)
{
    Globals.SetStatusText(QStringLiteral("Response \"%1\"   %2 msec").arg(reply, wait.elapsedMs()), true);
}
