#include "app/reports/diagrams/report_diagrams.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using TValues = std::map<int32_t, TDiagramValue>;

TDiagramValueLookup Lookup(const TValues& Values) {
    return [Values](int32_t Nr) -> std::optional<TDiagramValue> {
        auto It = Values.find(Nr);
        if (It == Values.end()) return std::nullopt;
        return It->second;
    };
}

// The lines of a diagram taken apart by the fixed order they come in.
struct TParts {
    std::vector<std::string> Frame;  // pen, corner, four sides
    std::vector<std::string> TimeLabels, TimeLabelAt, ValueLabels, ValueLabelAt, GridLines;
    std::vector<std::string> Titles;  // XY, T+, XY, T+
    std::vector<std::string> Curve;   // between the two pens
    std::string LastLine;
};

TParts Split(const std::vector<std::string>& Lines, size_t Vertical, size_t Horizontal) {
    TParts P;
    size_t I = 0;
    auto Take = [&](size_t N) {
        std::vector<std::string> Out(Lines.begin() + static_cast<long>(I),
                                     Lines.begin() + static_cast<long>(I + N));
        I += N;
        return Out;
    };
    P.Frame = Take(6);
    EXPECT_EQ(Take(2), (std::vector<std::string>{"Lw001D", "ZE010   Arial"}));
    for (size_t K = 0; K < Vertical + Horizontal; ++K) {
        auto Group = Take(4);
        P.GridLines.push_back(Group[0]);
        P.GridLines.push_back(Group[1]);
        (K < Vertical ? P.TimeLabelAt : P.ValueLabelAt).push_back(Group[2]);
        (K < Vertical ? P.TimeLabels : P.ValueLabels).push_back(Group[3].substr(2));
    }
    P.Titles = Take(4);
    EXPECT_EQ(Lines.at(I), "LW010");
    ++I;
    P.Curve = Take(Lines.size() - I - 1);
    P.LastLine = Lines.back();
    return P;
}

std::vector<std::string> Labels(std::initializer_list<const char*> Texts) {
    return {Texts.begin(), Texts.end()};
}

// Values 1, 5..22 and 2 are the TDIAG series; value 3 the minutes.
TValues TDiagSeries(const std::vector<const char*>& Points, const char* Minutes) {
    TValues V;
    V[1] = {Points.at(0), "bar"};
    for (int32_t N = 5; N <= 22; ++N) V[N] = {Points.at(static_cast<size_t>(N - 4)), "bar"};
    V[2] = {Points.at(19), "bar"};
    V[3] = {Minutes, "min"};
    V[4] = {"99", ""};
    return V;
}

TEST(ReportDiagrams, StatementWords) {
    EXPECT_EQ(DiagramKindFromWord("TDIAG"), TDiagramKind::TDiag);
    EXPECT_EQ(DiagramKindFromWord("T2DIAG"), TDiagramKind::T2Diag);
    EXPECT_EQ(DiagramKindFromWord("PDIAG"), TDiagramKind::PDiag);
    EXPECT_EQ(DiagramKindFromWord("UDIAG"), TDiagramKind::UDiag);
    EXPECT_FALSE(DiagramKindFromWord("tdiag"));
    EXPECT_FALSE(DiagramKindFromWord("DIAG"));
}

TEST(ReportDiagrams, FrameGridAndPens) {
    const auto lines = DiagramLines(TDiagramKind::TDiag, 200, 900, Lookup({}));
    const TParts P = Split(lines, 11, 11);
    EXPECT_EQ(P.Frame, Labels({"Lw005", "XY02000900", "LL14000900", "LL14001500", "LL02001500",
                               "LL02000900"}));
    EXPECT_EQ(P.GridLines[0], "XY02000900");
    EXPECT_EQ(P.GridLines[1], "LL02001500");
    EXPECT_EQ(P.TimeLabelAt[1], "XY03001520");  // 2 mm left of x + 120, 2 mm below
    EXPECT_EQ(P.GridLines[22], "XY02001500");   // lowest value line first
    EXPECT_EQ(P.GridLines[23], "LL14001500");
    EXPECT_EQ(P.ValueLabelAt[0], "XY01001480");  // 10 mm left, 2 mm above
    EXPECT_EQ(P.ValueLabelAt[10], "XY01000880");
    EXPECT_EQ(P.Titles, Labels({"XY01000830", "T+P/bar", "XY14701520", "T+t/min"}));
    EXPECT_EQ(P.LastLine, "Lw002");
}

// Pressures of 0.50 to 0.56 bar: mid 0.53, lo = nearest(3.3) x 0.1.
TEST(ReportDiagrams, TDiagInBar) {
    const TValues V = TDiagSeries({"0,50", "0,51", "0,52", "0,53", "0,54", "0,55", "0,56",
                                   "0,55", "0,54", "0,53", "0,52", "0,51", "0,50", "0,51",
                                   "0,52", "0,53", "0,54", "0,55", "0,56", "0.53"},
                                  "10");
    const TParts P = Split(DiagramLines(TDiagramKind::TDiag, 200, 900, Lookup(V)), 11, 11);
    EXPECT_EQ(P.ValueLabels, Labels({"0,30", "0,34", "0,38", "0,42", "0,46", "0,50", "0,54",
                                     "0,58", "0,62", "0,66", "0,70"}));
    EXPECT_EQ(P.TimeLabels, Labels({"0,0", "1,0", "2,0", "3,0", "4,0", "5,0", "6,0", "7,0",
                                    "8,0", "9,0", "10,0"}));
    ASSERT_EQ(P.Curve.size(), 20u);
    // 0.50 lies half way up a 0.3..0.7 scale: 30 mm above the bottom line.
    EXPECT_EQ(P.Curve[0], "XY02001200");
    EXPECT_EQ(P.Curve[6], "LL05781110");  // 0.56 at x + 6 x 63
    EXPECT_EQ(P.Curve[19], "LL13971155");
}

// 20 to 25 mbar: a 10 mbar span around them, lo = nearest(17.5) = 18.
TEST(ReportDiagrams, TDiagNarrowMbar) {
    std::vector<const char*> points(20, "22");
    points[3] = "20";
    points[9] = "25";
    const TParts P =
        Split(DiagramLines(TDiagramKind::TDiag, 200, 900, Lookup(TDiagSeries(points, "5"))), 11,
              11);
    EXPECT_EQ(P.ValueLabels,
              Labels({"18", "19", "20", "21", "22", "23", "24", "25", "26", "27", "28"}));
    EXPECT_EQ(P.Titles[1], "T+P/mbar");
    EXPECT_EQ(P.Curve[3], "LL03891380");  // 20 mbar: 2/10 of the height
    EXPECT_EQ(P.TimeLabels[1], "0,5");
}

// 0 to 40 mbar: r = 70, lo = -10 raised to 0; zero pressures leave gaps.
TEST(ReportDiagrams, TDiagWideMbarWithGaps) {
    std::vector<const char*> points(20, "30");
    points[0] = "40";
    points[5] = "0";
    points[6] = "0";
    const TParts P =
        Split(DiagramLines(TDiagramKind::TDiag, 200, 900, Lookup(TDiagSeries(points, "5"))), 11,
              11);
    EXPECT_EQ(P.ValueLabels,
              Labels({"0", "7", "14", "21", "28", "35", "42", "49", "56", "63", "70"}));
    ASSERT_EQ(P.Curve.size(), 20u);
    EXPECT_EQ(P.Curve[4].substr(0, 2), "LL");
    EXPECT_EQ(P.Curve[5], "XY05151500");  // the zero itself
    EXPECT_EQ(P.Curve[6], "XY05781500");  // zero after zero
    EXPECT_EQ(P.Curve[7], "XY06411243");  // the first point after the gap
    EXPECT_EQ(P.Curve[8].substr(0, 2), "LL");
}

// A missing reading on a scale above 0 is still a gap: drawn at the bottom
// line it would look like a pressure drop.
TEST(ReportDiagrams, TDiagGapAboveZero) {
    std::vector<const char*> points(20, "152");
    points[5] = "0";
    const TParts P =
        Split(DiagramLines(TDiagramKind::TDiag, 200, 900, Lookup(TDiagSeries(points, "10"))), 11,
              11);
    // 0 to 152 mbar: r = 240, lo = nearest(1.6) x 10 - 10 = 10.
    EXPECT_EQ(P.ValueLabels.front(), "10");
    EXPECT_EQ(P.Curve[4].substr(0, 2), "LL");
    EXPECT_EQ(P.Curve[5], "XY05151500");
    EXPECT_EQ(P.Curve[6].substr(0, 2), "XY");
    EXPECT_EQ(P.Curve[7].substr(0, 2), "LL");
    // A reading below the scale that is not zero is drawn at the bottom line.
    points[5] = "5";
    const TParts Low =
        Split(DiagramLines(TDiagramKind::TDiag, 200, 900, Lookup(TDiagSeries(points, "10"))), 11,
              11);
    EXPECT_EQ(Low.Curve[5].substr(0, 2), "LL");
}

TEST(ReportDiagrams, TDiagWithoutSeriesDrawsMovesOnly) {
    const TParts P = Split(DiagramLines(TDiagramKind::TDiag, 200, 900, Lookup({})), 11, 11);
    ASSERT_EQ(P.Curve.size(), 20u);
    for (const std::string& Line : P.Curve) EXPECT_EQ(Line.substr(0, 2), "XY") << Line;
}

TEST(ReportDiagrams, T2DiagSeconds) {
    TValues V;
    for (int32_t N = 6; N <= 25; ++N) V[N] = {"22", "mbar"};
    V[26] = {"40", "mbar"};  // sets the range but is not drawn
    V[3] = {"120", "s"};
    const TParts P = Split(DiagramLines(TDiagramKind::T2Diag, 200, 900, Lookup(V)), 11, 11);
    ASSERT_EQ(P.Curve.size(), 20u);
    EXPECT_EQ(P.TimeLabels[1], "12");
    EXPECT_EQ(P.TimeLabels[10], "120");
    EXPECT_EQ(P.Titles, Labels({"XY01000830", "T+P/mbar", "XY14751520", "T+t/s"}));
    // 22 to 40 mbar: r = nearest(2.7) x 10 + 10 = 40, lo = nearest(2.1) x 10 - 10 = 10.
    EXPECT_EQ(P.ValueLabels.front(), "10");
    EXPECT_EQ(P.ValueLabels.back(), "50");
}

TEST(ReportDiagrams, PDiagCountIsCappedAt21) {
    TValues V;
    V[3] = {"30", ""};
    for (int32_t N = 4; N <= 40; ++N) V[N] = {"50", "mbar"};
    const TParts P = Split(DiagramLines(TDiagramKind::PDiag, 200, 900, Lookup(V)), 11, 11);
    ASSERT_EQ(P.Curve.size(), 21u);
    EXPECT_EQ(P.Curve.front().substr(0, 6), "XY0200");
    EXPECT_EQ(P.Curve.back().substr(0, 6), "LL1400");
}

// Points of 100 to 150 mbar: r = 50 raised to 200, lo = nearest(1.5) x 10 = 20.
TEST(ReportDiagrams, PDiagScale) {
    TValues V;
    V[3] = {"10", ""};
    V[4] = {"2", "s"};
    V[5] = {"150", "hPa"};
    for (int32_t N = 7; N <= 14; ++N) V[N] = {"100", "hPa"};
    V[6] = {"400", "hPa"};  // the end point does not set the range and is clamped
    const TParts P = Split(DiagramLines(TDiagramKind::PDiag, 200, 900, Lookup(V)), 11, 11);
    EXPECT_EQ(P.ValueLabels, Labels({"20", "40", "60", "80", "100", "120", "140", "160", "180",
                                     "200", "220"}));
    EXPECT_EQ(P.TimeLabels[1], "4");  // two points of 2 s per 12 mm
    EXPECT_EQ(P.Titles, Labels({"XY01000830", "T+P/hPa", "XY14701520", "T+t/s"}));
    ASSERT_EQ(P.Curve.size(), 10u);
    EXPECT_EQ(P.Curve[0], "XY02001110");  // 150 on 20..220
    EXPECT_EQ(P.Curve[1], "LL02601260");
    EXPECT_EQ(P.Curve[9], "LL07400900");  // 400 clamped to the top
}

TEST(ReportDiagrams, PDiagWithoutValues) {
    const TParts P = Split(DiagramLines(TDiagramKind::PDiag, 200, 900, Lookup({})), 11, 11);
    EXPECT_EQ(P.Titles[1], "T+P/mbar");
    EXPECT_EQ(P.TimeLabels[1], "10");  // 5 s per point
    ASSERT_EQ(P.Curve.size(), 1u);
}

TEST(ReportDiagrams, PDiagCountBelowOneDrawsOnePoint) {
    TValues V;
    V[3] = {"-4", ""};
    V[6] = {"7", "mbar"};
    const TParts P = Split(DiagramLines(TDiagramKind::PDiag, 200, 900, Lookup(V)), 11, 11);
    ASSERT_EQ(P.Curve.size(), 1u);
    EXPECT_EQ(P.Curve[0].substr(0, 6), "XY0200");
}

// Values 3 to 50 stored: 48 points, the last at x + nearest(47 x 1200 / 90).
TEST(ReportDiagrams, UDiagDraught) {
    TValues V;
    for (int32_t N = 3; N <= 50; ++N) {
        if (N != 10) V[N] = {"-4,0", "Pa"};
    }
    const TParts P = Split(DiagramLines(TDiagramKind::UDiag, 200, 900, Lookup(V)), 7, 5);
    EXPECT_EQ(P.ValueLabels, Labels({"4,0", "0,0", "-4,0", "-8,0", "-12,0"}));
    EXPECT_EQ(P.TimeLabels, Labels({"0", "30", "60", "90", "120", "150", "180"}));
    EXPECT_EQ(P.GridLines[2 * 7], "XY02000900");  // the 4 Pa line at the top
    EXPECT_EQ(P.Titles, Labels({"XY01000830", "T+P/Pa", "XY14701520", "T+t/s"}));
    ASSERT_EQ(P.Curve.size(), 48u);
    EXPECT_EQ(P.Curve[0], "XY02001200");
    EXPECT_EQ(P.Curve[7], "LL02931050");  // the missing value counts as 0 Pa
    EXPECT_EQ(P.Curve[47], "LL08271200");
}

TEST(ReportDiagrams, UDiagWithoutValuesDrawsOnlyTheGrid) {
    const TParts P = Split(DiagramLines(TDiagramKind::UDiag, 200, 900, Lookup({})), 7, 5);
    EXPECT_TRUE(P.Curve.empty());
}

// Near the margins the labels would get negative coordinates; they stay at
// the margin.
TEST(ReportDiagrams, LabelsNearTheMarginsStayOnThePage) {
    const TParts P = Split(DiagramLines(TDiagramKind::UDiag, 50, 10, Lookup({})), 7, 5);
    EXPECT_EQ(P.Frame[1], "XY00500010");
    EXPECT_EQ(P.ValueLabelAt[0], "XY00000000");
    EXPECT_EQ(P.TimeLabelAt[0], "XY00300630");
    EXPECT_EQ(P.Titles[0], "XY00000000");
}

TEST(ReportDiagrams, AbsurdValuesAndCornersStayInTheirColumns) {
    TValues V;
    for (int32_t N = 1; N <= 93; ++N) V[N] = {N % 2 ? "99999999999999999999" : "-1e400", "x"};
    for (TDiagramKind Kind :
         {TDiagramKind::TDiag, TDiagramKind::T2Diag, TDiagramKind::PDiag, TDiagramKind::UDiag}) {
        for (int32_t Corner : {-2147483647 - 1, 2147483647, 9990}) {
            for (const std::string& Line : DiagramLines(Kind, Corner, Corner, Lookup(V))) {
                if (Line.rfind("XY", 0) == 0 || Line.rfind("LL", 0) == 0) {
                    EXPECT_EQ(Line.size(), 10u) << Line;
                    EXPECT_EQ(Line.find_first_not_of("0123456789", 2), std::string::npos) << Line;
                }
            }
        }
    }
}

}  // namespace
