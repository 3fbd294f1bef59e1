// A database repair of a file whose BLOB pages are damaged: every record is
// copied, a value that cannot be read comes over as Null and each drop is
// logged; no value comes over with bytes other than its own.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "db/components/testing/table_test_bed.h"
#include "db/foundation/streams/endian.h"
#include "db/storage/pages/database_format.h"
#include "db/storage/pages/page.h"
#include "platform/variant/variant.h"

namespace {

constexpr int32_t FilePageSize = 4096;

class DatabaseRepairBlobTest : public TTableTestBed {
protected:
    // notes: ID, Memo; the values as written.
    std::map<int32_t, std::string> WriteNotes() {
        CreateTable("notes", {{"ID", adtInteger}, {"Memo", adtBlob}}, {{"PK", {"ID"}, true}},
                    {{Int(1)}, {Int(2)}, {Int(3)}, {Int(4)}});
        const std::map<int32_t, std::string> Values = {
            {1, "a short note"},
            {2, std::string(3 * FilePageSize + 123, 'x')},
            {4, "another short note"}};
        TVDBTable& Table = NewTable("notes");
        Table.Open();
        for (Table.First(); !Table.Eof(); Table.Next()) {
            const auto Found = Values.find(Table.FieldByName("ID")->AsInteger());
            if (Found == Values.end()) continue;
            Table.Edit();
            Table.FieldByName("Memo")->SetAsVariant(TVariant(Found->second));
            Table.Post();
        }
        Table.Close();
        return Values;
    }

    // The repair wants the file closed in the process.
    void CloseEverything() {
        Tables.clear();
        Bed.reset();
        Db->Close();
    }

    // Every BLOB page of the closed file zeroed whole; how many there were.
    int ZeroBlobPages() {
        std::vector<uint8_t> Bytes = FileBytes(Path);
        int Zeroed = 0;
        for (size_t At = DefaultPagesPos; At + FilePageSize <= Bytes.size(); At += FilePageSize) {
            if (LoadUInt16(Bytes.data() + At + PageHeader::PageType) != ptTableBlob) continue;
            std::fill_n(Bytes.begin() + static_cast<std::ptrdiff_t>(At), FilePageSize, 0);
            ++Zeroed;
        }
        WriteFileBytes(Path, Bytes);
        return Zeroed;
    }

    // ID -> Memo of every record, Null as "<null>".
    std::map<int32_t, std::string> ReadNotes() {
        std::map<int32_t, std::string> Notes;
        TVDBTable& Table = NewTable("notes");
        Table.Open();
        for (Table.First(); !Table.Eof(); Table.Next()) {
            TField* Memo = Table.FieldByName("Memo");
            Notes[Table.FieldByName("ID")->AsInteger()] =
                Memo->IsNull() ? "<null>" : Memo->AsString();
        }
        Table.Close();
        return Notes;
    }
};

TEST_P(DatabaseRepairBlobTest, KeepsEveryRecordAndDropsTheValuesItCannotRead) {
    WriteNotes();
    CloseEverything();
    ASSERT_GE(ZeroBlobPages(), 2);

    std::string Log;
    Db->SilentMode = true;
    EXPECT_TRUE(Db->RepairDatabase(Log));
    // Each value dropped is named in the log: three of them.
    size_t Drops = 0;
    for (size_t At = Log.find("'Memo' was copied with Null value"); At != std::string::npos;
         At = Log.find("'Memo' was copied with Null value", At + 1)) {
        ++Drops;
    }
    EXPECT_EQ(Drops, 3u) << Log;

    Bed = std::make_unique<TLocalCursorBed>(Alias, Path);
    const std::map<int32_t, std::string> Expected = {
        {1, "<null>"}, {2, "<null>"}, {3, "<null>"}, {4, "<null>"}};
    EXPECT_EQ(ReadNotes(), Expected);
}

TEST_P(DatabaseRepairBlobTest, CopiesEveryValueOfAWholeFile) {
    const std::map<int32_t, std::string> Values = WriteNotes();
    CloseEverything();

    std::string Log;
    Db->SilentMode = true;
    EXPECT_TRUE(Db->RepairDatabase(Log));
    EXPECT_EQ(Log, "");

    Bed = std::make_unique<TLocalCursorBed>(Alias, Path);
    std::map<int32_t, std::string> Expected = Values;
    Expected[3] = "<null>";
    EXPECT_EQ(ReadNotes(), Expected);
}

INSTANTIATE_TEST_SUITE_P(Databases, DatabaseRepairBlobTest, ::testing::Values(true),
                         TTableTestBed::ParamName);

}  // namespace
