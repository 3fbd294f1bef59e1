// The LIKE matcher: pattern tokens, then a greedy match with one backtrack point.
#include "db/foundation/text/like.h"

#include <bitset>
#include <mutex>
#include <string>
#include <vector>

#include "db/foundation/text/collation.h"

namespace {

// An escape character at the very end leaves nothing to compare: that token
// never matches.
template <class TChar>
void Tokenize(std::basic_string_view<TChar> Pattern, bool UseEscape, TChar EscapeChar,
              std::vector<like_detail::TToken<TChar>>& Tokens) {
    Tokens.clear();
    for (std::size_t I = 0; I < Pattern.size(); ++I) {
        const TChar C = Pattern[I];
        if (C == TChar('%')) {
            // Adjacent runs match what one run matches.
            if (Tokens.empty() || Tokens.back().Kind != like_detail::TTokenKind::AnyRun)
                Tokens.push_back({like_detail::TTokenKind::AnyRun, C});
        } else if (C == TChar('_')) {
            Tokens.push_back({like_detail::TTokenKind::AnyOne, C});
        } else if (UseEscape && C == EscapeChar) {
            if (++I < Pattern.size())
                Tokens.push_back({like_detail::TTokenKind::Literal, Pattern[I]});
            else
                Tokens.push_back({like_detail::TTokenKind::Never, C});
        } else {
            Tokens.push_back({like_detail::TTokenKind::Literal, C});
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
bool Match(std::basic_string_view<TChar> Text, const std::vector<like_detail::TToken<TChar>>& Tokens,
           TEqual Equal) {
    std::size_t T = 0, P = 0;
    std::size_t StarP = SIZE_MAX, StarT = 0;
    while (T < Text.size()) {
        if (P < Tokens.size()) {
            const like_detail::TToken<TChar>& K = Tokens[P];
            if (K.Kind == like_detail::TTokenKind::AnyRun) {
                StarP = P++;
                StarT = T;
                continue;
            }
            if (K.Kind == like_detail::TTokenKind::AnyOne ||
                (K.Kind == like_detail::TTokenKind::Literal && Equal(Text[T], K))) {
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
    while (P < Tokens.size() && Tokens[P].Kind == like_detail::TTokenKind::AnyRun) ++P;
    return P == Tokens.size();
}

}  // namespace

void TAnsiLikePattern::Prepare(std::string_view Pattern, bool UseEscape, char EscapeChar,
                               bool CaseInsensitive) {
    if (Valid && KeptUseEscape == UseEscape && KeptCaseInsensitive == CaseInsensitive &&
        (!UseEscape || KeptEscape == EscapeChar) && KeptPattern == Pattern) {
        return;
    }
    Valid = false;
    Tokenize<char>(Pattern, UseEscape, EscapeChar, Tokens);
    ByPieces = true;
    HasRun = false;
    Pieces.clear();
    bool PieceOpen = false;
    for (like_detail::TToken<char>& Token : Tokens) {
        switch (Token.Kind) {
            case like_detail::TTokenKind::Literal:
                Token.Same = &AnsiEqualRows().Row(Token.Char, CaseInsensitive);
                // Only a character that equals nothing but itself is found
                // by a byte search.
                if (Token.Same->count() != 1) ByPieces = false;
                if (!PieceOpen) Pieces.emplace_back();
                Pieces.back() += Token.Char;
                PieceOpen = true;
                break;
            case like_detail::TTokenKind::AnyRun:
                HasRun = true;
                PieceOpen = false;
                break;
            default:
                ByPieces = false;
                break;
        }
    }
    LeadingRun = !Tokens.empty() && Tokens.front().Kind == like_detail::TTokenKind::AnyRun;
    TrailingRun = !Tokens.empty() && Tokens.back().Kind == like_detail::TTokenKind::AnyRun;
    KeptPattern.assign(Pattern);
    KeptUseEscape = UseEscape;
    KeptEscape = EscapeChar;
    KeptCaseInsensitive = CaseInsensitive;
    Valid = true;
}

bool TAnsiLikePattern::MatchesPieces(std::string_view Text) const {
    if (!HasRun) return Pieces.empty() ? Text.empty() : Text == Pieces.front();
    // With a run in the pattern, a piece stands before it unless the
    // pattern starts with it, and after it unless the pattern ends with it.
    size_t Begin = 0;
    size_t End = Text.size();
    size_t First = 0;
    size_t Last = Pieces.size();
    if (!LeadingRun) {
        const std::string& Head = Pieces[First++];
        if (Text.substr(0, Head.size()) != Head) return false;
        Begin = Head.size();
    }
    if (!TrailingRun) {
        const std::string& Tail = Pieces[--Last];
        if (End - Begin < Tail.size() || Text.substr(End - Tail.size()) != Tail) return false;
        End -= Tail.size();
    }
    // The pieces between runs: the earliest place of each leaves the most
    // room for the next.
    for (size_t I = First; I < Last; ++I) {
        const size_t Found = Text.substr(0, End).find(Pieces[I], Begin);
        if (Found == std::string_view::npos) return false;
        Begin = Found + Pieces[I].size();
    }
    return true;
}

bool TAnsiLikePattern::Matches(std::string_view Text) const {
    if (ByPieces) return MatchesPieces(Text);
    return Match<char>(Text, Tokens, [](char A, const like_detail::TToken<char>& K) {
        return A == K.Char || (*K.Same)[static_cast<unsigned char>(A)];
    });
}

bool MatchLikePattern(std::string_view Text, std::string_view Pattern, bool UseEscape,
                      char EscapeChar, bool CaseInsensitive) {
    thread_local TAnsiLikePattern Kept;
    Kept.Prepare(Pattern, UseEscape, EscapeChar, CaseInsensitive);
    return Kept.Matches(Text);
}

bool MatchLikePatternWide(std::u16string_view Text, std::u16string_view Pattern, bool UseEscape,
                          char16_t EscapeChar, bool CaseInsensitive) {
    std::vector<like_detail::TToken<char16_t>> Tokens;
    Tokenize<char16_t>(Pattern, UseEscape, EscapeChar, Tokens);
    const uint32_t Flags = SORT_STRINGSORT | (CaseInsensitive ? NORM_IGNORECASE : 0);
    return Match<char16_t>(Text, Tokens, [Flags](char16_t A, const like_detail::TToken<char16_t>& K) {
        const char16_t B = K.Char;
        return A == B ||
               WideCompareStringFunc(LOCALE_USER_DEFAULT, Flags, &A, 1, &B, 1) == CSTR_EQUAL;
    });
}
