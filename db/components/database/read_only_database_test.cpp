// A database file opened read-only refuses every write with an error and
// leaves the file exactly as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "db/components/testing/table_test_bed.h"

namespace {

// Each test here starts from a database file with a two-row window table, a component set to
// read-only and a copy of the file's bytes. One test sends a list of writes through table
// components, the other posts a record through a local session of its own. Both expect every
// attempt to fail and then compare the file with the saved bytes, once whatever had it open is
// closed.
class ReadOnlyDatabaseTest : public TTableTestBed {
protected:
    void SetUp() override {
        TTableTestBed::SetUp();
        CreateWindowTable({{1, 1}, {2, 1}});
        // The file must not be open writable in the process already.
        Bed.reset();
        Db->SetReadOnly(true);
        // The snapshot is taken after the table is built and the bed released. All later
        // comparisons use this one copy, so a change made by an early case would show in the later
        // ones too.
        Before = FileBytes(Path);
    }
    std::vector<uint8_t> Before;
};

struct TReadOnlyWrite {
    const char* Name;
    std::function<void(TVDBTable&)> Write;
};

// Every lambda receives a new table component on "window" that is not yet open. The cases that
// need a current record or an edit buffer open it themselves.
const std::vector<TReadOnlyWrite>& Writes() {
    static const std::vector<TReadOnlyWrite> List = {
        {"EmptyTable", [](TVDBTable& T) { T.EmptyTable(); }},
        {"DeleteTable", [](TVDBTable& T) { T.DeleteTable(); }},
        {"AddIndex", [](TVDBTable& T) { T.AddIndex("ByText", "Text", "", "", 0); }},
        {"DeleteIndex", [](TVDBTable& T) { T.DeleteIndex("IndexName"); }},
        {"CreateTable",
         [](TVDBTable& T) {
             // A name the fixture did not create, so the error cannot come from a table that
             // already exists.
             T.SetTableName("other");
             T.FieldDefs().Clear();
             T.FieldDefs().Add("N", ftInteger, 0, false);
             T.CreateTable();
         }},
        {"Append",
         [](TVDBTable& T) {
             T.Open();
             T.Append();
             // The rows are (1, 1) and (2, 1), so 9 and 9 collide with neither and a duplicate key
             // cannot be what stops the post.
             T.FieldByName("windowID")->SetAsInteger(9);
             T.FieldByName("ID")->SetAsInteger(9);
             T.Post();
         }},
        {"Delete",
         [](TVDBTable& T) {
             T.Open();
             T.Delete();
         }},
    };
    return List;
}

TEST_P(ReadOnlyDatabaseTest, EveryWriteIsRefusedAndTheFileStaysUnchanged) {
    if (!OnDisk()) GTEST_SKIP() << "only a database file opens read-only";
    for (const TReadOnlyWrite& Case : Writes()) {
        SCOPED_TRACE(Case.Name);
        TVDBTable& Table = NewTable("window");
        Table.SetDatabaseName(Alias);
        EXPECT_ANY_THROW(Case.Write(Table));
        // A case may throw with its table open or in the middle of an insert. Closing the table
        // and then the database lets the next case start from a closed file.
        Table.Close();
        Db->Close();
        EXPECT_TRUE(FileBytes(Path) == Before) << "the file changed";
    }
    // Opened writable again, the table must still have its two rows and its one index, which
    // checks the content as well as the bytes.
    Db->SetReadOnly(false);
    TVDBTable& Check = NewTable("window");
    Check.Open();
    EXPECT_EQ(Check.RecordCount(), 2);
    EXPECT_EQ(Check.IndexDefs().Count(), 1);
}

TEST_P(ReadOnlyDatabaseTest, ALocalSessionOpenedReadOnlyRefusesWrites) {
    if (!OnDisk()) GTEST_SKIP() << "only a database file opens read-only";
    {
        TLocalCursorBed ReadOnly(Alias, Path);
        ReadOnly.Session.ReadOnly = true;
        TBufferedCursor& Cursor = ReadOnly.NewCursor("window");
        Cursor.OpenWithBuffers();
        Cursor.BeginInsert();
        Cursor.InitRecordBuffer(Cursor.RecordBuffer, true);
        Cursor.SetInt(0, 7);
        Cursor.SetInt(1, 7);
        // A refusal may arrive as an exception or as an error code on the cursor; the code is
        // turned into an exception so that either one passes.
        EXPECT_ANY_THROW({
            Cursor.PostRecord(true);
            if (Cursor.LastErrorCode != 0) throw std::runtime_error(Cursor.LastErrorText);
        });
        Cursor.Close();
    }
    // Read after the block ends, when the read-only session and its cursor are gone.
    EXPECT_TRUE(FileBytes(Path) == Before) << "the file changed";
}

INSTANTIATE_TEST_SUITE_P(Databases, ReadOnlyDatabaseTest, ::testing::Values(true),
                         TTableTestBed::ParamName);

}  // namespace
