// A transaction past its kept limit of changed pages when no spill file can
// be made: the change that needs room for new pages fails with that error,
// and the dataset's Cancel then cancels it (its look-ups keep the changed
// pages in memory rather than fail again); the transaction goes on and
// commits without the failed change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <set>
#include <string>

#include "db/components/database/database_component.h"
#include "db/components/database/session_component.h"
#include "db/components/datasets/vdb_table.h"
#include "db/components/local/local_session.h"
#include "db/components/testing/local_cursor_test_bed.h"
#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/storage/databases/disk_database_data.h"
#include "db/storage/pages/spill_file.h"
#include "db/storage/testing/storage_test_util.h"

namespace {

constexpr int32_t ChangedLimit = 16;
// Far more pages than the limit, in any page size.
constexpr size_t BigMemoBytes = 512 * 1024;

enum class TChange { Insert, Edit };

struct TChangeCase {
    const char* Name;
    TChange Change;
};

const TChangeCase Changes[] = {{"Insert", TChange::Insert}, {"Edit", TChange::Edit}};

void PrintTo(const TChangeCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class VDBTableSpillTest : public TScratchFolderTest,
                          public ::testing::WithParamInterface<TChangeCase> {
protected:
    void SetUp() override {
        TScratchFolderTest::SetUp();
        // A temporary folder that is not there: no spill file can be made.
        const char* Before = std::getenv("TMPDIR");
        HadTmpDir = Before != nullptr;
        if (HadTmpDir) OldTmpDir = Before;
        setenv("TMPDIR", PathOf("missing").c_str(), 1);
        StartSessionLayer();
        Path = PathOf("notes.vdb");
        {
            TVDBDatabase Creator;
            Creator.SetDatabaseName("Creator");
            Creator.SetDatabaseFileName(Path);
            Creator.CreateDatabase();
        }
        {
            TLocalCursorBed Bed("Creator", Path);
            TBufferedCursor& Cursor = Bed.NewCursor("Notes");
            TLocalCursorBed::CreateIdName(Cursor, {.Blob = true, .KeyIndex = true});
            for (int32_t Id = 1; Id <= 3; ++Id) {
                ASSERT_EQ(TLocalCursorBed::Insert(Cursor, Id, "N" + std::to_string(Id)), 0);
            }
        }
        OpenDatabase();
    }
    void TearDown() override {
        Table.reset();
        Db.reset();
        StopSessionLayer();
        if (HadTmpDir) {
            setenv("TMPDIR", OldTmpDir.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
        TScratchFolderTest::TearDown();
    }

    // Shared, as the program opens its files, with a small limit of
    // changed pages kept in memory.
    void OpenDatabase() {
        Db = std::make_unique<TVDBDatabase>();
        Db->SetName("NotesComponent");
        Db->SetDatabaseName("Notes");
        Db->SetDatabaseFileName(Path);
        Db->MultiUser = true;
        Db->Open();
        auto* Data = static_cast<TVDBDiskDatabaseData*>(Db->GetHandle()->DatabaseData);
        Data->GetDiskPageManager()->MaxChangedPages = ChangedLimit;
        Table = std::make_unique<TVDBTable>();
        Table->SetDatabaseName("Notes");
        Table->SetTableName("Notes");
        Table->SetIndexName("PK");
        Table->Open();
    }
    void Append(int32_t Id, const std::string& Memo) {
        Table->Append();
        Table->FieldByName("ID")->SetAsInteger(Id);
        Table->FieldByName("Name")->SetAsString("N" + std::to_string(Id));
        Table->FieldByName("Memo")->SetAsVariant(TVariant(Memo));
    }
    // ID and memo size of every row, read from a fresh open of the file.
    std::set<std::pair<int32_t, size_t>> StoredRows() {
        Table.reset();
        Db.reset();
        OpenDatabase();
        std::set<std::pair<int32_t, size_t>> Rows;
        for (Table->First(); !Table->Eof(); Table->Next()) {
            Rows.emplace(Table->FieldByName("ID")->AsInteger(),
                         Table->FieldByName("Memo")->AsString().size());
        }
        return Rows;
    }

    std::string Path, OldTmpDir;
    bool HadTmpDir = false;
    std::unique_ptr<TVDBDatabase> Db;
    std::unique_ptr<TVDBTable> Table;
};

TEST_P(VDBTableSpillTest, CancelAfterNoSpillFileCouldBeMadeCancels) {
    Db->StartTransaction();
    Append(4, "kept");
    Table->Post();
    const std::string Big(BigMemoBytes, 'x');
    if (GetParam().Change == TChange::Insert) {
        Append(5, Big);
    } else {
        ASSERT_TRUE(Table->FindKey({TVariant(2)}));
        Table->Edit();
        Table->FieldByName("Memo")->SetAsVariant(TVariant(Big));
    }
    EXPECT_EQ(NativeErrorOf([&] { Table->Post(); }), SpillFileCreate);
    EXPECT_EQ(NativeErrorOf([&] { Table->Cancel(); }), 0);
    EXPECT_EQ(Table->State(), dsBrowse);
    // The table goes on in the same transaction, which commits without the
    // failed change.
    Append(6, "after");
    Table->Post();
    Db->Commit();
    EXPECT_EQ(StoredRows(),
              (std::set<std::pair<int32_t, size_t>>{{1, 0}, {2, 0}, {3, 0}, {4, 4}, {6, 5}}));
}

INSTANTIATE_TEST_SUITE_P(Changes, VDBTableSpillTest, ::testing::ValuesIn(Changes),
                         [](const ::testing::TestParamInfo<TChangeCase>& Info) {
                             return std::string(Info.param.Name);
                         });

}  // namespace
