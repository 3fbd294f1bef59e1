/*
 * Tests CopyFieldValue on a single in-memory record that has fields of several kinds, in pairs
 * where a copy stays within one kind. Each test fills a source field, copies it by field name and
 * reads the destination back, so the branch taken depends only on the two field types. All copies
 * in a test share that record, so a value left by one copy is still there for the next.
 */
#include "db/components/datasets/copy_field_value.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dataset/fields.h"
#include "platform/dataset/memory_dataset.h"

namespace {

class CopyFieldValueTest : public ::testing::Test {
protected:
    void SetUp() override {
        Data.SetName("Copy");
        for (auto [Name, Type, Size] : {std::tuple{"Int", ftInteger, 0},
                                        {"Int2", ftInteger, 0},
                                        {"Big", ftLargeint, 0},
                                        {"Big2", ftLargeint, 0},
                                        {"Blob", ftBlob, 0},
                                        {"Blob2", ftBlob, 0},
                                        {"Memo", ftMemo, 0},
                                        {"Wide", ftWideString, 40},
                                        {"Bytes", ftVarBytes, 10},
                                        {"Bytes2", ftVarBytes, 10},
                                        {"Text", ftString, 20}}) {
            Data.FieldDefs().Add(Name, Type, Size);
        }
        Data.Open();
        // The fields belong to a record being appended, which is never posted; the copies work on
        // its values alone.
        Data.Append();
    }
    TField& F(const char* Name) { return *Data.FieldByName(Name); }
    void Copy(const char* From, const char* To) { CopyFieldValue(F(From), F(To)); }

    TMemoryDataSet Data;
};

TEST_F(CopyFieldValueTest, CopiesEachKindItsOwnWay) {
    F("Int").SetAsInteger(42);
    Copy("Int", "Int2");
    EXPECT_EQ(F("Int2").AsInteger(), 42);
    // 2 to the power 40 does not fit 32 bits, so a copy through a narrower integer would show.
    F("Big").SetAsLargeInt(int64_t{1} << 40);
    Copy("Big", "Big2");
    EXPECT_EQ(F("Big2").AsLargeInt(), int64_t{1} << 40);
    // The explicit length 3 keeps the zero byte inside the string; without it the text would end
    // after "a".
    F("Bytes").SetAsString(std::string("a\0b", 3));
    Copy("Bytes", "Bytes2");
    EXPECT_EQ(F("Bytes2").AsString(), std::string("a\0b", 3));
    F("Wide").SetAsString("Grüße");
    Copy("Wide", "Memo");
    EXPECT_EQ(F("Memo").AsString(), "Grüße");
    Copy("Memo", "Text");
    EXPECT_EQ(F("Text").AsString(), "Grüße");
    // Int2 still holds 42 from the first copy, so the Null source has to clear it.
    F("Int").Clear();
    Copy("Int", "Int2");
    EXPECT_TRUE(F("Int2").IsNull());
}

TEST_F(CopyFieldValueTest, AnOldBlobHeaderIsLeftBehindOnlyWhenItsLengthFits) {
    // Little-endian words 1 and 256, then the length 3, which matches "abc" but not the four bytes
    // of "abcd".
    const std::string Header("\x01\x00\x00\x01\x03\x00\x00\x00", 8);
    F("Blob").SetAsString(Header + "abc");
    Copy("Blob", "Blob2");
    EXPECT_EQ(F("Blob2").AsString(), "abc");
    Copy("Blob", "Wide");
    EXPECT_EQ(F("Wide").AsString(), "abc");
    F("Blob").SetAsString(Header + "abcd");  // the length does not fit: plain data
    Copy("Blob", "Blob2");
    EXPECT_EQ(F("Blob2").AsString(), Header + "abcd");
}

}  // namespace
