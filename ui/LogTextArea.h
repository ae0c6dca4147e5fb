#pragma once

#include <QPlainTextEdit>

// A read-only activity log: lines are appended at the end and scrolled so the
// newest one is the fifth visible line; the caret stays at the end. The user
// can select, copy, cut and delete text through the contextual menu and
// Ctrl+A, Ctrl+C and Ctrl+X, all of which need an existing selection.
class LogTextArea : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit LogTextArea(QWidget* parent = nullptr);

    // Appends text and a line end, applies the scroll rule and redraws.
    void appendLine(const QString& text);
    // Appends text as it is, without the scroll rule.
    void appendRaw(const QString& text);
    // Makes the line that holds the end of the text minus 5 the first visible one.
    void applyScrollRule();
    int firstVisibleLine() const;
    // Whether the caret moves to the end of the text at every change (the
    // default, as a log needs).
    void setCaretFollowsText(bool follows) { m_caretFollowsText = follows; }

    void copySelection();
    void cutSelection();
    void deleteSelection();
    // The edit of Ctrl with key, for the windows that show a log: Ctrl+A
    // selects all, Ctrl+C copies and Ctrl+X cuts the selection. False, with
    // nothing done, for any other key.
    bool editByShortcut(int key);
    // The contextual menu "Copy", "Cut", "Delete" at globalPos, enabled only
    // with a selection.
    void showContextMenu(const QPoint& globalPos);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    static constexpr int kShapedLines = 64;
    int m_firstShaped = 0;
    void TextChange();
    void keepShapedNewestLines();
    void layOutWithoutShaping();

    bool m_caretFollowsText = true;
};
