#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>

// The command tester's terminal: how received bytes are shown, its colours
// and its size bound.
namespace TerminalText {
// Bytes 32 to 126 as themselves, every other byte as "\x" and its value in
// upper-case hexadecimal without leading zeros ("\xD", "\x0", "\xFF").
QString display(const QByteArray& bytes);
// The newest part of display(bytes) that fits in maxChars characters, made
// of whole characters and escapes; only those bytes are converted.
QString displayTail(const QByteArray& bytes, qsizetype maxChars);

inline const QColor kReceived(0, 0, 0);
inline const QColor kEcho(0, 128, 128);

// Once the text would grow beyond kLimit characters, the oldest text goes
// and the newest kKeep characters stay.
inline constexpr int kLimit = 32000;
inline constexpr int kKeep = 16000;
} // namespace TerminalText
