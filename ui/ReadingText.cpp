#include "ui/ReadingText.h"

#include "core/RtfReader.h"

#include <QProgressBar>
#include <QTextEdit>

QTextEdit* ReadingText::make(QWidget* parent)
{
    auto* text = new QTextEdit(parent);
    text->setAcceptRichText(false);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text->setTabChangesFocus(true);
    QPalette palette = text->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Inactive, QPalette::Highlight, Qt::transparent);
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
    text->setPalette(palette);
    return text;
}

QProgressBar* ReadingText::makeWheel(QTextEdit* text)
{
    auto* wheel = new QProgressBar(text);
    wheel->setRange(0, 0);
    wheel->setTextVisible(false);
    wheel->hide();
    return wheel;
}

void ReadingText::show(QTextEdit* text, const QByteArray& rtf, QProgressBar* wheel)
{
    RtfReader::read(rtf, text->document());
    // The reader's insertions carry the caret to the end; the reader
    // starts at the top.
    text->moveCursor(QTextCursor::Start);
    wheel->hide();
    text->repaint();
}
