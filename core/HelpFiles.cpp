#include "core/HelpFiles.h"

#include "core/RegularFile.h"

#include <QDir>
#include <QRegularExpression>
#include <QTextDocument>

#include <algorithm>

namespace HelpFiles {
namespace {
// "Title | target" with the leading blanks counted; false for a line that
// holds no entry.
bool splitEntry(const QString& line, QString& left, QString& right, int& indent)
{
    if (line.trimmed().isEmpty() || line.trimmed().startsWith(u'#'))
        return false;
    const qsizetype bar = line.lastIndexOf(u'|');
    if (bar < 0)
        return false;
    indent = 0;
    while (indent < line.size() && line[indent] == u' ')
        ++indent;
    left = line.left(bar).trimmed();
    right = line.mid(bar + 1).trimmed();
    return !left.isEmpty() && !right.isEmpty();
}
} // namespace

QList<ContentsEntry> parseContents(const QString& text)
{
    QList<ContentsEntry> entries;
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        QString title, target;
        int indent = 0;
        if (splitEntry(line, title, target, indent))
            entries.append({title, target, indent / 2});
    }
    return entries;
}

QList<IndexEntry> parseIndex(const QString& text)
{
    QList<IndexEntry> entries;
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        QString keyword, target;
        int indent = 0;
        if (splitEntry(line, keyword, target, indent))
            entries.append({keyword, target});
    }
    return entries;
}

QString readFile(const QString& folder, const QString& name)
{
    return QString::fromUtf8(readRegularFile(QDir(folder).filePath(name)).value_or(QByteArray()));
}

QString pageOf(const QString& target)
{
    const qsizetype hash = target.indexOf(u'#');
    return hash < 0 ? target : target.left(hash);
}

QStringList searchWords(const QString& text)
{
    QStringList words;
    for (const QString& word : text.toLower().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        if (!words.contains(word))
            words.append(word);
    }
    return words;
}

QStringList pages(const QString& folder)
{
    QStringList names = QDir(folder).entryList({QStringLiteral("*.htm"), QStringLiteral("*.html")}, QDir::Files);
    names.sort(Qt::CaseInsensitive);
    return names;
}

PageText pageText(const QString& folder, const QString& page)
{
    QTextDocument document;
    document.setHtml(readFile(folder, page));
    QString title = document.metaInformation(QTextDocument::DocumentTitle).trimmed();
    if (title.isEmpty())
        title = page;
    return {title, document.toPlainText()};
}

QList<SearchHit> search(const QString& folder, const QStringList& words)
{
    QList<SearchHit> hits;
    if (words.isEmpty())
        return hits;
    for (const QString& page : pages(folder)) {
        const PageText content = pageText(folder, page);
        int total = 0;
        bool all = true;
        for (const QString& word : words) {
            const int n = int(content.text.count(word, Qt::CaseInsensitive));
            all = all && n > 0;
            total += n;
        }
        if (all)
            hits.append({page, content.title, total});
    }
    std::stable_sort(hits.begin(), hits.end(), [](const SearchHit& a, const SearchHit& b) { return a.count > b.count; });
    return hits;
}

} // namespace HelpFiles
