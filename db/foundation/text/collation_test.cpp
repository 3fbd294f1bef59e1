// The engine collation against ICU's German collation, and wide case mapping.
#include "db/foundation/text/collation.h"

#include <gtest/gtest.h>
#include <unicode/ucol.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "db/foundation/text/collation_tables.h"
#include "platform/codepage/codepage.h"

namespace {

struct TCollatorCloser {
    void operator()(UCollator* C) const { ucol_close(C); }
};
using TCollator = std::unique_ptr<UCollator, TCollatorCloser>;

TCollator OpenGerman(UCollationStrength Strength) {
    UErrorCode Status = U_ZERO_ERROR;
    TCollator C(ucol_open("de", &Status));
    EXPECT_TRUE(U_SUCCESS(Status));
    ucol_setStrength(C.get(), Strength);
    return C;
}

int IcuCompare(UCollator* C, std::u16string_view A, std::u16string_view B) {
    const UCollationResult R =
        ucol_strcoll(C, reinterpret_cast<const UChar*>(A.data()), static_cast<int32_t>(A.size()),
                     reinterpret_cast<const UChar*>(B.data()), static_cast<int32_t>(B.size()));
    return R == UCOL_LESS ? -1 : R == UCOL_GREATER ? 1 : 0;
}

// Every CP1252 character that ICU does not ignore outright, plus the soft
// hyphen, which both sides ignore. (Control characters are tested apart: the
// engine deliberately does not ignore them.)
std::string TestableCp1252() {
    std::string S = "\t\n\r";
    for (int B = 0x20; B < 0x100; ++B) {
        if (B == 0x7F || B == 0x81 || B == 0x8D || B == 0x8F || B == 0x90 || B == 0x9D) continue;
        S += static_cast<char>(B);
    }
    return S;
}

template <class TString>
TString RandomText(std::mt19937& Rng, const TString& Alphabet, int MaxLength) {
    std::uniform_int_distribution<int> Len(0, MaxLength);
    std::uniform_int_distribution<std::size_t> Pick(0, Alphabet.size() - 1);
    TString S;
    for (int I = Len(Rng); I > 0; --I) S += Alphabet[Pick(Rng)];
    return S;
}

std::string Hex(std::u16string_view S) {
    std::string Out;
    for (char16_t C : S) Out += std::to_string(C) + " ";
    return Out;
}

// Random pairs over an alphabet, compared at both strengths by ICU and by us
// (ANSI text also through its wide form).
template <class TString>
void ExpectMatchesIcu(const TString& Alphabet, int MaxLength, int Pairs, unsigned Seed) {
    std::mt19937 Rng(Seed);
    TCollator Tertiary = OpenGerman(UCOL_TERTIARY), Secondary = OpenGerman(UCOL_SECONDARY);
    int Failures = 0;
    for (int I = 0; I < Pairs && Failures < 10; ++I) {
        const TString A = RandomText(Rng, Alphabet, MaxLength);
        const TString B = RandomText(Rng, Alphabet, MaxLength);
        std::u16string WA, WB;
        int Ours3, Ours2;
        if constexpr (std::is_same_v<TString, std::string>) {
            WA = Cp1252ToUtf16(A), WB = Cp1252ToUtf16(B);
            Ours3 = CollateAnsi(A, B, false), Ours2 = CollateAnsi(A, B, true);
        } else {
            WA = A, WB = B;
            Ours3 = CollateWide(A, B, false), Ours2 = CollateWide(A, B, true);
        }
        const int Icu3 = IcuCompare(Tertiary.get(), WA, WB);
        const int Icu2 = IcuCompare(Secondary.get(), WA, WB);
        if (Ours3 != Icu3 || Ours2 != Icu2 || CollateWide(WA, WB, false) != Icu3 ||
            CollateWide(WA, WB, true) != Icu2) {
            ++Failures;
            ADD_FAILURE() << Hex(WA) << "vs " << Hex(WB) << ": ICU " << Icu3 << "/" << Icu2
                          << ", ours " << Ours3 << "/" << Ours2;
        }
    }
}

// Every unit with table entries that ICU does not ignore.
std::u16string TestableWideUnits() {
    std::u16string Units = u"\t";
    for (int R = 0; R < CollationRangeCount; ++R)
        for (int U = std::max<int>(CollationRanges[R].First, 0x20); U <= CollationRanges[R].Last; ++U) {
            const uint16_t Index = CollationIndex[CollationRanges[R].Offset + U - CollationRanges[R].First];
            if (Index != CollationFallbackIndex && (Index & 7) != 0 && (U < 0x7F || U >= 0xA0))
                Units += static_cast<char16_t>(U);
        }
    return Units;
}

}  // namespace

TEST(Collation, AgreesWithIcuOnRandomCp1252Text) {
    ExpectMatchesIcu(TestableCp1252(), 6, 100000, 1);
}

TEST(Collation, AgreesWithIcuOnNearTies) {
    // Letters that differ only in accent, case, expansion or punctuation.
    const std::string Alphabet =
        "aA\xE4\xC4\xE1\xE0\xE2\xE5" "eE\xE9\xE8sS\xDFzZ\xE6\xC6\x9C\x8C"
        "oO\xF6\xD6 -'.1\xBD\xB9\xB2\xAA\xBA\xAD\x8A\x9A\x99tmM\x85";
    ExpectMatchesIcu(Alphabet, 5, 200000, 2);
}

TEST(Collation, AnsiTextsSharingLongPrefixesOrderAsTheirWideForms) {
    // Key texts share long leading runs (customer numbers, dates); the first
    // difference falls at every place of an eight-byte step and after it.
    // The wide comparison, which walks the texts unit by unit, is the
    // reference (ICU orders a few pairs of longer texts apart from both,
    // such as "l" before a middle dot, which the stored order keeps).
    const std::string Alphabets[] = {TestableCp1252(), "aAbB\xE4\xC4 -1\x01"};
    std::mt19937 Rng(5);
    std::uniform_int_distribution<int> Shared(0, 24);
    int Failures = 0;
    for (const std::string& Alphabet : Alphabets) {
        for (int I = 0; I < 100000 && Failures < 10; ++I) {
            const std::string A = RandomText(Rng, Alphabet, 24);
            const std::string B =
                A.substr(0, std::min<std::size_t>(A.size(), static_cast<std::size_t>(Shared(Rng)))) +
                RandomText(Rng, Alphabet, 24);
            const std::u16string WA = Cp1252ToUtf16(A), WB = Cp1252ToUtf16(B);
            for (const bool IgnoreCase : {false, true}) {
                const int Wide = CollateWide(WA, WB, IgnoreCase);
                if (CollateAnsi(A, B, IgnoreCase) != Wide || CollateAnsi(B, A, IgnoreCase) != -Wide) {
                    ++Failures;
                    ADD_FAILURE() << Hex(WA) << "vs " << Hex(WB) << (IgnoreCase ? " ignoring case" : "");
                }
            }
        }
    }
}

TEST(Collation, AgreesWithIcuOnWideText) {
    const std::u16string Alphabet = TestableWideUnits();
    EXPECT_GT(Alphabet.size(), 1500u);
    ExpectMatchesIcu(Alphabet, 5, 200000, 3);
}

TEST(Collation, AgreesWithIcuOnWideNearTies) {
    // Greek tonos and final sigma, Cyrillic short i and yo, digraphs, Vietnamese
    // stacked accents, hyphens, capital sharp s.
    const std::u16string Alphabet =
        u"\u03B1\u03AC\u0391\u0386\u03B5\u03AD\u03C3\u03C2\u03A3\u0438\u0418\u0439\u0419"
        u"\u0451\u0401\u0435\u0415aAd\u017E\u01C6\u01C4\u01C5\u0133\u0132ij\u1EA1\u1EA0\u1EA3"
        u"\u1EA5\u1EA7\u00E2 -\u2010\u2011\u2013\u00DF\u1E9Ess";
    ExpectMatchesIcu(Alphabet, 4, 200000, 4);
}

TEST(Collation, GermanOrder) {
    // Base letter first, then accent, then case (lower before upper); ß is ss.
    EXPECT_LT(CollateAnsi("a", "A"), 0);
    EXPECT_LT(CollateAnsi("A", "\xE4"), 0);
    EXPECT_LT(CollateAnsi("\xE4", "b"), 0);
    EXPECT_LT(CollateAnsi("ab", "Ab"), 0);
    EXPECT_LT(CollateAnsi("Muss", "Mu\xDF"), 0);
    EXPECT_LT(CollateAnsi("Mu\xDF", "Mut"), 0);
    EXPECT_LT(CollateAnsi("Mueller", "Muller"), 0);
    EXPECT_LT(CollateAnsi("Muller", "M\xFCller"), 0);
    EXPECT_LT(CollateAnsi(" ", "-"), 0);
    EXPECT_LT(CollateAnsi("-", "1"), 0);
    EXPECT_LT(CollateAnsi("9", "a"), 0);
    EXPECT_EQ(CollateAnsi("M\xFCller", "m\xFCller", true), 0);
    EXPECT_NE(CollateAnsi("M\xFCller", "Muller", true), 0);
}

TEST(Collation, ControlCharactersAreNotIgnored) {
    // The B-tree marks the end of a stored key prefix with character 1.
    EXPECT_GT(CollateAnsi(std::string("abc\x01", 4), "abc"), 0);
    EXPECT_LT(CollateAnsi(std::string("abc\x01", 4), "abc "), 0);
    EXPECT_LT(CollateAnsi("\x01", "\t"), 0);
    EXPECT_LT(CollateAnsi("\x01", "\x02"), 0);
    EXPECT_GT(CollateAnsi(std::string("abc\x01", 4), "abc", true), 0);
    EXPECT_GT(CollateWide(u"abc\x01", u"abc"), 0);
}

TEST(Collation, WideUnitsBeyondTheTablesSortAfterAndByUnit) {
    EXPECT_LT(CollateWide(u"z", u"\x0410"), 0);    // Latin before Cyrillic, as in ICU
    EXPECT_LT(CollateWide(u"\x044F", u"\x05D0"), 0);  // Hebrew has no table entries
    EXPECT_LT(CollateWide(u"\x05D0", u"\x4E2D"), 0);
    EXPECT_LT(CollateWide(u"\x4E2D", u"\xD83D\xDE00"), 0);
    EXPECT_EQ(CollateWide(u"\x4E2D", u"\x4E2D"), 0);
    EXPECT_NE(CollateWide(u"a\x0308", u"\x00E4"), 0);  // combining marks sort by unit
}

TEST(Collation, CompareStringShape) {
    EXPECT_EQ(EngineCompareStringA(LOCALE_USER_DEFAULT, SORT_STRINGSORT, "abc", -1, "abd", -1),
              CSTR_LESS_THAN);
    EXPECT_EQ(EngineCompareStringA(LOCALE_USER_DEFAULT, SORT_STRINGSORT | NORM_IGNORECASE, "ABC",
                                   -1, "abc", -1),
              CSTR_EQUAL);
    EXPECT_EQ(EngineCompareStringA(0, 0, "abX", 2, "ab", -1), CSTR_EQUAL);
    EXPECT_EQ(WideCompareStringFunc(0, 0, u"b", -1, u"a", -1), CSTR_GREATER_THAN);
    EXPECT_EQ(EngineCompareStringW(0, 0, nullptr, -1, u"a", -1), 0);
}

TEST(WideCase, MapsEachUnitOnItsOwn) {
    EXPECT_EQ(UpperCaseWide(u"abc \x00E4\x00F6\x00FC\x00DF\x00FF\x0101\x03B1\x0430"),
              u"ABC \x00C4\x00D6\x00DC\x00DF\x0178\x0100\x0391\x0410");
    EXPECT_EQ(LowerCaseWide(u"ABC \x00C4\x0178\x0130\x0391"), u"abc \x00E4\x00FF" u"i\x03B1");
    EXPECT_EQ(UpperCaseWide(u""), u"");
    // A surrogate pair is left as it is, unit by unit.
    EXPECT_EQ(UpperCaseWide(u"\xD801\xDC28"), u"\xD801\xDC28");
}

TEST(Collation, BoundedAnsiTextsCompareAsTheirMeasuredTexts) {
    // Each text in a heap block of its bound's size, ended by its terminator
    // or by the block's end (a text that fills its field); the measured
    // comparison is the reference. Pairs share leading runs of every length,
    // so the first difference or end falls at each place of an eight-byte
    // step; AddressSanitizer watches the blocks' ends.
    const std::string Alphabets[] = {TestableCp1252(), "aAbB\xE4\xC4\xDF s-1\x01"};
    std::mt19937 Rng(11);
    std::uniform_int_distribution<int> Shared(0, 20);
    std::uniform_int_distribution<int> Slack(0, 3);
    const auto Place = [&](const std::string& Text) {
        // The bound: the text's bytes, and maybe its terminator and more.
        const std::size_t Bound = Text.size() + static_cast<std::size_t>(Slack(Rng));
        auto Block = std::make_unique<char[]>(std::max<std::size_t>(Bound, 1));
        std::memset(Block.get(), 0, std::max<std::size_t>(Bound, 1));
        std::memcpy(Block.get(), Text.data(), Text.size());
        return std::make_pair(std::move(Block), Bound);
    };
    int Failures = 0;
    for (const std::string& Alphabet : Alphabets) {
        for (int I = 0; I < 50000 && Failures < 10; ++I) {
            const std::string A = RandomText(Rng, Alphabet, 20);
            const std::string B =
                A.substr(0, std::min<std::size_t>(A.size(), static_cast<std::size_t>(Shared(Rng)))) +
                RandomText(Rng, Alphabet, 4);
            const auto [BlockA, BoundA] = Place(A);
            const auto [BlockB, BoundB] = Place(B);
            for (const bool IgnoreCase : {false, true}) {
                const int Want = CollateAnsi(A, B, IgnoreCase);
                if (CollateAnsiBounded(BlockA.get(), BoundA, BlockB.get(), BoundB, IgnoreCase) != Want ||
                    CollateAnsiBounded(BlockB.get(), BoundB, BlockA.get(), BoundA, IgnoreCase) != -Want) {
                    ++Failures;
                    ADD_FAILURE() << "'" << A << "' vs '" << B << "'" << (IgnoreCase ? " ignoring case" : "");
                }
            }
        }
    }
    // A bound shorter than the text cuts it there.
    EXPECT_EQ(CollateAnsiBounded("abcX", 3, "abcY", 3, false), 0);
    EXPECT_EQ(CollateAnsiBounded("abc", 3, "abc", 4, false), 0);
    EXPECT_EQ(CollateAnsiBounded("ab", 2, "abc", 4, false), -1);
    EXPECT_EQ(CollateAnsiBounded("", 0, "", 1, false), 0);
}

// Texts the collation calls equal, with or without case, hash alike by
// their primary weights: every pair of single CP1252 characters and wide
// units of the tables' blocks, a character against two letters (ß and
// "ss"), and random texts against their case-changed forms. Texts that
// differ in their base letters mostly hash apart.
TEST(Collation, PrimaryHashesAgreeWhereTextsCollateEqual) {
    std::vector<std::string> Texts;
    for (int C = 1; C < 256; ++C) Texts.emplace_back(1, static_cast<char>(C));
    const std::string Letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const size_t Singles = Texts.size();
    for (char A : Letters) {
        for (char B : Letters) Texts.push_back(std::string{A, B});
    }
    const auto Hash = [](const std::string& S) { return CollationPrimaryHashAnsi(S.data(), S.size()); };
    int32_t Equal = 0;
    for (size_t I = 0; I < Singles; ++I) {
        for (size_t J = 0; J < Texts.size(); ++J) {
            if (CollateAnsi(Texts[I], Texts[J], true) != 0) continue;
            ++Equal;
            EXPECT_EQ(Hash(Texts[I]), Hash(Texts[J])) << int(uint8_t(Texts[I][0])) << " " << Texts[J];
        }
    }
    EXPECT_GT(Equal, 300);
    for (char16_t A = 1; A < 0x500; ++A) {
        for (char16_t B = 1; B < 0x500; ++B) {
            if (A == B || CollateWide(&A, 1, &B, 1, true) != 0) continue;
            EXPECT_EQ(CollationPrimaryHashWide(&A, 1), CollationPrimaryHashWide(&B, 1))
                << int(A) << " " << int(B);
        }
    }
    std::mt19937 Random(78);
    for (int I = 0; I < 2000; ++I) {
        std::string Text;
        while (Text.size() < 30) {
            const auto C = static_cast<unsigned char>(32 + Random() % 224);
            // The five bytes CP1252 leaves undefined have no wide form.
            if (C != 0x81 && C != 0x8D && C != 0x8F && C != 0x90 && C != 0x9D) {
                Text += static_cast<char>(C);
            }
        }
        std::string Upper = Text;
        for (char& C : Upper) C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
        ASSERT_EQ(CollateAnsi(Text, Upper, true), 0) << Text;
        EXPECT_EQ(Hash(Text), Hash(Upper)) << Text;
        // The same text as wide units hashes as its ANSI form.
        const std::u16string Wide = Cp1252ToUtf16(Text);
        EXPECT_EQ(CollationPrimaryHashWide(Wide.data(), Wide.size()), Hash(Text)) << Text;
    }
    EXPECT_NE(Hash("customer 1001"), Hash("customer 1002"));
    EXPECT_NE(Hash("ab"), Hash("ba"));
}

// The hash takes plain characters four at a time: a character of two
// primary weights (ß has those of "ss"; the two differ only past the
// primary level), at every place in a run of plain ones, must hash as the
// same weights spelled otherwise, and texts that differ anywhere in a long
// run still hash apart.
TEST(Collation, PrimaryHashesAgreeWhereverAnExpansionFalls) {
    const auto Hash = [](const std::string& S) { return CollationPrimaryHashAnsi(S.data(), S.size()); };
    const std::string Run = "abcdefghij";
    for (size_t Before = 0; Before <= 9; ++Before) {
        for (size_t After = 0; After <= 9; ++After) {
            const std::string Head = Run.substr(0, Before), Tail = Run.substr(10 - After);
            const std::string Sharp = Head + "\xDF" + Tail, Double = Head + "ss" + Tail;
            EXPECT_EQ(Hash(Sharp), Hash(Double)) << Before << " " << After;
            const std::u16string Wide = Cp1252ToUtf16(Sharp);
            EXPECT_EQ(CollationPrimaryHashWide(Wide.data(), Wide.size()), Hash(Double)) << Sharp;
        }
    }
    std::string Long(400, 'q');
    const uint64_t Plain = Hash(Long);
    for (size_t At = 0; At < Long.size(); At += 37) {
        std::string Changed = Long;
        Changed[At] = 'r';
        EXPECT_NE(Hash(Changed), Plain) << At;
    }
}
