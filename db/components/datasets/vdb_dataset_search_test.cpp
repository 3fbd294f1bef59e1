// Locate and Lookup of the engine dataset over a memory table.
#include <gtest/gtest.h>

#include "db/components/testing/local_cursor_test_bed.h"
#include "db/components/testing/test_dataset.h"

namespace {

// Checks Locate and Lookup on a table of three people: what matches under each option, and where
// the dataset stands afterwards. Both tests go to the first record before searching, so an
// unwanted move shows in CurrentId.
class VDBDataSetSearchTest : public TPeopleDataSetTest {
protected:
    void SetUp() override { StartPeople({{1, "Anna"}, {2, "Bert"}, {3, "Carl"}}, true); }
    int CurrentId() { return Table.FieldByName("ID")->AsInteger(); }
};

TEST_F(VDBDataSetSearchTest, LocateWithItsOptions) {
    struct Case {
        const char* Value;
        TLocateOptions Options;
        int Id;  // 0: not found
    } Cases[] = {
        {"Bert", 0, 2},
        {"bert", 0, 0},
        {"bert", loCaseInsensitive, 2},
        {"Ca", 0, 0},
        {"Ca", loPartialKey, 3},
        {"ca", loPartialKey | loCaseInsensitive, 3},
        {"Dora", loPartialKey | loCaseInsensitive, 0},
    };
    for (const Case& C : Cases) {
        Table.First();
        EXPECT_EQ(Table.Locate("Name", TVariant(C.Value), C.Options), C.Id != 0) << C.Value;
        // A miss must leave the dataset where First put it, on ID 1.
        EXPECT_EQ(CurrentId(), C.Id != 0 ? C.Id : 1) << C.Value;
    }
    // Several key fields take a list of values in the same order.
    EXPECT_TRUE(Table.Locate("ID;Name", TVariant(std::vector<TVariant>{3, "Carl"}), 0));
    EXPECT_EQ(CurrentId(), 3);
}

TEST_F(VDBDataSetSearchTest, LookupReadsTheFoundRecordWithoutMoving) {
    Table.First();
    EXPECT_EQ(Table.Lookup("Name", TVariant("Carl"), "ID").AsInteger(), 3);
    EXPECT_EQ(CurrentId(), 1);
    EXPECT_TRUE(Table.Lookup("Name", TVariant("Nobody"), "ID").IsNull());
    EXPECT_EQ(CurrentId(), 1);
    EXPECT_EQ(Table.State(), dsBrowse);
    // Next must reach 2: the search stood on Carl, and going on from there would not.
    Table.Next();
    EXPECT_EQ(CurrentId(), 2);
}

}  // namespace
