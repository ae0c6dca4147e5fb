#pragma once

#include <QString>

class LogTextArea;

// The terminal of the command tester.
namespace CommandTester {
// Sets up a log text area as the terminal: wrapped lines, no horizontal
// scroll bar, a caret that stays where it is when text arrives.
void setUpTerminal(LogTextArea* terminal);
// Inserts a line end and then text at the caret (replacing a selection),
// the text teal; the caret ends right behind it and the line that holds
// the end of the text becomes the top visible line.
void insertEcho(LogTextArea* terminal, const QString& text);
// Appends received bytes' display text in black at the end, after
// applying the size bound; the view does not scroll.
void appendReceived(LogTextArea* terminal, const QString& text);
// Takes received text for the terminal. Text that arrives a few bytes at a
// time is gathered and appended at most every kFeedMs, since laying out the
// terminal's text costs the same for one byte as for a thousand.
void receive(LogTextArea* terminal, const QString& text);
// Appends what receive() still holds; anything that acts on the terminal's
// text does this first.
void flushReceived(LogTextArea* terminal);
// Drops what receive() still holds.
void discardReceived(LogTextArea* terminal);
inline constexpr int kFeedMs = 40;
// Makes the line that holds the end of the text the top visible line.
void scrollEndToTop(LogTextArea* terminal);
} // namespace CommandTester
