/*
 * Checks the splitter through the shared state and through a separate object. Each test that uses
 * the shared state calls StartWords first, so nothing left over from another test matters.
 */
#include "app/base/text/word_splitter.h"

#include <gtest/gtest.h>

namespace {

TEST(WordSplitter, SplitsBetweenSeparators) {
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
    // Started between Own.Start and Own.Next, so shared state would make the next check return
    // "z".
    StartWords("z", MakeCharSet(" "));
    EXPECT_EQ(Own.Next(), "1");
    EXPECT_EQ(NextWord(), "z");
    EXPECT_EQ(Own.Next(), "2");
}

}  // namespace
