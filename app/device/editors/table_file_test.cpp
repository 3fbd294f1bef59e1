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
    Lines Full = Repeat(64, "3");
    Full[63] = "9";
    Codes FullCodes(64, 3);
    FullCodes[63] = 9;
    Lines Longer = Full;
    Longer.push_back("77");
    Longer.push_back("abc");
    const TCase Cases[] = {
        {"whole", Full, FullCodes},
        {"lines after the 64th are not read", Longer, FullCodes},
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
    for (const TCase& C : Cases) {
        const auto codes = DisplayFileCodes(C.File);
        if (!C.Expected) {
            EXPECT_FALSE(codes) << C.Name;
            continue;
        }
        ASSERT_TRUE(codes) << C.Name;
        EXPECT_EQ(*codes, *C.Expected) << C.Name;
    }
}

TEST(PrintoutFile, ReadsEveryLineAsANumberOrZero) {
    struct TCase {
        const char* Name;
        Lines File;
        std::optional<Codes> Expected;
    };
    Lines WithAbc = Repeat(62, "7");
    WithAbc[3] = "abc";
    Codes WithAbcCodes(62, 7);
    WithAbcCodes[3] = 0;
    Lines Longer = Repeat(62, "1");
    Longer.push_back("100000");
    const TCase Cases[] = {
        {"whole", Repeat(62, "255"), Codes(62, 255)},
        {"abc loads as 0", WithAbc, WithAbcCodes},
        {"five lines with abc", {"1", "2", "abc", "4", "5"}, Padded(62, {1, 2, 0, 4, 5})},
        {"empty file", {}, Codes(62, 0)},
        {"lines after the 62nd are not read", Longer, Codes(62, 1)},
        {"leading words are passed over", {"  x12", "-5y"}, Padded(62, {12, -5})},
        {"a code no field carries", {"1", "100000"}, std::nullopt},
        {"a NUL byte", {std::string("1\0", 2)}, std::nullopt},
    };
    for (const TCase& C : Cases) {
        const auto codes = PrintoutFileCodes(C.File);
        if (!C.Expected) {
            EXPECT_FALSE(codes) << C.Name;
            continue;
        }
        ASSERT_TRUE(codes) << C.Name;
        EXPECT_EQ(*codes, *C.Expected) << C.Name;
    }
}

TEST(SettingsFile, MissingLinesReadAsEmptyOnes) {
    const Lines Whole{"4", "1", "1", "1", "2", "1", "1", "3,0%", "1,00", "3", "1", "1", "1"};
    TDeviceSettings All;
    All.Backlight = 4;
    All.KeyBeep = All.Standby = All.InputFunctions = true;
    All.Printer = 1;
    All.Damping = 2;
    All.Language = 1;
    All.O2Reference = "3,0%";
    All.NoxFactor = "1,00";
    All.MgUnit = 3;
    All.CustomerNumber = All.Draught = All.Condensing = true;

    TDeviceSettings Two;  // the first two lines, the rest as from empty lines
    Two.Backlight = 4;
    Two.KeyBeep = true;

    Lines Longer = Whole;
    Longer.push_back("junk");
    Longer.push_back("9");
    Lines Letters = Whole;
    Letters[3] = "HP";
    TDeviceSettings LettersSettings = All;
    LettersSettings.Printer = 0;
    Lines Range = Whole;
    Range[0] = "9";
    TDeviceSettings RangeSettings = All;
    RangeSettings.Backlight = 9;  // the list then shows no selection
    Lines Binary = Whole;
    Binary[7] = std::string("3\x01", 2);

    struct TCase {
        const char* Name;
        Lines File;
        std::optional<TDeviceSettings> Expected;
    };
    const TCase Cases[] = {
        {"whole", Whole, All},
        {"two lines", {"4", "1"}, Two},
        {"empty file", {}, TDeviceSettings{}},
        {"lines after the 13th are not read", Longer, All},
        {"letters read as 0", Letters, LettersSettings},
        {"an index beyond its list", Range, RangeSettings},
        {"a control character", Binary, std::nullopt},
    };
    for (const TCase& C : Cases) {
        const auto Settings = SettingsFileValues(C.File);
        if (!C.Expected) {
            EXPECT_FALSE(Settings) << C.Name;
            continue;
        }
        ASSERT_TRUE(Settings) << C.Name;
        EXPECT_EQ(*Settings, *C.Expected) << C.Name;
        EXPECT_EQ(SettingsFromLines(C.File), *C.Expected) << C.Name;
    }
}

TEST(FooterFile, MissingLinesGiveEmptyTexts) {
    Lines Longer = Repeat(12, "x");
    Longer[10] = "elf";
    struct TCase {
        const char* Name;
        Lines File;
        std::optional<Lines> Expected;
    };
    const TCase Cases[] = {
        {"whole", Repeat(10, " a b "), Repeat(10, " a b ")},
        {"two lines", {"eins", "zwei"}, Lines{"eins", "zwei", "", "", "", "", "", "", "", ""}},
        {"empty file", {}, Repeat(10, "")},
        {"lines after the 10th are not read", Longer, Repeat(10, "x")},
        {"a line longer than the printer's", {std::string(300, 'w')},
         [] {
             Lines L = Repeat(10, "");
             L[0] = std::string(300, 'w');
             return L;
         }()},
        {"a NUL byte", {std::string("a\0b", 3)}, std::nullopt},
    };
    for (const TCase& C : Cases) {
        const auto Texts = FooterFileTexts(C.File);
        if (!C.Expected) {
            EXPECT_FALSE(Texts) << C.Name;
            continue;
        }
        ASSERT_TRUE(Texts) << C.Name;
        EXPECT_EQ(*Texts, *C.Expected) << C.Name;
    }
}

}  // namespace
