// Taking operands out of a list in one pass: the order of both lists, the
// number of moves (each operand at most once, however many are taken), and
// the lists after the test throws.
#include "db/expr/operand_split.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

// An operand that counts how often it is moved.
struct TCounted {
    static inline long Moves = 0;
    int Id = 0;
    explicit TCounted(int Id) : Id(Id) {}
    TCounted(TCounted&& Other) noexcept : Id(Other.Id) { ++Moves; }
    TCounted& operator=(TCounted&& Other) noexcept {
        Id = Other.Id;
        ++Moves;
        return *this;
    }
    TCounted(const TCounted&) = delete;
    TCounted& operator=(const TCounted&) = delete;
};

std::vector<int> Ids(const std::vector<TCounted>& List) {
    std::vector<int> Out;
    for (const TCounted& Element : List) Out.push_back(Element.Id);
    return Out;
}

std::vector<TCounted> Numbered(int Count) {
    std::vector<TCounted> List;
    List.reserve(static_cast<size_t>(Count));
    for (int I = 0; I < Count; ++I) List.emplace_back(I);
    return List;
}

}  // namespace

TEST(TakeOperands, BothListsKeepTheirOrder) {
    std::vector<TCounted> List = Numbered(10);
    std::vector<TCounted> Taken;
    TakeOperands(List, Taken, [](const TCounted& E) { return E.Id % 3 == 1; });
    EXPECT_EQ(Ids(Taken), (std::vector<int>{1, 4, 7}));
    EXPECT_EQ(Ids(List), (std::vector<int>{0, 2, 3, 5, 6, 8, 9}));
    // Taken is added to, not replaced.
    TakeOperands(List, Taken, [](const TCounted& E) { return E.Id > 5; });
    EXPECT_EQ(Ids(Taken), (std::vector<int>{1, 4, 7, 6, 8, 9}));
    EXPECT_EQ(Ids(List), (std::vector<int>{0, 2, 3, 5}));
}

// Erasing each taken operand where it stands moves every later one again:
// taking every other operand of n costs n^2 / 4 moves that way. Here the
// moves stay within twice the list's length at every length and pattern.
TEST(TakeOperands, EachOperandMovesAtMostOnce) {
    struct TPattern {
        const char* Name;
        bool (*Take)(int Id);
    };
    const TPattern Patterns[] = {
        {"every other", [](int Id) { return Id % 2 == 0; }},
        {"all", [](int) { return true; }},
        {"none", [](int) { return false; }},
        {"the first half", [](int Id) { return Id < 50000; }},
    };
    for (const TPattern& Pattern : Patterns) {
        for (const int Count : {1000, 100000}) {
            std::vector<TCounted> List = Numbered(Count);
            std::vector<TCounted> Taken;
            Taken.reserve(static_cast<size_t>(Count));
            TCounted::Moves = 0;
            TakeOperands(List, Taken, [&](const TCounted& E) { return Pattern.Take(E.Id); });
            EXPECT_LE(TCounted::Moves, Count) << Pattern.Name << ", " << Count << " operands";
            EXPECT_EQ(List.size() + Taken.size(), static_cast<size_t>(Count));
        }
    }
}

// A test that throws (an ambiguous name) leaves the operands taken so far
// in Taken and every other one, the one it threw on included, in List.
TEST(TakeOperands, AThrowLeavesNoOperandBehind) {
    std::vector<TCounted> List = Numbered(8);
    std::vector<TCounted> Taken;
    EXPECT_THROW(TakeOperands(List, Taken,
                              [](const TCounted& E) {
                                  if (E.Id == 5) throw std::runtime_error("ambiguous");
                                  return E.Id % 2 == 0;
                              }),
                 std::runtime_error);
    EXPECT_EQ(Ids(Taken), (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(Ids(List), (std::vector<int>{1, 3, 5, 6, 7}));
}
