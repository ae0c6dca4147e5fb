#include "tester/CommandTester.h"

#include "core/Clock.h"
#include "core/Platform.h"
#include "tester/TerminalText.h"
#include "ui/LogTextArea.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <utility>

namespace {
QTextCharFormat colourFormat(const QColor& colour)
{
    QTextCharFormat format;
    format.setForeground(colour);
    return format;
}

// Received text on its way into a terminal.
class TerminalFeed : public QObject {
public:
    explicit TerminalFeed(LogTextArea* terminal) : QObject(terminal), m_terminal(terminal)
    {
        setObjectName(QStringLiteral("TerminalFeed"));
        m_later.setSingleShot(true);
        m_later.setInterval(CommandTester::kFeedMs);
        connect(&m_later, &ClockTimer::timeout, this, &TerminalFeed::flush);
    }
    static TerminalFeed* of(LogTextArea* terminal)
    {
        auto* feed = terminal->findChild<TerminalFeed*>(QStringLiteral("TerminalFeed"), Qt::FindDirectChildrenOnly);
        return feed ? feed : new TerminalFeed(terminal);
    }
    void add(const QString& text)
    {
        m_pending += text;
        // The size bound would drop the rest anyway.
        if (m_pending.size() > TerminalText::kLimit)
            m_pending = m_pending.right(TerminalText::kKeep);
        const qint64 now = Platform::clock().microseconds();
        if (m_lastUs < 0 || now - m_lastUs >= qint64(CommandTester::kFeedMs) * 1000)
            flush();
        else if (!m_later.isActive())
            m_later.start();
    }
    void flush()
    {
        m_later.stop();
        if (m_pending.isEmpty())
            return;
        m_lastUs = Platform::clock().microseconds();
        const QString text = std::exchange(m_pending, QString());
        CommandTester::appendReceived(m_terminal, text);
    }
    void discard()
    {
        m_later.stop();
        m_pending.clear();
    }

private:
    LogTextArea* m_terminal;
    QString m_pending;
    ClockTimer m_later;
    qint64 m_lastUs = -1;
};

// characterCount() includes the closing paragraph separator, so an empty document counts 1 and has
// length 0.
int textLength(const LogTextArea* terminal) { return terminal->document()->characterCount() - 1; }
} // namespace

void CommandTester::setUpTerminal(LogTextArea* terminal)
{
    terminal->setCaretFollowsText(false);
    terminal->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Breaking inside words lets a long run without spaces fit the width, which the hidden
    // horizontal scroll bar requires.
    terminal->setWordWrapMode(QTextOption::WrapAnywhere);
    terminal->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    terminal->setTabChangesFocus(true);
}

void CommandTester::scrollEndToTop(LogTextArea* terminal)
{
    // The scroll bar counts visual lines, wrapped ones included.
    QTextDocument* document = terminal->document();
    const QTextBlock last = document->lastBlock();
    int line = last.firstLineNumber();
    if (const QTextLayout* layout = last.layout(); layout && layout->lineCount() > 0) {
        const QTextLine end = layout->lineForTextPosition(last.length() - 1);
        if (end.isValid())
            line += end.lineNumber();
    }
    terminal->verticalScrollBar()->setValue(line);
}

void CommandTester::receive(LogTextArea* terminal, const QString& text) { TerminalFeed::of(terminal)->add(text); }

void CommandTester::flushReceived(LogTextArea* terminal) { TerminalFeed::of(terminal)->flush(); }

void CommandTester::discardReceived(LogTextArea* terminal) { TerminalFeed::of(terminal)->discard(); }

void CommandTester::insertEcho(LogTextArea* terminal, const QString& text)
{
    // The echo comes behind everything that arrived before it.
    flushReceived(terminal);
    QTextCursor cursor = terminal->textCursor();
    cursor.beginEditBlock();
    cursor.insertText(QStringLiteral("\n"), colourFormat(TerminalText::kReceived));
    cursor.insertText(text, colourFormat(TerminalText::kEcho));
    cursor.endEditBlock();
    // textCursor() returns a copy, so the caret only moves once the cursor is set back.
    terminal->setTextCursor(cursor);
    scrollEndToTop(terminal);
}

// Trims down to kKeep, not just to kLimit, so that not every later append has to trim again. If
// kKeep were 100 and kLimit 150, a length of 140 and 20 new characters would exceed the limit: the
// first 60 go, and 80 + 20 leaves 100. Text of kKeep or more replaces the whole document. The
// separate cursor keeps a selection in the terminal from being replaced.
void CommandTester::appendReceived(LogTextArea* terminal, const QString& received)
{
    QScrollBar* scroll = terminal->verticalScrollBar();
    const int top = scroll->value();
    QString text = received;
    QTextCursor cursor(terminal->document());
    // One change, so the text is laid out once.
    cursor.beginEditBlock();
    // The oldest text goes, so the newest is always there to read.
    const int length = textLength(terminal);
    if (text.size() >= TerminalText::kKeep) {
        text = text.right(TerminalText::kKeep);
        cursor.select(QTextCursor::Document);
        cursor.removeSelectedText();
    } else if (length + text.size() > TerminalText::kLimit) {
        cursor.setPosition(0);
        cursor.setPosition(length + int(text.size()) - TerminalText::kKeep, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text, colourFormat(TerminalText::kReceived));
    cursor.endEditBlock();
    scroll->setValue(top);
}
