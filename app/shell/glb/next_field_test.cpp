// GetNextField over a ";"-separated line.
#include "app/shell/glb/next_field.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks the splitter by calling it a fixed number of times from position 1 and comparing the
// fields and, in places, the final position. Each test gives the count itself, because
// GetNextField returns no end signal.
std::vector<std::string> Fields(const std::string& Text, int Calls, int* EndPos = nullptr) {
    std::vector<std::string> fields;
    int Pos = 1;
    std::string Field;
    for (int I = 0; I < Calls; ++I) {
        GetNextField(Text, Pos, Field);
        fields.push_back(Field);
    }
    if (EndPos) *EndPos = Pos;
    return fields;
}

TEST(GetNextField, SplitsAtSemicolons) {
    int Pos = 0;
    // Pos runs 1, 3, 6, 8: one past each semicolon, then the length 6 plus 2.
    EXPECT_EQ(Fields("a;bc;d", 3, &Pos), (std::vector<std::string>{"a", "bc", "d"}));
    EXPECT_EQ(Pos, 8);  // two past the last character
    EXPECT_EQ(Fields("a;;b", 3), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(Fields("a;", 2, &Pos), (std::vector<std::string>{"a", ""}));
}

TEST(GetNextField, KeepsGivingEmptyFieldsAfterTheEnd) {
    EXPECT_EQ(Fields("x", 4), (std::vector<std::string>{"x", "", "", ""}));
    // The first call moves Pos from 1 to 2, where it stays.
    EXPECT_EQ(Fields("", 2), (std::vector<std::string>{"", ""}));
}

TEST(GetNextField, LeavesPosOnePastTheSemicolon) {
    int Pos = 1;
    std::string Field;
    GetNextField("ab;c", Pos, Field);
    EXPECT_EQ(Field, "ab");
    EXPECT_EQ(Pos, 4);
}

}  // namespace
