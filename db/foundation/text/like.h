// SQL LIKE matching for ANSI (CP1252) and wide text.
//
// "%" matches any run of characters (the empty one too), "_" exactly one, and
// the escape character makes the next pattern character literal. Characters
// compare through the engine collation, one against one, ignoring case when
// asked; only "equal" matches. The matcher backtracks only to the last "%",
// so its work is at most text length times pattern length, whatever the
// pattern (no exponential blow-up on patterns like "%a%a%a%b").
#pragma once

#include <string_view>

bool MatchLikePattern(std::string_view Text, std::string_view Pattern, bool UseEscape,
                      char EscapeChar, bool CaseInsensitive);
bool MatchLikePatternWide(std::u16string_view Text, std::u16string_view Pattern, bool UseEscape,
                          char16_t EscapeChar, bool CaseInsensitive);
