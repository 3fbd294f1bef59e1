// The reply garbler; see reply_garbler.h.
#include "tests/sim/reply_garbler.h"

namespace {

constexpr char kCarriageReturn = '\r';
// Longest a garbled reply grows, so a fuzz input cannot make it huge.
constexpr size_t kMaxGrowth = 64;

// A byte no reply holds: not CR (which would end it) and not the printer
// control bytes a footer line may carry.
char ControlByte(uint8_t Random) {
    static const char KBytes[] = {'\x00', '\n', '\x7F'};
    return KBytes[Random % sizeof KBytes];
}

}  // namespace

TReplyGarbler::TReplyGarbler(uint64_t Seed, std::string_view Entropy)
    : State_(Seed == 0 ? 0x9E3779B97F4A7C15ull : Seed), Entropy_(Entropy) {}

uint8_t TReplyGarbler::NextByte() {
    if (!Entropy_.empty()) {
        const auto Byte = static_cast<uint8_t>(Entropy_.front());
        Entropy_.remove_prefix(1);
        return Byte;
    }
    // xorshift64
    State_ ^= State_ << 13;
    State_ ^= State_ >> 7;
    State_ ^= State_ << 17;
    return static_cast<uint8_t>(State_ >> 24);
}

size_t TReplyGarbler::Below(size_t Limit) {
    if (Limit == 0) return 0;
    const size_t Value = (size_t(NextByte()) << 8) | NextByte();
    return Value % Limit;
}

std::string TReplyGarbler::Garble(std::string Reply) {
    const size_t limit = Reply.size() + kMaxGrowth;
    const size_t Changes = 1 + Below(4);
    for (size_t K = 0; K < Changes; ++K) {
        switch (NextByte() % 4) {
            case 0:  // a byte replaced
                if (!Reply.empty()) Reply[Below(Reply.size())] = static_cast<char>(NextByte());
                break;
            case 1:  // a byte lost
                if (!Reply.empty()) Reply.erase(Below(Reply.size()), 1);
                break;
            case 2:  // the rest lost
                Reply.resize(Below(Reply.size() + 1));
                break;
            default:  // a byte added
                if (Reply.size() < limit)
                    Reply.insert(Below(Reply.size() + 1), 1, static_cast<char>(NextByte()));
                break;
        }
    }
    Reply.insert(Below(Reply.size() + 1), 1, ControlByte(NextByte()));
    for (char& C : Reply)
        if (C == kCarriageReturn) C = ControlByte(NextByte());
    return Reply;
}
