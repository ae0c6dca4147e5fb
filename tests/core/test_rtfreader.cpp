#include "core/ApplicationPictures.h"
#include "core/Resources.h"
#include "core/RtfReader.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>

using namespace Qt::Literals::StringLiterals;

namespace {

// Blocks joined by "\n"; unlike toPlainText() this keeps no-break spaces and
// line separators as they are.
QString textOf(const QTextDocument& document)
{
    QStringList blocks;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        blocks << block.text();
    return blocks.join(QLatin1Char('\n'));
}

struct Fragment {
    QTextCharFormat chars;
    QTextBlockFormat block;
};

// The formats of the fragment that holds needle.
std::optional<Fragment> fragmentWith(const QTextDocument& document, const QString& needle)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().text().contains(needle))
                return Fragment{it.fragment().charFormat(), block.blockFormat()};
        }
    }
    return std::nullopt;
}

QString read(const QByteArray& rtf, QTextDocument& document)
{
    EXPECT_TRUE(RtfReader::read(rtf, &document));
    return textOf(document);
}

struct FormatCase {
    const char* name;
    QByteArray rtf;
    QString needle;
    std::function<bool(const Fragment&)> holds;
};

TEST(RtfReader, CharacterAndParagraphFormatting)
{
    const QByteArray colours = "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue208;}";
    const QByteArray fonts = "{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman{\\*\\panose 0}Times New Roman;}}";
    const std::vector<FormatCase> cases = {
        {"bold", "{\\rtf1 plain {\\b strong} after}", "strong",
         [](const Fragment& f) { return f.chars.fontWeight() == QFont::Bold; }},
        {"bold ends with the group", "{\\rtf1 {\\b strong} after}", "after",
         [](const Fragment& f) { return f.chars.fontWeight() == QFont::Normal; }},
        {"bold0", "{\\rtf1 \\b on\\b0 off}", "off",
         [](const Fragment& f) { return f.chars.fontWeight() == QFont::Normal; }},
        {"italic", "{\\rtf1 \\i slanted\\i0 upright}", "slanted",
         [](const Fragment& f) { return f.chars.fontItalic(); }},
        {"italic0", "{\\rtf1 \\i slanted\\i0 upright}", "upright",
         [](const Fragment& f) { return !f.chars.fontItalic(); }},
        {"underline", "{\\rtf1 \\ul under\\ulnone over}", "under",
         [](const Fragment& f) { return f.chars.fontUnderline(); }},
        {"ulnone", "{\\rtf1 \\ul under\\ulnone over}", "over",
         [](const Fragment& f) { return !f.chars.fontUnderline(); }},
        {"strike", "{\\rtf1 \\strike struck}", "struck",
         [](const Fragment& f) { return f.chars.fontStrikeOut(); }},
        {"size in half points", "{\\rtf1 \\fs40 big}", "big",
         [](const Fragment& f) { return f.chars.fontPointSize() == 20; }},
        {"default size", "{\\rtf1 normal}", "normal",
         [](const Fragment& f) { return f.chars.fontPointSize() == 12; }},
        {"huge size is capped", "{\\rtf1 \\fs99999999999999999999 big}", "big",
         [](const Fragment& f) { return f.chars.fontPointSize() > 0 && f.chars.fontPointSize() <= 1638; }},
        {"negative size is the default", "{\\rtf1 \\fs-40 big}", "big",
         [](const Fragment& f) { return f.chars.fontPointSize() == 12; }},
        {"colour", "{\\rtf1" + colours + "\\cf1 red}", "red",
         [](const Fragment& f) { return f.chars.foreground().color() == QColor(255, 0, 0); }},
        {"second colour", "{\\rtf1" + colours + "\\cf2 blue}", "blue",
         [](const Fragment& f) { return f.chars.foreground().color() == QColor(0, 0, 208); }},
        {"cf0 is automatic", "{\\rtf1" + colours + "\\cf1 x\\cf0 auto}", "auto",
         [](const Fragment& f) { return !f.chars.hasProperty(QTextFormat::ForegroundBrush); }},
        {"unknown colour is automatic", "{\\rtf1" + colours + "\\cf77 auto}", "auto",
         [](const Fragment& f) { return !f.chars.hasProperty(QTextFormat::ForegroundBrush); }},
        {"font", "{\\rtf1" + fonts + "\\f1 serif}", "serif",
         [](const Fragment& f) { return f.chars.fontFamilies().toStringList() == QStringList{"Times New Roman"}; }},
        {"default font", "{\\rtf1\\deff1" + fonts + " serif}", "serif",
         [](const Fragment& f) { return f.chars.fontFamilies().toStringList() == QStringList{"Times New Roman"}; }},
        {"font table without groups", "{\\rtf1{\\fonttbl\\f0 Arial;\\f1 Courier;}\\f1 mono}", "mono",
         [](const Fragment& f) { return f.chars.fontFamilies().toStringList() == QStringList{"Courier"}; }},
        {"plain", "{\\rtf1" + colours + "\\b\\i\\ul\\fs40\\cf1 x\\plain reset}", "reset",
         [](const Fragment& f) {
             return f.chars.fontWeight() == QFont::Normal && !f.chars.fontItalic() && !f.chars.fontUnderline()
                 && f.chars.fontPointSize() == 12 && !f.chars.hasProperty(QTextFormat::ForegroundBrush);
         }},
        {"centred", "{\\rtf1\\qc centred\\par}", "centred",
         [](const Fragment& f) { return f.block.alignment() == Qt::AlignHCenter; }},
        {"right", "{\\rtf1\\qr right}", "right",
         [](const Fragment& f) { return f.block.alignment() == Qt::AlignRight; }},
        {"justified", "{\\rtf1\\qj even\\par}", "even",
         [](const Fragment& f) { return f.block.alignment() == Qt::AlignJustify; }},
        {"ql after qc", "{\\rtf1\\qc\\ql left}", "left",
         [](const Fragment& f) { return f.block.alignment() == Qt::AlignLeft; }},
        {"pard resets the paragraph", "{\\rtf1\\qr\\li720 right\\par\\pard left\\par}", "left",
         [](const Fragment& f) { return f.block.alignment() == Qt::AlignLeft && f.block.leftMargin() == 0; }},
        {"pard keeps the characters", "{\\rtf1\\b bold\\par\\pard still}", "still",
         [](const Fragment& f) { return f.chars.fontWeight() == QFont::Bold; }},
        {"indents and spacing in twips", "{\\rtf1\\li720\\ri360\\fi-360\\sb240\\sa120 indented}", "indented",
         [](const Fragment& f) {
             return f.block.leftMargin() == 48 && f.block.rightMargin() == 24 && f.block.textIndent() == -24
                 && f.block.topMargin() == 16 && f.block.bottomMargin() == 8;
         }},
        {"huge indents are capped", "{\\rtf1\\li99999999999\\fi-99999999999 wide}", "wide",
         [](const Fragment& f) {
             return f.block.leftMargin() > 0 && f.block.leftMargin() <= 31680 / 15.0
                 && f.block.textIndent() >= -31680 / 15.0;
         }},
        {"formatting of an open group", "{\\rtf1 {\\b bold {\\i both", "both",
         [](const Fragment& f) { return f.chars.fontWeight() == QFont::Bold && f.chars.fontItalic(); }},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument document;
        ASSERT_TRUE(RtfReader::read(c.rtf, &document));
        const auto fragment = fragmentWith(document, c.needle);
        ASSERT_TRUE(fragment.has_value()) << qPrintable(textOf(document));
        EXPECT_TRUE(c.holds(*fragment));
    }
}

struct TextCase {
    const char* name;
    QByteArray rtf;
    QString text;
};

TEST(RtfReader, TextEscapesDestinationsAndDamage)
{
    const std::vector<TextCase> cases = {
        {"hex escape in 1252", "{\\rtf1\\ansi\\ansicpg1252 caf\\'e9}", u"café"_s},
        {"1252 is the default", "{\\rtf1 \\'93q\\'94 \\'80 \\'85}", u"\u201Cq\u201D \u20AC \u2026"_s},
        {"upper-case hex", "{\\rtf1 \\'C9}", u"É"_s},
        {"unicode with fallback", "{\\rtf1 it\\u8217?s}", u"it\u2019s"_s},
        {"fallback as hex escape", "{\\rtf1 \\u233\\'e9x}", u"éx"_s},
        {"uc2 skips two", "{\\rtf1\\uc2 a\\u8364\\'80\\'80b}", u"a€b"_s},
        {"uc0 skips nothing", "{\\rtf1\\uc0 a\\u233 b}", u"aéb"_s},
        {"uc is scoped by groups", "{\\rtf1 {\\uc0 \\u233}\\u233?x}", u"ééx"_s},
        {"negative unicode as 16 bits", "{\\rtf1 \\u-10179?\\u-8704?}", u"\U0001F600"_s},
        {"lone surrogate replaced", "{\\rtf1 a\\u-10179?b}", u"a\uFFFDb"_s},
        {"fallback ends at a group's end", "{\\rtf1 {\\u233}x}", u"éx"_s},
        {"literal characters", "{\\rtf1 \\\\ \\{ \\}}", u"\\ { }"_s},
        {"special spaces and hyphens", "{\\rtf1 a\\~b\\-c\\_d}", u"a\u00A0b\u00ADc\u2011d"_s},
        {"named characters", "{\\rtf1 \\emdash\\endash\\lquote\\rquote\\ldblquote\\rdblquote\\bullet}",
         u"\u2014\u2013\u2018\u2019\u201C\u201D\u2022"_s},
        {"tab and line", "{\\rtf1 a\\tab b\\line c}", u"a\tb\u2028c"_s},
        {"paragraphs", "{\\rtf1 one\\par two\\par}", u"one\ntwo"_s},
        {"empty paragraph", "{\\rtf1 one\\par\\par two}", u"one\n\ntwo"_s},
        {"backslash before a line end", "{\\rtf1 one\\\ntwo}", u"one\ntwo"_s},
        {"line ends are no text", "{\\rtf1 a\r\nb\nc}", u"abc"_s},
        {"unknown control words", "{\\rtf1 a\\foo b\\bar123 c\\xyz-5 d\\|e}", u"abcde"_s},
        {"control word delimited by a digit run", "{\\rtf1 \\fs24x}", u"x"_s},
        {"skipped destinations",
         "{\\rtf1{\\*\\generator Writer;}{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}{\\author A}}"
         "{\\pict\\pngblip 89504e47}{\\header H}{\\footer F}{\\*\\unknown X{Y}}"
         "{\\field{\\*\\fldinst HYPERLINK}{\\fldrslt shown}}body}",
         u"shownbody"_s},
        {"tables are not text", "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red1\\green2\\blue3;}text}",
         u"text"_s},
        {"binary data may hold braces", "{\\rtf1{\\pict\\bin3 }{}}after}", u"after"_s},
        {"nothing after the outermost group", "{\\rtf1 in}out", u"in"_s},
        {"extra closing braces", "{\\rtf1 a}}}} b", u"a"_s},
        {"unclosed groups", "{\\rtf1 {\\b bold {\\i more", u"bold more"_s},
        {"truncated after backslash", "{\\rtf1 abc\\", u"abc"_s},
        {"truncated hex escape", "{\\rtf1 abc\\'", u"abc"_s},
        {"half a hex escape", "{\\rtf1 abc\\'4", u"abc"_s},
        {"bad hex escape", "{\\rtf1 a\\'zzb}", u"azzb"_s},
        {"truncated control word", "{\\rtf1 abc\\fs", u"abc"_s},
        {"truncated binary", "{\\rtf1 abc\\bin999999999999999 xyz}", u"abc"_s},
        {"unicode beyond the range", "{\\rtf1 a\\u99999999999?b}", u"ab"_s},
        {"control characters dropped", "{\\rtf1\\uc0 a\\u0 \\u7 \\u127 \\u64976 b\x01}", u"ab"_s},
        {"leading white space", " \r\n{\\rtf1 ok}", u"ok"_s},
        {"byte order mark", "\xEF\xBB\xBF{\\rtf1 ok}", u"ok"_s},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument document;
        EXPECT_EQ(read(c.rtf, document), c.text);
    }
}

TEST(RtfReader, OtherCodePagesWhereTheSystemHasThem)
{
    if (!QStringDecoder("windows-1251").isValid())
        GTEST_SKIP() << "no windows-1251 decoder";
    QTextDocument document;
    EXPECT_EQ(read("{\\rtf1\\ansi\\ansicpg1251 \\'c0\\'e1}", document), u"Аб"_s);
    EXPECT_EQ(read("{\\rtf1\\ansi\\ansicpg1251\\ansicpg1252 \\'e9}", document), u"é"_s);
}

TEST(RtfReader, RefusesWhatIsNotRtfAndKeepsTheDocument)
{
    for (const QByteArray& input : {QByteArray(), QByteArray("plain text"), QByteArray("{\\rt"),
                                    QByteArray("\\rtf1 a"), QByteArray("x{\\rtf1 a}")}) {
        SCOPED_TRACE(input.constData());
        QTextDocument document(QStringLiteral("kept"));
        EXPECT_FALSE(RtfReader::read(input, &document));
        EXPECT_EQ(document.toPlainText(), QStringLiteral("kept"));
    }
    EXPECT_FALSE(RtfReader::read("{\\rtf1 a}", nullptr));

    QTextDocument document(QStringLiteral("old"));
    EXPECT_EQ(read("{\\rtf1 new}", document), QStringLiteral("new"));
}

TEST(RtfReader, DeepNestingIsCappedNotRecursed)
{
    constexpr int depth = 100000;
    QTextDocument document;
    EXPECT_EQ(read("{\\rtf1 " + QByteArray(depth, '{') + "deep" + QByteArray(depth, '}') + " after}", document),
              QStringLiteral("deep after"));
    EXPECT_EQ(read("{\\rtf1 " + QByteArray(depth, '{') + "open", document), QStringLiteral("open"));

    // Beyond the cap formatting is ignored; within it, it holds.
    read("{\\rtf1 " + QByteArray(2000, '{') + "\\b deep" + QByteArray(2000, '}') + "{{{\\b near}}}}", document);
    EXPECT_EQ(fragmentWith(document, "deep")->chars.fontWeight(), QFont::Normal);
    EXPECT_EQ(fragmentWith(document, "near")->chars.fontWeight(), QFont::Bold);

    // A skipped destination stays skipped however deep it goes.
    EXPECT_EQ(read("{\\rtf1{\\*\\x " + QByteArray(depth, '{') + "hidden" + QByteArray(depth, '}') + "}shown}",
                   document),
              QStringLiteral("shown"));
}

TEST(RtfReader, SurvivesMutatedAndRandomInput)
{
    const QByteArray seed =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fswiss Helvetica;}{\\f1 Times;}}"
        "{\\colortbl;\\red0\\green0\\blue160;}{\\*\\generator x;}{\\info{\\title t}}"
        "\\pard\\qc\\sa200\\f0\\fs32\\b\\cf1 Title\\b0\\cf0\\par\\pard\\qj\\li720\\fi-360 Body "
        "caf\\'e9 \\u8217? \\ldblquote q\\rdblquote\\tab x\\line y\\~z {\\i\\ul it}\\par"
        "{\\pict\\bin4 {}{}}{\\*\\x {a}}\\plain end\\par}";
    const QByteArray alphabet = "{}\\'*;?-0123456789abfiuqcrlpdx \r\n\x80\xFF";

    std::mt19937 random(20240501);
    auto below = [&random](qsizetype n) { return qsizetype(random() % quint32(std::max<qsizetype>(n, 1))); };

    for (int round = 0; round < 3000; ++round) {
        QByteArray input;
        if (round % 4 == 3) {
            input = "{\\rtf1 ";
            for (qsizetype k = below(400); k > 0; --k)
                input += char(random());
        } else {
            input = seed;
            for (int edit = int(below(12)) + 1; edit > 0 && !input.isEmpty(); --edit) {
                const qsizetype at = below(input.size());
                switch (below(4)) {
                case 0:
                    input[at] = alphabet.at(below(alphabet.size()));
                    break;
                case 1:
                    input.insert(at, alphabet.at(below(alphabet.size())));
                    break;
                case 2:
                    input.remove(at, below(8));
                    break;
                default:
                    input.truncate(at);
                }
            }
        }
        QTextDocument document;
        const bool accepted = RtfReader::read(input, &document);
        ASSERT_EQ(accepted, input.trimmed().startsWith("{\\rtf")) << input.toPercentEncoding().constData();
        // Every character of the document comes from at least one byte of input.
        ASSERT_LE(document.characterCount(), input.size() + 1) << input.toPercentEncoding().constData();
    }
}

TEST(RtfReader, ReadsTheCarriedLicence)
{
    QFile file(applicationHelpFolder() + QStringLiteral("License.rtf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(file.fileName());
    QTextDocument document;
    ASSERT_TRUE(RtfReader::read(file.readAll(), &document));

    const QString text = document.toPlainText();
    EXPECT_TRUE(text.startsWith(u"V7 Utility \u2013 End-User Licence Agreement"_s)) << qPrintable(text);
    EXPECT_TRUE(text.contains(u"\u00A9 Tarvonix"_s));
    EXPECT_FALSE(text.contains(QLatin1Char('\\')) || text.contains(QLatin1Char('{')));
    EXPECT_EQ(document.begin().blockFormat().alignment(), Qt::AlignHCenter);
    EXPECT_EQ(fragmentWith(document, "No warranty")->chars.fontWeight(), QFont::Bold);
    EXPECT_EQ(fragmentWith(document, "at your own risk")->chars.fontItalic(), true);
}

TEST(Resources, ShareFolderBesideTheExecutable)
{
    const QString share = applicationShareFolder();
    EXPECT_EQ(share, QDir(QCoreApplication::applicationDirPath() + "/../share/v7utility").absolutePath() + "/");
    EXPECT_TRUE(QDir::isAbsolutePath(share));
    EXPECT_FALSE(share.contains(QStringLiteral("..")));
    EXPECT_EQ(applicationHelpFolder(), share + QStringLiteral("Help/"));
}

// The pictures are kept for the process's life, so one test walks them
// through their whole life in order.
TEST(ApplicationPictures, RetriedUntilLoadedThenKept)
{
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());

    setApplicationShareFolder(empty.path());
    EXPECT_TRUE(icon48().isNull());
    EXPECT_TRUE(icon48mask().isNull());
    EXPECT_TRUE(sample().isNull());

    // Pictures that are FIFOs are not read, whatever they would give.
    {
        setApplicationShareFolder(QString());
        QFile carried(applicationShareFolder() + "sample.png");
        ASSERT_TRUE(carried.open(QIODevice::ReadOnly));
        const QByteArray png = carried.readAll();
        QTemporaryDir fifos;
        const TestFifo icon(fifos.path() + "/icon-48.png", png), mask(fifos.path() + "/icon-48-mask.png", png),
            placeholder(fifos.path() + "/sample.png", png);
        setApplicationShareFolder(fifos.path());
        EXPECT_TRUE(icon48().isNull());
        EXPECT_TRUE(icon48mask().isNull());
        EXPECT_TRUE(sample().isNull());
    }

    setApplicationShareFolder(QString());
    const QPixmap icon = icon48();
    ASSERT_FALSE(icon.isNull()) << qPrintable(applicationShareFolder());
    EXPECT_EQ(icon.size(), QSize(48, 48));
    const QImage image = icon.toImage();
    for (const QPoint corner : {QPoint(0, 0), QPoint(47, 0), QPoint(0, 47), QPoint(47, 47)})
        EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << corner.x() << "," << corner.y();
    EXPECT_EQ(qAlpha(image.pixel(24, 30)), 255);
    EXPECT_EQ(icon48mask().size(), QSize(48, 48));

    const QPixmap placeholder = sample();
    ASSERT_FALSE(placeholder.isNull());
    EXPECT_EQ(placeholder.size(), QSize(480, 272));

    // Kept: later calls get the same pictures, even with the files gone.
    setApplicationShareFolder(empty.path());
    EXPECT_EQ(icon48().cacheKey(), icon.cacheKey());
    EXPECT_EQ(sample().cacheKey(), placeholder.cacheKey());
    EXPECT_FALSE(icon48mask().isNull());
    setApplicationShareFolder(QString());
}

} // namespace
