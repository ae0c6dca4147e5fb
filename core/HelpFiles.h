#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The help folder's contents and index files and the full-text search over
// its pages. Both files are UTF-8 text of our own, one entry a line; blank
// lines and lines starting with "#" are ignored.
//
// Contents file ("HelpContents.txt"): "Title | page.htm", indented by two
// blanks per level; a line followed by deeper lines is a chapter.
// Index file ("HelpIndex.txt"): "Keyword | page.htm" or "page.htm#anchor";
// a keyword may appear on several lines, one per place.
namespace HelpFiles {

inline const QString ContentsFile = QStringLiteral("HelpContents.txt");
inline const QString IndexFile = QStringLiteral("HelpIndex.txt");

struct ContentsEntry {
    QString title;
    QString target; // page name, possibly with "#anchor"
    int level = 0;
};

struct IndexEntry {
    QString keyword;
    QString target;
};

struct SearchHit {
    QString page;  // page name
    QString title; // the page's <title>, or its name
    int count = 0; // occurrences of the search words on the page
};

// Both parsers skip malformed lines (no "|", empty title or target).
QList<ContentsEntry> parseContents(const QString& text);
QList<IndexEntry> parseIndex(const QString& text);

// Reads a file of the help folder as UTF-8; empty when it cannot be read.
QString readFile(const QString& folder, const QString& name);

// The page part of a target ("page.htm#anchor" -> "page.htm").
QString pageOf(const QString& target);

// The words of a search text, lower-cased, duplicates removed.
QStringList searchWords(const QString& text);

// The help pages in a folder: every "*.htm" and "*.html" file, sorted.
QStringList pages(const QString& folder);

// A page's plain text and title as the viewer shows them.
struct PageText {
    QString title;
    QString text;
};
PageText pageText(const QString& folder, const QString& page);

// Pages that hold every one of the words (case ignored), most hits first.
QList<SearchHit> search(const QString& folder, const QStringList& words);

} // namespace HelpFiles
