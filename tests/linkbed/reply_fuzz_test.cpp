// The reply fuzz target's checks over a bounded set of inputs: every
// command's reply garbled with a few seeds (scripts/fuzz runs the
// open-ended search).
#include <gtest/gtest.h>

#include "tests/linkbed/reply_fuzz_check.h"

namespace {

TEST(ReplyFuzz, GarbledRepliesAreNeverData) {
    for (unsigned first = 0; first < 256; ++first) {
        for (uint8_t seed = 0; seed < 8; ++seed) {
            const uint8_t input[] = {static_cast<uint8_t>(first), seed,
                                     static_cast<uint8_t>(seed * 37),
                                     static_cast<uint8_t>(first ^ seed)};
            reply_fuzz::CheckInput(input, sizeof input);
        }
    }
}

}  // namespace
