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

} // namespace
