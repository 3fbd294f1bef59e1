// Writes db/foundation/text/collation_tables.cpp: the engine's fixed collation
// weights and wide case tables, taken once from ICU.
//
// The engine orders strings by one collation of its own, because B-tree order
// is stored on disk and must not follow the machine's locale. Its weights are
// ICU's German collation (the Unicode collation algorithm with punctuation
// not ignored, as a string sort does) for every CP1252 character and the
// UTF-16 units of the Latin, Greek and Cyrillic blocks and of the common
// symbols. Weights are ranked densely per level, so the tables stay small
// while every comparison gives ICU's answer.
//
// Control characters that ICU ignores get their own primary weights below
// every other character: the B-tree marks the end of a stored key prefix with
// the character 1, and that mark must make a difference.
//
// Usage: make_collation_tables > db/foundation/text/collation_tables.cpp
#include <unicode/ucol.h>
#include <unicode/uchar.h>
#include <unicode/ucoleitr.h>
#include <unicode/uset.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/codepage/codepage.h"

namespace {

struct TCE {
    uint32_t Primary;
    uint32_t Secondary;
    uint32_t Tertiary;  // case bits removed, as ICU compares with case-first off
};

[[noreturn]] void Fail(const char* What, UErrorCode Status = U_ZERO_ERROR) {
    std::fprintf(stderr, "make_collation_tables: %s (%s)\n", What, u_errorName(Status));
    std::exit(1);
}

// The collation elements of one code unit, continuation halves merged back
// into the 64-bit elements ICU compares.
std::vector<TCE> ElementsOf(UCollator* Coll, UChar Unit) {
    UErrorCode Status = U_ZERO_ERROR;
    UCollationElements* It = ucol_openElements(Coll, &Unit, 1, &Status);
    if (U_FAILURE(Status)) Fail("ucol_openElements", Status);
    std::vector<uint32_t> Legacy;
    for (;;) {
        const int32_t CE = ucol_next(It, &Status);
        if (U_FAILURE(Status)) Fail("ucol_next", Status);
        if (CE == UCOL_NULLORDER) break;
        Legacy.push_back(static_cast<uint32_t>(CE));
    }
    ucol_closeElements(It);
    std::vector<TCE> Out;
    for (std::size_t I = 0; I < Legacy.size(); ++I) {
        const uint32_t First = Legacy[I];
        uint32_t Second = 0;
        if (I + 1 < Legacy.size() && (Legacy[I + 1] & 0xC0) == 0xC0) Second = Legacy[++I];
        TCE E;
        E.Primary = (First & 0xFFFF0000u) | (Second >> 16);
        E.Secondary = ((First >> 8) & 0xFF) << 8 | ((Second >> 8) & 0xFF);
        E.Tertiary = (((First & 0xFF) << 8) | (Second & 0x3F)) & 0x3F3F;
        if (E.Primary == 0 && E.Secondary == 0 && E.Tertiary == 0) continue;
        Out.push_back(E);
    }
    return Out;
}

bool IsControl(char32_t C) { return (C >= 1 && C < 0x20) || (C >= 0x7F && C < 0xA0); }

constexpr uint32_t FallbackIndex = 0xFFFF;  // CollationFallbackIndex of collation_tables.h

}  // namespace

int main() {
    UErrorCode Status = U_ZERO_ERROR;
    UCollator* Coll = ucol_open("de", &Status);
    if (U_FAILURE(Status)) Fail("ucol_open", Status);
    ucol_setStrength(Coll, UCOL_TERTIARY);

    // The UTF-16 units that get table entries: Latin, IPA, Greek, Cyrillic,
    // Latin Extended Additional, punctuation, currency and letterlike symbols
    // (every CP1252 character among them). A unit is left to the fallback
    // order when comparing it alone could differ from ICU: when it is a
    // combining mark that ICU may reorder, or when it starts a contraction
    // with other units of the tables.
    const char32_t Ranges[][2] = {{0x0000, 0x052F}, {0x1E00, 0x1FFF}, {0x2000, 0x20CF},
                                  {0x2100, 0x214F}};
    std::vector<char32_t> Covered;
    std::set<char32_t> Fallback;
    for (const auto& R : Ranges)
        for (char32_t C = R[0]; C <= R[1]; ++C) {
            Covered.push_back(C);
            if (u_getCombiningClass(C) != 0) Fallback.insert(C);
        }
    auto IsTabled = [&](char32_t C) {
        return !Fallback.count(C) && std::find(Covered.begin(), Covered.end(), C) != Covered.end();
    };
    // A contraction whose later characters all sort by the fallback order
    // never forms in a comparison unit by unit, so its first character keeps
    // its own elements (Cyrillic i with a combining breve, for example).
    USet* Contractions = uset_openEmpty();
    ucol_getContractionsAndExpansions(Coll, Contractions, nullptr, false, &Status);
    if (U_FAILURE(Status)) Fail("ucol_getContractionsAndExpansions", Status);
    for (int32_t I = 0; I < uset_getItemCount(Contractions); ++I) {
        UChar32 Start, End;
        UChar Str[64];
        const int32_t Len = uset_getItem(Contractions, I, &Start, &End, Str, 64, &Status);
        if (U_FAILURE(Status)) Fail("uset_getItem", Status);
        if (Len <= 0 || !IsTabled(Str[0])) continue;
        for (int32_t K = 1; K < Len; ++K)
            if (IsTabled(Str[K])) Fallback.insert(Str[0]);
    }
    uset_close(Contractions);
    for (int B = 0; B < 256; ++B) {
        const char32_t C = Cp1252ToUnicode(static_cast<unsigned char>(B));
        if (Fallback.count(C) || std::find(Covered.begin(), Covered.end(), C) == Covered.end())
            Fail("a CP1252 character is not covered");
    }

    std::map<char32_t, std::vector<TCE>> Elements;
    std::set<uint32_t> Primaries, Secondaries, Tertiaries;
    for (char32_t C : Covered) {
        if (Fallback.count(C)) continue;
        std::vector<TCE> E = ElementsOf(Coll, static_cast<UChar>(C));
        Elements[C] = E;
        for (const TCE& X : E) {
            if (X.Primary) Primaries.insert(X.Primary);
            if (X.Secondary) Secondaries.insert(X.Secondary);
            if (X.Tertiary) Tertiaries.insert(X.Tertiary);
        }
    }
    const TCE Common = Elements['a'].at(0);

    // Ignored control characters come first, by code point.
    uint32_t NextPrimary = 1;
    std::map<char32_t, uint32_t> ControlPrimary;
    for (char32_t C : Covered)
        if (IsControl(C) && !Fallback.count(C) && Elements[C].empty()) ControlPrimary[C] = NextPrimary++;
    std::map<uint32_t, uint32_t> PrimaryRank, SecondaryRank, TertiaryRank;
    for (uint32_t P : Primaries) PrimaryRank[P] = NextPrimary++;
    uint32_t Rank = 1;
    for (uint32_t S : Secondaries) SecondaryRank[S] = Rank++;
    if (Rank > 255) Fail("too many secondary weights");
    Rank = 1;
    for (uint32_t T : Tertiaries) TertiaryRank[T] = Rank++;
    if (Rank > 255) Fail("too many tertiary weights");

    struct TOut {
        uint32_t P, S, T;
    };
    std::vector<TOut> Flat;
    std::map<char32_t, uint32_t> Index;  // offset << 3 | count
    for (char32_t C : Covered) {
        if (Fallback.count(C)) {
            Index[C] = FallbackIndex;
            continue;
        }
        std::vector<TOut> Mine;
        if (ControlPrimary.count(C)) {
            Mine.push_back({ControlPrimary[C], SecondaryRank[Common.Secondary],
                            TertiaryRank[Common.Tertiary]});
        } else {
            for (const TCE& X : Elements[C])
                Mine.push_back({X.Primary ? PrimaryRank[X.Primary] : 0,
                                X.Secondary ? SecondaryRank[X.Secondary] : 0,
                                X.Tertiary ? TertiaryRank[X.Tertiary] : 0});
        }
        if (Mine.size() > 7) Fail("expansion too long");
        // Share identical runs (many characters have the same single element).
        uint32_t Offset = static_cast<uint32_t>(Flat.size());
        for (std::size_t O = 0; O + Mine.size() <= Flat.size() && !Mine.empty(); ++O) {
            bool Same = true;
            for (std::size_t K = 0; K < Mine.size() && Same; ++K)
                Same = Flat[O + K].P == Mine[K].P && Flat[O + K].S == Mine[K].S &&
                       Flat[O + K].T == Mine[K].T;
            if (Same) {
                Offset = static_cast<uint32_t>(O);
                break;
            }
        }
        if (Offset == Flat.size()) Flat.insert(Flat.end(), Mine.begin(), Mine.end());
        if ((Offset << 3 | Mine.size()) >= FallbackIndex) Fail("element table too large");
        Index[C] = Offset << 3 | static_cast<uint32_t>(Mine.size());
    }

    std::printf(
        "// Generated by tools/collation/make_collation_tables from ICU %s, collator \"de\".\n"
        "// Do not edit: run the generator instead. Weights are dense ranks per level.\n"
        "#include \"db/foundation/text/collation_tables.h\"\n\n",
        U_ICU_VERSION);
    std::printf("const TCollationElement CollationElements[%zu] = {\n", Flat.size());
    for (std::size_t I = 0; I < Flat.size(); ++I)
        std::printf("%s{%u, %u, %u},%s", I % 6 == 0 ? "    " : "", Flat[I].P, Flat[I].S,
                    Flat[I].T, I % 6 == 5 || I + 1 == Flat.size() ? "\n" : " ");
    std::printf("};\n\n");

    std::printf("const TCollationRange CollationRanges[%zu] = {\n", std::size(Ranges));
    uint32_t RangeOffset = 0;
    for (const auto& R : Ranges) {
        std::printf("    {0x%04X, 0x%04X, %u},\n", static_cast<unsigned>(R[0]),
                    static_cast<unsigned>(R[1]), RangeOffset);
        RangeOffset += R[1] - R[0] + 1;
    }
    std::printf("};\nconst int CollationRangeCount = %zu;\n\n", std::size(Ranges));
    std::printf("const uint16_t CollationIndex[%zu] = {\n", Covered.size());
    for (std::size_t I = 0; I < Covered.size(); ++I)
        std::printf("%s%u,%s", I % 12 == 0 ? "    " : "", Index[Covered[I]],
                    I % 12 == 11 || I + 1 == Covered.size() ? "\n" : " ");
    std::printf("};\n\n");

    std::printf("const uint16_t Cp1252CollationIndex[256] = {\n");
    for (int B = 0; B < 256; ++B)
        std::printf("%s%u,%s", B % 12 == 0 ? "    " : "",
                    Index[Cp1252ToUnicode(static_cast<unsigned char>(B))],
                    B % 12 == 11 || B == 255 ? "\n" : " ");
    std::printf("};\n\n");
    // The quick first pass of an ANSI comparison: the primary weight of a
    // character with exactly one element that has one, else 0.
    std::printf("const uint16_t Cp1252SimplePrimary[256] = {\n");
    for (int B = 0; B < 256; ++B) {
        const uint32_t I = Index[Cp1252ToUnicode(static_cast<unsigned char>(B))];
        const uint32_t P = (I & 7) == 1 ? Flat[I >> 3].P : 0;
        std::printf("%s%u,%s", B % 12 == 0 ? "    " : "", P, B % 12 == 11 || B == 255 ? "\n" : " ");
    }
    std::printf("};\n\n");
    std::printf("const uint32_t CollationFallbackPrimaryBase = %u;\n", NextPrimary);
    std::printf("const uint8_t CollationCommonSecondary = %u;\n",
                SecondaryRank[Common.Secondary]);
    std::printf("const uint8_t CollationCommonTertiary = %u;\n\n", TertiaryRank[Common.Tertiary]);

    // Simple case mappings of the BMP, one UTF-16 unit to one.
    for (int Upper = 1; Upper >= 0; --Upper) {
        std::vector<std::pair<unsigned, unsigned>> Pairs;
        for (UChar32 C = 0; C < 0x10000; ++C) {
            if (C >= 0xD800 && C < 0xE000) continue;
            const UChar32 M = Upper ? u_toupper(C) : u_tolower(C);
            if (M != C && M < 0x10000) Pairs.push_back({static_cast<unsigned>(C), static_cast<unsigned>(M)});
        }
        std::printf("const TCaseMapPair %s[%zu] = {\n", Upper ? "WideUpperPairs" : "WideLowerPairs",
                    Pairs.size());
        for (std::size_t I = 0; I < Pairs.size(); ++I)
            std::printf("%s{0x%04X, 0x%04X},%s", I % 5 == 0 ? "    " : "", Pairs[I].first,
                        Pairs[I].second, I % 5 == 4 || I + 1 == Pairs.size() ? "\n" : " ");
        std::printf("};\n");
        std::printf("const int %s = %zu;\n\n", Upper ? "WideUpperPairCount" : "WideLowerPairCount",
                    Pairs.size());
    }
    ucol_close(Coll);
    return 0;
}
