#include "core/RtfReader.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

namespace {

// Deeper groups still deliver their text, but their formatting is ignored, so
// the state stack stays small whatever the nesting.
constexpr int kMaxGroupDepth = 1024;
constexpr int kDefaultHalfPoints = 24;
constexpr int kMaxHalfPoints = 3276; // 1638 pt, the largest size word processors offer
constexpr int kMaxTwips = 31680;     // 22 inches
constexpr int kMaxUnicodeSkip = 255;

// Windows-1252 differs from Latin-1 only in 0x80 to 0x9F; the five unused
// codes keep their Latin-1 values as Windows does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

enum class Destination { Text, Skip, FontTable, ColorTable };

struct CharState {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int halfPoints = kDefaultHalfPoints;
    int font = -1; // -1: the document's default font (\deff)
    int color = 0;
    bool operator==(const CharState&) const = default;
};

struct ParaState {
    Qt::Alignment alignment = Qt::AlignLeft;
    int leftTwips = 0;
    int rightTwips = 0;
    int firstTwips = 0;
    int beforeTwips = 0;
    int afterTwips = 0;
};

struct State {
    Destination destination = Destination::Text;
    CharState chars;
    ParaState para;
    int unicodeSkip = 1; // \uc
};

enum class Word {
    Par, Pard, Line, Tab,
    Ql, Qc, Qr, Qj, Li, Ri, Fi, Sb, Sa,
    B, I, Ul, UlNone, Strike, Fs, F, Cf, Plain,
    U, Uc, Bin, AnsiCpg, Deff,
    FontTable, ColorTable, Red, Green, Blue,
    SkippedDestination,
    Symbol,
};

struct WordInfo {
    Word word;
    char16_t symbol = 0;
};

const QHash<QByteArray, WordInfo>& words()
{
    static const QHash<QByteArray, WordInfo> table = [] {
        QHash<QByteArray, WordInfo> t{
            {"par", {Word::Par}}, {"pard", {Word::Pard}}, {"line", {Word::Line}}, {"tab", {Word::Tab}},
            {"ql", {Word::Ql}}, {"qc", {Word::Qc}}, {"qr", {Word::Qr}}, {"qj", {Word::Qj}},
            {"li", {Word::Li}}, {"ri", {Word::Ri}}, {"fi", {Word::Fi}}, {"sb", {Word::Sb}}, {"sa", {Word::Sa}},
            {"b", {Word::B}}, {"i", {Word::I}}, {"ul", {Word::Ul}}, {"ulnone", {Word::UlNone}},
            {"strike", {Word::Strike}}, {"fs", {Word::Fs}}, {"f", {Word::F}}, {"cf", {Word::Cf}},
            {"plain", {Word::Plain}},
            {"u", {Word::U}}, {"uc", {Word::Uc}}, {"bin", {Word::Bin}},
            {"ansicpg", {Word::AnsiCpg}}, {"deff", {Word::Deff}},
            {"fonttbl", {Word::FontTable}}, {"colortbl", {Word::ColorTable}},
            {"red", {Word::Red}}, {"green", {Word::Green}}, {"blue", {Word::Blue}},
            {"emdash", {Word::Symbol, 0x2014}}, {"endash", {Word::Symbol, 0x2013}},
            {"lquote", {Word::Symbol, 0x2018}}, {"rquote", {Word::Symbol, 0x2019}},
            {"ldblquote", {Word::Symbol, 0x201C}}, {"rdblquote", {Word::Symbol, 0x201D}},
            {"bullet", {Word::Symbol, 0x2022}},
        };
        // Groups whose content is not text of the document.
        for (const char* name : {"stylesheet", "info", "pict", "object", "header", "headerl", "headerr",
                                 "headerf", "footer", "footerl", "footerr", "footerf", "footnote",
                                 "annotation", "listtable", "listoverridetable", "revtbl", "rsidtbl",
                                 "filetbl", "generator", "themedata", "colorschememapping",
                                 "latentstyles", "datastore", "xmlnstbl", "fldinst", "bkmkstart",
                                 "bkmkend", "private"})
            t.insert(name, {Word::SkippedDestination});
        return t;
    }();
    return table;
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Lone surrogates (a \u escape cut in half) would confuse text layout.
void replaceLoneSurrogates(QString& text)
{
    for (qsizetype k = 0; k < text.size(); ++k) {
        const QChar c = text.at(k);
        if (c.isHighSurrogate() && k + 1 < text.size() && text.at(k + 1).isLowSurrogate())
            ++k;
        else if (c.isSurrogate())
            text[k] = QChar::ReplacementCharacter;
    }
}

class Reader {
public:
    Reader(const QByteArray& rtf, qsizetype start, QTextDocument* document)
        : m_data(rtf), m_pos(start), m_cursor(document)
    {
    }

    void run();

private:
    void openGroup();
    bool closeGroup(); // false once the outermost group has closed
    void readControl();
    void controlWord(const QByteArray& name, bool hasParam, int param);
    void controlSymbol(char c);
    void textByte(uchar byte);
    void emitChar(char32_t ucs4);
    void emitUnit(QChar c);
    bool consumeSkipped();

    void endParagraph();
    void startPendingBlock();
    void flushRun();
    void commitFont();
    void commitColor();

    QTextCharFormat charFormat(const CharState& chars) const;
    static QTextBlockFormat blockFormat(const ParaState& para);

    const QByteArray& m_data;
    qsizetype m_pos;
    QTextCursor m_cursor;

    State m_state;
    std::vector<State> m_stack;
    int m_overflowDepth = 0;
    int m_skipRemaining = 0; // \u fallback still to skip

    std::optional<QStringDecoder> m_decoder; // code pages other than 1252
    int m_defaultFont = 0;
    QHash<int, QString> m_fonts;
    QList<QColor> m_colors;

    int m_fontNumber = 0;
    QString m_fontName;
    int m_red = 0, m_green = 0, m_blue = 0;
    bool m_colorGiven = false;

    QString m_run;
    CharState m_runChars;
    bool m_blockPending = false; // a \par ended the last block; the next one opens on demand
};

void Reader::run()
{
    m_cursor.beginEditBlock();
    const qsizetype size = m_data.size();
    while (m_pos < size) {
        const char c = m_data.at(m_pos++);
        switch (c) {
        case '{':
            openGroup();
            break;
        case '}':
            if (!closeGroup())
                m_pos = size;
            break;
        case '\\':
            readControl();
            break;
        case '\r':
        case '\n':
            break;
        default:
            textByte(uchar(c));
        }
    }
    flushRun();
    if (!m_blockPending)
        m_cursor.setBlockFormat(blockFormat(m_state.para));
    m_cursor.endEditBlock();
}

void Reader::openGroup()
{
    m_skipRemaining = 0;
    if (m_overflowDepth > 0 || m_stack.size() >= size_t(kMaxGroupDepth)) {
        ++m_overflowDepth;
        return;
    }
    m_stack.push_back(m_state);
}

bool Reader::closeGroup()
{
    m_skipRemaining = 0;
    if (m_overflowDepth > 0) {
        --m_overflowDepth;
        return true;
    }
    if (m_state.destination == Destination::FontTable)
        commitFont();
    if (m_stack.empty())
        return false;
    m_state = m_stack.back();
    m_stack.pop_back();
    return true;
}

void Reader::readControl()
{
    const qsizetype size = m_data.size();
    if (m_pos >= size)
        return;
    if (!isAsciiLetter(m_data.at(m_pos))) {
        controlSymbol(m_data.at(m_pos++));
        return;
    }

    const qsizetype nameStart = m_pos;
    while (m_pos < size && isAsciiLetter(m_data.at(m_pos)))
        ++m_pos;
    const QByteArray name = m_data.mid(nameStart, std::min<qsizetype>(m_pos - nameStart, 32));

    bool negative = false;
    if (m_pos + 1 < size && m_data.at(m_pos) == '-' && isDigit(m_data.at(m_pos + 1))) {
        negative = true;
        ++m_pos;
    }
    bool hasParam = false;
    qint64 value = 0;
    while (m_pos < size && isDigit(m_data.at(m_pos))) {
        hasParam = true;
        value = std::min<qint64>(value * 10 + (m_data.at(m_pos) - '0'), qint64(1) << 40);
        ++m_pos;
    }
    if (negative)
        value = -value;
    const int param = int(std::clamp<qint64>(value, INT_MIN, INT_MAX));
    if (m_pos < size && m_data.at(m_pos) == ' ')
        ++m_pos;

    controlWord(name, hasParam, param);
}

// A \u fallback is skipped one item at a time: a character, an escape or a
// control word.
bool Reader::consumeSkipped()
{
    if (m_skipRemaining <= 0)
        return false;
    --m_skipRemaining;
    return true;
}

void Reader::controlWord(const QByteArray& name, bool hasParam, int param)
{
    const auto found = words().constFind(name);
    const bool isBin = found != words().constEnd() && found->word == Word::Bin;
    if (isBin) {
        // The bytes are data, whatever they look like; braces among them must
        // not open or close groups.
        if (hasParam && param > 0)
            m_pos += std::min<qsizetype>(param, m_data.size() - m_pos);
        consumeSkipped();
        return;
    }
    if (consumeSkipped() || found == words().constEnd())
        return;

    const Word word = found->word;
    const bool on = !hasParam || param != 0;
    const bool inText = m_state.destination == Destination::Text;

    // Characters still count beyond the depth cap; formatting does not.
    switch (word) {
    case Word::Par:
        if (inText)
            endParagraph();
        return;
    case Word::Line:
        emitUnit(QChar::LineSeparator);
        return;
    case Word::Tab:
        emitUnit(QLatin1Char('\t'));
        return;
    case Word::Symbol:
        emitUnit(QChar(found->symbol));
        return;
    case Word::U:
        if (hasParam) {
            emitChar(char32_t(param < 0 ? param + 65536 : param));
            m_skipRemaining = m_state.unicodeSkip;
        }
        return;
    default:
        break;
    }
    if (m_overflowDepth > 0)
        return;

    CharState& chars = m_state.chars;
    ParaState& para = m_state.para;
    const int twips = std::clamp(param, 0, kMaxTwips);
    switch (word) {
    case Word::Pard:
        para = ParaState{};
        break;
    case Word::Ql:
        para.alignment = Qt::AlignLeft;
        break;
    case Word::Qc:
        para.alignment = Qt::AlignHCenter;
        break;
    case Word::Qr:
        para.alignment = Qt::AlignRight;
        break;
    case Word::Qj:
        para.alignment = Qt::AlignJustify;
        break;
    case Word::Li:
        para.leftTwips = twips;
        break;
    case Word::Ri:
        para.rightTwips = twips;
        break;
    case Word::Fi:
        para.firstTwips = std::clamp(param, -kMaxTwips, kMaxTwips);
        break;
    case Word::Sb:
        para.beforeTwips = twips;
        break;
    case Word::Sa:
        para.afterTwips = twips;
        break;
    case Word::B:
        chars.bold = on;
        break;
    case Word::I:
        chars.italic = on;
        break;
    case Word::Ul:
        chars.underline = on;
        break;
    case Word::UlNone:
        chars.underline = false;
        break;
    case Word::Strike:
        chars.strike = on;
        break;
    case Word::Fs:
        chars.halfPoints = hasParam && param > 0 ? std::min(param, kMaxHalfPoints) : kDefaultHalfPoints;
        break;
    case Word::F:
        if (m_state.destination == Destination::FontTable) {
            commitFont();
            m_fontNumber = param;
        } else {
            chars.font = param;
        }
        break;
    case Word::Cf:
        chars.color = param;
        break;
    case Word::Plain:
        chars = CharState{};
        break;
    case Word::Uc:
        m_state.unicodeSkip = std::clamp(param, 0, kMaxUnicodeSkip);
        break;
    case Word::AnsiCpg:
        if (param == 1252) {
            m_decoder.reset();
        } else {
            QStringDecoder decoder(QByteArray("windows-" + QByteArray::number(param)).constData());
            if (decoder.isValid())
                m_decoder.emplace(std::move(decoder));
        }
        break;
    case Word::Deff:
        m_defaultFont = param;
        break;
    case Word::FontTable:
        m_state.destination = Destination::FontTable;
        m_fontName.clear();
        break;
    case Word::ColorTable:
        m_state.destination = Destination::ColorTable;
        break;
    case Word::Red:
        m_red = std::clamp(param, 0, 255);
        m_colorGiven = true;
        break;
    case Word::Green:
        m_green = std::clamp(param, 0, 255);
        m_colorGiven = true;
        break;
    case Word::Blue:
        m_blue = std::clamp(param, 0, 255);
        m_colorGiven = true;
        break;
    case Word::SkippedDestination:
        m_state.destination = Destination::Skip;
        break;
    default:
        break;
    }
}

void Reader::controlSymbol(char c)
{
    if (c == '\'') {
        // Two hexadecimal digits give one byte in the document's code page.
        const int high = m_pos < m_data.size() ? hexValue(m_data.at(m_pos)) : -1;
        const int low = high >= 0 && m_pos + 1 < m_data.size() ? hexValue(m_data.at(m_pos + 1)) : -1;
        if (high < 0 || low < 0) {
            m_pos += high >= 0 ? 1 : 0;
            consumeSkipped();
            return;
        }
        m_pos += 2;
        textByte(uchar(high * 16 + low));
        return;
    }
    if (consumeSkipped())
        return;
    switch (c) {
    case '\\':
    case '{':
    case '}':
        emitUnit(QLatin1Char(c));
        break;
    case '*':
        if (m_overflowDepth == 0)
            m_state.destination = Destination::Skip;
        break;
    case '~':
        emitUnit(QChar::Nbsp);
        break;
    case '-':
        emitUnit(QChar::SoftHyphen);
        break;
    case '_':
        emitUnit(QChar(0x2011));
        break;
    case '\n':
    case '\r':
        if (m_state.destination == Destination::Text)
            endParagraph();
        break;
    default:
        break;
    }
}

void Reader::textByte(uchar byte)
{
    if (consumeSkipped())
        return;
    if (m_decoder) {
        const char raw = char(byte);
        const QString decoded = m_decoder->decode(QByteArrayView(&raw, 1));
        for (QChar c : decoded)
            emitUnit(c);
        return;
    }
    emitUnit(QChar(byte >= 0x80 && byte < 0xA0 ? kCp1252High[byte - 0x80] : char16_t(byte)));
}

void Reader::emitChar(char32_t ucs4)
{
    if (ucs4 <= 0xFFFF) {
        emitUnit(QChar(char16_t(ucs4)));
    } else if (ucs4 <= 0x10FFFF) {
        emitUnit(QChar(QChar::highSurrogate(ucs4)));
        emitUnit(QChar(QChar::lowSurrogate(ucs4)));
    }
}

void Reader::emitUnit(QChar c)
{
    switch (m_state.destination) {
    case Destination::Skip:
        return;
    case Destination::FontTable:
        if (c == QLatin1Char(';'))
            commitFont();
        else
            m_fontName += c;
        return;
    case Destination::ColorTable:
        if (c == QLatin1Char(';'))
            commitColor();
        return;
    case Destination::Text:
        break;
    }
    // Control characters and the document's own frame markers are not text.
    if ((c.unicode() < 0x20 && c != QLatin1Char('\t')) || c.unicode() == 0x7F
        || c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1)
        return;
    if (m_blockPending)
        startPendingBlock();
    if (!(m_state.chars == m_runChars))
        flushRun();
    m_runChars = m_state.chars;
    m_run += c;
}

void Reader::endParagraph()
{
    flushRun();
    if (m_blockPending)
        startPendingBlock();
    m_cursor.setBlockFormat(blockFormat(m_state.para));
    m_blockPending = true;
}

void Reader::startPendingBlock()
{
    m_cursor.insertBlock(blockFormat(m_state.para), charFormat(m_state.chars));
    m_blockPending = false;
}

void Reader::flushRun()
{
    if (m_run.isEmpty())
        return;
    replaceLoneSurrogates(m_run);
    m_cursor.insertText(m_run, charFormat(m_runChars));
    m_run.clear();
}

void Reader::commitFont()
{
    const QString name = m_fontName.trimmed();
    if (!name.isEmpty() && !m_fonts.contains(m_fontNumber))
        m_fonts.insert(m_fontNumber, name);
    m_fontName.clear();
}

void Reader::commitColor()
{
    m_colors.append(m_colorGiven ? QColor(m_red, m_green, m_blue) : QColor());
    m_red = m_green = m_blue = 0;
    m_colorGiven = false;
}

QTextCharFormat Reader::charFormat(const CharState& chars) const
{
    QTextCharFormat format;
    format.setFontWeight(chars.bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(chars.italic);
    format.setFontUnderline(chars.underline);
    format.setFontStrikeOut(chars.strike);
    format.setFontPointSize(chars.halfPoints / 2.0);
    const auto font = m_fonts.constFind(chars.font < 0 ? m_defaultFont : chars.font);
    if (font != m_fonts.constEnd())
        format.setFontFamilies({*font});
    if (chars.color >= 0 && chars.color < m_colors.size() && m_colors.at(chars.color).isValid())
        format.setForeground(m_colors.at(chars.color));
    return format;
}

// Twips are 1/1440 inch; the document lays out in pixels of 1/96 inch.
QTextBlockFormat Reader::blockFormat(const ParaState& para)
{
    QTextBlockFormat format;
    format.setAlignment(para.alignment);
    format.setLeftMargin(para.leftTwips / 15.0);
    format.setRightMargin(para.rightTwips / 15.0);
    format.setTextIndent(para.firstTwips / 15.0);
    format.setTopMargin(para.beforeTwips / 15.0);
    format.setBottomMargin(para.afterTwips / 15.0);
    return format;
}

} // namespace

bool RtfReader::read(const QByteArray& rtf, QTextDocument* document)
{
    if (!document)
        return false;
    qsizetype start = rtf.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (start < rtf.size() && std::isspace(uchar(rtf.at(start))))
        ++start;
    if (!QByteArrayView(rtf).sliced(start).startsWith("{\\rtf"))
        return false;

    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    document->clear();
    Reader(rtf, start + 1, document).run();
    document->setUndoRedoEnabled(undo);
    return true;
}
