/*
 * Checks the word splitter, both the shared one behind StartWords and NextWord and a separate
 * object, and the rounding of screen scaling.
 */
#include "app/base/helpers/word_splitter.h"

#include <gtest/gtest.h>

#include "app/base/helpers/screen_scale.h"

namespace {

TEST(WordSplitter, SplitsBetweenSeparators) {
    // Leading, doubled and trailing separators must not yield empty words, because an empty word
    // is the sign that the text is used up.
    StartWords(";;ab; c;;d;", MakeCharSet("; "));
    EXPECT_EQ(NextWord(), "ab");
    EXPECT_EQ(NextWord(), "c");
    EXPECT_EQ(NextWord(), "d");
    for (int I = 0; I < 3; ++I) EXPECT_EQ(NextWord(), "");  // used up, every time
}

TEST(WordSplitter, SecondStartReplacesTheFirst) {
    StartWords("a b c", MakeCharSet(" "));
    EXPECT_EQ(NextWord(), "a");
    StartWords("x,y", MakeCharSet(","));
    EXPECT_EQ(NextWord(), "x");
    EXPECT_EQ(NextWord(), "y");
    EXPECT_EQ(NextWord(), "");
}

TEST(WordSplitter, OwnSplitterIsIndependent) {
    GWType Own;
    Own.Start("1 2", MakeCharSet(" "));
    // Starting the shared splitter between two calls must not move the position in Own.
    StartWords("z", MakeCharSet(" "));
    EXPECT_EQ(Own.Next(), "1");
    EXPECT_EQ(NextWord(), "z");
    EXPECT_EQ(Own.Next(), "2");
}

TEST(ScaleToScreen, WholePercentOfTheResolution) {
    struct Case {
        int32_t value;
        int32_t ppi;
        int32_t scaled;
    };
    // 120 ppi is 125 percent of 96. Halves go to the even number: 2 gives 2.5 and so 2, 6 gives
    // 7.5 and so 8.
    const Case Cases[] = {
        {100, 96, 100}, {100, 120, 125}, {8, 120, 10},      {2, 120, 2},  // 2.5 to the even 2
        {6, 120, 8},    {100, 144, 150}, {-100, 120, -125},
    };
    for (const auto& C : Cases) EXPECT_EQ(ScaleForPixelsPerInch(C.value, C.ppi), C.scaled);
}

}  // namespace
