// SQL LIKE matching for ANSI (CP1252) and wide text.
//
// "%" matches any run of characters (the empty one too), "_" exactly one, and
// the escape character makes the next pattern character literal. Characters
// compare through the engine collation, one against one, ignoring case when
// asked; only "equal" matches. The matcher backtracks only to the last "%",
// so its work is at most text length times pattern length, whatever the
// pattern (no exponential blow-up on patterns like "%a%a%a%b").
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

bool MatchLikePattern(std::string_view Text, std::string_view Pattern, bool UseEscape,
                      char EscapeChar, bool CaseInsensitive);
bool MatchLikePatternWide(std::u16string_view Text, std::u16string_view Pattern, bool UseEscape,
                          char16_t EscapeChar, bool CaseInsensitive);

namespace like_detail {

enum class TTokenKind : uint8_t { AnyRun, AnyOne, Literal, Never };

template <class TChar>
struct TToken {
    TTokenKind Kind;
    TChar Char;
    // ANSI literals: the characters equal to Char.
    const std::bitset<256>* Same = nullptr;
};

}  // namespace like_detail

// An ANSI pattern made ready once for the many texts a filter matches it
// against (MatchLikePattern's results). Prepare keeps the form of the last
// pattern with everything it was made from and makes it again only when
// any of it differs. A pattern of literals that equal only themselves,
// with "%" between them (the common "%text%", "text%", "%text"), matches
// as searches for its pieces; every other pattern goes through the
// general matcher.
class TAnsiLikePattern {
public:
    void Prepare(std::string_view Pattern, bool UseEscape, char EscapeChar, bool CaseInsensitive);
    bool Matches(std::string_view Text) const;

private:
    bool MatchesPieces(std::string_view Text) const;

    std::string KeptPattern;
    bool KeptUseEscape = false;
    char KeptEscape = 0;
    bool KeptCaseInsensitive = false;
    bool Valid = false;
    std::vector<like_detail::TToken<char>> Tokens;
    // The pieces form: set when every token is a run or an exact literal.
    bool ByPieces = false;
    bool HasRun = false;
    bool LeadingRun = false;
    bool TrailingRun = false;
    std::vector<std::string> Pieces;
};
