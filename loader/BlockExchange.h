#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Where the three boot-loader senders differ.
struct BlockProtocol {
    int tickLimit;             // reply wait of one attempt
    bool traceEveryAttempt;    // "Send" line before every attempt, not once per block
    const char* traceBytes;    // text between the count and the dump
    bool eventPassBeforeFlush; // lets a "Cancel" click in before each attempt
    bool discardBeforeWrite;   // drops what arrived before each write
    bool cancellable;          // a raised cancel flag ends the send after a wait
};

extern const BlockProtocol kMcuBlocks;
extern const BlockProtocol kSvgaBlocks;
extern const BlockProtocol kFpgaBlocks;

// Writes the first count bytes of block in one write and waits for the
// reply, up to ten attempts. True when the reply is expected's first
// character. retryAt is the address a retry line names.
bool sendBlock(const QByteArray& block, quint32 count, const QString& expected, const BlockProtocol& protocol,
               quint32 retryAt);

// A block of length bytes filled with fill, header at the front and the
// checksum that makes all bytes add up to 0 mod 256 at the end.
QByteArray finalBlock(int length, const QByteArray& header, char fill);

// Stores (0 - sum of all bytes before the last) in the last byte.
void setBlockChecksum(QByteArray& block);
