// The pagination pass: where lines are stored and where pages break.
#include <gtest/gtest.h>

#include <string>

#include "app/reports/print/print_engine.h"
#include "app/reports/print/print_line.h"

namespace {

class PaginationTest : public ::testing::Test {
protected:
    void SetUp() override { engine.ClearReport(); }
    void Add(const std::string& Line) { engine.AddLine(Line); }
    const TPrintLines& Page(int page) { return engine.Store().PageOrEmpty(page); }

    TPrintEngine engine;
};

TEST_F(PaginationTest, ClearedReportHoldsTheStateLinesOfPageZero) {
    EXPECT_EQ(Page(0), (TPrintLines{"TD    ", "ZE010   Arial"}));
    EXPECT_EQ(engine.LastPage(), 0);
    EXPECT_DOUBLE_EQ(engine.Y(), 10);
    EXPECT_DOUBLE_EQ(engine.Block(2).line_height, 10 / 2.83 * 1.3);
    EXPECT_DOUBLE_EQ(engine.BottomMargin(), 10);
}

// The output window exists before any report: its engine must already hold
// the cleared report's defaults, not a half-initialised state.
TEST(PrintEngineDefaultsTest, NewEngineStartsAsAClearedReport) {
    TPrintEngine Fresh;
    TPrintEngine Cleared;
    Cleared.ClearReport();
    EXPECT_DOUBLE_EQ(Fresh.BottomMargin(), 10);
    EXPECT_DOUBLE_EQ(Fresh.TopMargin(), 10);
    EXPECT_DOUBLE_EQ(Fresh.LeftMargin(), 10);
    EXPECT_DOUBLE_EQ(Fresh.Y(), 10);
    EXPECT_EQ(Fresh.Store().PageOrEmpty(0), Cleared.Store().PageOrEmpty(0));
    EXPECT_EQ(Fresh.Zoom(), 80);
}

TEST_F(PaginationTest, LongReportBreaksWhenThreeLinesRemainAboveTheBottomMargin) {
    // Size 10: 4.5936 mm a line; the break comes once Y passes
    // 297 - 10 - 3 x 4.5936 = 273.22 mm, that is after the 58th "NL".
    const double H = LineHeightOfSize(10);
    int BreaksAt = 0;
    for (int I = 1; I <= 400; ++I) {
        Add("T+line " + std::to_string(I));
        Add("NL");
        if (engine.FillingPage() == 1 && BreaksAt == 0) BreaksAt = I;
    }
    EXPECT_EQ(BreaksAt, 58);
    EXPECT_GT(10 + 58 * H, 297 - 10 - 3 * H);
    EXPECT_LE(10 + 57 * H, 297 - 10 - 3 * H);
    // Page 1 starts with the body's font and frame lines, then its own lines.
    const TPrintLines& Page1 = Page(1);
    ASSERT_GE(Page1.size(), 3u);
    EXPECT_EQ(Page1[0], "ZE010   Arial");
    EXPECT_EQ(Page1[1], "TD");
    EXPECT_EQ(Page1[2], "T+line 59");
    EXPECT_EQ(engine.LastPage(), 6);  // 400 lines, 58 a page
}

TEST_F(PaginationTest, PositionsAreReadAsWholeMillimetres) {
    Add("YY100,7");
    EXPECT_DOUBLE_EQ(engine.Y(), 110);
    Add("Y+005.9");
    EXPECT_DOUBLE_EQ(engine.Y(), 115);
    Add("Y-002");
    EXPECT_DOUBLE_EQ(engine.Y(), 113);
    Add("MP");
    Add("YY050");
    Add("RP");
    EXPECT_DOUBLE_EQ(engine.Y(), 113);
    Add("MT020");
    Add("YY000");
    EXPECT_DOUBLE_EQ(engine.Y(), 20);
}

TEST_F(PaginationTest, ConditionalPageBreakNeedsLessThanTheSpace) {
    Add("YY240");  // Y = 250; 37 mm left above the bottom margin
    Add("PG0030");
    EXPECT_EQ(engine.FillingPage(), 0);
    Add("PG0040");
    EXPECT_EQ(engine.FillingPage(), 1);
    Add("PG0000");
    EXPECT_EQ(engine.FillingPage(), 2);
    Add("pg");
    EXPECT_EQ(engine.FillingPage(), 3);
    EXPECT_EQ(engine.LastPage(), 0);  // nothing of their own on the new pages
}

TEST_F(PaginationTest, BlocksAreStoredApartAndSetTheBodyStart) {
    Add("H+");
    Add("ZE014B  Arial");
    Add("T+Header");
    Add("NL");
    Add("NL");
    Add("H-");
    const double HeaderEnd = 10 + 2 * LineHeightOfSize(10);
    EXPECT_DOUBLE_EQ(engine.Y(), HeaderEnd);
    Add("F+");
    Add("T+Footer");
    Add("F-");
    Add("T+Body");
    Add("PG");
    Add("T+Second");
    EXPECT_EQ(engine.Store().first_header, (TPrintLines{"ZE014B  Arial", "T+Header", "NL", "NL"}));
    EXPECT_EQ(engine.Store().footer, (TPrintLines{"T+Footer"}));
    // The line after "PG" lands on the new page at the Y where the header ended.
    EXPECT_EQ(Page(1).back(), "T+Second");
    EXPECT_DOUBLE_EQ(engine.Y(), HeaderEnd);
}

TEST_F(PaginationTest, FollowingPageHeaderSetsItsOwnBodyStart) {
    Add("H+");
    Add("NL");
    Add("H-");
    Add("S+");
    Add("NL");
    Add("NL");
    Add("NL");
    Add("S-");
    const double H = LineHeightOfSize(10);
    EXPECT_DOUBLE_EQ(engine.Y(), 10 + H);
    Add("PG");
    EXPECT_DOUBLE_EQ(engine.Y(), 10 + 3 * H);
}

TEST_F(PaginationTest, FontAndFrameLinesAreCarriedToTheNextPage) {
    Add("ZE012B  Courier New");
    Add("TDO");
    Add("T+x");
    Add("PG");
    EXPECT_EQ(Page(1)[0], "ZE012B  Courier New");
    EXPECT_EQ(Page(1)[1], "TDO");
    EXPECT_DOUBLE_EQ(engine.Block(2).line_height, LineHeightOfSize(12));
    EXPECT_DOUBLE_EQ(engine.Block(2).extra_advance, 0);
    // Only 64 and 8 characters of them are kept.
    Add("ZE010   " + std::string(100, 'A'));
    Add("TDOULR" + std::string(20, ' '));
    Add("PG");
    EXPECT_EQ(Page(2)[0].size(), 64u);
    EXPECT_EQ(Page(2)[1], "TDOULR  ");
}

TEST_F(PaginationTest, TitleOrientationAndMailAreNotStored) {
    Add("TIMy report");
    Add("ORl");
    Add("EMDAinfo@example.com");
    Add("EMAM1");
    EXPECT_EQ(engine.Title(), "My report");
    EXPECT_TRUE(engine.Landscape());
    EXPECT_EQ(engine.Mail().address, "info@example.com");
    EXPECT_EQ(engine.Mail().mode, 1);
    EXPECT_EQ(Page(0).size(), 4u);  // the two state lines and the two "EM" lines
    Add("ORx");
    EXPECT_TRUE(engine.Landscape());
    Add("ORP");
    EXPECT_FALSE(engine.Landscape());
}

TEST_F(PaginationTest, LandscapeBreaksEarlier) {
    Add("ORL");
    int PagesAt = 0;
    for (int I = 1; I <= 100 && PagesAt == 0; ++I) {
        Add("NL");
        if (engine.FillingPage() == 1) PagesAt = I;
    }
    // 210 - 10 - 3 x 4.5936 = 186.22 mm: after 39 lines.
    EXPECT_EQ(PagesAt, 39);
}

// A report longer than 201 pages keeps every line on its own page; a
// fixed page table would drop the rest and let "PG" overprint its last page.
TEST_F(PaginationTest, PageStoreGrowsBeyondTwoHundredPages) {
    for (int page = 0; page < 250; ++page) {
        Add("T+page " + std::to_string(page + 1));
        Add("PG");
    }
    EXPECT_EQ(engine.LastPage(), 249);
    EXPECT_EQ(Page(200).back(), "T+page 201");
    EXPECT_EQ(Page(249).back(), "T+page 250");
    EXPECT_EQ(Page(249)[0], "ZE010   Arial");
}

// With a bottom margin beyond the page every stored line breaks a page of
// its own, so a print file from anywhere could grow the store (and the
// e-mail's 70 text rows a page) with every few bytes it holds. The store
// grows far beyond any real report, then drops what comes after its last page.
TEST_F(PaginationTest, PageStoreStopsAtItsLimit) {
    Add("MB500");
    for (int I = 0; I < 10100; ++I) Add("T+x");
    EXPECT_EQ(engine.LastPage(), 9999);
    EXPECT_LE(engine.Store().PageCount(), 10000);
    Add("PG");
    Add("T+dropped");
    EXPECT_EQ(engine.LastPage(), 9999);
    ASSERT_FALSE(Page(9999).empty());
    EXPECT_EQ(Page(9999).back(), "T+x");
    EXPECT_LE(engine.Store().PageCount(), 10000);
}

TEST_F(PaginationTest, EmptyLinesAreIgnoredAndUnknownCodesStored) {
    Add("");
    Add("QQwhatever");
    EXPECT_EQ(Page(0).back(), "QQwhatever");
    EXPECT_EQ(Page(0).size(), 3u);
}

}  // namespace
