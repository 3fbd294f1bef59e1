// SQL LIKE matching for ANSI (CP1252) and wide text.
//
// "%" matches any run of characters (the empty one too), "_" exactly one, and
// the escape character makes the next pattern character literal. Characters
// compare through the engine collation, one against one, ignoring case when
// asked; only "equal" matches. Neither matcher tries a place twice (the wide
// one backtracks only to the last "%", the ANSI one places each piece
// between runs at its earliest place), so the work is at most text length
// times pattern length, whatever the pattern (no exponential blow-up on
// patterns like "%a%a%a%b").
#pragma once

#include <bitset>
#include <cstdint>
#include <cstring>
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
// any of it differs.
//
// Every pattern is a row of segments of fixed length (literals and "_")
// with runs ("%") between them. A segment at the pattern's start or end
// must stand at the text's start or end; every other one is placed at its
// earliest place after the one before, which leaves the most room for the
// rest, so no match is ever tried twice. A segment whose characters equal
// only themselves is compared (and searched) as bytes; "%piece%" of such
// characters, the usual filter, is one byte search inline.
class TAnsiLikePattern {
public:
    void Prepare(std::string_view Pattern, bool UseEscape, char EscapeChar, bool CaseInsensitive);
    bool Matches(std::string_view Text) const {
        if (Form == TForm::ContainsBytes) return ContainsPiece(Text, Segments.front());
        return MatchesSegments(Text);
    }

private:
    enum class TForm : uint8_t { ContainsBytes, Segments };
    struct TSegment {
        // Its tokens: Tokens[First, First + Length), one character each.
        uint32_t First = 0;
        uint32_t Length = 0;
        // Every token a literal equal only to itself: Bytes holds them.
        bool Exact = false;
        std::string Bytes;
    };

    bool MatchesSegments(std::string_view Text) const;
    bool SegmentAt(const TSegment& Segment, const char* At) const;
    // The earliest place of Segment in Text[Begin, End); npos when none.
    size_t FindSegment(const TSegment& Segment, std::string_view Text, size_t Begin,
                       size_t End) const;
    static bool ContainsPiece(std::string_view Text, const TSegment& Piece) {
        const size_t Size = Piece.Bytes.size();
        if (Text.size() < Size) return false;
        const char* At = Text.data();
        const char* Last = At + (Text.size() - Size);
        const char First = Piece.Bytes[0];
        for (;;) {
            At = static_cast<const char*>(std::memchr(At, First, static_cast<size_t>(Last - At) + 1));
            if (!At) return false;
            size_t I = 1;
            while (I < Size && At[I] == Piece.Bytes[I]) ++I;
            if (I == Size) return true;
            if (At++ == Last) return false;
        }
    }

    std::string KeptPattern;
    bool KeptUseEscape = false;
    char KeptEscape = 0;
    bool KeptCaseInsensitive = false;
    bool Valid = false;
    std::vector<like_detail::TToken<char>> Tokens;
    TForm Form = TForm::Segments;
    // An escape at the pattern's very end: nothing matches.
    bool Never = false;
    bool HasRun = false;
    bool LeadingRun = false;
    bool TrailingRun = false;
    std::vector<TSegment> Segments;
};
