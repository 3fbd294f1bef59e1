// The garbling switch: a garbled reply is never the reply, never holds a
// CR, and always holds a byte (NUL, LF or DEL) that breaks any reply shape.
#include "tests/sim/reply_garbler.h"

#include <gtest/gtest.h>

namespace {

bool HasControlByte(const std::string& text) {
    return text.find_first_of(std::string("\0\n\x7F", 3)) != std::string::npos;
}

TEST(ReplyGarbler, BreaksEveryReplyTheSameWayForTheSameSeed) {
    const std::string replies[] = {"",
                                   "QL730",
                                   "   0   2   3 255 255",
                                   "3;X;X",
                                   "1;1;Heizoel EL;15,4;0,50;0,007;3,0;10,35;11,20;11,86;1;",
                                   std::string(96, '7'),
                                   "\r\r\r"};
    for (uint64_t seed = 1; seed < 200; ++seed) {
        for (const std::string& reply : replies) {
            const std::string garbled = TReplyGarbler(seed).Garble(reply);
            EXPECT_NE(garbled, reply);
            EXPECT_EQ(garbled.find('\r'), std::string::npos);
            EXPECT_TRUE(HasControlByte(garbled));
            EXPECT_LE(garbled.size(), reply.size() + 64 + 1);
            EXPECT_EQ(TReplyGarbler(seed).Garble(reply), garbled);
        }
    }
    // Given bytes are the randomness first.
    EXPECT_EQ(TReplyGarbler(1, "abc").Garble("QL730"), TReplyGarbler(1, "abc").Garble("QL730"));
}

}  // namespace
