// The four scan plans against a brute-force filter: over random records
// (with deleted slots) and random conditions on two indexes, each plan must
// find exactly the records that pass every condition, in the cursor's
// order, forward and backward, and mark exactly those in a bitmap; and the
// whole search (planning included) must agree through navigation, counts
// and Locate.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "db/foundation/streams/endian.h"
#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/foundation/values/data_types.h"
#include "db/storage/databases/memory_database_data.h"
#include "db/storage/databases/memory_record_manager.h"
#include "db/storage/databases/memory_table_data.h"
#include "db/storage/table/record_bitmap.h"
#include "db/storage/table/scan_request.h"
#include "db/storage/testing/table_test_util.h"
#include "db/storage/testing/test_expression.h"
#include "db/storage/testing/test_range_index.h"
#include "db/storage/testing/test_table.h"

namespace {

// Checks the table's scans against a plain pass over its record slots. The fixture builds one
// memory table with two integer fields and an index on each, and Fill gives it random records with
// some slots emptied. BruteForce works out the expected record IDs straight from the slot images,
// while RunPlan and RebuildCount send the same TQuery through ExecuteScan with a chosen index
// order and primary condition. The tests share one cursor, so whoever searches sets its
// IndexObjectID first.
struct TQuery {
    uint8_t KindA, KindB;
    int32_t ValueA, ValueB;
};

// Value is the stored field and stands on the left: with Value 3 and Bound 5, ScanKindLess holds.
// A kind without a case of its own, ScanKindGreaterOrEqual among them, is tested as greater or
// equal.
bool KindHolds(uint8_t Kind, int32_t Value, int32_t Bound) {
    switch (Kind) {
        case ScanKindEqual:
            return Value == Bound;
        case ScanKindLess:
            return Value < Bound;
        case ScanKindGreater:
            return Value > Bound;
        case ScanKindLessOrEqual:
            return Value <= Bound;
        default:
            return Value >= Bound;
    }
}

class TScanPlansTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto Indexes = [](TVDBBaseIndexManager* M) {
            return std::make_unique<TTestRangeIndex>(M);
        };
        Database = std::make_unique<TVDBMemoryDatabaseData>(Indexes);
        Table = new TVDBMemoryTableData(Database.get(), "S", Indexes);
        Cursor = std::make_unique<TTestCursor>(*Table, Session);
        AddTestField(Cursor->TableFieldDefs, "A", adtInteger);
        AddTestField(Cursor->TableFieldDefs, "B", adtInteger);
        // The order of the names matters: A's index becomes definition 0 and B's definition 1, and
        // IndexA and IndexB are read back by those positions below.
        for (const char* Name : {"A", "B"}) {
            TVDBIndexDef& Index = Cursor->IndexDefs.Add();
            Index.Name = std::string("By") + Name;
            Index.SetColumnCount(1);
            Index.GetColumn(0).FieldName = Name;
        }
        Cursor->CreateTable();
        Cursor->Refresh();
        IndexA = Table->IndexManager->IndexDefs.GetIndexDef(0).ObjectID;
        IndexB = Table->IndexManager->IndexDefs.GetIndexDef(1).ObjectID;
    }

    int32_t Field(const unsigned char* Buffer, int32_t FieldNo) const {
        return LoadInt32(Buffer + Cursor->TableFieldDefs.GetFieldDef(FieldNo).BufferOffset);
    }
    // The Null flag is kept apart from the value, so both are written; storing the integer alone
    // would not clear the flag.
    void SetField(unsigned char* Buffer, int32_t FieldNo, int32_t Value) const {
        SetFieldNull(Buffer, FieldNo, false);
        StoreInt32(Buffer + Cursor->TableFieldDefs.GetFieldDef(FieldNo).BufferOffset, Value);
    }
    void Fill(std::mt19937& Random, int32_t Count) {
        // Ten possible values over 80 to 150 records make equal keys certain, so the order among
        // equal keys is tested too.
        std::uniform_int_distribution<int32_t> Value(0, 9);
        for (int32_t I = 0; I < Count; ++I) {
            Cursor->InitRecordBuffer(Cursor->RecordBuffer, false);
            SetField(Cursor->RecordBuffer, 0, Value(Random));
            SetField(Cursor->RecordBuffer, 1, Value(Random));
            ASSERT_TRUE(Table->InsertRecord(Cursor.get()));
        }
        // Count / 5 slots are drawn for deletion, 30 of 150. The same slot can come up twice, so
        // fewer records may really go.
        std::uniform_int_distribution<int32_t> Slot(0, Count - 1);
        for (int32_t I = 0; I < Count / 5; ++I) {
            Cursor->RecordID = MemoryRecordID(Slot(Random));
            // A slot emptied by an earlier draw has no image any more and is passed over.
            if (Table->Records().SlotImage(MemorySlotOf(Cursor->RecordID)) == nullptr) continue;
            // The cursor must stand on the drawn record, at neither end, for GetModeCurrent to
            // read it; DeleteRecord then gets nothing but the cursor to tell it which record to
            // take.
            Cursor->AtBOF = Cursor->AtEOF = false;
            ASSERT_EQ(Cursor->GetRecord(GetModeCurrent), GetResultOK);
            ASSERT_TRUE(Table->DeleteRecord(Cursor.get()));
        }
    }
    // Depends on both fields together, so no range on one index can decide it: A 4 with B 5 gives
    // 9 and fails, A 4 with B 6 gives 10 and passes.
    bool Residual(const unsigned char* Buffer) const {
        return (Field(Buffer, 0) + Field(Buffer, 1)) % 3 != 0;
    }
    bool Passes(const TQuery& Q, const unsigned char* Buffer, bool WithResidual = true) const {
        return KindHolds(Q.KindA, Field(Buffer, 0), Q.ValueA) &&
               KindHolds(Q.KindB, Field(Buffer, 1), Q.ValueB) &&
               (!WithResidual || Residual(Buffer));
    }
    // Every record that passes, in the order of IndexID (-1: physical).
    std::vector<TVDBRecordID> BruteForce(const TQuery& Q, int32_t IndexID,
                                         bool WithResidual = true) {
        struct TRow {
            int32_t Key, Slot;
        };
        std::vector<TRow> Rows;
        TVDBMemoryRecordManager& Records = Table->Records();
        // GetLastSlot is itself a slot to look at, hence <=. Deleted slots come back as a null
        // image and are skipped before any field is read.
        for (int32_t Slot = 0; Slot <= Records.GetLastSlot(); ++Slot) {
            const unsigned char* Image = Records.SlotImage(Slot);
            if (Image == nullptr || !Passes(Q, Image, WithResidual)) continue;
            // In physical order every row gets key 0, so the sort below falls through to the slot
            // number alone.
            const int32_t Key = IndexID == IndexA   ? Field(Image, 0)
                                : IndexID == IndexB ? Field(Image, 1)
                                                    : 0;
            Rows.push_back({Key, Slot});
        }
        // Equal keys are ordered by slot: key 5 in slot 9, key 2 in slot 4 and key 5 in slot 1
        // come out as slots 4, 1, 9.
        std::stable_sort(Rows.begin(), Rows.end(), [](const TRow& X, const TRow& Y) {
            return X.Key != Y.Key ? X.Key < Y.Key : X.Slot < Y.Slot;
        });
        std::vector<TVDBRecordID> IDs;
        for (const TRow& Row : Rows) IDs.push_back(MemoryRecordID(Row.Slot));
        return IDs;
    }
    // The key is laid out as a whole record with just the one field set, so SetField can put the
    // value at the field's usual offset. FreeValue comes first so that a condition used before
    // gives up its old key.
    void KeyCondition(TVDBScanSearchCondition& C, int32_t IndexID, int32_t FieldNo, uint8_t Kind,
                      int32_t Value) {
        C.FreeValue();
        C.KeyBuffer = Cursor->AllocRecordBuffer();
        C.KeyBufferSize = Cursor->RecordBufferSize;
        Cursor->InitRecordBuffer(C.KeyBuffer, false);
        SetField(static_cast<unsigned char*>(C.KeyBuffer), FieldNo, Value);
        C.KeyColumnCount = 1;
        C.ScanKind = Kind;
        C.IndexID = IndexID;
    }
    // One plan run to the end in one direction, each step from the last
    // record found.
    std::vector<TVDBRecordID> RunPlan(const TQuery& Q, TTestExpression& Expression,
                                      int32_t CursorIndex, int32_t Primary, bool Forward) {
        Cursor->IndexObjectID = CursorIndex;
        std::vector<TVDBRecordID> Found;
        TVDBRecordID Current{};
        // Only the first step starts from an end of the order; each later one continues from
        // Current, which holds no record until something has been found.
        for (bool FromEnd = true;; FromEnd = false) {
            TVDBScanRequest Request;
            Request.Cursor = Cursor.get();
            Request.SessionID = 0;
            Request.Forward = Forward;
            Request.FromEnd = FromEnd;
            Request.CurrentRecordID = Current;
            Fill(Request.Conditions, Q, Expression);
            Request.Primary = Primary;
            TVDBRecordID ID{};
            if (!Table->ExecuteScan(Request, ID)) break;
            Found.push_back(ID);
            Current = ID;
            // Stops a plan that keeps returning records without moving on. No table here has more
            // than 150, so a correct run never gets this far.
            if (Found.size() > 1000) break;
        }
        // Turned round so that both directions compare with the same expected list.
        if (!Forward) std::reverse(Found.begin(), Found.end());
        return Found;
    }
    // The bitmap a rebuilding run of the plan marks, counted.
    int64_t RebuildCount(const TQuery& Q, TTestExpression& Expression, int32_t CursorIndex,
                         int32_t Primary) {
        Cursor->IndexObjectID = CursorIndex;
        TVDBRecordBitmap Bitmap(Table);
        Table->PrepareRecordBitmap(Bitmap, CursorIndex);
        TVDBScanRequest Request;
        Request.Cursor = Cursor.get();
        Request.SessionID = 0;
        Request.FromEnd = true;
        Request.Rebuild = true;
        Request.Bitmap = &Bitmap;
        Fill(Request.Conditions, Q, Expression);
        Request.Primary = Primary;
        TVDBRecordID ID{};
        // A rebuilding run hands no record back: it is expected to return false and leave its
        // result in the bitmap.
        EXPECT_FALSE(Table->ExecuteScan(Request, ID));
        return Bitmap.GetCount();
    }
    // The order of the Add calls gives the conditions the numbers that Primary refers to, so it
    // must stay in step with the table of plans.
    void Fill(TVDBScanSearchConditionArray& Array, const TQuery& Q, TTestExpression& Expression) {
        TVDBScanSearchCondition A, B;
        KeyCondition(A, IndexA, 0, Q.KindA, Q.ValueA);
        KeyCondition(B, IndexB, 1, Q.KindB, Q.ValueB);
        Array.Add(A);
        Array.Add(B);
        Array.AddForExpression(&Expression);
    }

    // Members are destroyed in reverse order, so the cursor goes while its database and session
    // still exist.
    TTestSession Session;
    std::unique_ptr<TVDBMemoryDatabaseData> Database;
    TVDBMemoryTableData* Table = nullptr;
    std::unique_ptr<TTestCursor> Cursor;
    int32_t IndexA = -1, IndexB = -1;
};

}  // namespace

TEST_F(TScanPlansTest, EveryPlanFindsWhatABruteForceFilterFinds) {
    std::mt19937 Random(20261212);
    Fill(Random, 150);
    TTestExpression Expression([this](const unsigned char* Buffer) { return Residual(Buffer); });
    // Bounds reach one past the stored 0 to 9 on each side, so some conditions match nothing (less
    // than -1) and some everything (at least -1).
    std::uniform_int_distribution<int32_t> Kind(1, 5), Value(-1, 10);
    for (int32_t Round = 0; Round < 60; ++Round) {
        // Braces evaluate the four draws from left to right, which keeps the queries the same from
        // run to run.
        const TQuery Q{static_cast<uint8_t>(Kind(Random)), static_cast<uint8_t>(Kind(Random)),
                       Value(Random), Value(Random)};
        struct TPlan {
            const char* Name;
            int32_t CursorIndex;
            int32_t Primary;
        };
        // Condition 0 is on A, 1 on B, 2 the expression.
        const TPlan Plans[] = {{"natural order", -1, -1},
                               {"natural order in index order", IndexB, -1},
                               {"cursor index range", IndexA, 0},
                               {"index for natural order", -1, 0},
                               {"index for cursor order", IndexB, 0}};
        for (const TPlan& Plan : Plans) {
            // Worked out anew for each plan, because the expected order follows the plan's cursor
            // index.
            const std::vector<TVDBRecordID> Expected = BruteForce(Q, Plan.CursorIndex);
            SCOPED_TRACE(testing::Message()
                         << Plan.Name << ", round " << Round << ", A kind " << int{Q.KindA} << " "
                         << Q.ValueA << ", B kind " << int{Q.KindB} << " " << Q.ValueB);
            EXPECT_EQ(RunPlan(Q, Expression, Plan.CursorIndex, Plan.Primary, true), Expected);
            EXPECT_EQ(RunPlan(Q, Expression, Plan.CursorIndex, Plan.Primary, false), Expected);
            EXPECT_EQ(RebuildCount(Q, Expression, Plan.CursorIndex, Plan.Primary),
                      static_cast<int64_t>(Expected.size()));
        }
    }
}

TEST_F(TScanPlansTest, FilteredNavigationCountsAndLocateAgreeWithABruteForceFilter) {
    std::mt19937 Random(7);
    Fill(Random, 120);
    std::uniform_int_distribution<int32_t> Kind(1, 5), Value(-1, 10);
    for (int32_t Round = 0; Round < 30; ++Round) {
        const TQuery Q{static_cast<uint8_t>(Kind(Random)), static_cast<uint8_t>(Kind(Random)),
                       Value(Random), Value(Random)};
        // The filter offers its comparisons to the planner as the query
        // language does, and checks everything itself.
        TTestExpression Filter([&](const unsigned char* Buffer) { return Passes(Q, Buffer); });
        TVDBScanSearchCondition A, B;
        KeyCondition(A, IndexA, 0, Q.KindA, Q.ValueA);
        KeyCondition(B, IndexB, 1, Q.KindB, Q.ValueB);
        Filter.Offer(A);
        Filter.Offer(B);
        for (const int32_t Order : {-1, IndexA, IndexB}) {
            SCOPED_TRACE(testing::Message() << "order " << Order << ", round " << Round);
            const std::vector<TVDBRecordID> Expected = BruteForce(Q, Order);
            Cursor->IndexObjectID = Order;
            Cursor->FilterExpression = &Filter;
            // Drops the marks left from the previous order or filter, so that the navigation and
            // the count answer for this one.
            Cursor->ResetRecordBitmap();
            std::vector<TVDBRecordID> Seen;
            Cursor->SetToBegin();
            while (Cursor->GetRecord(GetModeNext) == GetResultOK && Seen.size() < 1000) {
                Seen.push_back(Cursor->RecordID);
            }
            EXPECT_EQ(Seen, Expected);
            EXPECT_EQ(Cursor->GetRecordCount(), static_cast<int64_t>(Expected.size()));
            // Locate must search by the expression it is given and not through a cursor filter. It
            // also keeps the cursor from pointing at Filter, which ends with the round.
            Cursor->FilterExpression = nullptr;
            Cursor->ResetRecordBitmap();
            // Starting at the end shows that Locate searches from the first record in order
            // wherever the cursor stands, and makes an unmoved cursor recognizable after a failed
            // search.
            Cursor->SetToEnd();
            const TVDBCursorPosition Before = Cursor->SavePosition();
            const bool Found = Table->Locate(Cursor.get(), &Filter);
            EXPECT_EQ(Found, !Expected.empty());
            if (Found) {
                EXPECT_EQ(Cursor->RecordID, Expected.front());
            } else {
                EXPECT_TRUE(Cursor->AtEOF);  // left where it was
                EXPECT_EQ(Cursor->RecordID, Before.RecordID);
            }
        }
    }
}

TEST_F(TScanPlansTest, FindKeyFindsTheFirstKeyAtOrAfterAndNeedsAnIndex) {
    std::mt19937 Random(11);
    Fill(Random, 80);
    std::vector<unsigned char> Key(static_cast<size_t>(Cursor->RecordBufferSize), 0);
    unsigned char* KeyBuffer = Key.data();
    int32_t KeyFields = 1;
    // The cursor is given the addresses of these locals, so both must stay alive as long as it may
    // look for a key.
    Cursor->KeyBuffer = &KeyBuffer;
    Cursor->KeyFieldCount = &KeyFields;
    Cursor->IndexObjectID = -1;
    EXPECT_EQ(NativeErrorOf([&] { Table->FindKey(Cursor.get(), ScanKindEqual); }), 20258);
    Cursor->IndexObjectID = IndexA;
    for (const uint8_t Kind : {ScanKindEqual, ScanKindGreater, ScanKindGreaterOrEqual}) {
        for (int32_t Value = -1; Value <= 10; ++Value) {
            Cursor->InitRecordBuffer(KeyBuffer, false);
            SetField(KeyBuffer, 0, Value);
            // The condition on B holds for every integer and the residual is off, so only A
            // decides. For Value 10 all three kinds expect nothing; for -1 only equality does.
            const std::vector<TVDBRecordID> Expected =
                BruteForce(TQuery{Kind, ScanKindGreaterOrEqual, Value, INT32_MIN}, IndexA, false);
            Cursor->SetToEnd();
            const bool Found = Table->FindKey(Cursor.get(), Kind);
            // Fatal on purpose: with a wrong Found, front() below could be called on an empty
            // list.
            ASSERT_EQ(Found, !Expected.empty()) << int{Kind} << " " << Value;
            if (Found) {
                EXPECT_EQ(Cursor->RecordID, Expected.front());
            } else {
                EXPECT_TRUE(Cursor->AtEOF);  // left where it was
            }
        }
    }
    // The cursor outlives this test body, so its pointers to the locals are cleared before those
    // go.
    Cursor->KeyBuffer = nullptr;
    Cursor->KeyFieldCount = nullptr;
}
