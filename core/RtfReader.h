#pragma once

#include <QByteArray>

class QTextDocument;

// A small reader of Rich Text Format: groups, skipped destinations, the font
// and colour tables, paragraph and character formatting, and the escapes of
// text. It reads in one pass without recursion, so damaged or hostile input
// costs time in proportion to its length and nothing more.
namespace RtfReader {
// Replaces the document's content with the text of rtf. Returns false, and
// leaves the document as it was, only when rtf does not begin with "{\rtf";
// otherwise builds what it can, also of damaged or truncated input.
bool read(const QByteArray& rtf, QTextDocument* document);
} // namespace RtfReader
