// Randomised differential test of record-key trees: inserts and deletes of
// int, string, descending, NULL and prefix keys with many duplicates,
// checked against a std::multiset of (key, record ID) ordered by values
// compared on their own, with the integrity check along the way.
//
// VOSTRAL_BTREE_DIFF_OPS sets the number of operations (100000 by default).
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>

#include "db/foundation/containers/bits_array.h"
#include "db/foundation/streams/endian.h"
#include "db/foundation/text/collation.h"
#include "db/foundation/values/data_types.h"
#include "db/storage/btree/btree_page.h"
#include "db/storage/btree/btree_walk.h"
#include "db/storage/btree/record_key_ref.h"
#include "db/storage/pages/memory_page_manager.h"

namespace {

// The record image: a null bitmap byte, then
//   F0 int32 @1, F1 string[30] @5, F2 int32 @36 (may be NULL), F3 smallint
//   @40 (may be NULL), F4 string[60] @42.
struct TField {
    int32_t Offset;
    int32_t BufferSize;
    uint8_t Type;
};
const TField Fields[] = {{1, 4, adtInteger},
                         {5, 31, adtString},
                         {36, 4, adtInteger},
                         {40, 2, adtSmallInt},
                         {42, 61, adtString}};
constexpr int32_t RecordSize = 103;

struct TRecord {
    int32_t F0 = 0;
    std::string F1;
    bool F2Null = false;
    int32_t F2 = 0;
    bool F3Null = false;
    int16_t F3 = 0;
    std::string F4;

    std::vector<uint8_t> Image() const {
        std::vector<uint8_t> B(RecordSize, 0);
        SetBitValue(F2Null, 2, B.data());
        SetBitValue(F3Null, 3, B.data());
        StoreInt32(B.data() + 1, F0);
        std::memcpy(B.data() + 5, F1.data(), F1.size());
        if (!F2Null) StoreInt32(B.data() + 36, F2);
        if (!F3Null) StoreInt16(B.data() + 40, F3);
        std::memcpy(B.data() + 42, F4.data(), F4.size());
        return B;
    }
};

struct TColumn {
    int32_t FieldNo;
    bool Descending;
    bool CaseInsensitive;
    int32_t MaxIndexedSize;  // 0: the whole field
};

// Orders records the way the index must, from their values alone.
int32_t CompareColumn(const TColumn& C, const TRecord& A, const TRecord& B) {
    auto Order = [](auto X, auto Y) { return X < Y ? -1 : (X > Y ? 1 : 0); };
    auto Text = [&](const std::string& X, const std::string& Y) {
        return CollateAnsi(X, Y, C.CaseInsensitive);
    };
    int32_t R = 0;
    switch (C.FieldNo) {
        case 0:
            R = Order(A.F0, B.F0);
            break;
        case 1:
            R = Text(A.F1, B.F1);
            break;
        case 2:
            R = A.F2Null || B.F2Null ? Order(!A.F2Null, !B.F2Null) : Order(A.F2, B.F2);
            break;
        case 3:
            R = A.F3Null || B.F3Null ? Order(!A.F3Null, !B.F3Null) : Order(A.F3, B.F3);
            break;
        default:
            // A prefix column orders by its stored prefix first, and only
            // entries equal there by the whole value.
            R = Text(A.F4.substr(0, static_cast<size_t>(C.MaxIndexedSize)),
                     B.F4.substr(0, static_cast<size_t>(C.MaxIndexedSize)));
            if (R == 0) R = Text(A.F4, B.F4);
            break;
    }
    return C.Descending ? -R : R;
}

struct TShape {
    const char* Name;
    std::vector<TColumn> Columns;
};

class TRecordTree {
public:
    explicit TRecordTree(const TShape& Shape) : Shape(Shape) {
        for (const TColumn& C : Shape.Columns) {
            const TField& F = Fields[C.FieldNo];
            KeyRef.AddColumn(static_cast<uint32_t>(C.FieldNo), F.Offset, F.BufferSize, F.Type,
                             C.MaxIndexedSize > 0 ? C.MaxIndexedSize : 20, C.Descending,
                             C.CaseInsensitive);
        }
        KeyRef.PayloadSize = BTreeRecordIDSize;
        KeyRef.RecordBufferSize = RecordSize;
        KeyRef.ReadRecord = [this](int32_t, const uint8_t* RecordID, uint8_t* Buffer) {
            auto Found = Records.find(LoadInt32(RecordID));
            if (Found == Records.end()) return false;
            const std::vector<uint8_t> Image = Found->second.Image();
            std::memcpy(Buffer, Image.data(), Image.size());
            return true;
        };
        TBTreePagePtr Root = TVDBBTreePage::NewPage(&Pages, &KeyRef, 0);
        Root->InitRoot();
        RootPageNo = Root->GetPageNo();
    }

    static std::vector<uint8_t> RecordID(int32_t ID) {
        std::vector<uint8_t> R(BTreeRecordIDSize, 0);
        StoreInt32(R.data(), ID);
        return R;
    }
    TBTreePagePtr Root() { return TVDBBTreePage::LoadPage(&Pages, &KeyRef, 0, RootPageNo); }

    void Insert(int32_t ID, const TRecord& Record) {
        Records[ID] = Record;
        const std::vector<uint8_t> Image = Record.Image();
        TKeyBuffer Key = KeyRef.AllocKey();
        KeyRef.BuildKey(Image.data(), Key.data());
        TVDBKeyPath Path;
        Root()->InsertEntry(0, Key.data(), Path, RecordID(ID).data());
    }
    bool Delete(int32_t ID) {
        const std::vector<uint8_t> Image = Records.at(ID).Image();
        TKeyBuffer Key = KeyRef.AllocKey();
        KeyRef.BuildKey(Image.data(), Key.data());
        TVDBKeyPath Path;
        const bool Deleted = Root()->DeleteEntry(0, Key.data(), Path, RecordID(ID).data());
        Records.erase(ID);
        return Deleted;
    }
    int32_t IDAt(const TVDBKeyPath& Path) {
        TBTreePagePtr Leaf = LoadLeafAt(&Pages, &KeyRef, 0, Path, 20068);
        return LoadInt32(Leaf->EntryPayload(Path.Deepest().EntryNo));
    }
    std::vector<int32_t> AllIDs() {
        std::vector<int32_t> Result;
        TVDBKeyPath Path;
        if (Root()->GoFirst(0, Path)) {
            do Result.push_back(IDAt(Path));
            while (StepKeyPath(&Pages, &KeyRef, 0, Path, true, {20069, 20070}));
        }
        return Result;
    }
    // The record ID a seek finds, -1 when it finds nothing.
    int32_t SeekID(const TRecord& Probe, bool First, int32_t Condition) {
        const std::vector<uint8_t> Image = Probe.Image();
        TKeyBuffer Key = KeyRef.AllocKey();
        KeyRef.BuildKey(Image.data(), Key.data());
        TVDBKeyPath Path;
        return Root()->Seek(0, First, Path, Condition, Key.data()) ? IDAt(Path) : -1;
    }
    // The same with the leading column alone compared over as many
    // characters as the probe's text has, as a search by a text's start.
    int32_t SeekPartialID(const TRecord& Probe, bool First, int32_t Condition) {
        const std::vector<uint8_t> Image = Probe.Image();
        KeyRef.SetCompareLengths(Image.data(), true);
        KeyRef.ColumnCount = 1;
        const int32_t ID = SeekID(Probe, First, Condition);
        KeyRef.SetCompareLengths(Image.data(), false);
        KeyRef.ColumnCount = KeyRef.GetColumnCount();
        return ID;
    }
    void Check() {
        TVDBKeyPath Path;
        Root()->CheckIntegrity(0, Path);
    }

    int32_t Compare(const TRecord& A, int32_t IDA, const TRecord& B, int32_t IDB) const {
        for (const TColumn& C : Shape.Columns) {
            if (const int32_t R = CompareColumn(C, A, B); R != 0) return R;
        }
        return IDA < IDB ? -1 : (IDA > IDB ? 1 : 0);
    }
    // Field 1 leading: its text cut to the probe's length.
    int32_t ComparePartial(const TRecord& A, const TRecord& Probe) const {
        const TColumn& C = Shape.Columns.front();
        const int32_t R = CollateAnsi(A.F1.substr(0, Probe.F1.size()), Probe.F1, C.CaseInsensitive);
        return C.Descending ? -R : R;
    }
    int32_t CompareKeyOnly(const TRecord& A, const TRecord& B) const {
        for (const TColumn& C : Shape.Columns) {
            if (const int32_t R = CompareColumn(C, A, B); R != 0) return R;
        }
        return 0;
    }

    const TShape& Shape;
    TVDBRecordKeyRef KeyRef;
    TVDBMemoryPageManager Pages;
    int32_t RootPageNo = -1;
    std::map<int32_t, TRecord> Records;
};

TRecord RandomRecord(std::mt19937& Random) {
    static const char* const Words[] = {"Abgas",  "abgas", "Abgasverlust", "Brenner", "Kessel",
                                        "kessel", "Luft",  "O2",           "",        "Zug"};
    auto Pick = [&](uint32_t N) { return static_cast<int32_t>(Random() % N); };
    TRecord R;
    R.F0 = Pick(40) - 20;
    R.F1 = Words[Pick(10)];
    R.F2Null = Pick(6) == 0;
    R.F2 = Pick(25);
    R.F3Null = Pick(3) == 0;
    R.F3 = static_cast<int16_t>(Pick(10) - 5);
    // Long values that share their first characters, so the stored
    // prefixes tie and the records decide.
    static const char* const Stems[] = {"Abgastemperatur-", "Abgastemp", "Abgast",
                                        "abgastemperatur"};
    R.F4 = std::string(Stems[Pick(4)]) + std::to_string(Pick(30));
    return R;
}

int32_t OperationCount() {
    const char* Text = std::getenv("VOSTRAL_BTREE_DIFF_OPS");
    const long Value = Text != nullptr ? std::strtol(Text, nullptr, 10) : 0;
    return Value > 0 && Value <= 100000000 ? static_cast<int32_t>(Value) : 100000;
}

const TShape Shapes[] = {
    {"int", {{0, false, false, 0}}},
    {"string", {{1, false, false, 0}}},
    {"descending", {{2, true, false, 0}, {1, false, true, 0}}},
    {"null", {{3, false, false, 0}, {0, true, false, 0}}},
    {"prefix", {{4, false, false, 8}, {0, false, false, 0}}},
    {"text_ignoring_case", {{1, false, true, 0}, {0, false, false, 0}}},
    {"text_ignoring_case_descending", {{1, true, true, 0}, {2, false, false, 0}}},
    // A text kept whole (no stored prefix) leading: keys equal in it are
    // ordered by the next column alone.
    {"whole_text_ignoring_case", {{1, false, true, 40}, {2, false, false, 0}}},
    {"whole_text_descending", {{1, true, false, 40}, {0, true, false, 0}}},
    // The same followed by a 32-bit number that may be NULL, falling, with
    // a third column behind it; a number that may be NULL leading.
    {"whole_text_then_number", {{1, false, true, 40}, {2, true, false, 0}, {0, false, false, 0}}},
    {"nullable_number_then_number", {{2, true, false, 0}, {0, true, false, 0}}},
};

class RecordKeyTree : public ::testing::TestWithParam<TShape> {};

TEST_P(RecordKeyTree, InsertsAndDeletesMatchAMultiset) {
    TRecordTree Tree(GetParam());
    auto Less = [&](const std::pair<TRecord, int32_t>& A, const std::pair<TRecord, int32_t>& B) {
        return Tree.Compare(A.first, A.second, B.first, B.second) < 0;
    };
    std::multiset<std::pair<TRecord, int32_t>, decltype(Less)> Model(Less);
    std::vector<int32_t> Live;
    std::mt19937 Random(2024);
    const int32_t Operations = OperationCount() / 5;
    const int32_t CheckEvery = 2000;
    int32_t NextID = 1;
    for (int32_t Op = 1; Op <= Operations; ++Op) {
        // Grow for the first half, shrink for the second, so the tree both
        // deepens and collapses again.
        const uint32_t Odds = Op < Operations / 2 ? 3 : 1;
        if (Live.empty() || Random() % 4 < Odds) {
            const int32_t ID = NextID++;
            const TRecord R = RandomRecord(Random);
            Tree.Insert(ID, R);
            Model.insert({R, ID});
            Live.push_back(ID);
        } else {
            const size_t At = Random() % Live.size();
            const int32_t ID = Live[At];
            Live[At] = Live.back();
            Live.pop_back();
            const TRecord R = Tree.Records.at(ID);
            ASSERT_TRUE(Tree.Delete(ID)) << "op " << Op << " id " << ID;
            Model.erase(Model.find({R, ID}));
        }
        if (Op % CheckEvery == 0 || Op == Operations) {
            Tree.Check();
            std::vector<int32_t> Want;
            for (const auto& E : Model) Want.push_back(E.second);
            ASSERT_EQ(Tree.AllIDs(), Want) << "op " << Op;
            // Seeks of every condition for a few probes; where a text leads,
            // also by the start of a text.
            const bool TextLeads = GetParam().Columns.front().FieldNo == 1;
            for (int32_t Probe = 0; Probe < (TextLeads ? 8 : 4) && !Model.empty(); ++Probe) {
                const bool Partial = Probe >= 4;
                TRecord P = RandomRecord(Random);
                if (Partial) P.F1 = P.F1.substr(0, Random() % (P.F1.size() + 1));
                for (int32_t Condition = scEqual; Condition <= scGreaterOrEqual; ++Condition) {
                    for (const bool First : {true, false}) {
                        int32_t Expected = -1;
                        for (const auto& [R, ID] : Model) {
                            const int32_t C =
                                Partial ? Tree.ComparePartial(R, P) : Tree.CompareKeyOnly(R, P);
                            const bool Pass = Condition == scEqual         ? C == 0
                                              : Condition == scLess        ? C < 0
                                              : Condition == scGreater     ? C > 0
                                              : Condition == scLessOrEqual ? C <= 0
                                                                           : C >= 0;
                            if (Pass && (Expected == -1 || !First)) Expected = ID;
                        }
                        EXPECT_EQ(Partial ? Tree.SeekPartialID(P, First, Condition)
                                          : Tree.SeekID(P, First, Condition),
                                  Expected)
                            << "op " << Op << " condition " << Condition << " first " << First
                            << (Partial ? " by the start of '" + P.F1 + "'" : "");
                    }
                }
            }
            Tree.Pages.Commit(0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, RecordKeyTree, ::testing::ValuesIn(Shapes),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
