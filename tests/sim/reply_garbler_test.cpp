// The garbling switch: a garbled reply is never the reply, never holds a
// CR, and always holds a byte (NUL, LF or DEL) that breaks any reply shape.
#include "tests/sim/reply_garbler.h"

#include <gtest/gtest.h>

namespace {

bool HasControlByte(const std::string& Text) {
    return Text.find_first_of(std::string("\0\n\x7F", 3)) != std::string::npos;
}

TEST(ReplyGarbler, BreaksEveryReplyTheSameWayForTheSameSeed) {
    const std::string Replies[] = {"",
                                   "QL730",
                                   "   0   2   3 255 255",
                                   "3;X;X",
                                   "1;1;Heizoel EL;15,4;0,50;0,007;3,0;10,35;11,20;11,86;1;",
                                   std::string(96, '7'),
                                   "\r\r\r"};
    for (uint64_t Seed = 1; Seed < 200; ++Seed) {
        for (const std::string& Reply : Replies) {
            const std::string Garbled = TReplyGarbler(Seed).Garble(Reply);
            EXPECT_NE(Garbled, Reply);
            EXPECT_EQ(Garbled.find('\r'), std::string::npos);
            EXPECT_TRUE(HasControlByte(Garbled));
            EXPECT_LE(Garbled.size(), Reply.size() + 64 + 1);
            EXPECT_EQ(TReplyGarbler(Seed).Garble(Reply), Garbled);
        }
    }
    // Given bytes are the randomness first.
    EXPECT_EQ(TReplyGarbler(1, "abc").Garble("QL730"), TReplyGarbler(1, "abc").Garble("QL730"));
}

}  // namespace
