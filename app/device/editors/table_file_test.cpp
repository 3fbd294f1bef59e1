// What each device table file holds: short, long, garbled and foreign files
// read by the readers the editors load their files with. A file that is not
// of its kind is refused whole, so a window never takes it for its table.
#include "app/device/editors/table_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using Codes = std::vector<int32_t>;

// Also gives tables of one value, such as 62 lines of "7", on which a case then changes a single
// line.
Lines Repeat(size_t Count, const std::string& Line) {
    return Lines(Count, Line);
}

// A customer list as the customer import reads it: no table of any kind.
const Lines kCustomers{"KndNr;Name;Strasse;PLZ;Ort", "100;M\xFCller;Weg 1;39100;Bozen", "101;Kurz"};
// Lines After appended to Base.
Lines Then(Lines Base, const Lines& After) {
    // Base is a copy, so Full, Whole and the other named tables stay as they were and can serve
    // several cases.
    Base.insert(Base.end(), After.begin(), After.end());
    return Base;
}

// Codes of Count positions: the given ones first, 0 after them.
Codes Padded(size_t Count, Codes Given) {
    // Given must not be longer than Count, since resize would then cut codes off the expected
    // table without a word.
    Given.resize(Count, 0);
    return Given;
}

// In a display file the order of the codes counts, not their line numbers: each position takes the
// first word of the next line that is not blank. So "", "  1", "\t", "2 " gives 1 and 2 at the
// first two positions.
TEST(DisplayFile, ReadsCodesAsTheLoadDoes) {
    struct TCase {
        const char* Name;
        Lines File;
        std::optional<Codes> Expected;
    };
    Lines Full = Repeat(64, "3");
    // The last code differs from the other 63, so a reader that stops one position early, leaving
    // 0 there, or repeats a neighbour's code fails the comparison.
    Full[63] = "9";
    // Parentheses matter here: with braces this would be a list of the two codes 64 and 3.
    Codes FullCodes(64, 3);
    FullCodes[63] = 9;
    // An Expected of nullopt means refused as a whole. The NUL case passes its length, because a
    // string built from the bare literal would end at the NUL and leave "1", a valid file.
    const TCase Cases[] = {
        {"whole", Full, FullCodes},
        {"blank lines after the 64th", Then(Full, {"", "  "}), FullCodes},
        {"ten lines: 0 after them", Repeat(10, "5"), Padded(64, Codes(10, 5))},
        {"six lines", {"1", "2", "3", "4", "5", "6"}, Padded(64, {1, 2, 3, 4, 5, 6})},
        {"empty file", {}, std::nullopt},
        {"only blank lines", {"", " ", "\t"}, std::nullopt},
        {"a number after the 64th", Then(Full, {"77"}), std::nullopt},
        {"a word after the 64th", Then(Full, {"", "abc"}), std::nullopt},
        {"a customer list", kCustomers, std::nullopt},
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
        // ASSERT leaves the test at the first file wrongly refused, since the next line
        // dereferences the result; the EXPECT checks let the remaining cases run.
        ASSERT_TRUE(codes) << C.Name;
        EXPECT_EQ(*codes, *C.Expected) << C.Name;
    }
}

// Unlike a display file, a printout file ties each code to its line number. A blank line uses up
// its position, so "1", "", "  ", " 4 " gives 1, 0, 0, 4, where the display reader would give 1,
// 4.
TEST(PrintoutFile, ReadsEveryLineAsANumberOrZero) {
    struct TCase {
        const char* Name;
        Lines File;
        std::optional<Codes> Expected;
    };
    Lines WithAbc = Repeat(62, "7");
    // One bad line among 62 is enough to refuse the file; the 61 good codes are not returned.
    WithAbc[3] = "abc";
    const TCase Cases[] = {
        {"whole", Repeat(62, "255"), Codes(62, 255)},
        {"blank lines read 0", {"1", "", "  ", " 4 "}, Padded(62, {1, 0, 0, 4})},
        {"five lines: 0 after them", {"1", "2", "3", "4", "5"}, Padded(62, {1, 2, 3, 4, 5})},
        {"blank lines after the 62nd", Then(Repeat(62, "1"), {"", " "}), Codes(62, 1)},
        {"a line that is no number", WithAbc, std::nullopt},
        {"words before a number", {"  x12"}, std::nullopt},
        {"a number run on into letters", {"-5y"}, std::nullopt},
        {"empty file", {}, std::nullopt},
        {"a line after the 62nd", Then(Repeat(62, "1"), {"1"}), std::nullopt},
        {"a display table", Repeat(64, "255"), std::nullopt},
        {"a customer list", kCustomers, std::nullopt},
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

TEST(SettingsFile, ReadsTheThirteenLinesOfItsControls) {
    // Apart from the sixth line, every numbered line holds the highest value SettingsFileValues
    // accepts for it, so a limit lowered by one makes this table fail.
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

    // Whole with line Line (1-based) replaced by Text.
    auto With = [&Whole](size_t Line, const std::string& Text) {
        Lines Changed = Whole;
        Changed[Line - 1] = Text;
        return Changed;
    };
    TDeviceSettings Typed = All;  // the two texts as the user typed them
    Typed.O2Reference = "Auto";
    Typed.NoxFactor = " 1.5 ";
    Lines TypedLines = With(8, "Auto");
    // A plain index counts from 0, so this is the ninth line, the NOx factor, while With(8, ...)
    // above changed the eighth. The blanks around 1.5 must come back, as the reader does not trim
    // the two texts.
    TypedLines[8] = " 1.5 ";
    Lines Short = Whole;
    Short.pop_back();

    struct TCase {
        const char* Name;
        Lines File;
        std::optional<TDeviceSettings> Expected;
    };
    // The first 13 lines of the printout table, all "1", would pass each range check; only the
    // text from the 14th line on gets that file refused.
    const TCase Cases[] = {
        {"whole", Whole, All},
        {"blank lines after the 13th", Then(Whole, {"", "  "}), All},
        {"the texts as typed", TypedLines, Typed},
        {"twelve lines", Short, std::nullopt},
        {"two lines", {"4", "1"}, std::nullopt},
        {"empty file", {}, std::nullopt},
        {"text after the 13th", Then(Whole, {"junk"}), std::nullopt},
        {"letters for a list", With(4, "HP"), std::nullopt},
        {"an index beyond its list", With(1, "5"), std::nullopt},
        {"a negative index", With(10, "-1"), std::nullopt},
        {"a switch of 2", With(2, "2"), std::nullopt},
        {"an empty line for a switch", With(13, ""), std::nullopt},
        {"a control character", With(8, std::string("3\x01", 2)), std::nullopt},
        {"a customer list", kCustomers, std::nullopt},
        {"a printout table", Repeat(62, "1"), std::nullopt},
    };
    for (const TCase& C : Cases) {
        const auto Settings = SettingsFileValues(C.File);
        if (!C.Expected) {
            EXPECT_FALSE(Settings) << C.Name;
            continue;
        }
        ASSERT_TRUE(Settings) << C.Name;
        EXPECT_EQ(*Settings, *C.Expected) << C.Name;
        // For an accepted file the unchecked reader must agree, because SettingsFileValues only
        // adds checks and then returns what SettingsFromLines reads.
        EXPECT_EQ(SettingsFromLines(C.File), *C.Expected) << C.Name;
    }

    // The window's SetFromList reads any lines: missing ones as empty ones.
    TDeviceSettings Two;
    // The fields not set here keep their defaults, which must equal what an empty line reads as:
    // 0, off or an empty text.
    Two.Backlight = 4;
    Two.KeyBeep = true;
    EXPECT_EQ(SettingsFromLines({"4", "1"}), Two);
}

TEST(FooterFile, MissingLinesGiveEmptyTexts) {
    struct TCase {
        const char* Name;
        Lines File;
        std::optional<Lines> Expected;
    };
    // Any text can be a footer, so only the line count and a NUL tell a foreign file. The customer
    // list therefore has 4 + 8 = 12 lines, putting text past the 10th. Ten empty lines are a valid
    // table, while a file without a line is refused.
    const TCase Cases[] = {
        {"whole", Repeat(10, " a b "), Repeat(10, " a b ")},
        {"two lines", {"eins", "zwei"}, Lines{"eins", "zwei", "", "", "", "", "", "", "", ""}},
        {"ten empty lines", Repeat(10, ""), Repeat(10, "")},
        {"blank lines after the 10th", Then(Repeat(10, "x"), {"", "   "}), Repeat(10, "x")},
        {"empty file", {}, std::nullopt},
        {"text after the 10th", Then(Repeat(10, "x"), {"elf"}), std::nullopt},
        {"a customer list of twelve lines", Then(Repeat(4, kCustomers[1]), Repeat(8, "102;a")),
         std::nullopt},
        {"a line longer than the printer's", {std::string(300, 'w')},
         [] {
             // The expected text keeps all 300 characters: the reader neither cuts nor refuses a
             // long line.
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
