#include "ui/LogTextArea.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTextBlock>

namespace {
// A scroll bar that repaints only when its look changes. A growing log moves
// the range and the value with every line, while the handle of a long log
// moves by a pixel only every few hundred lines; repainting the bar (and,
// since it is not opaque, the frame, group box and page behind it) for each
// line would cost more than the line itself. A line changes the range and
// then the value, so the look is compared once both have settled.
class LogScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    void sliderChange(SliderChange change) override
    {
        if (change == SliderOrientationChange) {
            QScrollBar::sliderChange(change);
            return;
        }
        if (m_checkPending)
            return;
        m_checkPending = true;
        QMetaObject::invokeMethod(this, &LogScrollBar::updateIfChanged, Qt::QueuedConnection);
    }

    void paintEvent(QPaintEvent* event) override
    {
        m_painted = look();
        QScrollBar::paintEvent(event);
    }

private:
    struct Look {
        QRect handle;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const Look&) const = default;
    };

    Look look() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
                value() == minimum(), value() == maximum()};
    }

    void updateIfChanged()
    {
        m_checkPending = false;
        if (look() != m_painted)
            update();
    }

    Look m_painted;
    bool m_checkPending = false;
};

using Edit = void (LogTextArea::*)();

// The edit that Ctrl with key stands for, or none.
Edit shortcutEdit(int key)
{
    switch (key) {
    case Qt::Key_A: return &LogTextArea::selectAll;
    case Qt::Key_C: return &LogTextArea::copySelection;
    case Qt::Key_X: return &LogTextArea::cutSelection;
    default: return nullptr;
    }
}
} // namespace

LogTextArea::LogTextArea(QWidget* parent) : QPlainTextEdit(parent)
{
    setVerticalScrollBar(new LogScrollBar(Qt::Vertical, this));
    setHorizontalScrollBar(new LogScrollBar(Qt::Horizontal, this));
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Both bars always show, so a change of range never shows or hides one.
    // The scroll area would still lay its bars out again after each change,
    // raising each above the other and so repainting both, and the frame and
    // page behind them, with every line.
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()})
        disconnect(bar, &QAbstractSlider::rangeChanged, this, nullptr);
    // Lets the last lines scroll up to the top of the view, as the scroll rule needs.
    setCenterOnScroll(true);
    setUndoRedoEnabled(false);
    layOutWithoutShaping();
    connect(this, &QPlainTextEdit::textChanged, this, &LogTextArea::TextChange);
}

void LogTextArea::layOutWithoutShaping()
{
    // Log text needs no ligatures or kerning; laying it out without the
    // shaping engine makes a wide line cheap to add. The text's font follows
    // the widget's, so this is done again at each change of font.
    QFont plain = document()->defaultFont();
    plain.setStyleStrategy(QFont::PreferNoShaping);
    document()->setDefaultFont(plain);
}

void LogTextArea::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        layOutWithoutShaping();
}

void LogTextArea::TextChange()
{
    keepShapedNewestLines();
    // The insertion point follows every change to the end of the text. One
    // already there stays there as lines are appended; moving it again would
    // lay out and redraw the caret's line a second time.
    if (!m_caretFollowsText)
        return;
    QTextCursor cursor = textCursor();
    if (cursor.atEnd() && !cursor.hasSelection())
        return;
    cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);
}

void LogTextArea::appendRaw(const QString& text)
{
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
}

void LogTextArea::appendLine(const QString& text)
{
    appendRaw(text + u'\n');
    // The view draws the change at the next pass of event processing, which
    // every log line makes; painting at once as well would draw it twice.
    applyScrollRule();
}

void LogTextArea::keepShapedNewestLines()
{
    // The view shows the newest lines and repaints them with each line; by
    // default a line's glyphs are shaped anew for every paint, which for a
    // wide block dump costs more than the rest of the line. The newest lines
    // keep their shaped glyphs; older ones drop them, so the memory a line
    // costs stays small.
    QTextBlock newest = document()->lastBlock().previous();
    if (!newest.isValid())
        return;
    newest.layout()->setCacheEnabled(true);
    // A clear or a cut renumbers the lines; freeing a line twice does no harm.
    m_firstShaped = qMin(m_firstShaped, newest.blockNumber());
    const int keepFrom = newest.blockNumber() - kShapedLines;
    for (QTextBlock old = document()->findBlockByNumber(m_firstShaped); old.isValid() && old.blockNumber() < keepFrom;
         old = old.next()) {
        // An empty layout pass frees the line's glyphs and lines; the view
        // lays the line out again should it be scrolled back into sight.
        QTextLayout* layout = old.layout();
        layout->setCacheEnabled(false);
        layout->beginLayout();
        layout->endLayout();
    }
    m_firstShaped = qMax(m_firstShaped, keepFrom);
}

void LogTextArea::applyScrollRule()
{
    const int endLine = document()->blockCount() - 1;
    verticalScrollBar()->setValue(qMax(0, endLine - 5));
}

int LogTextArea::firstVisibleLine() const { return firstVisibleBlock().blockNumber(); }

void LogTextArea::copySelection()
{
    if (textCursor().hasSelection())
        copy();
}

void LogTextArea::cutSelection()
{
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return;
    copy();
    cursor.removeSelectedText();
}

void LogTextArea::deleteSelection()
{
    QTextCursor cursor = textCursor();
    cursor.removeSelectedText();
}

void LogTextArea::contextMenuEvent(QContextMenuEvent* event)
{
    showContextMenu(event->globalPos());
    event->accept();
}

void LogTextArea::showContextMenu(const QPoint& globalPos)
{
    const bool selection = textCursor().hasSelection();
    QMenu menu(this);
    QAction* copyItem = menu.addAction(QStringLiteral("Copy"));
    QAction* cutItem = menu.addAction(QStringLiteral("Cut"));
    QAction* deleteItem = menu.addAction(QStringLiteral("Delete"));
    for (QAction* item : {copyItem, cutItem, deleteItem})
        item->setEnabled(selection);
    connect(copyItem, &QAction::triggered, this, &LogTextArea::copySelection);
    connect(cutItem, &QAction::triggered, this, &LogTextArea::cutSelection);
    connect(deleteItem, &QAction::triggered, this, &LogTextArea::deleteSelection);
    menu.exec(globalPos);
}

bool LogTextArea::editByShortcut(int key)
{
    const Edit edit = shortcutEdit(key);
    if (edit)
        (this->*edit)();
    return edit != nullptr;
}

void LogTextArea::keyPressEvent(QKeyEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        if (const Edit edit = shortcutEdit(event->key())) {
            // Typed in the log itself, each of them needs a selection.
            if (textCursor().hasSelection())
                (this->*edit)();
            event->accept();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}
