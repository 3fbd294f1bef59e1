// Date-time formats: "mm" is the month, except right after an hour or right
// before seconds, where it is the minute.
#include "platform/dataset/field_format.h"

#include <gtest/gtest.h>

#include "platform/datetime/datetime.h"

namespace {

TEST(FormatDateTime, MmAfterAnHourOrBeforeSecondsIsTheMinute) {
    // 12 March 2024, 10:42:07
    const double When = *TryEncodeDateTime({2024, 3, 12}, {10, 42, 7, 0});
    struct TCase {
        const char* Format;
        const char* Expected;
    } Cases[] = {
        {"dd.mm.yyyy hh:mm", "12.03.2024 10:42"},
        {"dd.mm.yyyy", "12.03.2024"},
        {"hh:mm", "10:42"},
        {"h:m", "10:42"},
        {"mm:ss", "42:07"},
        {"hh:nn:ss", "10:42:07"},
        {"hh:mm:ss", "10:42:07"},
        {"yyyy-mm-dd hh:mm:ss", "2024-03-12 10:42:07"},
        {"mm/dd/yy", "03/12/24"},
        {"hh 'Uhr' mm", "10 Uhr 42"},
        {"mm 'ss'", "03 ss"},
        {"d.m.", "12.3."},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(FormatDateTime(C.Format, When, FormatSettings()), C.Expected) << C.Format;
}

}  // namespace
