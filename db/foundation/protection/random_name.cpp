// Random names from one seeded generator shared by the process.
#include "db/foundation/protection/random_name.h"

#include <mutex>
#include <random>

namespace {

struct TNameGenerator {
    std::mutex Lock;
    std::mt19937 Engine{std::random_device{}()};
};

TNameGenerator& Generator() {
    static TNameGenerator Instance;
    return Instance;
}

}  // namespace

std::string MakeRandomName(const std::string& Prefix) {
    auto& G = Generator();
    std::lock_guard<std::mutex> Guard(G.Lock);
    // A 31-bit draw 0..2147483646 taken modulo 1000000, as the names were
    // always formed.
    std::uniform_int_distribution<int32_t> Draw(0, 2147483646);
    return Prefix + std::to_string(Draw(G.Engine) % 1000000);
}

void SeedRandomNames(uint32_t Seed) {
    auto& G = Generator();
    std::lock_guard<std::mutex> Guard(G.Lock);
    G.Engine.seed(Seed);
}
