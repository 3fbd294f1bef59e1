// The seek of a stream whose bytes are all at hand: the new position from
// the origin, or -1 (and the position unchanged) before the start. A
// position past the end is allowed; a write there grows the stream.
#pragma once

#include <cstdint>

#include "db/foundation/streams/stream.h"

inline int64_t SeekInMemory(int64_t& Position, int64_t Size, int64_t Offset, TSeekOrigin Origin) {
    int64_t Base = 0;
    if (Origin == TSeekOrigin::soCurrent) Base = Position;
    if (Origin == TSeekOrigin::soEnd) Base = Size;
    const int64_t Target = Base + Offset;
    if (Target < 0) return -1;
    Position = Target;
    return Position;
}
