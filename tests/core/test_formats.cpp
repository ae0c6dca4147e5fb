/*
 * Runs tables of inputs through the helpers that turn numbers, versions and kernel releases into
 * text, or text into numbers. A failing row prints its input. The running system's release varies,
 * so it is checked only against a pattern.
 */
#include "core/Formats.h"

#include <QRegularExpression>
#include "core/Globals.h"
#include "core/OSXVersionInfo.h"

#include <gtest/gtest.h>

TEST(Formats, Hex2)
{
    // Two digits are a minimum, not a limit: 256 gives "100".
    const std::pair<qint64, const char*> cases[] = {{0, "00"}, {9, "09"}, {15, "0F"}, {16, "10"},
                                                    {255, "FF"}, {256, "100"}};
    for (const auto& [n, text] : cases)
        EXPECT_EQ(GlobalsModule::Hex2(n), text) << n;
}

TEST(Formats, FormatVersion)
{
    // The number counts hundredths: 135 becomes 1.35, padded to "01.35".
    const std::pair<double, const char*> cases[] = {{135, "01.35"}, {0, "00.00"}, {9999, "99.99"},
                                                    {110, "01.10"}, {5, "00.05"},  {12345, "123.45"}};
    for (const auto& [n, text] : cases)
        EXPECT_EQ(FormatVersion(n), text) << n;
}

TEST(Formats, LeadingNumber)
{
    // Reading stops at the first character that doesn't fit, so "0135 copy" gives 135; without a
    // leading number the result is 0.
    const std::pair<const char*, double> cases[] = {
        {"0135", 135},  {"0135 copy", 135}, {"_0135", 0}, {"missing", 0}, {"", 0},      {"01.35", 1.35},
        {"13.50", 13.5}, {"---", 0},       {"--", 0},    {"??.??", 0},   {"12.9", 12.9}, {"-7.5", -7.5},
        {"N/A", 0},     {"1.", 1},          {".", 0}};
    for (const auto& [text, value] : cases)
        EXPECT_DOUBLE_EQ(leadingNumber(text), value) << text;
}

TEST(Formats, Milliseconds)
{
    EXPECT_EQ(formatMilliseconds(0), "0");
    // Rounds to whole seconds: 12.499 gives 12 and 12.5 gives 13.
    EXPECT_EQ(formatMilliseconds(12499), "12");
    EXPECT_EQ(formatMilliseconds(12500), "13");
    EXPECT_EQ(formatWhole(38400), "38400");
}

TEST(OSVersion, ReleaseTextGivesThreeNumbers)
{
    // Absent parts count as 0.
    const std::pair<const char*, const char*> cases[] = {
        {"6.1.0-18-amd64", "Linux Version 6.1.0"},
        {"6.18.44-fc-v3296", "Linux Version 6.18.44"},
        {"5.10", "Linux Version 5.10.0"},
        {"7", "Linux Version 7.0.0"},
        {"weird", "Linux Version 0.0.0"},
    };
    for (const auto& [release, line] : cases)
        EXPECT_EQ(OSXVersionInfo::versionLine(OSXVersionInfo::parseRelease(release)), line) << release;
    EXPECT_TRUE(OSXVersionInfo::versionLine(OSXVersionInfo::OSVersion())
                    .contains(QRegularExpression("^Linux Version \\d+\\.\\d+\\.\\d+$")));
}
