// The word splitter and its program-wide state.
#include "app/base/text/word_splitter.h"

GWType GWState;

void GWType::Start(std::string_view text, const TCharSet& separators) {
    // Keeps its own copy, so the caller's text may go away between calls to Next.
    Text = std::string(text);
    Length = static_cast<int32_t>(Text.size());
    Position = 1;
    Separators = separators;
}

std::string GWType::Next() {
    std::string Word;
    if (Position < 1 || Position > Length) return Word;
    while (Position <= Length && InCharSet(Separators, Text[Position - 1])) ++Position;
    // Stops on the separator without consuming it. A text that ends in separators therefore yields
    // one empty word when the skip above runs off the end.
    while (Position <= Length && !InCharSet(Separators, Text[Position - 1])) {
        Word += Text[Position - 1];
        ++Position;
    }
    return Word;
}

void StartWords(std::string_view Text, const TCharSet& Separators) {
    GWState.Start(Text, Separators);
}

std::string NextWord() {
    return GWState.Next();
}
