// The standard fuel lists delivered for the four interface languages: each
// reads as a fuel table file, every line round-trips, the four agree in
// their numbers and differ only in the names.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/device/editors/table_file.h"
#include "app/device/fuel/fuel_record.h"

namespace {

std::vector<std::string> StandardLines(const char* Lang) {
    const char* Root = std::getenv("VOSTRAL_SOURCE_DIR");
    if (!Root) return {};
    auto Lines = ReadTableFile(std::string(Root) + "/data/fuel/" + Lang + "/all_fuel.ftb");
    return Lines ? *Lines : std::vector<std::string>{};
}

TEST(StandardFuelListsTest, FourLanguagesShareTheirValues) {
    const std::vector<std::string> German = StandardLines("DE");
    ASSERT_GE(German.size(), 8u);
    ASSERT_LE(German.size(), static_cast<size_t>(MaxFuelsSent));
    for (const char* Lang : {"DE", "EN", "IT", "SP"}) {
        const std::vector<std::string> Lines = StandardLines(Lang);
        ASSERT_EQ(Lines.size(), German.size()) << Lang;
        for (size_t I = 0; I < Lines.size(); ++I) {
            TFuelRecord Fuel = ParseFuelLine(Lines[I]);
            EXPECT_EQ(FuelLine(Fuel), Lines[I]) << Lang;
            EXPECT_EQ(Fuel.N, static_cast<int>(I + 1)) << Lang;
            EXPECT_FALSE(Fuel.Description.empty()) << Lang;
            EXPECT_GE(Fuel.Co2Max, 10.0) << Lines[I];
            EXPECT_GT(Fuel.HU, 0.0) << Lines[I];
            TFuelRecord Other = ParseFuelLine(German[I]);
            Other.Description = Fuel.Description;
            EXPECT_EQ(FuelLine(Other), Lines[I]) << Lang;
        }
    }
}

}  // namespace
