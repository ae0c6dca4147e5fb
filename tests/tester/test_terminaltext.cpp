/*
 * Checks how bytes become visible text, for a whole array and for only as much of its end as a
 * character limit allows. The first test runs for each pair in the instantiation list, the second
 * walks a local table.
 */
#include "tester/TerminalText.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

struct DisplayCase {
    QByteArray bytes;
    QString shown;
};

class TerminalTextTest : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(TerminalTextTest, EveryByteIsShownAsItselfOrAsItsHexValue)
{
    EXPECT_EQ(TerminalText::display(GetParam().bytes), GetParam().shown);
}

// The hex form is upper case without padding, so byte 9 gives \x9 and not \x09. The null byte
// needs the count constructor, because a literal is read only up to its first null and would give
// an empty array.
INSTANTIATE_TEST_SUITE_P(Bytes, TerminalTextTest,
                         ::testing::Values(DisplayCase{QByteArray(1, '\0'), "\\x0"}, DisplayCase{"\t", "\\x9"},
                                           DisplayCase{"\n", "\\xA"}, DisplayCase{"\r", "\\xD"},
                                           DisplayCase{"\x1F", "\\x1F"}, DisplayCase{" ", " "},
                                           DisplayCase{"~", "~"}, DisplayCase{"\x7F", "\\x7F"},
                                           DisplayCase{"\x80", "\\x80"}, DisplayCase{"\xFF", "\\xFF"},
                                           DisplayCase{"\xC3\xA9", "\\xC3\\xA9"}, // UTF-8 "é", byte by byte
                                           DisplayCase{"\xE2\x82\xAC", "\\xE2\\x82\\xAC"},
                                           DisplayCase{"#RVM01.35;\r\n", "#RVM01.35;\\xD\\xA"},
                                           DisplayCase{"", ""}));

// Only the bytes whose text is kept are converted: the newest whole
// characters and escapes that fit.
TEST(TerminalTextTailTest, OnlyTheNewestTextThatFitsIsConverted)
{
    // The kept text starts at 20,000 - 16,000 = 4,000, so 'c' must come first and 'b' must be
    // gone.
    QByteArray printable(20'000, 'a');
    printable[3999] = 'b';
    printable[4000] = 'c';
    // The limit counts shown characters, not bytes: three \xFF escapes need 12, so a limit of 10
    // keeps two of them, 8 characters.
    const struct {
        const char* what;
        QByteArray bytes;
        int maxChars;
        QString shown;
    } cases[] = {
        {"all of it fits", "#RVM01.35;\r\n", 100, "#RVM01.35;\\xD\\xA"},
        {"nothing", "", 10, ""},
        {"the newest characters", printable, 16'000, "c" + QString(15'999, 'a')},
        {"whole escapes only", "\xFF\xFF\xFF", 10, "\\xFF\\xFF"},
        {"an escape that does not fit is left out", "\rA", 3, "A"},
        {"exactly full", "A\r", 4, "A\\xD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TerminalText::displayTail(c.bytes, c.maxChars), c.shown);
    }
}

} // namespace
