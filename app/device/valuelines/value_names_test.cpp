/*
 * Checks that the two value-line tables agree row by row, then that lookup, table selection and
 * pick-list lines work on them. Most cases pass a table explicitly; one switches the process-wide
 * selection.
 */
#include "app/device/valuelines/value_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(ValueNames, BothTablesCarryTheSameCodesAndPreviewWidths) {
    std::set<int32_t> Codes;
    for (size_t I = 0; I < ValueNameCount; ++I) {
        EXPECT_EQ(ValueNamesDE[I].Code, ValueNamesEN[I].Code) << I;
        Codes.insert(ValueNamesDE[I].Code);
        EXPECT_EQ(std::string(ValueNamesDE[I].Text).size(), 17u) << I;
        // Index 18 is code 21, whose English text has 14 characters.
        EXPECT_EQ(std::string(ValueNamesEN[I].Text).size(), I == 18 ? 14u : 17u) << I;
    }
    // Codes 0 to 45 without 4 make 45, and these two bring the set to 47, equal to ValueNameCount,
    // so a match also rules out duplicate codes.
    std::set<int32_t> Expected{122, 123};
    for (int32_t C = 0; C <= 45; ++C)
        if (C != 4) Expected.insert(C);
    EXPECT_EQ(Codes, Expected);
}

TEST(ValueNames, TextsAreSingleByteCp1252) {
    EXPECT_EQ(std::string(ValueNamesDE[0].Text),
              "T-VL      0.0 \xB0"
              "C ");
    EXPECT_EQ(std::string(ValueNamesDE[18].Text),
              "\xD6"
              "lderivate  Nein ");
    EXPECT_EQ(std::string(ValueNamesEN[18].Text), "Oil der. Nein ");
}

TEST(ValueNames, LookupFallsBackToTheEmptyLine) {
    // The gap in the table, the first code past 45, the two editor codes without a row, and a
    // negative value.
    for (int32_t code : {4, 46, 254, 255, -1})
        EXPECT_EQ(ValueName(ValueNamesDE, code), "Leer             ") << code;
    EXPECT_EQ(ValueName(ValueNamesEN, 16),
              "T-Boiler    0 \xB0"
              "C ");
    EXPECT_EQ(ValueName(ValueNamesDE, 5), "NO          0 ppm");
}

TEST(ValueNames, TheMainWindowChoosesTheCurrentTable) {
    SelectValueNameTable(false);
    EXPECT_EQ(ValueName(17), "Soot 1    0.0    ");
    // Ends on German, the initial selection, so later tests in the same process find the default.
    SelectValueNameTable(true);
    EXPECT_EQ(ValueName(17), "RZ1       0.0    ");
}

TEST(ValueNames, ObjectListLinesCarryTheirCode) {
    const auto Lines = ObjectListLines(ValueNamesDE);
    ASSERT_EQ(Lines.size(), ValueNameCount);
    EXPECT_EQ(Lines.front(),
              "  0  T-VL      0.0 \xB0"
              "C ");
    EXPECT_EQ(Lines[4], "  5  NO          0 ppm");
    EXPECT_EQ(Lines.back(), "123  Leer             ");
    // Round trip over every row, including texts that contain digits.
    for (size_t I = 0; I < ValueNameCount; ++I)
        EXPECT_EQ(CodeOfObjectLine(Lines[I]), ValueNamesDE[I].Code) << Lines[I];
}

}  // namespace
