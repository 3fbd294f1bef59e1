#include "app/device/valuelines/value_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(ValueNames, BothTablesCarryTheSameCodesAndPreviewWidths) {
    std::set<int32_t> codes;
    for (size_t i = 0; i < ValueNameCount; ++i) {
        EXPECT_EQ(ValueNamesDE[i].Code, ValueNamesEN[i].Code) << i;
        codes.insert(ValueNamesDE[i].Code);
        EXPECT_EQ(std::string(ValueNamesDE[i].Text).size(), 17u) << i;
        EXPECT_EQ(std::string(ValueNamesEN[i].Text).size(), i == 18 ? 14u : 17u) << i;
    }
    std::set<int32_t> expected{122, 123};
    for (int32_t c = 0; c <= 45; ++c)
        if (c != 4) expected.insert(c);
    EXPECT_EQ(codes, expected);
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
    SelectValueNameTable(true);
    EXPECT_EQ(ValueName(17), "RZ1       0.0    ");
}

TEST(ValueNames, ObjectListLinesCarryTheirCode) {
    const auto lines = ObjectListLines(ValueNamesDE);
    ASSERT_EQ(lines.size(), ValueNameCount);
    EXPECT_EQ(lines.front(),
              "  0  T-VL      0.0 \xB0"
              "C ");
    EXPECT_EQ(lines[4], "  5  NO          0 ppm");
    EXPECT_EQ(lines.back(), "123  Leer             ");
    for (size_t i = 0; i < ValueNameCount; ++i)
        EXPECT_EQ(CodeOfObjectLine(lines[i]), ValueNamesDE[i].Code) << lines[i];
}

}  // namespace
