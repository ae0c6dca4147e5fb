/*
 * Sends one boot-loader block over the serial port and repeats it until the reply is the accepting
 * character, the ten attempts are used up, a cancel is heeded or the port is gone. The protocol
 * constants hold what differs between the senders, so one loop serves them. The block helpers
 * belong before the send: a checksum has to be stored after the last change to the other bytes,
 * because sendBlock writes what it is given.
 */
#include "loader/BlockExchange.h"

#include "core/Clock.h"
#include "core/Globals.h"
#include "core/Platform.h"
#include "core/SerialPort.h"
#include "loader/LoaderSupport.h"
#include "loader/MCULoader.h"

const BlockProtocol kMcuBlocks{150, false, " bytes 0x", false, false, false};
const BlockProtocol kSvgaBlocks{150, true, " bytes ", true, true, true};
const BlockProtocol kFpgaBlocks{300, true, " bytes ", false, true, true};

bool sendBlock(const QByteArray& block, quint32 count, const QString& expected, const BlockProtocol& protocol,
               quint32 retryAt)
{
    Clock& clock = Platform::clock();
    SerialPort& port = Platform::serial();
    const QByteArray bytes = block.left(qsizetype(count));
    // The dump costs time on every block, so it is built only when shown.
    QString dump;
    if (Globals.m_Verbose && Globals.m_loadingfirmware)
        dump = QString::fromLatin1(bytes.toHex().toUpper());
    const QString sendLine = QStringLiteral("Send %1%2%3").arg(count).arg(QLatin1String(protocol.traceBytes), dump);
    if (!protocol.traceEveryAttempt)
        Globals.SetStatusText(sendLine, true);

    // With expected "AN", a reply of "A" or "a" is success and a reply of "N" leads to the next
    // attempt.
    const QString accepted = expected.left(1);
    // The counter lives in MCULoader and outlasts the call: 0 after a first-time success, 10 after
    // ten refusals.
    quint32& retries = MCULoader.m_dwCurrentBlockRetries;
    retries = 0;
    while (retries <= 9) {
        if (protocol.traceEveryAttempt)
            Globals.SetStatusText(sendLine, true);
        if (protocol.eventPassBeforeFlush)
            clock.processEvents();
        port.flush();
        if (protocol.discardBeforeWrite)
            port.readAll();
        port.write(bytes);
        const ReplyWait wait;
        const QString reply = wait.poll(ReplyRead::ReplaceAll, ReplyPause::Sleep5, protocol.tickLimit,
                                        [&](const QString& held) { return occursWithin(held, expected); });
        // Tested before the reply is looked at, so a cancel wins even over an accepting reply.
        if (protocol.cancellable && Globals.m_cancelling)
            return false;
        Globals.SetStatusText(QStringLiteral("Response \"%1\"    %2 msec").arg(reply, wait.elapsedMs()), true);
        if (reply.compare(accepted, Qt::CaseInsensitive) == 0) {
            if (retries > 0)
                Globals.SetStatusText(QStringLiteral("Retry %1 successful at address %2").arg(retries).arg(retryAt));
            return true;
        }
        // Nothing more is tried on a port that went away.
        if (port.gone())
            return false;
        ++retries;
    }
    return false;
}

void setBlockChecksum(QByteArray& block)
{
    // The sum wraps at 256: bytes adding up to 0x1F0 leave 0xF0, and the stored checksum is 0x10.
    // The block must have at least one byte.
    quint8 sum = 0;
    for (qsizetype i = 0; i + 1 < block.size(); ++i)
        sum += quint8(block[i]);
    block[block.size() - 1] = char(quint8(0 - sum));
}

QByteArray finalBlock(int length, const QByteArray& header, char fill)
{
    QByteArray block(length, fill);
    block.replace(0, header.size(), header);
    setBlockChecksum(block);
    return block;
}
