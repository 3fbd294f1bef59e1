// The measurement rows every benchmark and test bed inserts: their texts are
// put together by hand, and must stay the ones snprintf and std::to_string
// write.
#include "tests/vdbbed/measurement_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The reference row: the numbers use the same arithmetic as MeasurementRow, but the texts come
// from snprintf and std::to_string. Seed -1 gives customer -2919 and so "K-002919", where the sign
// takes one of the seven places.
TMeasurementRow RowByFormat(int64_t Seed) {
    TMeasurementRow Row;
    char Text[64];
    std::snprintf(Text, sizeof Text, "K%07lld", static_cast<long long>((Seed * 7919) % 5000));
    Row.CustomerNo = Text;
    Row.MeasuredOn = 45000 + static_cast<int32_t>(Seed % 3650);
    Row.O2 = 2.5 + static_cast<double>(Seed % 1000) / 100.0;
    Row.CO = static_cast<double>((Seed * 31) % 5000) / 10.0;
    Row.FlueTemperature = 120.0 + static_cast<double>(Seed % 700) / 7.0;
    std::snprintf(Text, sizeof Text, "Remark %012lld abcdefghijklmnopqrst",
                  static_cast<long long>(Seed));
    // Twelve digits make exactly 40 characters. Seed 1000000000000 has thirteen, so the text grows
    // to 41 and its last letter is cut.
    Row.Remark.assign(Text, RemarkLength);
    Row.Memo = "Burner serviced, nozzle " + std::to_string(Seed % 97) +
               " replaced; flue gas path checked and cleaned. Run " + std::to_string(Seed);
    return Row;
}

TEST(MeasurementRows, TheTextsAreTheFormattedOnes) {
    std::vector<int64_t> Seeds;
    // Negative seeds take the snprintf branches; those from 0 to 12000 pass through the 5000
    // customer numbers more than twice.
    for (int64_t Seed = -1200; Seed <= 12000; ++Seed) Seeds.push_back(Seed);
    // The edges of the digit counts, and seeds past every width.
    for (const int64_t Seed :
         {int64_t{99999}, int64_t{100000}, int64_t{999999999999}, int64_t{1000000000000},
          int64_t{-999999999999}, int64_t{-1000000000000}, int64_t{123456789012345},
          int64_t{1} << 40, -(int64_t{1} << 40), int64_t{1000000000000000} - 1}) {
        Seeds.push_back(Seed);
    }
    for (const int64_t Seed : Seeds) {
        const TMeasurementRow Got = MeasurementRow(Seed);
        const TMeasurementRow Want = RowByFormat(Seed);
        ASSERT_EQ(Got.CustomerNo, Want.CustomerNo) << Seed;
        ASSERT_EQ(Got.Remark, Want.Remark) << Seed;
        ASSERT_EQ(Got.Memo, Want.Memo) << Seed;
        // Comparing doubles exactly works because both sides compute the same expressions. The ID
        // is not part of this comparison, so it is checked separately.
        ASSERT_TRUE(SameMeasurement(Got, Want)) << Seed;
        ASSERT_EQ(Got.ID, 0) << Seed;
    }
}

}  // namespace
