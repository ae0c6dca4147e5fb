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
// Makes the line that holds the end of the text the top visible line.
void scrollEndToTop(LogTextArea* terminal);
} // namespace CommandTester
