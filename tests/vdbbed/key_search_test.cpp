// Key searches of a disk table against the rows it holds: a search with
// nothing but its key goes straight to the index's first entry in the key's
// range, and must find what the full search would (filters, a range or
// another cursor's, session's or process's changes included).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "db/foundation/values/data_types.h"
#include "db/foundation/values/vdb_variant.h"
#include "db/storage/table/scan_search_condition.h"
#include "db/storage/testing/storage_test_util.h"
#include "tests/vdbbed/bed_database.h"

namespace key_search {

constexpr int32_t KField = 0, GField = 1, NoteField = 2;
constexpr int32_t Rows = 2000, Groups = 37;

void DefineTable(TVDBCursor& Cursor) {
    AddBedField(Cursor, "K", adtInteger);
    AddBedField(Cursor, "G", adtInteger);
    AddBedField(Cursor, "Note", adtString, 30);
    AddBedIndex(Cursor, "ByK", true, {{"K"}});
    // Each group's keys span more than one leaf.
    AddBedIndex(Cursor, "ByG", false, {{"G"}, {"K", true}});
}

int32_t IntOf(TVDBCursor& Cursor, int32_t FieldNo) {
    TVDBVariant Value;
    Cursor.GetFieldValue(Value, FieldNo, true);
    return Value.GetAsInteger();
}

void SetInt(TVDBCursor& Cursor, int32_t FieldNo, int32_t Number, void* Buffer = nullptr) {
    TVDBVariant Value;
    Value.SetAsInteger(Number);
    Cursor.SetFieldValue(Value, FieldNo, Buffer, true);
}

bool Insert(TBedTable& Table, int32_t K, int32_t G) {
    Table.BeginInsert();
    SetInt(Table.Cursor(), KField, K);
    SetInt(Table.Cursor(), GField, G);
    TVDBVariant Note;
    Note.SetAsString("row " + std::to_string(K));
    Table.Cursor().SetFieldValue(Note, NoteField, nullptr, true);
    return Table.Post();
}

// The K of the record FindKey lands on, searching Index for Values (its
// leading key fields), or nothing.
std::optional<int32_t> Find(TBedTable& Table, const char* Index, uint8_t Kind,
                            std::initializer_list<int32_t> Values) {
    TVDBCursor& C = Table.Cursor();
    Table.UseIndex(Index);
    std::vector<unsigned char> Key(static_cast<size_t>(C.RecordBufferSize), 0);
    C.InitRecordBuffer(Key.data(), false);
    const int32_t Fields[] = {std::string(Index) == "ByK" ? KField : GField, KField};
    int32_t N = 0;
    for (const int32_t V : Values) SetInt(C, Fields[N++], V, Key.data());
    if (!Table.FindKey(Key.data(), N, Kind)) return std::nullopt;
    return IntOf(C, KField);
}

// The rows as the test made them: K -> G.
using TModel = std::map<int32_t, int32_t>;

// The first K of ByK's order whose key stands to V as Kind says.
std::optional<int32_t> ExpectedByK(const TModel& Model, uint8_t Kind, int32_t V) {
    for (const auto& [K, G] : Model) {
        if (Kind == ScanKindEqual ? K == V : Kind == ScanKindGreater ? K > V : K >= V) return K;
    }
    return std::nullopt;
}

// ByG's order is G ascending, then K descending.
std::optional<int32_t> ExpectedByG(const TModel& Model, uint8_t Kind, int32_t V) {
    std::optional<std::pair<int32_t, int32_t>> Best;
    for (const auto& [K, G] : Model) {
        if (!(Kind == ScanKindEqual ? G == V : Kind == ScanKindGreater ? G > V : G >= V)) continue;
        if (!Best || G < Best->first || (G == Best->first && K > Best->second)) Best = {G, K};
    }
    if (!Best) return std::nullopt;
    return Best->second;
}

class TKeySearchTest : public TScratchFolderTest {
protected:
    void SetUp() override {
        TScratchFolderTest::SetUp();
        Path = PathOf("keys.vdb");
        Database = CreateDiskBedDatabase(Path);
        Table = Database->CreateTable("Keys", DefineTable);
        Database->StartTransaction();
        for (int32_t K = 1; K <= Rows; ++K) {
            // Every seventh key left out: searches land between keys too.
            if (K % 7 == 0) continue;
            const int32_t G = (K * 11) % Groups;
            ASSERT_TRUE(Insert(*Table, K, G));
            Model[K] = G;
        }
        Database->Commit(false);
    }
    void TearDown() override {
        Table.reset();
        Database.reset();
        TScratchFolderTest::TearDown();
    }

    // Every kind over keys before, between, on and after the rows.
    void ExpectModel() {
        for (const uint8_t Kind : {ScanKindEqual, ScanKindGreater, ScanKindGreaterOrEqual}) {
            for (const int32_t V : {-5, 0, 1, 2, 7, 8, 500, 1399, 1400, 1999, 2000, 2001}) {
                EXPECT_EQ(Find(*Table, "ByK", Kind, {V}), ExpectedByK(Model, Kind, V))
                    << int{Kind} << " K " << V;
            }
            for (int32_t V = -1; V <= Groups; ++V) {
                EXPECT_EQ(Find(*Table, "ByG", Kind, {V}), ExpectedByG(Model, Kind, V))
                    << int{Kind} << " G " << V;
            }
        }
    }

    std::string Path;
    std::unique_ptr<TBedDatabase> Database;
    std::unique_ptr<TBedTable> Table;
    TModel Model;
};

TEST_F(TKeySearchTest, FindsTheFirstRecordOfTheKeyInIndexOrder) {
    ExpectModel();
    // Both key fields of ByG: the group and a key within it.
    EXPECT_EQ(Find(*Table, "ByG", ScanKindEqual, {(15 * 11) % Groups, 15}), 15);
    EXPECT_EQ(Find(*Table, "ByG", ScanKindEqual, {(15 * 11) % Groups, 14}), std::nullopt);
}

TEST_F(TKeySearchTest, AMissingKeyLeavesTheCursorWhereItStood) {
    ASSERT_EQ(Find(*Table, "ByK", ScanKindEqual, {500}), 500);
    EXPECT_EQ(Find(*Table, "ByK", ScanKindEqual, {7}), std::nullopt);
    EXPECT_EQ(IntOf(Table->Cursor(), KField), 500);
    ASSERT_TRUE(Table->Next());
    EXPECT_EQ(IntOf(Table->Cursor(), KField), 501);
}

TEST_F(TKeySearchTest, AFilterOrARangeIsHonoured) {
    const int32_t G = (500 * 11) % Groups;
    const std::optional<int32_t> First = Find(*Table, "ByG", ScanKindEqual, {G});
    ASSERT_TRUE(First.has_value());
    // The first record of the key rejected: the search goes on to the next.
    TVDBCursor& C = Table->Cursor();
    const int32_t Rejected = *First;
    const int32_t Offset = C.TableFieldDefs.GetFieldDef(KField).BufferOffset;
    C.FilterCallback = [Offset, Rejected](const void* Buffer) {
        int32_t K = 0;
        std::memcpy(&K, static_cast<const unsigned char*>(Buffer) + Offset, sizeof K);
        return K != Rejected;
    };
    TModel Kept = Model;
    Kept.erase(Rejected);
    EXPECT_EQ(Find(*Table, "ByG", ScanKindEqual, {G}), ExpectedByG(Kept, ScanKindEqual, G));
    EXPECT_EQ(Find(*Table, "ByK", ScanKindEqual, {Rejected}), std::nullopt);
    C.FilterCallback = nullptr;

    // A range of 600..700 on ByK: a key outside it is not found.
    Table->UseIndex("ByK");
    std::vector<unsigned char> Low(static_cast<size_t>(C.RecordBufferSize), 0);
    std::vector<unsigned char> High(Low.size(), 0);
    C.InitRecordBuffer(Low.data(), false);
    C.InitRecordBuffer(High.data(), false);
    SetInt(C, KField, 600, Low.data());
    SetInt(C, KField, 700, High.data());
    C.SetRange(Low.data(), High.data(), false, false, 1, 1);
    EXPECT_EQ(Find(*Table, "ByK", ScanKindEqual, {500}), std::nullopt);
    EXPECT_EQ(Find(*Table, "ByK", ScanKindGreaterOrEqual, {500}), 600);
    EXPECT_EQ(Find(*Table, "ByK", ScanKindEqual, {650}), 650);
    C.CancelRange();
    EXPECT_EQ(Find(*Table, "ByK", ScanKindEqual, {500}), 500);
}

TEST_F(TKeySearchTest, AnotherCursorsChangesAreSeenByTheNextSearch) {
    ASSERT_EQ(Find(*Table, "ByK", ScanKindEqual, {500}), 500);
    auto Other = Database->OpenTable("Keys");
    ASSERT_EQ(Find(*Other, "ByK", ScanKindEqual, {500}), 500);
    ASSERT_TRUE(Other->Delete());
    Model.erase(500);
    ASSERT_EQ(Find(*Other, "ByK", ScanKindEqual, {501}), 501);
    Other->BeginEdit();
    SetInt(Other->Cursor(), GField, Groups + 5);
    ASSERT_TRUE(Other->PostEdit());
    Model[501] = Groups + 5;
    ASSERT_TRUE(Insert(*Other, 7, 3));
    Model[7] = 3;
    Other.reset();
    ExpectModel();
}

TEST_F(TKeySearchTest, AnotherProcesssChangesAreSeenByTheNextSearch) {
    Table.reset();
    Database.reset();
    bool Repair = false;
    Database = OpenDiskBedDatabase(Path, true, Repair);
    ASSERT_FALSE(Repair);
    Table = Database->OpenTable("Keys");
    ASSERT_EQ(Find(*Table, "ByK", ScanKindEqual, {500}), 500);
    ASSERT_EQ(Find(*Table, "ByG", ScanKindEqual, {3}), ExpectedByG(Model, ScanKindEqual, 3));

    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        int Code = 0;
        try {
            bool ChildRepair = false;
            auto Shared = OpenDiskBedDatabase(Path, true, ChildRepair);
            auto Keys = Shared->OpenTable("Keys");
            if (Find(*Keys, "ByK", ScanKindEqual, {500}) != 500 || !Keys->Delete()) Code = 2;
            if (Code == 0 && !Insert(*Keys, 7, 3)) Code = 3;
            if (Code == 0 && !Insert(*Keys, 5000, -1)) Code = 4;
        } catch (...) {
            Code = 5;
        }
        _exit(Code);
    }
    int Status = 0;
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFEXITED(Status));
    ASSERT_EQ(WEXITSTATUS(Status), 0);
    Model.erase(500);
    Model[7] = 3;
    Model[5000] = -1;
    ExpectModel();
    EXPECT_EQ(Find(*Table, "ByK", ScanKindGreater, {2000}), 5000);
}

}  // namespace key_search
