// A BLOB field written through its variant value is posted with the record.
#include <gtest/gtest.h>

#include "db/components/testing/table_test_bed.h"
#include "db/foundation/values/vdb_variant.h"
#include "platform/variant/variant.h"

namespace {

// Writes a BLOB field once through the dataset's variant type and once through the engine's own,
// and checks that the change is posted. Each test edits the one existing row, whose Memo was left
// unset, and runs for both values of the bed's bool parameter.
class BlobVariantTest : public TTableTestBed {};

TEST_P(BlobVariantTest, AVariantWriteToABlobFieldIsPosted) {
    CreateTable("notes", {{"ID", adtInteger}, {"Memo", adtBlob}}, {{"PK", {"ID"}, true}},
                {{Int(1)}});
    TVDBTable& Table = NewTable("notes");
    Table.Open();
    Table.Edit();
    // The length is given because the text holds a zero byte: 5 + 1 + 4 = 10. Without it the
    // string would end after "bytes".
    Table.FieldByName("Memo")->SetAsVariant(TVariant(std::string("bytes\0here", 10)));
    EXPECT_TRUE(Table.Modified());
    Table.Post();
    // Reopening makes the check read the stored value, not the edit buffer.
    Table.Close();
    Table.Open();
    EXPECT_EQ(Table.FieldByName("Memo")->AsString(), std::string("bytes\0here", 10));
}

TEST_P(BlobVariantTest, AnEngineVariantWriteToABlobFieldIsPosted) {
    CreateTable("notes", {{"ID", adtInteger}, {"Memo", adtBlob}}, {{"PK", {"ID"}, true}},
                {{Int(1)}});
    TVDBTable& Table = NewTable("notes");
    Table.Open();
    Table.Edit();
    const std::string Bytes("bytes\0here", 10);
    TVDBVariant Value;
    Value.SetData(Bytes.data(), static_cast<int32_t>(Bytes.size()), adtBlob, true);
    // Field 1 is Memo, counted from 0.
    Table.SetFieldAsVariant(Value, 1, true);
    EXPECT_TRUE(Table.Modified());
    Table.Post();
    Table.Close();
    Table.Open();
    EXPECT_EQ(Table.FieldByName("Memo")->AsString(), Bytes);
}

INSTANTIATE_TEST_SUITE_P(Databases, BlobVariantTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace
