// The slot array of "MEMORY" tables: growth, slot reuse after deletes,
// navigation past deleted slots and record numbers.
#include "db/storage/databases/memory_record_manager.h"

#include <gtest/gtest.h>

#include <vector>

#include "db/foundation/streams/endian.h"
#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/storage/table/record_navigation.h"

namespace {

// Checks the slot array through its public calls, with 8-byte records that carry a test value in
// their first four bytes. The fixture's helpers insert a value, delete a slot and walk the table
// in either direction, so a test can compare slots and values with what it put in. Each fixture
// test starts with an empty manager that grows by 1000 slots.
constexpr int32_t MemoryRecordSize = 8;

class TMemoryRecordsTest : public ::testing::Test {
protected:
    // A failed insert leaves ID zeroed, so the helper then returns slot 0 and only the EXPECT
    // shows the failure.
    int32_t Insert(int32_t Value) {
        std::vector<unsigned char> Record(MemoryRecordSize, 0);
        StoreInt32(Record.data(), Value);
        TVDBRecordID ID{};
        EXPECT_TRUE(Records.InsertRecord(0, Record.data(), ID));
        return MemorySlotOf(ID);
    }
    bool Delete(int32_t Slot) { return Records.DeleteRecord(0, MemoryRecordID(Slot)); }
    // Values in physical order, forward and then backward.
    std::vector<int32_t> Walk(bool Forward) {
        std::vector<int32_t> Values;
        std::vector<unsigned char> Buffer(MemoryRecordSize);
        TVDBRecordNavigation Nav;
        Nav.AtBOF = Forward;
        Nav.AtEOF = !Forward;
        Nav.RecordBuffer = Buffer.data();
        Nav.GetMode = Forward ? GetModeNext : GetModePrior;
        // Nav carries the position from call to call; GetRecord clears the starting flag on the
        // first successful step.
        for (Records.GetRecord(0, Nav); Nav.Result == GetResultOK; Records.GetRecord(0, Nav)) {
            Values.push_back(LoadInt32(Buffer.data()));
        }
        EXPECT_EQ(Nav.Result, Forward ? GetResultEOF : GetResultBOF);
        return Values;
    }

    TVDBMemoryRecordManager Records{MemoryRecordSize, 1000};
};

}  // namespace

TEST(MemoryRecordManagerTest, RefusesRecordSizeZero) {
    EXPECT_EQ(NativeErrorOf([] { TVDBMemoryRecordManager M(0, 1000); }), 10011);
}

TEST_F(TMemoryRecordsTest, GrowsAThousandSlotsAtATime) {
    for (int32_t I = 0; I < 1000; ++I) Insert(I);
    EXPECT_EQ(Records.GetCapacity(), 1000);
    // The first 1000 records fill slots 0 to 999 exactly, so this one forces the second growth.
    Insert(1000);
    EXPECT_EQ(Records.GetCapacity(), 2000);
    EXPECT_EQ(Records.RecordCount, 1001);
}

TEST_F(TMemoryRecordsTest, SlotsAreReusedAfterTheLastRecordGoes) {
    Insert(1);
    ASSERT_TRUE(Delete(0));
    EXPECT_EQ(Insert(2), 0);
    for (int32_t I = 0; I < 3; ++I) Insert(10 + I);  // slots 1..3
    // Deleting the last slot pulls LastSlot back to 2, which is why the next insert gets slot 3
    // again.
    ASSERT_TRUE(Delete(3));
    EXPECT_EQ(Records.GetLastSlot(), 2);
    EXPECT_EQ(Insert(20), 3);
    EXPECT_FALSE(Delete(7));
    EXPECT_TRUE(Delete(1));
    EXPECT_FALSE(Delete(1));
}

TEST_F(TMemoryRecordsTest, NavigationStepsOverDeletedSlots) {
    for (int32_t I = 0; I < 10; ++I) Insert(I);
    // Slots 0 and 9 trim the two ends, while 3 and 4 leave a hole in the middle.
    for (const int32_t Slot : {0, 3, 4, 9}) ASSERT_TRUE(Delete(Slot));
    EXPECT_EQ(Walk(true), (std::vector<int32_t>{1, 2, 5, 6, 7, 8}));
    EXPECT_EQ(Walk(false), (std::vector<int32_t>{8, 7, 6, 5, 2, 1}));
    std::vector<unsigned char> Buffer(MemoryRecordSize);
    TVDBRecordNavigation Nav;
    Nav.RecordBuffer = Buffer.data();
    Nav.RecordID = MemoryRecordID(3);
    Records.GetRecord(0, Nav);
    EXPECT_EQ(Nav.Result, GetResultError);  // a deleted slot
    Nav.GetMode = GetModeNext;
    Records.GetRecord(0, Nav);  // on from a deleted slot
    EXPECT_EQ(MemorySlotOf(Nav.RecordID), 5);
    EXPECT_TRUE(Records.UpdateRecord(0, Buffer.data(), MemoryRecordID(5)));
    EXPECT_FALSE(Records.UpdateRecord(0, Buffer.data(), MemoryRecordID(4)));
}

TEST_F(TMemoryRecordsTest, RecordNumbersCountLiveSlots) {
    for (int32_t I = 0; I < 10; ++I) Insert(I);
    EXPECT_EQ(Records.SlotToRecNo(5), 6);  // before any delete: slot + 1
    EXPECT_EQ(Records.RecNoToSlot(4), 4);
    ASSERT_TRUE(Delete(3));
    EXPECT_EQ(Records.SlotToRecNo(5), 5);
    EXPECT_EQ(Records.RecNoToSlot(4), 5);
    EXPECT_EQ(Records.RecNoToSlot(-1), -1);
    // Nine records are left, so 10 is the first position outside; 9 would still name the slot
    // after the last record.
    EXPECT_EQ(Records.RecNoToSlot(10), -1);
    EXPECT_EQ(Records.SlotToRecNo(Records.GetCapacity()), -1);
    // Across many bitmap bytes, every record's number and slot agree.
    for (int32_t I = 10; I < 300; ++I) Insert(I);
    // Steps of 7 against 8-bit bytes move the deleted bit from byte to byte. They take 43 slots,
    // and with slot 3 gone before, 300 - 44 = 256 records remain.
    for (int32_t Slot = 0; Slot < 300; Slot += 7) Delete(Slot);
    int64_t Number = 0;
    for (int32_t Slot = 0; Slot < 300; ++Slot) {
        if (Records.IsDeleted(Slot)) continue;
        ++Number;
        EXPECT_EQ(Records.SlotToRecNo(Slot), Number);
        EXPECT_EQ(Records.RecNoToSlot(Number - 1), Slot);
    }
    EXPECT_EQ(Number, Records.RecordCount);
}
