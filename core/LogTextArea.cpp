#include "core/LogTextArea.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>

LogTextArea::LogTextArea(QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Lets the last lines scroll up to the top of the view, as the scroll rule needs.
    setCenterOnScroll(true);
    setUndoRedoEnabled(false);
    connect(this, &QPlainTextEdit::textChanged, this, &LogTextArea::TextChange);
}

void LogTextArea::TextChange()
{
    // The insertion point follows every change to the end of the text.
    if (!m_caretFollowsText)
        return;
    QTextCursor cursor = textCursor();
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
    applyScrollRule();
    viewport()->repaint();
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
    menu.exec(event->globalPos());
    event->accept();
}

void LogTextArea::keyPressEvent(QKeyEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        const int key = event->key();
        if (key == Qt::Key_A || key == Qt::Key_C || key == Qt::Key_X) {
            if (textCursor().hasSelection()) {
                if (key == Qt::Key_A)
                    selectAll();
                else if (key == Qt::Key_C)
                    copySelection();
                else
                    cutSelection();
            }
            event->accept();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}
