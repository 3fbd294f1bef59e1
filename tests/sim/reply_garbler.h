// Garbles the instrument's replies as a bad line does: bytes replaced,
// dropped or added, always with at least one NUL, line feed or DEL among
// them, which no reply of the instrument holds, so that every reply shape
// the program checks is broken. The garbled reply
// never holds a CR: the line still ends where the instrument ended it.
//
// Deterministic: the randomness comes first from the bytes given (a fuzz
// target's input), then from a fixed sequence of the seed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class TReplyGarbler {
public:
    explicit TReplyGarbler(uint64_t Seed, std::string_view Entropy = {});
    std::string Garble(std::string Reply);

private:
    uint8_t NextByte();
    size_t Below(size_t Limit);

    uint64_t State_;
    std::string_view Entropy_;
};
