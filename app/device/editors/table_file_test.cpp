// What each device table file holds: short, long and garbled files read by
// the readers the editors load their files with.
#include "app/device/editors/table_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using Codes = std::vector<int32_t>;

Lines Repeat(size_t Count, const std::string& Line) {
    return Lines(Count, Line);
}

// Codes of Count positions: the given ones first, 0 after them.
Codes Padded(size_t Count, Codes Given) {
    Given.resize(Count, 0);
    return Given;
}

TEST(DisplayFile, ReadsCodesAsTheLoadDoes) {
    struct TCase {
        const char* Name;
        Lines File;
        std::optional<Codes> Expected;
    };
    Lines full = Repeat(64, "3");
    full[63] = "9";
    Codes fullCodes(64, 3);
    fullCodes[63] = 9;
    Lines longer = full;
    longer.push_back("77");
    longer.push_back("abc");
    const TCase cases[] = {
        {"whole", full, fullCodes},
        {"lines after the 64th are not read", longer, fullCodes},
        {"ten lines: 0 after them", Repeat(10, "5"), Padded(64, Codes(10, 5))},
        {"six lines", {"1", "2", "3", "4", "5", "6"}, Padded(64, {1, 2, 3, 4, 5, 6})},
        {"empty file", {}, Codes(64, 0)},
        {"empty lines and blanks are passed over",
         {"", "  1", "\t", "2 ", "", "  -3\t"},
         Padded(64, {1, 2, -3})},
        {"the rest of a line after the code and a blank", {"12 abc", "7\tx y"}, Padded(64, {12, 7})},
        {"the smallest and largest code", {"-999", "9999"}, Padded(64, {-999, 9999})},
        {"a word that is no number", {"1", "abc"}, std::nullopt},
        {"a number run on into letters", {"12abc"}, std::nullopt},
        {"a code no field carries", {"1", "100000"}, std::nullopt},
        {"a NUL byte", {std::string("1\0", 2)}, std::nullopt},
    };
    for (const TCase& c : cases) {
        const auto codes = DisplayFileCodes(c.File);
        if (!c.Expected) {
            EXPECT_FALSE(codes) << c.Name;
            continue;
        }
        ASSERT_TRUE(codes) << c.Name;
        EXPECT_EQ(*codes, *c.Expected) << c.Name;
    }
}

TEST(PrintoutFile, ReadsEveryLineAsANumberOrZero) {
    struct TCase {
        const char* Name;
        Lines File;
        std::optional<Codes> Expected;
    };
    Lines withAbc = Repeat(62, "7");
    withAbc[3] = "abc";
    Codes withAbcCodes(62, 7);
    withAbcCodes[3] = 0;
    Lines longer = Repeat(62, "1");
    longer.push_back("100000");
    const TCase cases[] = {
        {"whole", Repeat(62, "255"), Codes(62, 255)},
        {"abc loads as 0", withAbc, withAbcCodes},
        {"five lines with abc", {"1", "2", "abc", "4", "5"}, Padded(62, {1, 2, 0, 4, 5})},
        {"empty file", {}, Codes(62, 0)},
        {"lines after the 62nd are not read", longer, Codes(62, 1)},
        {"leading words are passed over", {"  x12", "-5y"}, Padded(62, {12, -5})},
        {"a code no field carries", {"1", "100000"}, std::nullopt},
        {"a NUL byte", {std::string("1\0", 2)}, std::nullopt},
    };
    for (const TCase& c : cases) {
        const auto codes = PrintoutFileCodes(c.File);
        if (!c.Expected) {
            EXPECT_FALSE(codes) << c.Name;
            continue;
        }
        ASSERT_TRUE(codes) << c.Name;
        EXPECT_EQ(*codes, *c.Expected) << c.Name;
    }
}

TEST(SettingsFile, MissingLinesReadAsEmptyOnes) {
    const Lines whole{"4", "1", "1", "1", "2", "1", "1", "3,0%", "1,00", "3", "1", "1", "1"};
    TDeviceSettings all;
    all.Backlight = 4;
    all.KeyBeep = all.Standby = all.InputFunctions = true;
    all.Printer = 1;
    all.Damping = 2;
    all.Language = 1;
    all.O2Reference = "3,0%";
    all.NoxFactor = "1,00";
    all.MgUnit = 3;
    all.CustomerNumber = all.Draught = all.Condensing = true;

    TDeviceSettings two;  // the first two lines, the rest as from empty lines
    two.Backlight = 4;
    two.KeyBeep = true;

    Lines longer = whole;
    longer.push_back("junk");
    longer.push_back("9");
    Lines letters = whole;
    letters[3] = "HP";
    TDeviceSettings lettersSettings = all;
    lettersSettings.Printer = 0;
    Lines range = whole;
    range[0] = "9";
    TDeviceSettings rangeSettings = all;
    rangeSettings.Backlight = 9;  // the list then shows no selection
    Lines binary = whole;
    binary[7] = std::string("3\x01", 2);

    struct TCase {
        const char* Name;
        Lines File;
        std::optional<TDeviceSettings> Expected;
    };
    const TCase cases[] = {
        {"whole", whole, all},
        {"two lines", {"4", "1"}, two},
        {"empty file", {}, TDeviceSettings{}},
        {"lines after the 13th are not read", longer, all},
        {"letters read as 0", letters, lettersSettings},
        {"an index beyond its list", range, rangeSettings},
        {"a control character", binary, std::nullopt},
    };
    for (const TCase& c : cases) {
        const auto settings = SettingsFileValues(c.File);
        if (!c.Expected) {
            EXPECT_FALSE(settings) << c.Name;
            continue;
        }
        ASSERT_TRUE(settings) << c.Name;
        EXPECT_EQ(*settings, *c.Expected) << c.Name;
        EXPECT_EQ(SettingsFromLines(c.File), *c.Expected) << c.Name;
    }
}

TEST(FooterFile, MissingLinesGiveEmptyTexts) {
    Lines longer = Repeat(12, "x");
    longer[10] = "elf";
    struct TCase {
        const char* Name;
        Lines File;
        std::optional<Lines> Expected;
    };
    const TCase cases[] = {
        {"whole", Repeat(10, " a b "), Repeat(10, " a b ")},
        {"two lines", {"eins", "zwei"}, Lines{"eins", "zwei", "", "", "", "", "", "", "", ""}},
        {"empty file", {}, Repeat(10, "")},
        {"lines after the 10th are not read", longer, Repeat(10, "x")},
        {"a line longer than the printer's", {std::string(300, 'w')},
         [] {
             Lines l = Repeat(10, "");
             l[0] = std::string(300, 'w');
             return l;
         }()},
        {"a NUL byte", {std::string("a\0b", 3)}, std::nullopt},
    };
    for (const TCase& c : cases) {
        const auto texts = FooterFileTexts(c.File);
        if (!c.Expected) {
            EXPECT_FALSE(texts) << c.Name;
            continue;
        }
        ASSERT_TRUE(texts) << c.Name;
        EXPECT_EQ(*texts, *c.Expected) << c.Name;
    }
}

}  // namespace
