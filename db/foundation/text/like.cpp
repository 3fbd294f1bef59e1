// The LIKE matcher: pattern tokens, then a greedy match with one backtrack point.
#include "db/foundation/text/like.h"

#include <string>
#include <vector>

#include "db/foundation/text/collation.h"

namespace {

enum class TTokenKind { AnyRun, AnyOne, Literal, Never };

template <class TChar>
struct TToken {
    TTokenKind Kind;
    TChar Char;
};

// An escape character at the very end leaves nothing to compare: that token
// never matches.
template <class TChar>
std::vector<TToken<TChar>> Tokenize(std::basic_string_view<TChar> Pattern, bool UseEscape,
                                    TChar EscapeChar) {
    std::vector<TToken<TChar>> Tokens;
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
    return Tokens;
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
            if (K.Kind == TTokenKind::AnyOne || (K.Kind == TTokenKind::Literal && Equal(Text[T], K.Char))) {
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
    const auto Tokens = Tokenize<char>(Pattern, UseEscape, EscapeChar);
    return Match<char>(Text, Tokens, [CaseInsensitive](char A, char B) {
        return A == B || CollateAnsi(&A, 1, &B, 1, CaseInsensitive) == 0;
    });
}

bool MatchLikePatternWide(std::u16string_view Text, std::u16string_view Pattern, bool UseEscape,
                          char16_t EscapeChar, bool CaseInsensitive) {
    const auto Tokens = Tokenize<char16_t>(Pattern, UseEscape, EscapeChar);
    const uint32_t Flags = SORT_STRINGSORT | (CaseInsensitive ? NORM_IGNORECASE : 0);
    return Match<char16_t>(Text, Tokens, [Flags](char16_t A, char16_t B) {
        return A == B ||
               WideCompareStringFunc(LOCALE_USER_DEFAULT, Flags, &A, 1, &B, 1) == CSTR_EQUAL;
    });
}
