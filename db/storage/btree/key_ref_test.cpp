#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "db/foundation/containers/bits_array.h"
#include "db/foundation/streams/endian.h"
#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/foundation/text/collation.h"
#include "db/foundation/values/data_types.h"
#include "db/foundation/values/value_conversion.h"
#include "db/storage/btree/btree_errors.h"
#include "db/storage/btree/key_path.h"
#include "db/storage/btree/record_key_ref.h"

namespace {

// Records of a null bitmap byte, a string[99] at 1 and an int32 at 101.
constexpr int32_t RefRecordSize = 105;

std::vector<uint8_t> Record(const char* Text, int32_t Number, bool TextNull = false,
                            bool NumberNull = false) {
    std::vector<uint8_t> R(RefRecordSize, 0);
    std::strncpy(reinterpret_cast<char*>(R.data() + 1), Text, 99);
    StoreInt32(R.data() + 101, Number);
    SetBitValue(TextNull, 0, R.data());
    SetBitValue(NumberNull, 1, R.data());
    return R;
}

class RecordKeyRef : public ::testing::Test {
protected:
    void Prepare(int32_t MaxIndexedSize, bool TextDescending, bool NumberDescending) {
        Ref.ClearColumns();
        Ref.AddColumn(0, 1, 100, adtString, MaxIndexedSize, TextDescending, false);
        Ref.AddColumn(1, 101, 4, adtInteger, 20, NumberDescending, false);
        Ref.PayloadSize = BTreeRecordIDSize;
        Ref.RecordBufferSize = RefRecordSize;
        Ref.ReadRecord = [this](int32_t, const uint8_t* ID, uint8_t* Buffer) {
            const auto& R = Stored.at(static_cast<size_t>(LoadInt32(ID)));
            std::memcpy(Buffer, R.data(), R.size());
            return true;
        };
    }
    TKeyBuffer Key(const std::vector<uint8_t>& R) {
        TKeyBuffer K = Ref.AllocKey();
        Ref.BuildKey(R.data(), K.data());
        return K;
    }
    static std::vector<uint8_t> ID(int32_t Page, uint16_t Slot = 0) {
        std::vector<uint8_t> R(6);
        StoreInt32(R.data(), Page);
        StoreUInt16(R.data() + 4, Slot);
        return R;
    }
    int32_t Compare(const std::vector<uint8_t>& A, const std::vector<uint8_t>& B) {
        TKeyBuffer KB = Key(B);
        TKeyBuffer KA = Key(A);
        return Ref.CompareKeys(KA.data(), KB.data(), nullptr, nullptr, 0, true);
    }

    TVDBRecordKeyRef Ref;
    std::vector<std::vector<uint8_t>> Stored;
};

TEST_F(RecordKeyRef, PrefixColumnIsMaxIndexedSizePlusThreeBytes) {
    Prepare(10, false, false);
    EXPECT_EQ(Ref.Columns[0].KeyColumnSize, 13);
    EXPECT_EQ(Ref.Columns[0].PrefixExtra, 2);
    EXPECT_EQ(Ref.KeySize, 13 + 5);
    EXPECT_EQ(Ref.FullKeySize, 101 + 5);
    EXPECT_TRUE(Ref.HasPrefixColumns());
    Prepare(20, false, false);
    EXPECT_EQ(Ref.Columns[0].KeyColumnSize, 23);
}

// Whether a key stores a prefix is told by its columns, whatever the byte
// counts: a value two bytes longer than its prefix (a text of 21 characters
// under the usual 20) keys in as many bytes as it takes whole, and such a
// column beside a longer one may make the key exactly as long as the full
// key. Every key with a prefix column must be marked so, or an index build
// sorts prefix ties by record ID instead of by the records' full values.
TEST(RecordKeyPrefix, AKeyStoresAPrefixExactlyWhenAColumnIsCut) {
    struct TCase {
        int32_t BufferSize;
        int32_t MaxIndexedSize;
        uint8_t Type;
    };
    std::vector<TCase> Cases;
    for (int32_t Size = 1; Size <= 60; ++Size) {
        for (const int32_t Max : {0, 1, 19, 20, 21, 40}) Cases.push_back({Size, Max, adtString});
        Cases.push_back({2 * Size, 20, adtWideString});
    }
    for (const int32_t Size : {255, 256, 4096, 65536}) {
        for (const int32_t Max : {20, Size - 3, Size - 2, Size - 1, Size, Size + 1}) {
            Cases.push_back({Size, Max, adtString});
        }
    }
    for (const TCase& C : Cases) {
        TVDBRecordKeyRef Ref;
        Ref.AddColumn(0, 1, C.BufferSize, C.Type, C.MaxIndexedSize, false, false);
        Ref.AddColumn(1, 1 + C.BufferSize, 4, adtInteger, 20, false, false);
        const bool Cut = C.MaxIndexedSize < C.BufferSize;
        EXPECT_EQ(Ref.HasPrefixColumns(), Cut)
            << "buffer " << C.BufferSize << " max " << C.MaxIndexedSize;
        EXPECT_EQ(Ref.Columns[0].PrefixExtra, Cut ? 2 : 0);
    }
    // One column a byte longer stored than whole, the other a byte shorter:
    // the key is as long as the full key, and both columns are cut.
    TVDBRecordKeyRef Pair;
    Pair.AddColumn(0, 1, 21, adtString, 20, false, false);
    Pair.AddColumn(1, 22, 23, adtString, 20, false, false);
    EXPECT_EQ(Pair.KeySize, Pair.FullKeySize);
    EXPECT_TRUE(Pair.HasPrefixColumns());
    TVDBRecordKeyRef Whole;
    Whole.AddColumn(0, 1, 20, adtString, 20, false, false);
    Whole.AddColumn(1, 21, 4, adtInteger, 20, false, false);
    EXPECT_FALSE(Whole.HasPrefixColumns());
}

TEST_F(RecordKeyRef, PrefixTiesAreSettledByTheRecords) {
    Prepare(10, false, false);
    Stored = {Record("Abgastemperatur", 1), Record("Abgastemperatue", 2)};
    TKeyBuffer K0 = Key(Stored[0]);
    TKeyBuffer K1 = Key(Stored[1]);
    // Without resolving, the equal prefixes end the comparison, though the
    // numbers after them differ.
    EXPECT_EQ(Ref.CompareKeys(K0.data(), K1.data(), nullptr, nullptr, 0, false), 0);
    // Resolved: the full values decide ("...tur" after "...tue").
    EXPECT_EQ(Ref.CompareKeys(K0.data(), K1.data(), ID(1).data(), ID(0).data(), 0, true), 1);
    EXPECT_EQ(Ref.CompareKeys(K1.data(), K0.data(), ID(0).data(), ID(1).data(), 0, true), -1);
    // The searched side's image stands in for its record ID.
    Ref.BuildKey(Stored[0].data(), K0.data());
    EXPECT_EQ(Ref.CompareKeys(K0.data(), K1.data(), ID(1).data(), nullptr, 0, true), 1);
    // The mark byte is given back.
    EXPECT_EQ(K0[11], 0);
}

TEST_F(RecordKeyRef, ValueShorterThanThePrefixNeedsNoRecord) {
    Prepare(10, false, false);
    Ref.ReadRecord = [](int32_t, const uint8_t*, uint8_t*) { return false; };
    const auto A = Record("Kessel", 1);
    const auto B = Record("Kessel", 2);
    TKeyBuffer KA = Key(A);
    TKeyBuffer KB = Key(B);
    // Equal short values go on to the next column without reading.
    EXPECT_EQ(Ref.CompareKeys(KA.data(), KB.data(), ID(5).data(), nullptr, 0, true), -1);
    // A cut one must read, and an unreadable record is reported.
    const auto C = Record("Abgastemperatur", 1);
    TKeyBuffer KC = Key(C);
    TKeyBuffer KD = Key(C);
    EXPECT_EQ(NativeErrorOf(
                  [&] { Ref.CompareKeys(KC.data(), KD.data(), ID(5).data(), nullptr, 0, true); }),
              VDBError::IndexRecordNotRead);
}

TEST_F(RecordKeyRef, ControlCharacterOneIsNeverIgnored) {
    // The prefix test appends character 1; a collation that ignored it would
    // take every cut prefix for a whole value.
    EXPECT_GT(CollateAnsi(std::string_view("abc\x01", 4), std::string_view("abc"), false), 0);
    EXPECT_GT(CollateAnsi(std::string_view("abc\x01", 4), std::string_view("abc"), true), 0);
}

TEST_F(RecordKeyRef, NullsAndDirections) {
    Prepare(20, false, false);
    EXPECT_EQ(Compare(Record("", 0, true), Record("", 0)), -1);
    EXPECT_EQ(Compare(Record("", 0, true), Record("", 0, true)), 0);
    Prepare(20, true, false);
    EXPECT_EQ(Compare(Record("", 0, true), Record("a", 0)), 1);
    // A descending column turns only its own order round.
    EXPECT_EQ(Compare(Record("b", 1), Record("a", 2)), -1);
    EXPECT_EQ(Compare(Record("a", 1), Record("a", 2)), -1);
    Prepare(20, false, true);
    EXPECT_EQ(Compare(Record("a", 1), Record("a", 2)), 1);
    EXPECT_EQ(Compare(Record("a", 0, false, true), Record("a", 2)), 1);
}

TEST_F(RecordKeyRef, PartialCompareMatchesLeadingCharacters) {
    Prepare(20, false, false);
    const auto Probe = Record("Abg", 0);
    Ref.SetCompareLengths(Probe.data(), true);
    EXPECT_EQ(Ref.CompareLengths[0], 3);
    EXPECT_EQ(Ref.CompareLengths[1], -1);
    Ref.ColumnCount = 1;
    EXPECT_EQ(Compare(Probe, Record("Abgas", 9)), 0);
    EXPECT_EQ(Compare(Probe, Record("Abb", 9)), 1);
    Ref.SetCompareLengths(Probe.data(), false);
    EXPECT_EQ(Compare(Probe, Record("Abgas", 9)), -1);
}

// Whole-number key columns are ordered in the key search without the general
// value comparison: every such type must come out in the order it gives,
// signed and unsigned, at the extremes, and turned round when descending.
TEST(RecordKeyNumbers, OrderAsTheValueComparisonOrders) {
    struct TCase {
        uint8_t Type;
        int32_t Size;
        int64_t A, B;
    };
    const TCase Cases[] = {
        {adtInteger, 4, -5, 3},
        {adtInteger, 4, INT32_MIN, INT32_MAX},
        {adtInteger, 4, 7, 7},
        {adtDate, 4, 730000, 729999},
        {adtTime, 4, 0, 86399999},
        {adtLargeInt, 8, INT64_MIN, -1},
        {adtLargeInt, 8, 1LL << 40, 1},
        {adtSmallInt, 2, -32768, 32767},
        {adtSmallInt, 2, -1, 0},
        {adtCardinal, 4, 0xFFFFFFFFLL, 1},
        {adtCardinal, 4, 0x7FFFFFFFLL, 0x80000000LL},
    };
    for (const TCase& C : Cases) {
        for (const bool Descending : {false, true}) {
            SCOPED_TRACE(testing::Message() << "type " << int(C.Type) << " " << C.A << " vs " << C.B
                                            << (Descending ? " descending" : ""));
            TVDBRecordKeyRef Ref;
            Ref.AddColumn(0, 1, C.Size, C.Type, -1, Descending, false);
            std::vector<uint8_t> RA(1 + 8, 0), RB(1 + 8, 0);
            StoreInt64(RA.data() + 1, C.A);  // little-endian: the low bytes first
            StoreInt64(RB.data() + 1, C.B);
            std::vector<uint8_t> KA(static_cast<size_t>(Ref.KeySize)),
                KB(static_cast<size_t>(Ref.KeySize));
            Ref.BuildKey(RA.data(), KA.data());
            Ref.BuildKey(RB.data(), KB.data());
            const uint8_t Base = AdvancedTypeToBaseType(C.Type);
            int32_t Expected =
                CompareValues(RA.data() + 1, RB.data() + 1, Base, Base, false, false, -1, false, 0);
            if (Descending) Expected = -Expected;
            EXPECT_EQ(Ref.CompareKeys(KA.data(), KB.data(), nullptr, nullptr, 0, true), Expected);
            EXPECT_EQ(Ref.CompareKeys(KB.data(), KA.data(), nullptr, nullptr, 0, true), -Expected);
        }
    }
}

// Texts that a key comparison must order exactly as the value comparison
// does: case, accents, expansions, digits, punctuation, blanks, the empty
// text, every CP1252 byte alone and between letters, long shared prefixes,
// and texts filling the whole column with no terminator.
std::vector<std::string> RecordKeyTextTable() {
    std::vector<std::string> T = {"",         " ",         "a",          "A",         "a ",
                                  "A  ",      "\xE4",      "\xC4",       "ae",        "\xE4" "b",
                                  "\xDF",     "ss",        "SS",         "1",         "10",
                                  "9",        "-1",        "a-b",        "ab",        "a'b",
                                  "K0001234", "k0001234",  "K0001235",   "K000123",   "K0001234 ",
                                  "K00012345678", "K00012345679", "k00012345678", "Abgastemperatur",
                                  "abgastemperatur", "Abgastemperatu\xE9", "\x01", "a\x01"};
    for (int B = 1; B < 256; ++B) {
        T.push_back(std::string(1, static_cast<char>(B)));
        T.push_back("m" + std::string(1, static_cast<char>(B)) + "n");
    }
    return T;
}

TEST(RecordKeyTexts, OrderAsTheValueComparisonOrders) {
    // A null bitmap byte, then a text column of 12 bytes: longer texts fill
    // it without a terminator and are read no further than the column.
    constexpr int32_t Bytes = 12;
    const std::vector<std::string> Texts = RecordKeyTextTable();
    auto Image = [](const std::string& S, bool Null) {
        std::vector<uint8_t> R(1 + Bytes, 0);
        std::memcpy(R.data() + 1, S.data(), std::min<size_t>(S.size(), Bytes));
        SetBitValue(Null, 0, R.data());
        return R;
    };
    for (const uint8_t Type : {adtString, adtChar, adtBytes}) {
        for (const bool CaseInsensitive : {false, true}) {
            for (const int32_t Length : {-1, 3}) {
                TVDBRecordKeyRef Ref;
                Ref.AddColumn(0, 1, Bytes, Type, -1, false, CaseInsensitive);
                Ref.CompareLengths[0] = Length;
                const uint8_t Base = AdvancedTypeToBaseType(Type);
                const int32_t Limit = Length < 0 ? Bytes : Length;
                std::vector<TKeyBuffer> Keys;
                for (const std::string& S : Texts) {
                    Keys.push_back(Ref.AllocKey());
                    Ref.BuildKey(Image(S, false).data(), Keys.back().data());
                }
                Keys.push_back(Ref.AllocKey());
                Ref.BuildKey(Image("", true).data(), Keys.back().data());
                int Failures = 0;
                for (size_t I = 0; I < Keys.size() && Failures < 10; ++I) {
                    for (size_t J = 0; J < Keys.size() && Failures < 10; ++J) {
                        const uint8_t* A = Keys[I].data();
                        const uint8_t* B = Keys[J].data();
                        const int32_t Expected = CompareValues(A + 1, B + 1, Base, Base, A[0] == 1,
                                                               B[0] == 1, Limit, CaseInsensitive, 0);
                        const int32_t Got =
                            Ref.CompareKeys(Keys[I].data(), B, nullptr, nullptr, 0, true);
                        if (Got != Expected) {
                            ++Failures;
                            ADD_FAILURE() << "type " << int(Type) << (CaseInsensitive ? " ci" : "")
                                          << " length " << Length << ": " << I << " vs " << J
                                          << " gave " << Got << ", expected " << Expected;
                        }
                    }
                }
            }
        }
    }
}

TEST(RecordKeyTexts, AMeasuredSearchedTextOrdersAsTheCollation) {
    // A page search measures the text it searches for once and settles most
    // probes at the first differing byte: every pair of the table, read at
    // a limit shorter than some texts, as long as the column and in between,
    // must come out as the collation orders the two measured texts.
    constexpr int32_t Bytes = 12;
    const std::vector<std::string> Texts = RecordKeyTextTable();
    std::vector<std::vector<uint8_t>> Images;
    for (const std::string& S : Texts) {
        Images.emplace_back(Bytes + 8, 0);
        std::memcpy(Images.back().data(), S.data(), std::min<size_t>(S.size(), Bytes));
    }
    for (const int32_t Limit : {3, 8, 9, Bytes}) {
        for (const bool CaseInsensitive : {false, true}) {
            TVDBKeyColumn Column;
            Column.CaseInsensitive = CaseInsensitive ? 1 : 0;
            const auto Measure = [&](const std::vector<uint8_t>& Image) {
                return AnsiTextLength(Image.data(), static_cast<size_t>(Limit));
            };
            int Failures = 0;
            for (size_t I = 0; I < Images.size() && Failures < 10; ++I) {
                const uint8_t* A = Images[I].data();
                const size_t LengthA = Measure(Images[I]);
                for (size_t J = 0; J < Images.size() && Failures < 10; ++J) {
                    const uint8_t* B = Images[J].data();
                    const int32_t Expected = CollateAnsi(
                        reinterpret_cast<const char*>(A), LengthA,
                        reinterpret_cast<const char*>(B), Measure(Images[J]), CaseInsensitive);
                    const int32_t Got = CompareKeyAnsiTexts(Column, A, LengthA, B, Limit);
                    if (Got != Expected) {
                        ++Failures;
                        ADD_FAILURE() << "limit " << Limit << (CaseInsensitive ? " ci" : "")
                                      << ": \"" << Texts[I] << "\" vs \"" << Texts[J]
                                      << "\" gave " << Got << ", expected " << Expected;
                    }
                }
            }
        }
    }
}

TEST(KeyRefPayloads, RecordIDsComparePageSignedThenSlotUnsigned) {
    auto ID = [](int32_t Page, uint16_t Slot) {
        std::vector<uint8_t> R(6);
        StoreInt32(R.data(), Page);
        StoreUInt16(R.data() + 4, Slot);
        return R;
    };
    EXPECT_EQ(ComparePayloads(ID(5, 2).data(), ID(5, 10).data(), 6), -1);
    EXPECT_EQ(ComparePayloads(ID(-1, 0).data(), ID(0, 0).data(), 6), -1);
    EXPECT_EQ(ComparePayloads(ID(5, 65535).data(), ID(5, 1).data(), 6), 1);
    const uint8_t A[2] = {1, 0x80};
    const uint8_t B[2] = {2, 0x00};
    EXPECT_EQ(ComparePayloads(A, B, 2), -1);
}

TEST(KeyPath, NumberFormRoundTripsEntryNumbers) {
    TVDBKeyPath P;
    P.Push(10, 3, 50);
    P.Push(20, 0, 7);
    P.Push(30, 406, 407);
    const int32_t Base = 4096 / 10;  // every entry number stays below it
    // R = Base + 1: 4 * R^2 + 1 * R + 407.
    const int64_t R = Base + 1;
    EXPECT_EQ(P.ToNumber(Base), 4 * R * R + R + 407);
    TVDBKeyPath Q;
    Q.FromNumber(P.ToNumber(Base), Base);
    ASSERT_EQ(Q.Count, 3);
    for (int32_t I = 0; I < 3; ++I) {
        EXPECT_EQ(Q.Entries[static_cast<size_t>(I)].EntryNo,
                  P.Entries[static_cast<size_t>(I)].EntryNo);
        EXPECT_EQ(Q.Entries[static_cast<size_t>(I)].PageNo, -1);
    }
    EXPECT_EQ(NativeErrorOf([&] { Q.FromNumber(5, 0); }), VDBError::KeyPathLevelsDiffer);
}

// A path copies only its levels: a copy made or assigned over a deeper one
// holds the source's levels, level and marks, and nothing of what it held.
TEST(KeyPath, ACopyHoldsTheSourcesLevelsOnly) {
    TVDBKeyPath Source;
    Source.Push(4, 1, 3);
    Source.Push(9, 2, 5);
    Source.LevelUp();
    Source.Tag = 7;
    Source.Extra = 11;
    TVDBKeyPath Deeper;
    for (int32_t I = 0; I < 5; ++I) Deeper.Push(100 + I, I, 9);
    const auto Same = [&](const TVDBKeyPath& Copy) {
        ASSERT_EQ(Copy.Count, 2);
        EXPECT_EQ(Copy.Level, 1);
        EXPECT_EQ(Copy.Tag, 7);
        EXPECT_EQ(Copy.Extra, 11u);
        EXPECT_EQ(Copy.Compare(Source), 0);
        EXPECT_EQ(Copy.Deepest().PageNo, 9);
    };
    Deeper = Source;
    Same(Deeper);
    const TVDBKeyPath Made(Source);
    Same(Made);
    TVDBKeyPath& Alias = Deeper;
    Deeper = Alias;
    Same(Deeper);
}

TEST(KeyPath, CompareAndRelativePosition) {
    TVDBKeyPath A;
    A.Push(1, 0, 2);
    A.Push(7, 5, 10);
    TVDBKeyPath B;
    B.Assign(A);
    EXPECT_EQ(A.Compare(B), 0);
    B.Entries[1].EntryNo = 6;
    EXPECT_EQ(A.Compare(B), -1);
    EXPECT_EQ(B.Compare(A), 1);
    // (0 * 10 + 5) / (10 * 2)
    EXPECT_DOUBLE_EQ(A.GetRelativePosition(), 0.25);
    TVDBKeyPath C;
    C.Assign(A);
    C.Push(9, 0, 1);
    EXPECT_EQ(NativeErrorOf([&] { A.Compare(C); }), VDBError::KeyPathLevelsDiffer);
    B.Entries[1].PageNo = 8;
    EXPECT_EQ(NativeErrorOf([&] { A.Compare(B); }), VDBError::KeyPathPagesDiffer);
    TVDBKeyPath Deep;
    for (int32_t I = 0; I < MaxKeyPathLevels; ++I) Deep.Push(I, 0, 1);
    EXPECT_EQ(NativeErrorOf([&] { Deep.Push(99, 0, 1); }), VDBError::KeyPathLevelsDiffer);
}

}  // namespace
