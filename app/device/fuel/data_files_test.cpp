// The standard fuel lists delivered for the four interface languages: each
// reads as a fuel table file, every line round-trips, the four agree in
// their numbers and differ only in the names.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/device/editors/table_file.h"
#include "app/device/fuel/fuel_record.h"

namespace {

std::vector<std::string> StandardLines(const char* lang) {
    const char* root = std::getenv("VOSTRAL_SOURCE_DIR");
    if (!root) return {};
    auto lines = ReadTableFile(std::string(root) + "/data/fuel/" + lang + "/all_fuel.ftb");
    return lines ? *lines : std::vector<std::string>{};
}

TEST(StandardFuelListsTest, FourLanguagesShareTheirValues) {
    const std::vector<std::string> german = StandardLines("DE");
    ASSERT_GE(german.size(), 8u);
    ASSERT_LE(german.size(), static_cast<size_t>(MaxFuelsSent));
    for (const char* lang : {"DE", "EN", "IT", "SP"}) {
        const std::vector<std::string> lines = StandardLines(lang);
        ASSERT_EQ(lines.size(), german.size()) << lang;
        for (size_t i = 0; i < lines.size(); ++i) {
            TFuelRecord fuel = ParseFuelLine(lines[i]);
            EXPECT_EQ(FuelLine(fuel), lines[i]) << lang;
            EXPECT_EQ(fuel.N, static_cast<int>(i + 1)) << lang;
            EXPECT_FALSE(fuel.Description.empty()) << lang;
            EXPECT_GE(fuel.Co2Max, 10.0) << lines[i];
            EXPECT_GT(fuel.HU, 0.0) << lines[i];
            TFuelRecord other = ParseFuelLine(german[i]);
            other.Description = fuel.Description;
            EXPECT_EQ(FuelLine(other), lines[i]) << lang;
        }
    }
}

}  // namespace
