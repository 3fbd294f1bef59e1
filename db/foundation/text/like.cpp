// The LIKE matcher: pattern tokens, then a greedy match with one backtrack point.
#include "db/foundation/text/like.h"

#include <bitset>
#include <mutex>
#include <string>
#include <vector>

#include "db/foundation/text/collation.h"

namespace {

enum class TTokenKind { AnyRun, AnyOne, Literal, Never };

template <class TChar>
struct TToken {
    TTokenKind Kind;
    TChar Char;
    // ANSI literals: the characters equal to Char.
    const std::bitset<256>* Same = nullptr;
};

// An escape character at the very end leaves nothing to compare: that token
// never matches.
template <class TChar>
void Tokenize(std::basic_string_view<TChar> Pattern, bool UseEscape, TChar EscapeChar,
              std::vector<TToken<TChar>>& Tokens) {
    Tokens.clear();
    for (std::size_t I = 0; I < Pattern.size(); ++I) {
        const TChar C = Pattern[I];
        if (C == TChar('%')) {
            // Adjacent runs match what one run matches.
            if (Tokens.empty() || Tokens.back().Kind != TTokenKind::AnyRun)
                Tokens.push_back({TTokenKind::AnyRun, C});
        } else if (C == TChar('_')) {
            Tokens.push_back({TTokenKind::AnyOne, C});
        } else if (UseEscape && C == EscapeChar) {
            if (++I < Pattern.size())
                Tokens.push_back({TTokenKind::Literal, Pattern[I]});
            else
                Tokens.push_back({TTokenKind::Never, C});
        } else {
            Tokens.push_back({TTokenKind::Literal, C});
        }
    }
}

// The CP1252 characters the collation finds equal to one character, for
// each case mode. The collation is fixed, so a row, once worked out for a
// pattern character, serves every later match; a scan over a table then
// compares by a bit test instead of a collation call per character.
class TAnsiEqualRows {
public:
    const std::bitset<256>& Row(char C, bool CaseInsensitive) {
        const auto Index = static_cast<unsigned char>(C);
        const int Mode = CaseInsensitive ? 1 : 0;
        std::call_once(Done[Mode][Index], [&] {
            std::bitset<256>& R = Rows[Mode][Index];
            for (int Other = 0; Other < 256; ++Other) {
                const char A = static_cast<char>(Other);
                R[static_cast<size_t>(Other)] =
                    A == C || CollateAnsi(&A, 1, &C, 1, CaseInsensitive) == 0;
            }
        });
        return Rows[Mode][Index];
    }

private:
    std::once_flag Done[2][256];
    std::bitset<256> Rows[2][256];
};

TAnsiEqualRows& AnsiEqualRows() {
    static TAnsiEqualRows Rows;
    return Rows;
}

template <class TChar, class TEqual>
bool Match(std::basic_string_view<TChar> Text, const std::vector<TToken<TChar>>& Tokens,
           TEqual Equal) {
    std::size_t T = 0, P = 0;
    std::size_t StarP = SIZE_MAX, StarT = 0;
    while (T < Text.size()) {
        if (P < Tokens.size()) {
            const TToken<TChar>& K = Tokens[P];
            if (K.Kind == TTokenKind::AnyRun) {
                StarP = P++;
                StarT = T;
                continue;
            }
            if (K.Kind == TTokenKind::AnyOne ||
                (K.Kind == TTokenKind::Literal && Equal(Text[T], K))) {
                ++T;
                ++P;
                continue;
            }
        }
        if (StarP == SIZE_MAX) return false;
        // Let the last run take one more character and try again from there.
        P = StarP + 1;
        T = ++StarT;
    }
    while (P < Tokens.size() && Tokens[P].Kind == TTokenKind::AnyRun) ++P;
    return P == Tokens.size();
}

}  // namespace

bool MatchLikePattern(std::string_view Text, std::string_view Pattern, bool UseEscape,
                      char EscapeChar, bool CaseInsensitive) {
    // A filter matches the same pattern on every row: the tokens of the last
    // pattern are kept with everything they were made from, and made again
    // only when any of it differs.
    struct TKept {
        std::string Pattern;
        bool UseEscape = false;
        char EscapeChar = 0;
        bool CaseInsensitive = false;
        bool Valid = false;
        std::vector<TToken<char>> Tokens;
    };
    thread_local TKept Kept;
    if (!Kept.Valid || Kept.UseEscape != UseEscape || Kept.CaseInsensitive != CaseInsensitive ||
        (UseEscape && Kept.EscapeChar != EscapeChar) || Kept.Pattern != Pattern) {
        Kept.Valid = false;
        Tokenize<char>(Pattern, UseEscape, EscapeChar, Kept.Tokens);
        for (TToken<char>& Token : Kept.Tokens) {
            if (Token.Kind == TTokenKind::Literal)
                Token.Same = &AnsiEqualRows().Row(Token.Char, CaseInsensitive);
        }
        Kept.Pattern.assign(Pattern);
        Kept.UseEscape = UseEscape;
        Kept.EscapeChar = EscapeChar;
        Kept.CaseInsensitive = CaseInsensitive;
        Kept.Valid = true;
    }
    return Match<char>(Text, Kept.Tokens, [](char A, const TToken<char>& K) {
        return A == K.Char || (*K.Same)[static_cast<unsigned char>(A)];
    });
}

bool MatchLikePatternWide(std::u16string_view Text, std::u16string_view Pattern, bool UseEscape,
                          char16_t EscapeChar, bool CaseInsensitive) {
    std::vector<TToken<char16_t>> Tokens;
    Tokenize<char16_t>(Pattern, UseEscape, EscapeChar, Tokens);
    const uint32_t Flags = SORT_STRINGSORT | (CaseInsensitive ? NORM_IGNORECASE : 0);
    return Match<char16_t>(Text, Tokens, [Flags](char16_t A, const TToken<char16_t>& K) {
        const char16_t B = K.Char;
        return A == B ||
               WideCompareStringFunc(LOCALE_USER_DEFAULT, Flags, &A, 1, &B, 1) == CSTR_EQUAL;
    });
}
