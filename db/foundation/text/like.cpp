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
        // Threads share the rows. call_once lets one of them fill a row while others asking for it
        // wait, and its completion makes the finished bits visible, so the row can be read
        // afterwards without a lock.
        std::call_once(Done[Mode][Index], [&] {
            std::bitset<256>& R = Rows[Mode][Index];
            for (int Other = 0; Other < 256; ++Other) {
                const char A = static_cast<char>(Other);
                // The direct comparison keeps each character in its own row whatever the collation
                // answers. A row therefore has at least one bit set, and a count of 1 means the
                // character equals only itself.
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
    // Prepared tokens keep pointers into these rows, so the table must stay in place; a static
    // lives until the program ends and is built on first use.
    static TAnsiEqualRows Rows;
    return Rows;
}

// T walks the text and P the tokens. For "aab" and "%ab", the run first takes nothing, a matches
// at 0 and b fails at 1; the run then takes one character, and a and b match at 1 and 2.
template <class TChar, class TEqual>
bool Match(std::basic_string_view<TChar> Text, const std::vector<like_detail::TToken<TChar>>& Tokens,
           TEqual Equal) {
    std::size_t T = 0, P = 0;
    // SIZE_MAX marks that no run has been met yet, so a mismatch is final.
    std::size_t StarP = SIZE_MAX, StarT = 0;
    while (T < Text.size()) {
        if (P < Tokens.size()) {
            const like_detail::TToken<TChar>& K = Tokens[P];
            if (K.Kind == like_detail::TTokenKind::AnyRun) {
                // A later run replaces the earlier one as the place to go back to. Giving the
                // earlier run more characters would only leave less text for the remaining tokens.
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
        // Reached on a mismatch, on a Never token, or when the tokens are used up while text
        // remains.
        if (StarP == SIZE_MAX) return false;
        // Let the last run take one more character and try again from there.
        P = StarP + 1;
        T = ++StarT;
    }
    while (P < Tokens.size() && Tokens[P].Kind == like_detail::TTokenKind::AnyRun) ++P;
    // The text is used up here, so the remaining tokens may only be runs, which match nothing:
    // "abc%%" accepts "abc", but "_" rejects the empty text.
    return P == Tokens.size();
}

}  // namespace

// Cuts the tokens into segments at each run, then picks the form Matches uses. "ab%_c" gives one
// segment with First 0 and Length 2, and another with First 3 and Length 2 that is not Exact
// because of its "_".
void TAnsiLikePattern::Prepare(std::string_view Pattern, bool UseEscape, char EscapeChar,
                               bool CaseInsensitive) {
    // The escape character counts only when escapes are in use, so a different unused one does not
    // force a rebuild.
    if (Valid && KeptUseEscape == UseEscape && KeptCaseInsensitive == CaseInsensitive &&
        (!UseEscape || KeptEscape == EscapeChar) && KeptPattern == Pattern) {
        return;
    }
    // If an allocation throws during the rebuild, Valid stays false and the next call starts again
    // instead of using half-made segments.
    Valid = false;
    Tokenize<char>(Pattern, UseEscape, EscapeChar, Tokens);
    Never = false;
    HasRun = false;
    Segments.clear();
    bool SegmentOpen = false;
    for (size_t I = 0; I < Tokens.size(); ++I) {
        like_detail::TToken<char>& Token = Tokens[I];
        if (Token.Kind == like_detail::TTokenKind::AnyRun) {
            HasRun = true;
            SegmentOpen = false;
            continue;
        }
        if (Token.Kind == like_detail::TTokenKind::Never) {
            Never = true;
            continue;
        }
        if (!SegmentOpen) {
            Segments.emplace_back();
            Segments.back().First = static_cast<uint32_t>(I);
            Segments.back().Exact = true;
            SegmentOpen = true;
        }
        TSegment& Segment = Segments.back();
        ++Segment.Length;
        if (Token.Kind == like_detail::TTokenKind::Literal) {
            Token.Same = &AnsiEqualRows().Row(Token.Char, CaseInsensitive);
            // Only a character that equals nothing but itself is found by
            // a byte search.
            if (Token.Same->count() != 1) Segment.Exact = false;
            // Bytes is read only while the segment is Exact, and then holds exactly Length
            // characters.
            Segment.Bytes += Token.Char;
        } else {
            Segment.Exact = false;
        }
    }
    LeadingRun = !Tokens.empty() && Tokens.front().Kind == like_detail::TTokenKind::AnyRun;
    TrailingRun = !Tokens.empty() && Tokens.back().Kind == like_detail::TTokenKind::AnyRun;
    // "%" alone has a run at both ends but no segment, so it must take the general form. A segment
    // has at least one token, which lets the byte search read its first byte.
    Form = !Never && LeadingRun && TrailingRun && Segments.size() == 1 && Segments.front().Exact
               ? TForm::ContainsBytes
               : TForm::Segments;
    KeptPattern.assign(Pattern);
    KeptUseEscape = UseEscape;
    KeptEscape = EscapeChar;
    KeptCaseInsensitive = CaseInsensitive;
    Valid = true;
}

// The caller must make sure that Segment.Length characters are readable at At; nothing is checked
// here.
bool TAnsiLikePattern::SegmentAt(const TSegment& Segment, const char* At) const {
    if (Segment.Exact) return std::memcmp(At, Segment.Bytes.data(), Segment.Length) == 0;
    const like_detail::TToken<char>* Token = Tokens.data() + Segment.First;
    for (uint32_t I = 0; I < Segment.Length; ++I, ++Token) {
        if (Token->Kind == like_detail::TTokenKind::AnyOne) continue;
        const char C = At[I];
        // The index goes through unsigned char because a char above 127 may be negative.
        if (C != Token->Char && !(*Token->Same)[static_cast<unsigned char>(C)]) return false;
    }
    return true;
}

size_t TAnsiLikePattern::FindSegment(const TSegment& Segment, std::string_view Text, size_t Begin,
                                     size_t End) const {
    // Needs Begin <= End, or the unsigned difference would wrap round to a huge value.
    if (End - Begin < Segment.Length) return std::string_view::npos;
    // Cutting the text at End keeps a hit from reaching into the part the tail has claimed. The
    // cut starts at 0, so the position found still counts from the start of the whole text.
    if (Segment.Exact) return Text.substr(0, End).find(Segment.Bytes, Begin);
    for (size_t At = Begin; At + Segment.Length <= End; ++At) {
        if (SegmentAt(Segment, Text.data() + At)) return At;
    }
    return std::string_view::npos;
}

// Fixes the head and tail first, then places the middle segments in the gap between Begin and End.
// For "abba" and "ab%ba" the head takes 0 to 2 and the tail 2 to 4, leaving an empty gap for the
// run.
bool TAnsiLikePattern::MatchesSegments(std::string_view Text) const {
    if (Never) return false;
    if (!HasRun) {
        // Without a run, all tokens form a single segment, or none for an empty pattern.
        if (Segments.empty()) return Text.empty();
        return Text.size() == Segments.front().Length && SegmentAt(Segments.front(), Text.data());
    }
    // With a run in the pattern, a segment stands before it unless the
    // pattern starts with it, and after it unless the pattern ends with it.
    size_t Begin = 0;
    size_t End = Text.size();
    size_t First = 0;
    size_t Last = Segments.size();
    if (!LeadingRun) {
        const TSegment& Head = Segments[First++];
        if (End < Head.Length || !SegmentAt(Head, Text.data())) return false;
        Begin = Head.Length;
    }
    if (!TrailingRun) {
        const TSegment& Tail = Segments[--Last];
        // Measuring from Begin stops the tail from sharing characters with the head: "aba" fails
        // "ab%ba" because only one character is left for two.
        if (End - Begin < Tail.Length || !SegmentAt(Tail, Text.data() + End - Tail.Length))
            return false;
        End -= Tail.Length;
    }
    // Each search starts behind the last hit. In "xaybzc", "%a%c%b%" finds a at 1 and c at 5, then
    // nothing remains for b.
    for (size_t I = First; I < Last; ++I) {
        const size_t Found = FindSegment(Segments[I], Text, Begin, End);
        if (Found == std::string_view::npos) return false;
        Begin = Found + Segments[I].Length;
    }
    return true;
}

bool MatchLikePattern(std::string_view Text, std::string_view Pattern, bool UseEscape,
                      char EscapeChar, bool CaseInsensitive) {
    // One pattern per thread needs no lock, and repeated calls with the same pattern skip the
    // preparation.
    thread_local TAnsiLikePattern Kept;
    Kept.Prepare(Pattern, UseEscape, EscapeChar, CaseInsensitive);
    return Kept.Matches(Text);
}

// Unlike the ANSI matcher, this one makes its tokens anew on each call and compares literals
// through the system collation.
bool MatchLikePatternWide(std::u16string_view Text, std::u16string_view Pattern, bool UseEscape,
                          char16_t EscapeChar, bool CaseInsensitive) {
    std::vector<like_detail::TToken<char16_t>> Tokens;
    Tokenize<char16_t>(Pattern, UseEscape, EscapeChar, Tokens);
    const uint32_t Flags = SORT_STRINGSORT | (CaseInsensitive ? NORM_IGNORECASE : 0);
    return Match<char16_t>(Text, Tokens, [Flags](char16_t A, const like_detail::TToken<char16_t>& K) {
        const char16_t B = K.Char;
        // Identical characters skip the system call. A failed call returns 0, which is not
        // CSTR_EQUAL, and so counts as different.
        return A == B ||
               WideCompareStringFunc(LOCALE_USER_DEFAULT, Flags, &A, 1, &B, 1) == CSTR_EQUAL;
    });
}
