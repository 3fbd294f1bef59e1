// GetNextField over a ";"-separated line.
#include "app/shell/glb/next_field.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<std::string> Fields(const std::string& text, int calls, int* endPos = nullptr) {
    std::vector<std::string> fields;
    int pos = 1;
    std::string field;
    for (int i = 0; i < calls; ++i) {
        GetNextField(text, pos, field);
        fields.push_back(field);
    }
    if (endPos) *endPos = pos;
    return fields;
}

TEST(GetNextField, SplitsAtSemicolons) {
    int pos = 0;
    EXPECT_EQ(Fields("a;bc;d", 3, &pos), (std::vector<std::string>{"a", "bc", "d"}));
    EXPECT_EQ(pos, 8);  // two past the last character
    EXPECT_EQ(Fields("a;;b", 3), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(Fields("a;", 2, &pos), (std::vector<std::string>{"a", ""}));
}

TEST(GetNextField, KeepsGivingEmptyFieldsAfterTheEnd) {
    EXPECT_EQ(Fields("x", 4), (std::vector<std::string>{"x", "", "", ""}));
    EXPECT_EQ(Fields("", 2), (std::vector<std::string>{"", ""}));
}

TEST(GetNextField, LeavesPosOnePastTheSemicolon) {
    int pos = 1;
    std::string field;
    GetNextField("ab;c", pos, field);
    EXPECT_EQ(field, "ab");
    EXPECT_EQ(pos, 4);
}

}  // namespace
