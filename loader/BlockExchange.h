#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Block lengths on the wire: header, data and one checksum byte.
inline constexpr int kMcuBlockLength = 133;  // 4-byte address header, 128 data bytes
inline constexpr int kSvgaBlockLength = 517; // 4-byte address header, 512 data bytes
inline constexpr int kFpgaBlockLength = 531; // 2-byte block number, 512 data bytes, 16 bytes of padding
inline constexpr int kHexBlockHeader = 4;
inline constexpr int kFpgaBlockHeader = 2;
inline constexpr int kFpgaBlockData = 512;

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
