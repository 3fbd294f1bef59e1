// The reply fuzz target's checks over a bounded set of inputs: every
// command's reply garbled with a few seeds (scripts/fuzz runs the
// open-ended search).
#include <gtest/gtest.h>

#include "tests/linkbed/reply_fuzz_check.h"

namespace {

TEST(ReplyFuzz, GarbledRepliesAreNeverData) {
    for (unsigned First = 0; First < 256; ++First) {
        for (uint8_t Seed = 0; Seed < 8; ++Seed) {
            const uint8_t Input[] = {static_cast<uint8_t>(First), Seed,
                                     static_cast<uint8_t>(Seed * 37),
                                     static_cast<uint8_t>(First ^ Seed)};
            reply_fuzz::CheckInput(Input, sizeof Input);
        }
    }
}

}  // namespace
