// LIKE patterns, escapes, case and patterns that defeat naive backtracking.
#include "db/foundation/text/like.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "db/foundation/text/collation.h"

TEST(Like, Patterns) {
    const struct {
        const char* Text;
        const char* Pattern;
        bool Match;
    } Cases[] = {
        {"abc", "a%", true},
        {"abc", "%c", true},
        {"abc", "a_c", true},
        {"abc", "%", true},
        {"abc", "%%", true},
        {"abc", "abc%%", true},
        {"", "%", true},
        {"", "%%", true},
        {"", "_", false},
        {"", "", true},
        {"a", "", false},
        {"abc", "ab", false},
        {"abc", "a%b", false},
        {"abc", "%b%", true},
        {"abc", "___", true},
        {"abc", "____", false},
        {"aXbXc", "a%b%c", true},
        {"abc", "ABC", false},
        {"ab", "a\xE4", false},
        {"Stra\xDF"
         "e",
         "Stra_e", true},
        {"ss", "\xDF", false},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(MatchLikePattern(C.Text, C.Pattern, false, 0, false), C.Match)
            << C.Text << " LIKE " << C.Pattern;
    EXPECT_TRUE(MatchLikePattern("ABC", "abc", false, 0, true));
    EXPECT_TRUE(MatchLikePattern("\xC4rger", "\xE4%", false, 0, true));
    EXPECT_FALSE(MatchLikePattern("Arger", "\xE4%", false, 0, true));
}

// The tokens of a pattern are kept from one call to the next: every change
// of pattern, escape or case between two calls must still count.
TEST(Like, EachCallMatchesItsOwnPattern) {
    const struct {
        const char* Text;
        const char* Pattern;
        bool UseEscape;
        char Escape;
        bool NoCase;
        bool Match;
    } Calls[] = {
        {"a77b", "%77%", false, 0, false, true},
        {"a78b", "%77%", false, 0, false, false},
        {"a78b", "%78%", false, 0, false, true},
        {"a78b", "%77%", false, 0, false, false},
        {"ABC", "abc", false, 0, false, false},
        {"ABC", "abc", false, 0, true, true},
        {"ABC", "abc", false, 0, false, false},
        {"a%", "a!%", true, '!', false, true},
        {"ab", "a!%", true, '!', false, false},
        {"ab", "a!%", true, '#', false, false},
        {"a!x", "a!%", true, '#', false, true},
        {"a!x", "a!%", false, 0, false, true},
        {"a%", "a!%", true, '!', false, true},
        {"ab", "a!%", false, '!', false, false},
        {"a!b", "a!%", false, '!', false, true},
        {"abc", "ab", false, 0, false, false},
        {"abc", "abc", false, 0, false, true},
    };
    for (const auto& C : Calls)
        EXPECT_EQ(MatchLikePattern(C.Text, C.Pattern, C.UseEscape, C.Escape, C.NoCase), C.Match)
            << C.Text << " LIKE " << C.Pattern;
    // A pattern that is a prefix of the one kept, and text held in a buffer
    // changed in place between the calls.
    std::string Pattern = "%77%";
    EXPECT_TRUE(MatchLikePattern("x77", Pattern, false, 0, false));
    Pattern[1] = '8';
    EXPECT_FALSE(MatchLikePattern("x77", Pattern, false, 0, false));
    EXPECT_TRUE(MatchLikePattern("x87", Pattern, false, 0, false));
    EXPECT_FALSE(MatchLikePattern("x87", std::string_view(Pattern).substr(0, 2), false, 0, false));
    EXPECT_TRUE(MatchLikePattern("x8", std::string_view(Pattern).substr(0, 2), false, 0, false));
}

TEST(Like, Escape) {
    EXPECT_TRUE(MatchLikePattern("a%", "a!%", true, '!', false));
    EXPECT_FALSE(MatchLikePattern("ab", "a!%", true, '!', false));
    EXPECT_TRUE(MatchLikePattern("a_b", "a!_b", true, '!', false));
    EXPECT_FALSE(MatchLikePattern("axb", "a!_b", true, '!', false));
    EXPECT_TRUE(MatchLikePattern("a!b", "a!!b", true, '!', false));
    EXPECT_FALSE(MatchLikePattern("a", "a!", true, '!', false));  // escape with nothing after
    EXPECT_FALSE(MatchLikePattern("ab", "%!", true, '!', false));
    EXPECT_TRUE(MatchLikePattern("a!%", "a!%", false, '!', false));
}

TEST(Like, Wide) {
    EXPECT_TRUE(MatchLikePatternWide(u"abc", u"a%", false, 0, false));
    EXPECT_TRUE(MatchLikePatternWide(u"\x0416\x0410", u"_\x0410", false, 0, false));
    EXPECT_TRUE(MatchLikePatternWide(u"ABC", u"a_c", false, 0, true));
    EXPECT_FALSE(MatchLikePatternWide(u"ABC", u"a_c", false, 0, false));
    EXPECT_TRUE(MatchLikePatternWide(u"a%", u"a!%", true, u'!', false));
    EXPECT_FALSE(MatchLikePatternWide(u"", u"_", false, 0, false));
}

TEST(Like, NoExponentialBacktracking) {
    // Naive recursion takes about C(n, k) steps here; these must be instant.
    const std::string Text(5000, 'a');
    EXPECT_FALSE(MatchLikePattern(Text, "%a%a%a%a%a%a%a%a%a%a%a%a%b", false, 0, false));
    EXPECT_TRUE(MatchLikePattern(Text + "b", "%a%a%a%a%a%a%a%a%a%a%a%a%b", false, 0, true));
    const std::u16string Wide(3000, u'a');
    EXPECT_FALSE(MatchLikePatternWide(Wide, u"%a%a%a%a%a%a%a%a%_b", false, 0, true));
}

TEST(Like, OneCharacterMatchesWhatTheCollationFindsEqual) {
    // Pattern characters compare through rows worked out once per
    // character: they must agree with the collation for every pair.
    for (const bool IgnoreCase : {false, true}) {
        for (int P = 0; P < 256; ++P) {
            const char Pattern = static_cast<char>(P);
            if (Pattern == '%' || Pattern == '_') continue;
            for (int T = 0; T < 256; ++T) {
                const char Text = static_cast<char>(T);
                const bool Equal =
                    Text == Pattern || CollateAnsi(&Text, 1, &Pattern, 1, IgnoreCase) == 0;
                ASSERT_EQ(MatchLikePattern(std::string(1, Text), std::string(1, Pattern), false, 0,
                                           IgnoreCase),
                          Equal)
                    << T << " LIKE " << P << (IgnoreCase ? " ignoring case" : "");
            }
        }
    }
}

namespace like_reference {

// Whole-table matching of text against pattern, position by position,
// with the collation asked for every literal: slow and plainly right.
bool Matches(const std::string& Text, const std::string& Pattern, bool UseEscape, char Escape,
             bool NoCase) {
    struct TItem {
        int Kind;  // 0 run, 1 one, 2 literal, 3 never
        char Char;
    };
    std::vector<TItem> Items;
    for (size_t I = 0; I < Pattern.size(); ++I) {
        const char C = Pattern[I];
        if (C == '%') {
            Items.push_back({0, C});
        } else if (C == '_') {
            Items.push_back({1, C});
        } else if (UseEscape && C == Escape) {
            if (++I < Pattern.size()) {
                Items.push_back({2, Pattern[I]});
            } else {
                Items.push_back({3, C});
            }
        } else {
            Items.push_back({2, C});
        }
    }
    // Can[i][j]: the first i items match the first j characters.
    std::vector<std::vector<bool>> Can(Items.size() + 1, std::vector<bool>(Text.size() + 1));
    Can[0][0] = true;
    for (size_t I = 1; I <= Items.size(); ++I) {
        const TItem& Item = Items[I - 1];
        for (size_t J = 0; J <= Text.size(); ++J) {
            if (Item.Kind == 0) {
                Can[I][J] = Can[I - 1][J] || (J > 0 && Can[I][J - 1]);
            } else if (J > 0 && Can[I - 1][J - 1]) {
                const char T = Text[J - 1];
                Can[I][J] = Item.Kind == 1 ||
                            (Item.Kind == 2 &&
                             (T == Item.Char || CollateAnsi(&T, 1, &Item.Char, 1, NoCase) == 0));
            }
        }
    }
    return Can[Items.size()][Text.size()];
}

}  // namespace like_reference

// One prepared pattern serves many texts and is made again for every
// change of pattern, escape or case; its byte searches for "%piece%"
// patterns and its general matcher must agree with matching by the table.
TEST(Like, PreparedPatternAgreesWithTheReference) {
    const std::string Alphabet = "aA77b%_!\xE4\xC4";
    std::mt19937 Random(28);
    auto RandomText = [&](size_t MaxLength, bool Wild) {
        std::string Text;
        const size_t Length = Random() % (MaxLength + 1);
        for (size_t I = 0; I < Length; ++I) {
            char C = Alphabet[Random() % Alphabet.size()];
            if (!Wild && (C == '%' || C == '_')) C = 'b';
            Text += C;
        }
        return Text;
    };
    TAnsiLikePattern Prepared;
    for (int Round = 0; Round < 3000; ++Round) {
        std::string Pattern = RandomText(6, true);
        // Half the patterns are the common shape: pieces between runs.
        if (Round % 2 == 0) {
            Pattern = (Random() % 2 ? "%" : "") + RandomText(3, false) +
                      (Random() % 2 ? "%" : "") + RandomText(2, false) +
                      (Random() % 2 ? "%" : "");
        }
        const bool UseEscape = Random() % 4 == 0;
        const bool NoCase = Random() % 2 == 0;
        Prepared.Prepare(Pattern, UseEscape, '!', NoCase);
        for (int T = 0; T < 8; ++T) {
            const std::string Text = RandomText(8, true);
            const bool Expected = like_reference::Matches(Text, Pattern, UseEscape, '!', NoCase);
            ASSERT_EQ(Prepared.Matches(Text), Expected)
                << "'" << Text << "' LIKE '" << Pattern << "'" << (UseEscape ? " ESCAPE '!'" : "")
                << (NoCase ? " ignoring case" : "");
            ASSERT_EQ(MatchLikePattern(Text, Pattern, UseEscape, '!', NoCase), Expected);
        }
    }
}

// Each form the prepared pattern takes: a whole text, a head, a tail, one
// piece searched as bytes, pieces placed one after the other, pieces with
// "_" or with letters that equal others (case, accents), and an escape left
// without its character.
TEST(Like, EveryFormOfPreparedPattern) {
    const struct {
        const char* Text;
        const char* Pattern;
        bool NoCase;
        bool Match;
    } Cases[] = {
        {"abc", "abc", false, true},        {"abcd", "abc", false, false},
        {"ab", "abc", false, false},        {"aBc", "abc", true, true},
        {"abc", "ab%", false, true},        {"xabc", "ab%", false, false},
        {"abc", "%bc", false, true},        {"abcx", "%bc", false, false},
        {"abc", "%b%", false, true},        {"b", "%b%", false, true},
        {"", "%b%", false, false},          {"aaab", "%ab%", false, true},
        {"aaa", "%aa%", false, true},       {"a7a77", "%77%", false, true},
        {"7a7", "%77%", false, false},      {"xAbx", "%aB%", true, true},
        {"xAbx", "%aB%", false, false},     {"x\xC4x", "%\xE4%", true, true},
        {"x\xC4x", "%\xE4%", false, false}, {"aba", "ab%ba", false, false},
        {"abba", "ab%ba", false, true},     {"ab", "a%%b", false, true},
        {"acb", "a%_%b", false, true},      {"ab", "a%_%b", false, false},
        {"xaybzc", "%a%b%c%", false, true}, {"xaybzc", "%a%c%b%", false, false},
        {"abcabd", "%ab_%abd", false, true}, {"abd", "%ab_%abd", false, false},
        {"abab", "%a_a%", false, true},    {"abab", "%b_b", false, true},
        {"q1q2q3", "q_q%q_", false, true},  {"q1q2", "q_q%q_", false, false},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(MatchLikePattern(C.Text, C.Pattern, false, 0, C.NoCase), C.Match)
            << C.Text << " LIKE " << C.Pattern << (C.NoCase ? " ignoring case" : "");
    EXPECT_FALSE(MatchLikePattern("ab!", "%b!", true, '!', false));
    EXPECT_FALSE(MatchLikePattern("", "!", true, '!', false));
    EXPECT_TRUE(MatchLikePattern("x%y", "%!%%", true, '!', false));
    EXPECT_FALSE(MatchLikePattern("xy", "%!%%", true, '!', false));
    // Bytes past a zero byte are text like any other to the matcher.
    EXPECT_TRUE(MatchLikePattern(std::string_view("a\0b", 3), "%b", false, 0, false));
    EXPECT_TRUE(MatchLikePattern(std::string_view("a\0b", 3), "a_b", false, 0, false));
}

// Longer texts and patterns of several pieces, some with "_" and some with
// letters of both cases, against matching by the table.
TEST(Like, ManyPiecesAgreeWithTheReference) {
    const std::string Alphabet = "abAB7_\xE4\xC4";
    std::mt19937 Random(2809);
    auto Piece = [&](size_t MaxLength) {
        std::string Text;
        const size_t Length = 1 + Random() % MaxLength;
        for (size_t I = 0; I < Length; ++I) Text += Alphabet[Random() % Alphabet.size()];
        return Text;
    };
    for (int Round = 0; Round < 4000; ++Round) {
        std::string Pattern = Random() % 2 ? "%" : "";
        const int Pieces = 1 + static_cast<int>(Random() % 4);
        for (int P = 0; P < Pieces; ++P) {
            if (P > 0) Pattern += Random() % 3 ? "%" : "%%";
            Pattern += Piece(3);
        }
        if (Random() % 2) Pattern += "%";
        const bool NoCase = Random() % 2 == 0;
        for (int T = 0; T < 6; ++T) {
            std::string Text;
            const size_t Length = Random() % 25;
            for (size_t I = 0; I < Length; ++I) {
                char C = Alphabet[Random() % Alphabet.size()];
                if (C == '_') C = 'a';
                Text += C;
            }
            ASSERT_EQ(MatchLikePattern(Text, Pattern, false, 0, NoCase),
                      like_reference::Matches(Text, Pattern, false, 0, NoCase))
                << "'" << Text << "' LIKE '" << Pattern << "'" << (NoCase ? " ignoring case" : "");
        }
    }
}
