// Field splitting of ";"-separated lines.
#include "app/shell/glb/next_field.h"

void GetNextField(const std::string& Text, int& Pos, std::string& Field) {
    Field.clear();
    const int Length = static_cast<int>(Text.size());
    // A position before the start reads from the start, as a 1-based loop
    // from there would.
    if (Pos < 1) Pos = 1;
    while (Pos <= Length && Text[static_cast<size_t>(Pos - 1)] != ';') {
        Field += Text[static_cast<size_t>(Pos - 1)];
        ++Pos;
    }
    if (Pos <= Length) {
        ++Pos;  // past the ";"
    } else {
        Pos = Length + 2;
    }
}
