// Level-by-level comparison over the generated collation tables.
//
// A comparison walks the weights of both strings one level at a time and stops
// at the first difference, as the Unicode collation algorithm compares sort
// keys, but without building them. Most strings differ in their base letters,
// so a first loop compares the primary weight of characters that have exactly
// one, after skipping the common byte prefix (identical characters have
// identical weights at every level). Expansions (ß, æ, ½ ...) and ignored
// characters fall back to the general level reader.
#include "db/foundation/text/collation.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "db/foundation/text/collation_tables.h"

TWideCompareStringFunc WideCompareStringFunc = EngineCompareStringW;
TWideCaseFunc WideUpperFunc = EngineCharUpperBuffW;
TWideCaseFunc WideLowerFunc = EngineCharLowerBuffW;

namespace {

struct TAnsiUnits {
    using TUnit = unsigned char;
    static uint16_t IndexOf(TUnit U) { return Cp1252CollationIndex[U]; }
};

struct TWideUnits {
    using TUnit = char16_t;
    static uint16_t IndexOf(TUnit U) {
        if (U <= CollationRanges[0].Last) return CollationIndex[U];
        for (int I = 1; I < CollationRangeCount; ++I) {
            const TCollationRange& R = CollationRanges[I];
            if (U >= R.First && U <= R.Last) return CollationIndex[R.Offset + (U - R.First)];
        }
        return CollationFallbackIndex;
    }
};

// Yields the non-zero weights of one level of a string, in order; 0 at the end.
template <class TUnits>
class TLevelReader {
public:
    using TUnit = typename TUnits::TUnit;
    TLevelReader(const TUnit* Begin, const TUnit* End, int Level)
        : Pos(Begin), End(End), Level(Level) {}

    uint32_t Next() {
        for (;;) {
            while (Left > 0) {
                const TCollationElement& E = *Element++;
                --Left;
                const uint32_t W = Level == 0 ? E.Primary : Level == 1 ? E.Secondary : E.Tertiary;
                if (W) return W;
            }
            if (Pos == End) return 0;
            const TUnit U = *Pos++;
            const uint16_t Index = TUnits::IndexOf(U);
            if (Index == CollationFallbackIndex) {
                return Level == 0   ? CollationFallbackPrimaryBase + U
                       : Level == 1 ? CollationCommonSecondary
                                    : CollationCommonTertiary;
            }
            Element = &CollationElements[Index >> 3];
            Left = Index & 7;
        }
    }

private:
    const TUnit* Pos;
    const TUnit* End;
    int Level;
    const TCollationElement* Element = nullptr;
    int Left = 0;
};

template <class TUnits>
int CompareLevel(const typename TUnits::TUnit* A, const typename TUnits::TUnit* EndA,
                 const typename TUnits::TUnit* B, const typename TUnits::TUnit* EndB, int Level) {
    TLevelReader<TUnits> RA(A, EndA, Level), RB(B, EndB, Level);
    for (;;) {
        const uint32_t WA = RA.Next();
        const uint32_t WB = RB.Next();
        if (WA != WB) return WA < WB ? -1 : 1;
        if (WA == 0) return 0;
    }
}

template <class TUnits>
int CompareRest(const typename TUnits::TUnit* A, const typename TUnits::TUnit* EndA,
                const typename TUnits::TUnit* B, const typename TUnits::TUnit* EndB,
                std::size_t PrimaryDone, bool IgnoreCase) {
    if (int R = CompareLevel<TUnits>(A + PrimaryDone, EndA, B + PrimaryDone, EndB, 0)) return R;
    if (int R = CompareLevel<TUnits>(A, EndA, B, EndB, 1)) return R;
    if (IgnoreCase) return 0;
    return CompareLevel<TUnits>(A, EndA, B, EndB, 2);
}

// A hash of a sequence of primary weights: they are paired into words,
// and the words go by turns into two lanes, so one text's multiplications
// run two at a time instead of one after the other, a weight each. Which
// lane and which half of a word a weight takes follows from its place in
// the sequence alone, not from the characters it came from: equal
// sequences hash alike however the text spelled them.
class TPrimaryHash {
public:
    void Add(uint32_t Weight) {
        if (!HasPending) {
            Pending = Weight;
            HasPending = true;
            return;
        }
        AddWord(Pending | (uint64_t{Weight} << 32));
        HasPending = false;
    }
    // Four weights at once, where none waits for its pair.
    bool CanTakeFour() const { return !HasPending; }
    void AddFour(uint32_t W0, uint32_t W1, uint32_t W2, uint32_t W3) {
        const uint64_t First = W0 | (uint64_t{W1} << 32);
        const uint64_t Second = W2 | (uint64_t{W3} << 32);
        if (SecondLaneNext) {
            Lanes[1] = Mix(Lanes[1], First);
            Lanes[0] = Mix(Lanes[0], Second);
        } else {
            Lanes[0] = Mix(Lanes[0], First);
            Lanes[1] = Mix(Lanes[1], Second);
        }
    }
    uint64_t Finish() const {
        uint64_t Hash = Lanes[0] ^ std::rotl(Lanes[1], 29);
        if (HasPending) Hash = Mix(Hash, Pending | (uint64_t{1} << 40));
        Hash ^= Hash >> 31;
        Hash *= 0xD6E8FEB86659FD93u;
        return Hash ^ (Hash >> 32);
    }

private:
    static uint64_t Mix(uint64_t Lane, uint64_t Word) { return (Lane + Word) * 0x9E3779B97F4A7C15u; }
    void AddWord(uint64_t Word) {
        uint64_t& Lane = Lanes[SecondLaneNext ? 1 : 0];
        Lane = Mix(Lane, Word);
        SecondLaneNext = !SecondLaneNext;
    }

    uint64_t Lanes[2] = {0, 0};
    uint64_t Pending = 0;
    bool HasPending = false;
    bool SecondLaneNext = false;
};

// Each character's primary weights are its own (the collation contracts no
// characters), so they are taken character by character: one look-up for
// a character of one primary weight, the level reader for the others.
template <class TUnits>
void AddPrimaries(TPrimaryHash& Hash, const typename TUnits::TUnit* Unit) {
    TLevelReader<TUnits> Reader(Unit, Unit + 1, 0);
    for (uint32_t W = Reader.Next(); W != 0; W = Reader.Next()) Hash.Add(W);
}

}  // namespace

uint64_t CollationPrimaryHashAnsi(const char* Text, std::size_t Length) {
    const auto* Units = reinterpret_cast<const unsigned char*>(Text);
    TPrimaryHash Hash;
    std::size_t I = 0;
    while (I < Length) {
        // Most texts are runs of letters, digits and blanks of one weight
        // each: four of them a step.
        if (I + 4 <= Length && Hash.CanTakeFour()) {
            const uint16_t P0 = Cp1252SimplePrimary[Units[I]];
            const uint16_t P1 = Cp1252SimplePrimary[Units[I + 1]];
            const uint16_t P2 = Cp1252SimplePrimary[Units[I + 2]];
            const uint16_t P3 = Cp1252SimplePrimary[Units[I + 3]];
            if (P0 != 0 && P1 != 0 && P2 != 0 && P3 != 0) {
                Hash.AddFour(P0, P1, P2, P3);
                I += 4;
                continue;
            }
        }
        const uint16_t Primary = Cp1252SimplePrimary[Units[I]];
        if (Primary != 0) {
            Hash.Add(Primary);
        } else {
            AddPrimaries<TAnsiUnits>(Hash, Units + I);
        }
        ++I;
    }
    return Hash.Finish();
}

uint64_t CollationPrimaryHashWide(const char16_t* Text, std::size_t Length) {
    TPrimaryHash Hash;
    for (std::size_t I = 0; I < Length; ++I) AddPrimaries<TWideUnits>(Hash, Text + I);
    return Hash.Finish();
}

int CollateAnsi(const char* TextA, std::size_t LengthA, const char* TextB, std::size_t LengthB,
                bool IgnoreCase) {
    const auto* A = reinterpret_cast<const unsigned char*>(TextA);
    const auto* B = reinterpret_cast<const unsigned char*>(TextB);
    const std::size_t K = CommonBytePrefix(A, B, std::min(LengthA, LengthB));
    if (K == LengthA && K == LengthB) return 0;
    A += K;
    B += K;
    LengthA -= K;
    LengthB -= K;
    std::size_t I = 0;
    const std::size_t Both = std::min(LengthA, LengthB);
    while (I < Both) {
        const uint16_t PA = Cp1252SimplePrimary[A[I]];
        const uint16_t PB = Cp1252SimplePrimary[B[I]];
        if (PA == 0 || PB == 0) break;
        if (PA != PB) return PA < PB ? -1 : 1;
        ++I;
    }
    return CompareRest<TAnsiUnits>(A, A + LengthA, B, B + LengthB, I, IgnoreCase);
}

namespace {

// Bit 7 of each byte of Word that is not zero, exactly.
uint64_t NonZeroByteMarks(uint64_t Word) {
    constexpr uint64_t Lows = 0x7F7F7F7F7F7F7F7Fu;
    return (((Word & Lows) + Lows) | Word) & ~Lows;
}

// Bit 7 of each zero byte of Word; a borrow can mark a byte above a zero
// one too, so only the lowest mark is exact.
uint64_t ZeroByteMarks(uint64_t Word) {
    constexpr uint64_t Ones = 0x0101010101010101u;
    constexpr uint64_t Highs = 0x8080808080808080u;
    return (Word - Ones) & ~Word & Highs;
}

// The first index below Both where A and B differ or A has its terminator;
// Both when there is none.
std::size_t FirstDifferenceOrEnd(const unsigned char* A, const unsigned char* B,
                                 std::size_t Both) {
    std::size_t K = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; K + 8 <= Both; K += 8) {
            uint64_t X = 0, Y = 0;
            std::memcpy(&X, A + K, 8);
            std::memcpy(&Y, B + K, 8);
            // The lowest mark of either kind is exact: a false zero mark
            // lies above a true one.
            const uint64_t Marks = NonZeroByteMarks(X ^ Y) | ZeroByteMarks(X);
            if (Marks != 0) return K + static_cast<std::size_t>(std::countr_zero(Marks) / 8);
        }
    }
    while (K < Both && A[K] == B[K] && A[K] != 0) ++K;
    return K;
}

}  // namespace

int CollateAnsiBounded(const char* TextA, std::size_t MaxA, const char* TextB, std::size_t MaxB,
                       bool IgnoreCase) {
    const auto* A = reinterpret_cast<const unsigned char*>(TextA);
    const auto* B = reinterpret_cast<const unsigned char*>(TextB);
    const std::size_t K = FirstDifferenceOrEnd(A, B, std::min(MaxA, MaxB));
    if (K < std::min(MaxA, MaxB)) {
        // Both end here (equal texts), or they differ here: where both
        // characters have one primary weight and the weights differ, that
        // decides, as in CollateAnsi's first loop after the common prefix.
        if (A[K] == B[K]) return 0;
        if (A[K] != 0 && B[K] != 0) {
            const uint16_t PA = Cp1252SimplePrimary[A[K]];
            const uint16_t PB = Cp1252SimplePrimary[B[K]];
            if (PA != 0 && PB != 0 && PA != PB) return PA < PB ? -1 : 1;
        }
    }
    return CollateAnsi(TextA, strnlen(TextA, MaxA), TextB, strnlen(TextB, MaxB), IgnoreCase);
}

int CollateWide(const char16_t* A, std::size_t LengthA, const char16_t* B, std::size_t LengthB,
                bool IgnoreCase) {
    const std::size_t Common = std::min(LengthA, LengthB);
    std::size_t K = 0;
    while (K < Common && A[K] == B[K]) ++K;
    if (K == LengthA && K == LengthB) return 0;
    return CompareRest<TWideUnits>(A + K, A + LengthA, B + K, B + LengthB, 0, IgnoreCase);
}

namespace {
int ToCompareResult(int R) { return R < 0 ? CSTR_LESS_THAN : R > 0 ? CSTR_GREATER_THAN : CSTR_EQUAL; }

std::size_t WideLength(const char16_t* S) {
    std::size_t N = 0;
    while (S[N]) ++N;
    return N;
}
}  // namespace

int EngineCompareStringA(uint32_t, uint32_t Flags, const char* Text1, int Length1,
                         const char* Text2, int Length2) {
    if (!Text1 || !Text2 || Length1 < -1 || Length2 < -1) return 0;
    const std::size_t L1 = Length1 < 0 ? std::strlen(Text1) : static_cast<std::size_t>(Length1);
    const std::size_t L2 = Length2 < 0 ? std::strlen(Text2) : static_cast<std::size_t>(Length2);
    return ToCompareResult(CollateAnsi(Text1, L1, Text2, L2, (Flags & NORM_IGNORECASE) != 0));
}

int EngineCompareStringW(uint32_t, uint32_t Flags, const char16_t* Text1, int Length1,
                         const char16_t* Text2, int Length2) {
    if (!Text1 || !Text2 || Length1 < -1 || Length2 < -1) return 0;
    const std::size_t L1 = Length1 < 0 ? WideLength(Text1) : static_cast<std::size_t>(Length1);
    const std::size_t L2 = Length2 < 0 ? WideLength(Text2) : static_cast<std::size_t>(Length2);
    return ToCompareResult(CollateWide(Text1, L1, Text2, L2, (Flags & NORM_IGNORECASE) != 0));
}

namespace {
char16_t MapUnit(char16_t C, const TCaseMapPair* Pairs, int Count) {
    const TCaseMapPair* End = Pairs + Count;
    const TCaseMapPair* It = std::lower_bound(
        Pairs, End, C, [](const TCaseMapPair& P, char16_t U) { return P.From < U; });
    return (It != End && It->From == C) ? static_cast<char16_t>(It->To) : C;
}
}  // namespace

char16_t UpperCaseWideChar(char16_t C) {
    if (C < 0x80) return (C >= 'a' && C <= 'z') ? static_cast<char16_t>(C - 32) : C;
    return MapUnit(C, WideUpperPairs, WideUpperPairCount);
}

char16_t LowerCaseWideChar(char16_t C) {
    if (C < 0x80) return (C >= 'A' && C <= 'Z') ? static_cast<char16_t>(C + 32) : C;
    return MapUnit(C, WideLowerPairs, WideLowerPairCount);
}

uint32_t EngineCharUpperBuffW(char16_t* Buffer, uint32_t Length) {
    for (uint32_t I = 0; I < Length; ++I) Buffer[I] = UpperCaseWideChar(Buffer[I]);
    return Length;
}

uint32_t EngineCharLowerBuffW(char16_t* Buffer, uint32_t Length) {
    for (uint32_t I = 0; I < Length; ++I) Buffer[I] = LowerCaseWideChar(Buffer[I]);
    return Length;
}

std::u16string UpperCaseWide(std::u16string_view S) {
    std::u16string R(S);
    if (!R.empty()) WideUpperFunc(R.data(), static_cast<uint32_t>(R.size()));
    return R;
}

std::u16string LowerCaseWide(std::u16string_view S) {
    std::u16string R(S);
    if (!R.empty()) WideLowerFunc(R.data(), static_cast<uint32_t>(R.size()));
    return R;
}
