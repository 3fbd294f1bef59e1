// The plain-text pass that makes the body of an e-mail.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/reports/print/print_engine.h"

namespace {

std::vector<std::string> TextOf(const std::vector<std::string>& Lines) {
    TPrintEngine Engine;
    Engine.ClearReport();
    for (const std::string& Line : Lines) Engine.AddLine(Line);
    return Engine.RenderText();
}

TEST(TextPassTest, TwoPageReportOnTheRowAndColumnGrid) {
    std::vector<std::string> Rows = TextOf({"F+", "PN", "F-", "T+Hello", "T+!", "NL", "TM040abcde",
                                            "PG", "TR040xyz", "NL", "NL", "TL020left"});
    // Page 0: first row nearest(10 / 297 x 70) = 2, first column nearest(10 / 2.1) = 5.
    ASSERT_GE(Rows.size(), 139u);
    EXPECT_EQ(Rows[0], "");
    EXPECT_EQ(Rows[1], "");
    // "T+" advances by the whole line's length: 7 x 2.1 mm from X = 10 mm.
    EXPECT_EQ(Rows[2], std::string("    Hello").append(2, ' ').append("!"));
    // A 40 mm box is 19 columns; 5 characters start 7 columns into it.
    EXPECT_EQ(Rows[3], std::string(11, ' ').append("abcde").append(7, ' '));
    // The footer's page number at nearest(287 / 297 x 70) = 68.
    EXPECT_EQ(Rows[68], "    1");
    // Page 1 starts 70 rows further down; "TR" ends the text at the box's end.
    EXPECT_EQ(Rows[72], std::string(20, ' ').append("xyz"));
    EXPECT_EQ(Rows[73], "");
    EXPECT_EQ(Rows[74], "    left" + std::string(6, ' '));
    EXPECT_EQ(Rows[138], "    2");
    EXPECT_EQ(Rows.size(), 139u);
}

TEST(TextPassTest, FontLinesDoNotChangeTheRowsAndLandscapeHasFewerRows) {
    std::vector<std::string> Rows =
        TextOf({"ORL", "ZE030   Arial", "NL", "NL", "T+a", "PG", "T+b"});
    EXPECT_EQ(Rows[3], "    a");
    // Landscape: 210 / 297 x 70 = 49.49 rows a page.
    EXPECT_EQ(Rows[static_cast<size_t>(std::nearbyint(210.0 / 297 * 70 + 10.0 / 297 * 70))],
              "    b");
}

// Rows beyond ten pages belong in the e-mail as much as the first ones.
TEST(TextPassTest, LongReportsKeepEveryPage) {
    std::vector<std::string> Lines;
    for (int Page = 1; Page <= 12; ++Page) {
        Lines.push_back("T+page " + std::to_string(Page));
        Lines.push_back("PG");
    }
    std::vector<std::string> Rows = TextOf(Lines);
    EXPECT_EQ(Rows[11 * 70 + 2], "    page 12");
}

TEST(TextPassTest, TextFarBelowTheReportIsNotWritten) {
    // The footer block keeps the pagination pass from breaking pages.
    std::vector<std::string> Lines = {"F+"};
    for (int I = 0; I < 50; ++I) Lines.push_back("Y+999999");
    Lines.push_back("MT010");
    Lines.push_back("T+far");
    Lines.push_back("YY-50");
    Lines.push_back("T+above");
    Lines.push_back("F-");
    Lines.push_back("T+top");
    std::vector<std::string> Rows = TextOf(Lines);
    EXPECT_EQ(Rows.size(), 3u);
    EXPECT_EQ(Rows[2], "    top");
}

}  // namespace
