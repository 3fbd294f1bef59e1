// Binding scan conditions to indexes through a scripted expression.
#include "db/storage/table/scan_search_condition.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "db/foundation/containers/memory_manager.h"
#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/foundation/values/vdb_variant.h"

namespace {

// Index definitions are the storage layer's; here they are opaque tokens.
struct TFakeIndex {
    int32_t ID;
    int32_t Columns;
};

// Hands out the addresses of its own vector's elements, cast to the opaque TVDBIndexDef, and Fake
// casts them back. Fill Indexes before binding: growing the vector moves its elements and leaves
// references already handed out dangling.
class TFakeCatalog : public TVDBScanIndexCatalog {
public:
    std::vector<TFakeIndex> Indexes;
    static const TFakeIndex& Fake(const TVDBIndexDef& Def) {
        return *reinterpret_cast<const TFakeIndex*>(&Def);
    }
    int32_t GetIndexCount() const override { return static_cast<int32_t>(Indexes.size()); }
    const TVDBIndexDef& GetIndex(int32_t Position) const override {
        return *reinterpret_cast<const TVDBIndexDef*>(&Indexes[static_cast<size_t>(Position)]);
    }
    // Null for an unknown ID makes BindToIndexes pass over that condition instead of combining it.
    const TVDBIndexDef* FindIndexByID(int32_t IndexID) const override {
        for (const auto& Index : Indexes) {
            if (Index.ID == IndexID) return reinterpret_cast<const TVDBIndexDef*>(&Index);
        }
        return nullptr;
    }
    int32_t GetIndexColumnCount(const TVDBIndexDef& Def) const override {
        return Fake(Def).Columns;
    }
};

// An AND of equality comparisons on the columns it lists: each usable on an
// index whose next column it names (columns are numbered within the index).
class TFakeExpression : public TVDBExpression {
public:
    // Limits ExtendScanCondition alone; FindScanConditions offers a one-column key whatever the
    // value.
    int ComparisonsOnColumn = 0;  // how many columns in a row it can serve
    // Both keep call order, so comparing the two vectors checks the order of the nodes as well as
    // their number.
    std::vector<TVDBExprNode*> Detached, Attached;

    bool IsExpression(const std::string&) override { return true; }
    TVDBVariant* GetValue(bool) override { return nullptr; }
    bool GetBooleanValue() override { return true; }
    void AssignCursor(TVDBCursor*, TVDBAO*, TVDBCursor*) override {}
    void AssignRecordBuffer(void*, uint8_t) override {}
    bool IsEmpty() const override { return false; }
    void FindScanConditions(const TVDBScanIndexCatalog& IndexDefs,
                            TVDBScanSearchConditionArray& Array, int32_t) override {
        for (int32_t I = 0; I < IndexDefs.GetIndexCount(); ++I) {
            TVDBScanSearchCondition Key;
            Key.ScanKind = ScanKindEqual;
            Key.IndexID = TFakeCatalog::Fake(IndexDefs.GetIndex(I)).ID;
            Key.KeyColumnCount = 1;
            Key.Removable = true;
            Key.KeyBufferSize = 4;
            // Key does not borrow, so its destructor frees this buffer through MemoryManager; it
            // has to be allocated there too.
            Key.KeyBuffer = MemoryManager.AllocMem(4);
            std::memcpy(Key.KeyBuffer, "key", 4);
            Key.Sources.push_back({this, Node(0)});
            // Add stores a copy with its own key buffer, so Key can free its buffer at the end of
            // each pass.
            Array.Add(Key);
        }
    }
    bool ExtendScanCondition(TVDBScanSearchCondition& Condition, const TVDBIndexDef& Def) override {
        // KeyColumnCount is also the zero-based number of the next column. With a three-column
        // index and ComparisonsOnColumn 2, a count of 1 passes both checks and becomes 2, and the
        // next call stops at the second check.
        if (Condition.KeyColumnCount >= TFakeCatalog::Fake(Def).Columns) return false;
        if (Condition.KeyColumnCount >= ComparisonsOnColumn) return false;
        // The node is taken before the count moves: at count 1 this is Node(1), the second
        // column's.
        Condition.Sources.push_back({this, Node(Condition.KeyColumnCount)});
        ++Condition.KeyColumnCount;
        return true;
    }
    // Index1 has to be a valid position, as the array's operator[] checks no range; the second
    // index is ignored.
    void DetachScanConditionNodes(TVDBScanSearchConditionArray& Array, int32_t Index1,
                                  int32_t) override {
        for (const TVDBScanConditionSource& S : Array[Index1].Sources) Detached.push_back(S.Node);
    }
    void AddConditionNode(TVDBExprNode* N) override { Attached.push_back(N); }

    // Node tokens: distinct addresses that are never dereferenced.
    TVDBExprNode* Node(int Column) { return reinterpret_cast<TVDBExprNode*>(&Tokens[Column]); }
    // One byte for each column number, so Node accepts 0 to 7.
    char Tokens[8] = {};
};

}  // namespace

TEST(ScanSearchCondition, AssignCopiesTheKeyBufferAndLists) {
    char Lender[6] = "abcde";
    TVDBScanSearchCondition Borrowing(true);
    Borrowing.KeyBuffer = Lender;
    Borrowing.KeyBufferSize = 6;
    Borrowing.IndexID = 3;
    Borrowing.PartialCompare = true;
    TVDBScanSearchCondition Copy;
    // BorrowKey is left at false, so Copy allocates its own six bytes although its source only
    // borrows.
    Copy.Assign(Borrowing);
    EXPECT_NE(Copy.KeyBuffer, Lender);
    EXPECT_FALSE(Copy.BorrowedValue);
    EXPECT_EQ(std::memcmp(Copy.KeyBuffer, Lender, 6), 0);
    EXPECT_EQ(Copy.IndexID, 3);
    EXPECT_TRUE(Copy.PartialCompare);
    // Destroying the borrowing condition leaves the lender's buffer alone
    // (ASan would report a bad free otherwise).
}

TEST(ScanSearchConditionArray, AddAndDeleteChecks) {
    TVDBScanSearchConditionArray Array;
    TVDBScanSearchCondition Nothing;
    // Without an expression and with IndexID still -1, the condition names nothing to search by.
    EXPECT_EQ(NativeErrorOf([&] { Array.Add(Nothing); }), 10388);
    Nothing.IndexID = 4;
    // An index ID alone is enough for the check; a key buffer is not required.
    Array.Add(Nothing);
    EXPECT_EQ(Array.GetCount(), 1);
    EXPECT_EQ(NativeErrorOf([&] { Array.Delete(1); }), 10413);
    Array.Delete(0);
    EXPECT_EQ(Array.GetCount(), 0);
}

TEST(ScanSearchConditionArray, BindFindsAndCombinesOverMultiColumnIndexes) {
    TFakeCatalog Catalog;
    Catalog.Indexes = {{7, 1}, {9, 3}};
    TFakeExpression Expression;
    Expression.ComparisonsOnColumn = 2;
    TVDBScanSearchConditionArray Array;
    Array.AddForExpression(&Expression);
    Array.BindToIndexes(Catalog, 0);
    // One placeholder plus one key condition for each of the two indexes. The placeholder stays at
    // position 0 and the keys follow in catalog order.
    ASSERT_EQ(Array.GetCount(), 3);
    EXPECT_EQ(Array[1].IndexID, 7);
    EXPECT_EQ(Array[1].KeyColumnCount, 1);  // one-column index: not combined
    EXPECT_EQ(Array[2].IndexID, 9);
    EXPECT_EQ(Array[2].KeyColumnCount, 2);  // extended once, then nothing more
    EXPECT_EQ(Array[2].Sources.size(), 2u);
}

TEST(ScanSearchConditionArray, ChosenConditionsDetachAndAttachTheirNodes) {
    TFakeCatalog Catalog;
    Catalog.Indexes = {{7, 1}, {8, 1}, {9, 2}};
    TFakeExpression Expression;
    Expression.ComparisonsOnColumn = 2;
    TVDBScanSearchConditionArray Array;
    Array.AddForExpression(&Expression);
    Array.BindToIndexes(Catalog, 0);
    ASSERT_EQ(Array.GetCount(), 4);
    int32_t Index1 = 3, Index2 = -1;
    // The keys of indexes 7 and 8 go in turn, both from position 1, and each deletion moves Index1
    // down: 3, 2, 1. The placeholder stays because it is not removable.
    Array.DeleteUnmarked(Index1, Index2);
    ASSERT_EQ(Array.GetCount(), 2);  // the placeholder and the chosen one
    EXPECT_EQ(Index1, 1);
    EXPECT_EQ(Array[Index1].IndexID, 9);
    Array.ProcessExpressions(Index1, Index2);
    // Index 9 has two columns: Node(0) came from finding the condition and Node(1) from extending
    // it.
    EXPECT_EQ(Expression.Detached.size(), 2u);
    // Naming the same position twice must give the nodes back once; otherwise Attached would hold
    // four nodes against two in Detached.
    Array.AttachToExpressions(Index1, Index1);
    EXPECT_EQ(Expression.Attached, Expression.Detached);
}

TEST(ExpressionServices, MissingQueryLanguageIsAClearError) {
    InstallExpressionServices(nullptr);
    EXPECT_FALSE(ExpressionServicesInstalled());
    EXPECT_EQ(NativeErrorOf([] { CreateExpression(); }), 30600);
    // Plain defaults need no query language.
    TVDBVariant Number(7);
    Number.SetAsInteger(12);
    EXPECT_FALSE(IsDefaultValueExpression(Number));
    TVDBVariant Text;
    Text.SetAsString("NOW");
    // A text default does need the query language, so the same call that answered false for the
    // number raises here.
    EXPECT_EQ(NativeErrorOf([&] { IsDefaultValueExpression(Text); }), 30600);
}
