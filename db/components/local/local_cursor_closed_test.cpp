// Every operation of a local cursor after Close: the ones that need the
// table raise an engine error, the ones that only touch the cursor's own
// state run harmlessly; none reaches the table that is gone.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "db/components/local/local_blob_stream.h"
#include "db/components/local/local_cursor.h"
#include "db/components/testing/local_cursor_test_bed.h"
#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/foundation/values/vdb_variant.h"
#include "db/storage/table/index_defs.h"
#include "platform/variant/variant.h"

namespace {

// One operation tried on a closed cursor, with the native error code it should raise.
struct TClosedCase {
    // Printed with a failed expectation, since all cases run within one test.
    const char* What;
    // Gets the closed cursor anew for each case, so an action may leave it in any state that still
    // lets it open again.
    std::function<void(TBufferedCursor&)> Action;
    int32_t Expected;  // 0: runs without an error
    // With a projection, when it differs: the visible fields outlive the
    // close, so a check of the field number passes.
    int32_t ExpectedProjected = -1;
};

// An order on the single column ID. The three lists run in parallel, one entry per column.
TVDBFieldOrder ById() {
    TVDBFieldOrder Order;
    Order.FieldNames = {"ID"};
    Order.AscDesc = {"ASC"};
    Order.Case = {"CASE"};
    return Order;
}

// Cases fall into two groups: operations that raise, and operations that run with an expected code
// of 0. Add a new cursor operation to the group its behaviour after Close puts it in.
std::vector<TClosedCase> ClosedCases() {
    using C = TBufferedCursor;
    // CursorLockNoTable is the usual code because most operations take the cursor's lock first,
    // and that raises before the missing table is used. LockTable and UnlockTable test the table
    // themselves and have codes of their own.
    return {
        {"Lock", [](C& X) { X.Lock(); }, VDBError::CursorLockNoTable},
        {"Unlock", [](C& X) { X.Unlock(); }, VDBError::CursorUnlockNoTable},
        {"LockTable", [](C& X) { X.LockTable(1); }, VDBError::CursorLockTableNoTable},
        {"UnlockTable", [](C& X) { X.UnlockTable(1); }, VDBError::CursorUnlockTableNoTable},
        {"InitFieldDefs", [](C& X) { X.InitFieldDefs(); }, VDBError::CursorLockNoTable},
        {"RenameField", [](C& X) { X.RenameField("Name", "Other"); }, VDBError::CursorLockNoTable},
        {"AddIndex",
         [](C& X) {
             // The column count is set before column 0 is filled in. The definition is otherwise
             // complete, so the error comes from the closed cursor and not from the index.
             TVDBIndexDef Def;
             Def.Name = "ByName";
             Def.SetColumnCount(1);
             Def.GetColumn(0).FieldName = "Name";
             X.AddIndex(Def);
         },
         VDBError::CursorLockNoTable},
        {"DeleteIndex", [](C& X) { X.DeleteIndex("PK"); }, VDBError::CursorLockNoTable},
        {"DeleteAllIndexes", [](C& X) { X.DeleteAllIndexes(); }, VDBError::CursorLockNoTable},
        {"FindOrCreateIndexForFields",
         [](C& X) {
             // Receive the results of the call; they are not examined, as the call is expected to
             // raise.
             std::string Name;
             bool Created = false;
             X.FindOrCreateIndexForFields(ById(), Name, Created);
         },
         VDBError::CursorLockNoTable},
        {"IndexExistsForFields", [](C& X) { X.IndexExistsForFields(ById()); },
         VDBError::CursorLockNoTable},
        {"SetIndexFieldNames", [](C& X) { X.SetIndexFieldNames(ById()); },
         VDBError::CursorLockNoTable},
        {"GetRecordCount", [](C& X) { X.GetRecordCount(); }, VDBError::CursorLockNoTable},
        {"GetRecord next", [](C& X) { X.GetRecord(GetModeNext); }, VDBError::CursorLockNoTable},
        {"GetRecord current", [](C& X) { X.GetRecord(GetModeCurrent); },
         VDBError::CursorLockNoTable},
        {"SetRecNo", [](C& X) { X.SetRecNo(1); }, VDBError::CursorLockNoTable},
        {"GetRecNo", [](C& X) { X.GetRecNo(); }, VDBError::CursorLockNoTable},
        {"BeginEdit", [](C& X) { X.BeginEdit(); }, VDBError::CursorLockNoTable},
        {"CancelEdit insert", [](C& X) { X.CancelEdit(true); }, VDBError::CursorLockNoTable},
        {"CancelEdit update", [](C& X) { X.CancelEdit(false); }, VDBError::CursorLockNoTable},
        {"PostRecord insert", [](C& X) { X.PostRecord(true); }, VDBError::CursorLockNoTable},
        {"PostRecord update", [](C& X) { X.PostRecord(false); }, VDBError::CursorLockNoTable},
        {"DeleteRecord", [](C& X) { X.DeleteRecord(); }, VDBError::CursorLockNoTable},
        {"FindKey", [](C& X) { X.FindKey(1); }, VDBError::CursorLockNoTable},
        {"Locate by names",
         [](C& X) { X.Locate("ID", TVariant(1), false, false); },
         VDBError::CursorLockNoTable},
        {"LocateFieldValue by name",
         [](C& X) {
             TVDBVariant Value;
             Value.SetAsInteger(1);
             X.LocateFieldValue("ID", 1, Value);
         },
         VDBError::CursorLockNoTable},
        {"LocateFieldValue by number",
         [](C& X) {
             // Field 0 is checked against the visible fields first. Without a projection none are
             // left after the close and CursorCopySourceField is raised; with one, field 0 is
             // still there and the lock raises CursorLockNoTable instead.
             TVDBVariant Value;
             Value.SetAsInteger(1);
             X.LocateFieldValue(0, Value);
         },
         VDBError::CursorCopySourceField, VDBError::CursorLockNoTable},
        {"SetFilter", [](C& X) { X.SetFilter("ID = 1"); }, VDBError::CursorLockNoTable},
        {"OpenBlob", [](C& X) { X.OpenBlob(2, BlobModeRead); }, VDBError::CursorLockNoTable},
        {"CloseBlob by field", [](C& X) { X.CloseBlob(2); }, VDBError::CursorLockNoTable},
        {"GetLastAutoincValue", [](C& X) { X.GetLastAutoincValue(0); },
         VDBError::CursorLockNoTable},
        {"CheckConstraints", [](C& X) { X.CheckConstraints(false); },
         VDBError::CursorLockNoTable},
        {"CopyFieldValueTo", [](C& X) { X.CopyFieldValueTo(0, false, 0, X); },
         VDBError::CursorCopySourceField, VDBError::CursorLockNoTable},
        {"CopyFieldValueTo a BLOB", [](C& X) { X.CopyFieldValueTo(2, false, 2, X); },
         VDBError::CursorCopySourceField, VDBError::CursorLockNoTable},
        {"CopyFieldValueTo table fields", [](C& X) { X.CopyFieldValueTo(0, true, 0, X); },
         VDBError::CursorCopySourceField},
        // No table fields: nothing to fill.
        {"InitRecordBuffer", [](C& X) { X.InitRecordBuffer(X.RecordBuffer, true); }, 0},
        // The cursor's own state only: harmless without a table.
        {"SetToBegin", [](C& X) { X.SetToBegin(); }, 0},
        {"SetToEnd", [](C& X) { X.SetToEnd(); }, 0},
        {"BeginInsert", [](C& X) { X.BeginInsert(); }, 0},
        {"ClearFilter", [](C& X) { X.ClearFilter(); }, 0},
        {"GetIndexDefs", [](C& X) { EXPECT_EQ(X.GetIndexDefs().GetCount(), 0); }, 0},
        {"FreeBlobStreams", [](C& X) { X.FreeBlobStreams(); }, 0},
        {"CloseBlob by stream", [](C& X) { X.CloseBlob(static_cast<TVDBStream*>(nullptr)); },
         0},
        {"StartAutoTransaction", [](C& X) { X.StartAutoTransaction(); }, 0},
        {"CommitAutoTransaction", [](C& X) { X.CommitAutoTransaction(); }, 0},
        {"RollbackAutoTransaction", [](C& X) { X.RollbackAutoTransaction(); }, 0},
        {"Close again", [](C& X) { X.Close(); }, 0},
    };
}

// The parameter tells whether the cursor had a projection before it was closed.
class LocalCursorClosedTest : public ::testing::TestWithParam<bool> {
protected:
    // After a full run of the loop the bed is already gone and the reset does nothing; it matters
    // when a test leaves early by an exception.
    void TearDown() override {
        Bed.reset();
        StopLocalEngine();
    }
    // People with one record, read and then closed; with a projection the
    // visible field list outlives the close.
    TBufferedCursor& ClosedPeople() {
        // The returned cursor belongs to this bed, so the reference holds only until Bed is reset
        // or replaced.
        Bed = std::make_unique<TLocalCursorBed>("MEMORY");
        TBufferedCursor& C = Bed->NewCursor();
        TLocalCursorBed::CreatePeople(C);
        // EXPECT is used instead of ASSERT, because a failed ASSERT returns without a value and
        // this function returns a reference.
        EXPECT_EQ(TLocalCursorBed::Insert(C, 1, "Ann"), 0);
        // The projection names all three fields, so field numbers mean the same with and without
        // it: 0 is ID and 2 is Memo.
        if (GetParam()) {
            C.SetProjection({"ID", "Name", "Memo"}, {"ID", "Name", "Memo"});
        }
        // Puts the cursor on a record before the close, so the cases start from a cursor that was
        // in use and not from one never opened.
        EXPECT_TRUE(C.Seek(1));
        C.Close();
        return C;
    }

    // Owns the cursor of the current case.
    std::unique_ptr<TLocalCursorBed> Bed;
};

TEST_P(LocalCursorClosedTest, EachOperationRaisesOrRunsHarmlessly) {
    // Each case gets a fresh engine, table and cursor, so what one operation leaves behind cannot
    // change the outcome of the next.
    for (const TClosedCase& Case : ClosedCases()) {
        TBufferedCursor& C = ClosedPeople();
        // The default of -1 means that the projection makes no difference. For CopyFieldValueTo
        // with table fields, Expected therefore holds in both runs.
        const int32_t Expected =
            GetParam() && Case.ExpectedProjected >= 0 ? Case.ExpectedProjected : Case.Expected;
        // Cases that should run without an error expect 0 here, so one comparison serves both
        // groups.
        EXPECT_EQ(NativeErrorOf([&] { Case.Action(C); }), Expected) << Case.What;
        // The operation must not have opened the table again by itself.
        EXPECT_EQ(C.TableData, nullptr) << Case.What;
        // The cursor opens afresh afterwards and finds the record.
        C.OpenWithBuffers();
        // Exactly the record with ID 1 must come back, so the operation neither removed it nor
        // added another.
        EXPECT_EQ(C.Ids(), std::vector<int32_t>{1}) << Case.What;
        // Same order as in TearDown: the cursors go before the engine they use. The next round can
        // then create the people table anew.
        Bed.reset();
        StopLocalEngine();
    }
}

// Runs the whole list twice, once without and once with the projection.
INSTANTIATE_TEST_SUITE_P(Projection, LocalCursorClosedTest, ::testing::Bool());

}  // namespace
