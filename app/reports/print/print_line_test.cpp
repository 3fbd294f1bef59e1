// Reading the command table's columns from golden lines as producers write them.
#include "app/reports/print/print_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The byte E4 is a CP1252 umlaut, so two input columns come back as three letters.
TEST(PrintLineTest, CodeIsUpperCasedWithUmlautsWrittenOut) {
    EXPECT_EQ(PrintLineCode("nl"), "NL");
    EXPECT_EQ(PrintLineCode("Ze010B  Arial"), "ZE");
    EXPECT_EQ(PrintLineCode("x"), "X");
    EXPECT_EQ(PrintLineCode("\xE4x"), "AEX");
}

// "RA0950" ends at column 6, so the field 6-8 holds just "0"; leaving out the last column reads to
// the end of the line.
TEST(PrintLineTest, ColumnsAreOneBasedAndInclusive) {
    EXPECT_EQ(PrintColumns("RA095009", 3, 5), "095");
    EXPECT_EQ(PrintColumns("RA095009", 6, 8), "009");
    EXPECT_EQ(PrintColumns("RA09", 6, 8), "");
    EXPECT_EQ(PrintColumns("RA0950", 6, 8), "0");
    EXPECT_EQ(PrintColumns("TL030Name", 6), "Name");
    EXPECT_EQ(PrintColumns("TL", 6), "");
}

// Both expectations apply to the same columns and differ where the text has a fraction or is
// hexadecimal.
struct TNumberCase {
    const char* line;
    int first, last;
    int whole;
    double decimal;
};

class PrintNumberTest : public ::testing::TestWithParam<TNumberCase> {};

TEST_P(PrintNumberTest, ReadsWholeAndDecimalNumbers) {
    const TNumberCase& C = GetParam();
    EXPECT_EQ(PrintInt(C.line, C.first, C.last), C.whole) << C.line;
    EXPECT_DOUBLE_EQ(PrintDec(C.line, C.first, C.last), C.decimal) << C.line;
}

// The whole number drops the fraction towards zero, so "-05.5" gives -5. A comma counts as a
// decimal point, "$FF00" is read as hexadecimal only by the whole-number reader, and blank or
// non-numeric fields give 0 in both.
INSTANTIATE_TEST_SUITE_P(
    GoldenLines, PrintNumberTest,
    ::testing::Values(TNumberCase{"XX072", 3, 8, 72, 72}, TNumberCase{"X-002.5", 3, 8, 2, 2.5},
                      TNumberCase{"X+002,5", 3, 8, 2, 2.5}, TNumberCase{"YY-05.5", 3, 8, -5, -5.5},
                      TNumberCase{"PG0020", 3, 6, 20, 20}, TNumberCase{"PG", 3, 6, 0, 0},
                      TNumberCase{"TC$FF00", 3, 22, 0xFF00, 0}, TNumberCase{"TCabc", 3, 22, 0, 0},
                      TNumberCase{"ZE012BI Arial", 3, 5, 12, 12},
                      TNumberCase{"XY01250340", 7, 10, 340, 340},
                      TNumberCase{"BP021004045", 9, 11, 45, 45}));

TEST(PrintLineTest, LineHeightOfSizeTen) {
    EXPECT_NEAR(LineHeightOfSize(10), 4.5936, 0.0001);
}

// 2.5 and 3.5 together tell half-to-even from half-up, which would give 3 and 4; 1e300 shows the
// upper limit.
TEST(PrintLineTest, NearestRoundsHalvesToEven) {
    EXPECT_EQ(Nearest(2.5), 2);
    EXPECT_EQ(Nearest(3.5), 4);
    EXPECT_EQ(Nearest(-2.5), -2);
    EXPECT_EQ(Nearest(2.5000001), 3);
    EXPECT_EQ(Nearest(1e300), 1000000000);
}

}  // namespace
