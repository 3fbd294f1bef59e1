// The plain-text pass that makes the body of an e-mail.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/reports/print/print_engine.h"

namespace {

std::vector<std::string> TextOf(const std::vector<std::string>& lines) {
    TPrintEngine engine;
    engine.ClearReport();
    for (const std::string& line : lines) engine.AddLine(line);
    return engine.RenderText();
}

TEST(TextPassTest, TwoPageReportOnTheRowAndColumnGrid) {
    std::vector<std::string> rows = TextOf({"F+", "PN", "F-", "T+Hello", "T+!", "NL", "TM040abcde",
                                            "PG", "TR040xyz", "NL", "NL", "TL020left"});
    // Page 0: first row nearest(10 / 297 x 70) = 2, first column nearest(10 / 2.1) = 5.
    ASSERT_GE(rows.size(), 139u);
    EXPECT_EQ(rows[0], "");
    EXPECT_EQ(rows[1], "");
    // "T+" advances by the whole line's length: 7 x 2.1 mm from X = 10 mm.
    EXPECT_EQ(rows[2], std::string("    Hello").append(2, ' ').append("!"));
    // A 40 mm box is 19 columns; 5 characters start 7 columns into it.
    EXPECT_EQ(rows[3], std::string(11, ' ').append("abcde").append(7, ' '));
    // The footer's page number at nearest(287 / 297 x 70) = 68.
    EXPECT_EQ(rows[68], "    1");
    // Page 1 starts 70 rows further down; "TR" ends the text at the box's end.
    EXPECT_EQ(rows[72], std::string(20, ' ').append("xyz"));
    EXPECT_EQ(rows[73], "");
    EXPECT_EQ(rows[74], "    left" + std::string(6, ' '));
    EXPECT_EQ(rows[138], "    2");
    EXPECT_EQ(rows.size(), 139u);
}

TEST(TextPassTest, FontLinesDoNotChangeTheRowsAndLandscapeHasFewerRows) {
    std::vector<std::string> rows =
        TextOf({"ORL", "ZE030   Arial", "NL", "NL", "T+a", "PG", "T+b"});
    EXPECT_EQ(rows[3], "    a");
    // Landscape: 210 / 297 x 70 = 49.49 rows a page.
    EXPECT_EQ(rows[static_cast<size_t>(std::nearbyint(210.0 / 297 * 70 + 10.0 / 297 * 70))],
              "    b");
}

// Rows beyond ten pages belong in the e-mail as much as the first ones.
TEST(TextPassTest, LongReportsKeepEveryPage) {
    std::vector<std::string> lines;
    for (int page = 1; page <= 12; ++page) {
        lines.push_back("T+page " + std::to_string(page));
        lines.push_back("PG");
    }
    std::vector<std::string> rows = TextOf(lines);
    EXPECT_EQ(rows[11 * 70 + 2], "    page 12");
}

TEST(TextPassTest, TextFarBelowTheReportIsNotWritten) {
    // The footer block keeps the pagination pass from breaking pages.
    std::vector<std::string> lines = {"F+"};
    for (int i = 0; i < 50; ++i) lines.push_back("Y+999999");
    lines.push_back("MT010");
    lines.push_back("T+far");
    lines.push_back("YY-50");
    lines.push_back("T+above");
    lines.push_back("F-");
    lines.push_back("T+top");
    std::vector<std::string> rows = TextOf(lines);
    EXPECT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2], "    top");
}

}  // namespace
