#pragma once

class QByteArray;
class QProgressBar;
class QTextEdit;
class QWidget;

// The text of the licence windows: an RTF document to read.
namespace ReadingText {
// Black on white, the vertical scroll bar always shown and no horizontal
// one; Tab leaves it; a selection shows only while it has the focus; what is
// pasted into it stays plain text.
QTextEdit* make(QWidget* parent);
// The busy wheel over the text while its document loads; hidden until then.
QProgressBar* makeWheel(QTextEdit* text);
// Shows the document in text from its top, hides the wheel and draws the
// text at once.
void show(QTextEdit* text, const QByteArray& rtf, QProgressBar* wheel);
} // namespace ReadingText
