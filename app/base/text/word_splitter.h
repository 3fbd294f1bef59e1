// A small splitter of a text into words between separator characters.
//
// The program shares one splitter state, GWState, through StartWords and
// NextWord; a second StartWords replaces the first. Code that needs a
// splitter of its own uses a GWType directly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/base/text/char_set.h"

struct GWType {
    std::string Text;
    int32_t Length = 0;
    int32_t Position = 1;  // 1-based, the next character to look at
    TCharSet Separators;

    void Start(std::string_view text, const TCharSet& separators);
    // The next word, or an empty text once the text is used up. The separator
    // after a word is left for the next call to skip.
    std::string Next();
};

extern GWType GWState;

void StartWords(std::string_view Text, const TCharSet& Separators);
std::string NextWord();
