// The heating check's logic over a copy of the built main database: the
// scoring table, the row built from a type-15 measurement, saving and
// reloading it, the address split, and the protocol against its golden file
// (VOSTRAL_UPDATE_GOLDEN=1 writes the golden file anew).
#include "app/records/heatingcheck/heating_check.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

#include "app/base/text/date_tools.h"
#include "app/records/picker/lookup_result.h"
#include "app/records/testing/heating_check_fixture.h"
#include "app/reports/print/print_producer.h"
#include "db/components/database/database_component.h"
#include "db/components/datasets/vdb_table.h"
#include "platform/codepage/codepage.h"
#include "platform/dataset/field.h"
#include "platform/datetime/datetime.h"

namespace {

// ------------------------------------------------------------------ scoring

struct TScoreCase {
    const char* Name;
    // These are the inputs: the three losses, the eight options in the order of
    // kHeatingCheckAssessments, and the two check boxes that can add 2 points.
    double Qa, Of, Vl;
    std::array<int32_t, 8> Options;
    bool TooHigh, Unfavourable;
    // Expected points of the three losses. The cases show the ceilings 15, 8 and 5 and a floor of
    // 0.
    int32_t Pqa, Pof, Pvl;
    std::array<int32_t, 8> Points;
    // ScoreHeatingCheck writes the clamped options back into its argument, so each case also
    // states what the options must look like afterwards.
    std::array<int32_t, 8> Clamped;
    // Sum1 adds the three loss points and assessments 0 to 2, Sum2 adds assessments 3 to 5, and
    // Sum3 adds assessments 6 and 7 but stops at 15. Sum adds the three.
    int32_t Sum1, Sum2, Sum3, Sum;
};

// An empty brace pair stands for eight zeros. The worst plant shows the sums at work: 15 + 8 + 5 +
// 5 + 5 + 10 = 48, then 7 + 10 + 20 = 37, then 15 + 15 = 30 held at 15, which makes 100. Without
// the limit on the third sum the total would leave the range 0 to 100. The two surface halves are
// a pair on purpose: rounding halves up would pass the second and fail the first.
const TScoreCase kScoreCases[] = {
    {"all optimal", 1, 1, 1, {0, 0, 0, 0, 0, 0, 0, 0}, false, false, 0, 0, 0,
     {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0, 0},
    {"flue-gas loss 10 gives 12", 10, 1, 1, {}, false, false, 12, 0, 0, {}, {}, 12, 0, 0, 12},
    {"flue-gas loss 13 is clamped to 15", 13, 1, 1, {}, false, false, 15, 0, 0, {}, {}, 15, 0, 0,
     15},
    {"flue-gas loss 0.5 gives 0", 0.5, 1, 1, {}, false, false, 0, 0, 0, {}, {}, 0, 0, 0, 0},
    {"a surface half goes to the even 2", 1, 1.9375, 1, {}, false, false, 0, 2, 0, {}, {}, 2, 0, 0,
     2},
    {"a surface half goes to the even 4", 1, 2.3125, 1, {}, false, false, 0, 4, 0, {}, {}, 4, 0, 0,
     4},
    {"surface and ventilation clamp high", 1, 9, 20, {}, false, false, 0, 8, 5, {}, {}, 13, 0, 0,
     13},
    {"ventilation 4.5 gives 5", 1, 1, 4.5, {}, false, false, 0, 0, 5, {}, {}, 5, 0, 0, 5},
    {"the first option of every list", 1, 1, 1, {1, 1, 1, 1, 1, 1, 1, 1}, false, false, 0, 0, 0,
     {5, 5, 10, 7, 10, 20, 15, 15}, {1, 1, 1, 1, 1, 1, 1, 1}, 20, 37, 15, 72},
    {"second options", 1, 1, 1, {2, 2, 2, 2, 2, 2, 2, 2}, false, false, 0, 0, 0,
     {0, 0, 7, 3, 5, 10, 10, 3}, {2, 2, 2, 2, 2, 2, 2, 2}, 7, 18, 13, 38},
    {"third options", 1, 1, 1, {0, 0, 3, 3, 3, 3, 3, 3}, false, false, 0, 0, 0,
     {0, 0, 5, 0, 5, 0, 6, 0}, {0, 0, 3, 3, 3, 3, 3, 3}, 5, 5, 6, 16},
    {"fourth and fifth options", 1, 1, 1, {0, 0, 4, 0, 4, 0, 4, 0}, false, false, 0, 0, 0,
     {0, 0, 2, 0, 0, 0, 2, 0}, {0, 0, 4, 0, 4, 0, 4, 0}, 2, 0, 2, 4},
    {"last options", 1, 1, 1, {0, 0, 5, 0, 0, 0, 5, 0}, false, false, 0, 0, 0,
     {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 5, 0, 0, 0, 5, 0}, 0, 0, 0, 0},
    {"options beyond the lists are clamped", 1, 1, 1, {7, 3, 9, 4, 5, 4, 6, 4}, false, false, 0, 0,
     0, {0, 0, 0, 0, 0, 0, 0, 0}, {2, 2, 5, 3, 4, 3, 5, 3}, 0, 0, 0, 0},
    {"negative options count as none", 1, 1, 1, {-1, -5, -1, -1, -1, -1, -1, -1}, false, false, 0,
     0, 0, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0, 0},
    {"control 'ohne' too high: 12 clamped to 10", 1, 1, 1, {0, 0, 1, 0, 0, 0, 0, 0}, true, false,
     0, 0, 0, {0, 0, 10, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0, 0, 0}, 10, 0, 0, 10},
    {"control 'Raumgefuehrt' too high gives 9", 1, 1, 1, {0, 0, 2, 0, 0, 0, 0, 0}, true, false, 0,
     0, 0, {0, 0, 9, 0, 0, 0, 0, 0}, {0, 0, 2, 0, 0, 0, 0, 0}, 9, 0, 0, 9},
    {"no control chosen, too high: 2", 1, 1, 1, {}, true, false, 0, 0, 0,
     {0, 0, 2, 0, 0, 0, 0, 0}, {}, 2, 0, 0, 2},
    {"'Handrad' unfavourable: 17 clamped to 15, subtotal 30 stored as 15", 1, 1, 1,
     {0, 0, 0, 0, 0, 0, 1, 1}, false, true, 0, 0, 0, {0, 0, 0, 0, 0, 0, 15, 15},
     {0, 0, 0, 0, 0, 0, 1, 1}, 0, 0, 15, 15},
    {"valves 'neu' unfavourable gives 4", 1, 1, 1, {0, 0, 0, 0, 0, 0, 4, 0}, false, true, 0, 0, 0,
     {0, 0, 0, 0, 0, 0, 4, 0}, {0, 0, 0, 0, 0, 0, 4, 0}, 0, 0, 4, 4},
    {"the worst plant is 100", 50, 50, 50, {1, 1, 1, 1, 1, 1, 1, 1}, true, true, 15, 8, 5,
     {5, 5, 10, 7, 10, 20, 15, 15}, {1, 1, 1, 1, 1, 1, 1, 1}, 48, 37, 15, 100},
    {"absurd losses stay in range", 1e300, -1e300, std::numeric_limits<double>::quiet_NaN(), {},
     false, false, 15, 0, 0, {}, {}, 15, 0, 0, 15},
};

class ScoringTable : public ::testing::TestWithParam<TScoreCase> {};

// Runs one row of the table through the pure function, with no database involved. Inputs are
// copied into a fresh score, whose outputs start at 0, and every output is compared.
TEST_P(ScoringTable, GivesThePointsAndSums) {
    const TScoreCase& C = GetParam();
    THeatingCheckScore S;
    S.FlueGasLoss = C.Qa;
    S.SurfaceLoss = C.Of;
    S.VentilationLoss = C.Vl;
    S.Options = C.Options;
    S.ControlTooHigh = C.TooHigh;
    S.ValvesUnfavourable = C.Unfavourable;
    ScoreHeatingCheck(S);
    EXPECT_EQ(S.FlueGasPoints, C.Pqa);
    EXPECT_EQ(S.SurfacePoints, C.Pof);
    EXPECT_EQ(S.VentilationPoints, C.Pvl);
    EXPECT_EQ(S.Points, C.Points);
    // Options is input and output at once: an option 7 in the first list comes back as 2, the last
    // one that list offers.
    EXPECT_EQ(S.Options, C.Clamped);
    EXPECT_EQ(S.Generation, C.Sum1);
    EXPECT_EQ(S.Distribution, C.Sum2);
    EXPECT_EQ(S.Transfer, C.Sum3);
    EXPECT_EQ(S.Total, C.Sum);
}

// GoogleTest allows only letters, digits and underscores in these names, so the descriptive texts
// with their blanks cannot serve. The index is used instead, which means that a row inserted in
// the middle renumbers the cases after it.
INSTANTIATE_TEST_SUITE_P(Cases, ScoringTable, ::testing::ValuesIn(kScoreCases),
                         [](const auto& Info) { return "case" + std::to_string(Info.index); });

// Ties the drop-down lists to the clamping. An item past MaxOption could be picked but would be
// scored as a different option, and a missing one would leave a valid option without text.
TEST(HeatingCheckItems, EachListHasAnItemForEveryOptionAndNoMore) {
    for (const THeatingCheckAssessment& A : kHeatingCheckAssessments) {
        // Runs over the whole array, not just up to MaxOption, so that a surplus item fails too.
        // With MaxOption 2, items 0 to 2 must be set and items 3 to 5 must be null.
        for (int32_t I = 0; I < kHeatingCheckMaxItems; ++I)
            EXPECT_EQ(A.Items[static_cast<size_t>(I)] != nullptr, I <= A.MaxOption) << A.OptionField;
    }
}

// ------------------------------------------------------------------ postcode and town

struct TPlaceCase {
    // The input text, then the two parts expected from it. Whatever is not recognised as a
    // postcode has to stay in the town, so that nothing typed is lost.
    const char* PlzOrt;
    const char* Postcode;
    const char* Town;
};

// A postcode is a leading run of digits that ends at a blank or at the end of the text. Four and
// five digits count, while 2 and 11 do not. Blanks around both parts are dropped, and digits that
// run straight into letters, as in "39100Bozen", leave the whole text in the town.
const TPlaceCase kPlaceCases[] = {
    {"39100 Bozen", "39100", "Bozen"},
    {"Bozen", "", "Bozen"},
    // A four-digit postcode keeps all of the town.
    {"1010 Wien", "1010", "Wien"},
    {"Bozen 39100", "", "Bozen 39100"},
    {"00100 Roma", "00100", "Roma"},
    {"12 Town", "", "12 Town"},
    {"", "", ""},
    {"  39100   Bozen  ", "39100", "Bozen"},
    {"39100", "39100", ""},
    {"39100Bozen", "", "39100Bozen"},
    {"12345678901 Longtown", "", "12345678901 Longtown"},
};

class PostalPlace : public ::testing::TestWithParam<TPlaceCase> {};

TEST_P(PostalPlace, SplitsAtTheBlankAfterTheDigits) {
    const TPostalPlace Place = SplitPostalPlace(GetParam().PlzOrt);
    EXPECT_EQ(Place.Postcode, GetParam().Postcode);
    EXPECT_EQ(Place.Town, GetParam().Town);
}

INSTANTIATE_TEST_SUITE_P(Cases, PostalPlace, ::testing::ValuesIn(kPlaceCases),
                         [](const auto& Info) { return "case" + std::to_string(Info.index); });

// ------------------------------------------------------------------ rows

TEST_F(HeatingCheckTest, BuildsTheRowFromTheMeasurementAndScoresIt) {
    // The fixture list has exactly 34 values, the least that Prepare accepts. The position worked
    // out further down depends on that number.
    AddMeasurement(4711, FixtureValues());
    // A second measurement's values beside it must not be taken.
    AddMeasurement(4712, std::vector<std::string>(34, "9"));
    // Prepare works on the current measurement, so the table has to be brought back from 4712 to
    // 4711 first.
    ASSERT_TRUE(messung_->Locate("ID", TVariant(4711), {}));
    // The values table is left on the row it stood on.
    messwert_->First();
    // Rows are ordered by measurement and number. 4711 fills positions 0 to 33, so position 40 is
    // the seventh value of 4712, a row that does not belong to the measurement being opened.
    messwert_->MoveBy(40);
    const std::string ValueRow = messwert_->FieldByName("MasterID")->AsString() + "/" +
                                 messwert_->FieldByName("Nr")->AsString();
    THeatingCheck Check;
    ASSERT_TRUE(Check.Prepare(*messung_, *messwert_));
    // Prepare has to read the values of 4711, yet the caller's cursor must be back on its old row
    // afterwards.
    EXPECT_EQ(messwert_->FieldByName("MasterID")->AsString() + "/" +
                  messwert_->FieldByName("Nr")->AsString(),
              ValueRow);
    EXPECT_EQ(ValueRow, "4712/7");
    EXPECT_EQ(messung_->FieldByName("ID")->AsInteger(), 4711);
    TVDBTable& T = Check.TableMain();
    EXPECT_EQ(T.FieldByName("id")->AsInteger(), 4711);
    EXPECT_EQ(T.FieldByName("datum")->AsDateTime(), *TryEncodeDate(2026, 3, 14));
    EXPECT_DOUBLE_EQ(T.FieldByName("resqa")->AsFloat(), 8.5);
    EXPECT_DOUBLE_EQ(T.FieldByName("resof")->AsFloat(), 2.0);
    EXPECT_DOUBLE_EQ(T.FieldByName("resvl")->AsFloat(), 2.5);
    // The points follow from the choices. Boiler control option 3 is worth 5, and the ticked
    // zregelung adds 2, giving 7. The sums are 10 + 3 + 2 + 5 + 0 + 7 = 27, then 7 + 5 + 10 = 22,
    // then 2 + 0 = 2, together 51. The operator's name stays empty because the measurement
    // supplies the owner's address.
    const char* const KExpected[][2] = {
        {"pqa", "10"},          {"pof", "3"},            {"pvl", "2"},
        {"resbrennwert", "1"},  {"pbrennwert", "5"},     {"reskessldim", "2"},
        {"pkesseldim", "0"},    {"reskesselregelung", "3"}, {"pkesselregelung", "7"},
        {"resphdrab", "1"},     {"phydrab", "7"},        {"respumpe", "3"},
        {"ppumpe", "5"},        {"resrohrdaemm", "2"},   {"prohrdaemm", "10"},
        {"resheizventil", "4"}, {"pheizventil", "2"},    {"resfussb", "3"},
        {"pfussb", "0"},        {"psumme1", "27"},       {"psumme2", "22"},
        {"psumme3", "2"},       {"psumme", "51"},        {"adr1name1", "M\xFCller Hans"},
        {"adr1strasse", "Hauptstr. 1"}, {"adr1plz", "39100"}, {"adr1ort", "Bozen"},
        {"adr2name1", ""},
    };
    for (const auto& [Name, Value] : KExpected) EXPECT_EQ(Get(Check, Name), Value) << Name;
    EXPECT_TRUE(T.FieldByName("zregelung")->AsBoolean());
    EXPECT_FALSE(T.FieldByName("zheizventil")->AsBoolean());
    EXPECT_EQ(Rows(), 1);
}

// ------------------------------------------------------------------ building data

const char* const kBuildingFields[][2] = {
    {"gebbaujahr", "1978"},     {"gebgeschosshoehe", "2,75"}, {"gebgeschosszahl", "2"},
    {"gebheizflaeche", "142,5"}, {"gebwohneinheiten", "2"},     {"weleistung", "24"},
    {"weerrichtung", "2005"},   {"webrennstoff", "Erdgas E"},
};

// Covers the first opening, where the building data goes into the row while it is being built.
TEST_F(HeatingCheckTest, TheBuildingDataTheInstrumentRecordedIsTakenOver) {
    AddMeasurement(41, BuildingFixtureValues());
    THeatingCheck Check;
    ASSERT_TRUE(Check.Prepare(*messung_, *messwert_));
    for (const auto& [Name, Value] : kBuildingFields)
        EXPECT_EQ(Check.TableMain().FieldByName(Name)->Text(), Value) << Name;
    // The text above is formatted for display, so the number behind it is checked as well.
    EXPECT_DOUBLE_EQ(Check.TableMain().FieldByName("gebgeschosshoehe")->AsFloat(), 2.75);
    // Browse state means that Prepare has posted its work and leaves no edit open for the caller.
    EXPECT_EQ(Check.TableMain().State(), dsBrowse);
}

// A check stored before the data was taken over gets it at its next
// opening, in the fields still empty; what the user typed stays.
TEST_F(HeatingCheckTest, AStoredCheckTakesTheBuildingDataIntoItsEmptyFieldsOnly) {
    AddMeasurement(42, BuildingFixtureValues());
    {
        // The inner scope destroys this check before the next one opens the same table.
        THeatingCheck Check;
        ASSERT_TRUE(Check.Prepare(*messung_, *messwert_));
        TVDBTable& T = Check.TableMain();
        T.Edit();
        // Empty means null here, not 0. The row was filled when it was built, so clearing the
        // fields brings it into the state of a check stored without building data.
        for (const auto& [Name, Value] : kBuildingFields) T.FieldByName(Name)->Clear();
        // Both typed values differ from the recorded 1978 and "Erdgas E", so overwriting them
        // would show.
        T.FieldByName("gebbaujahr")->SetAsInteger(1980);
        T.FieldByName("webrennstoff")->SetAsString("Heiz\xF6l EL");
        T.Post();
        Check.Close();
    }
    THeatingCheck Again;
    ASSERT_TRUE(Again.Prepare(*messung_, *messwert_));
    EXPECT_EQ(Get(Again, "gebbaujahr"), "1980");
    EXPECT_EQ(Get(Again, "webrennstoff"), "Heiz\xF6l EL");
    EXPECT_EQ(Get(Again, "gebheizflaeche"), "142,5");
    EXPECT_EQ(Get(Again, "weleistung"), "24");
    EXPECT_EQ(Again.TableMain().State(), dsBrowse);
    // Stored, not only shown.
    Again.Close();
    THeatingCheck Third;
    ASSERT_TRUE(Third.Prepare(*messung_, *messwert_));
    EXPECT_EQ(Get(Third, "gebwohneinheiten"), "2");
    // The reopened check was found by its ID each time, not built again beside the stored one.
    EXPECT_EQ(Rows(), 1);
}

TEST_F(HeatingCheckTest, FewerThan34ValuesBuildNothing) {
    std::vector<std::string> Values = FixtureValues();
    // One value fewer gives 33, just below kHeatingCheckMinValues.
    Values.pop_back();
    AddMeasurement(7, Values);
    THeatingCheck Check;
    EXPECT_FALSE(Check.Prepare(*messung_, *messwert_));
    // The return value alone is not enough: a refused build must not leave a half-filled row,
    // which the next opening would find and show.
    EXPECT_EQ(Rows(), 0);
}

// With no current measurement there is no ID to look for, and Prepare has to answer false without
// adding a row.
TEST_F(HeatingCheckTest, AnEmptyMeasurementTableBuildsNothing) {
    THeatingCheck Check;
    EXPECT_FALSE(Check.Prepare(*messung_, *messwert_));
    EXPECT_EQ(Rows(), 0);
}

TEST_F(HeatingCheckTest, ValuesThatAreNoNumbersGiveZero) {
    // The threshold counts values and not their content, so 34 unreadable ones still build a row.
    // Each number then becomes 0, which picks option 0 in the lists and gives no points for the
    // losses.
    AddMeasurement(8, std::vector<std::string>(34, "abc"));
    THeatingCheck Check;
    ASSERT_TRUE(Check.Prepare(*messung_, *messwert_));
    EXPECT_EQ(Get(Check, "resqa"), "0");
    EXPECT_EQ(Get(Check, "reskesselregelung"), "0");
    EXPECT_EQ(Get(Check, "psumme"), "0");
    EXPECT_FALSE(Check.TableMain().FieldByName("zregelung")->AsBoolean());
}

// The split puts a place without leading digits into the town, and the row must store it that way,
// with an empty postcode.
TEST_F(HeatingCheckTest, APlaceWithoutPostcodeGoesWholeIntoTheTown) {
    AddMeasurement(9, FixtureValues(), "Bozen Zentrum");
    THeatingCheck Check;
    ASSERT_TRUE(Check.Prepare(*messung_, *messwert_));
    EXPECT_EQ(Get(Check, "adr1plz"), "");
    EXPECT_EQ(Get(Check, "adr1ort"), "Bozen Zentrum");
}

TEST_F(HeatingCheckTest, TheSecondOpeningShowsTheStoredRowWithoutBuildingIt) {
    AddMeasurement(11, FixtureValues());
    {
        THeatingCheck Check;
        ASSERT_TRUE(Check.Prepare(*messung_, *messwert_));
        // The edit is left open on purpose: Close has to post it, and that post has to score the
        // new loss.
        Check.TableMain().Edit();
        Check.TableMain().FieldByName("resqa")->SetAsFloat(10.0);
        Check.TableMain().FieldByName("empfehlung")->SetAsString("Pumpe tauschen");
        Check.Close();
    }
    THeatingCheck Again;
    ASSERT_TRUE(Again.Prepare(*messung_, *messwert_));
    // A loss of 10 gives 12 points. Had the row been built anew from the measured 8.5, this would
    // read 10.
    EXPECT_EQ(Get(Again, "pqa"), "12");
    EXPECT_EQ(Get(Again, "empfehlung"), "Pumpe tauschen");
    EXPECT_EQ(Rows(), 1);
}

TEST_F(HeatingCheckTest, AStoredRowIsShownEvenWhenTheValuesAreGone) {
    AddMeasurement(12, FixtureValues());
    {
        THeatingCheck Check;
        ASSERT_TRUE(Check.Prepare(*messung_, *messwert_));
    }
    // Going to the first row before each delete keeps the cursor on an existing row until the
    // table is empty.
    while (!messwert_->IsEmpty()) {
        messwert_->First();
        messwert_->Delete();
    }
    THeatingCheck Again;
    // The stored row is looked up before the values are needed, so a finished check outlives its
    // measured values.
    EXPECT_TRUE(Again.Prepare(*messung_, *messwert_));
    EXPECT_EQ(Get(Again, "psumme"), "51");
}

// Every field of the row, as text.
std::string RowText(TDataSet& Row) {
    std::string Text;
    // Walks the fields by index instead of by a list of names, so a column added to Hcheck is
    // compared without a change here.
    for (int32_t I = 0; I < Row.FieldCount(); ++I) {
        TField* F = Row.Fields()[I];
        Text += F->FieldName() + "=" + F->AsString() + "\n";
    }
    return Text;
}

TEST_F(HeatingCheckTest, ARowIsSavedAndReloadedWithEveryField) {
    AddMeasurement(21, FixtureValues());
    std::string Saved;
    {
        THeatingCheck Check;
        ASSERT_TRUE(Check.Prepare(*messung_, *messwert_));
        TVDBTable& T = Check.TableMain();
        T.Edit();
        FillDescription(T);
        T.FieldByName("reskesselregelung")->SetAsInteger(1);
        T.FieldByName("zheizventil")->SetAsBoolean(true);
        T.Post();
        // Taken after the post, so the text includes the points computed by it and not those from
        // before the edit.
        Saved = RowText(T);
        Check.Close();
    }
    // From the file, not from a cache of the open database.
    messwert_.reset();
    messung_.reset();
    // Both tables are released before the database they were opened from is closed. They are
    // opened afresh afterwards.
    db_->Close();
    messung_ = Open("messung");
    messwert_ = Open("messwert", "MasterID;Nr");
    THeatingCheck Again;
    ASSERT_TRUE(Again.Prepare(*messung_, *messwert_));
    EXPECT_EQ(RowText(Again.TableMain()), Saved);
    // The post recomputed the points from the changed choices.
    EXPECT_EQ(Get(Again, "pkesselregelung"), "10");
    // Option 4 is worth 2, and the box ticked above adds 2.
    EXPECT_EQ(Get(Again, "pheizventil"), "4");
    // From 51, the control rises from 7 to 10 and the valves from 2 to 4, so the total is 51 + 3 +
    // 2 = 56.
    EXPECT_EQ(Get(Again, "psumme"), "56");
}

TEST_F(HeatingCheckTest, ClosingKeepsWhatWasTyped) {
    AddMeasurement(22, FixtureValues());
    {
        THeatingCheck Check;
        ASSERT_TRUE(Check.Prepare(*messung_, *messwert_));
        // No Post follows, so the text survives only if Close stores the open edit.
        Check.TableMain().Edit();
        Check.TableMain().FieldByName("gebart")->SetAsString("Einfamilienhaus");
        Check.Close();
    }
    THeatingCheck Again;
    ASSERT_TRUE(Again.Prepare(*messung_, *messwert_));
    EXPECT_EQ(Get(Again, "gebart"), "Einfamilienhaus");
}

TEST_F(HeatingCheckTest, AddressesComeFromTheChosenCustomer) {
    AddMeasurement(23, FixtureValues());
    THeatingCheck Check;
    ASSERT_TRUE(Check.Prepare(*messung_, *messwert_));
    TLookuptableResult Chosen;
    // One customer row carries two addresses: the fields beginning with K go to the owner (adr1)
    // and those beginning with A to the operator (adr2). The last town has 60 characters, to
    // exceed its column.
    const std::string KFields[][2] = {
        {"KndNr", "00000042"},  {"KName", "Kofler GmbH"}, {"KStrasse", "Bahnhofstr. 3"},
        {"KPLZ", "39040"},      {"KOrt", "Auer"},         {"AName", "Pichler Anna"},
        {"AStrasse", "Lauben 12"}, {"APLZ", "39012"},     {"AOrt", std::string(60, 'M')},
    };
    // The size must match the number of pairs above and the bound of the loop below.
    Chosen.Init(9);
    for (int32_t I = 0; I < 9; ++I)
        Chosen.SetItem(I, TVariant(KFields[I][0]), TVariant(KFields[I][1]));
    Check.AdoptOwner(Chosen);
    EXPECT_EQ(Get(Check, "adr1name1"), "Kofler GmbH");
    EXPECT_EQ(Get(Check, "adr1strasse"), "Bahnhofstr. 3");
    EXPECT_EQ(Get(Check, "adr1plz"), "39040");
    EXPECT_EQ(Get(Check, "adr1ort"), "Auer");
    Check.AdoptOperator(Chosen);
    EXPECT_EQ(Get(Check, "adr2name1"), "Pichler Anna");
    EXPECT_EQ(Get(Check, "adr2plz"), "39012");
    // A town longer than the column is cut to it.
    EXPECT_EQ(Get(Check, "adr2ort"), std::string(50, 'M'));
    // Both adoptions post their change themselves, so no edit is left open.
    EXPECT_EQ(Check.TableMain().State(), dsBrowse);
}

// ------------------------------------------------------------------ protocol

std::string ReadFile(const std::string& Path) {
    // Binary mode keeps line ends as they are, so the comparison is exact to the byte. A file that
    // cannot be opened yields an empty text, which then fails the comparison.
    std::ifstream In(Path, std::ios::binary);
    std::stringstream Text;
    Text << In.rdbuf();
    return Text.str();
}

TEST_F(HeatingCheckTest, TheProtocolIsAsItsGoldenFileSays) {
    AddMeasurement(31, FixtureValues());
    THeatingCheck Check;
    ASSERT_TRUE(Check.Prepare(*messung_, *messwert_));
    // The edit stays open until PrintReport, which must post it before reading the row. Otherwise
    // the description and points would not be settled when the protocol is made.
    Check.TableMain().Edit();
    FillDescription(Check.TableMain());
    TRecordingPrintProducer Output;
    Check.PrintReport(Output);  // posts the edit first
    EXPECT_EQ(Check.TableMain().State(), dsBrowse);
    EXPECT_EQ(Output.clear_count, 1);
    EXPECT_EQ(Output.finish_count, 1);
    std::string Printed;
    // Print lines are CP1252. Converting them makes the golden file UTF-8, with one command per
    // line.
    for (const std::string& Line : Output.lines) Printed += Cp1252ToUtf8(Line) + "\n";
    const char* Source = std::getenv("VOSTRAL_SOURCE_DIR");
    // Must stop the test here, because building a string from a null pointer is undefined.
    ASSERT_NE(Source, nullptr);
    const std::string Golden =
        std::string(Source) + "/app/records/heatingcheck/testdata/protocol.lines";
    // Merely setting the variable is enough, whatever its value. The file is then written and
    // nothing is compared, so the difference has to be read by a person.
    if (std::getenv("VOSTRAL_UPDATE_GOLDEN")) {
        std::ofstream(Golden, std::ios::binary) << Printed;
    } else {
        EXPECT_EQ(Printed, ReadFile(Golden)) << "golden file " << Golden;
    }
}

// The protocol of the row with a total set by hand, the lines after the
// marker's colour.
std::vector<std::string> MarkerLines(TVDBTable& T, int32_t Total) {
    // The total is set in an edit that is cancelled again. Posting would compute psumme anew and
    // wipe out the value under test, which is why the protocol is built directly and not through
    // PrintReport.
    T.Edit();
    T.FieldByName("psumme")->SetAsInteger(Total);
    const std::vector<std::string> Lines = HeatingCheckProtocol(T);
    T.Cancel();
    for (size_t I = 0; I + 2 < Lines.size(); ++I) {
        // The marker is recognised by two consecutive lines, its vertical position and its colour.
        // The two lines after them hold the horizontal position and the shape.
        if (Lines[I] == "YY183" && Lines[I + 1] == "RC       0") return {Lines[I + 2], Lines[I + 3]};
    }
    return {};
}

TEST_F(HeatingCheckTest, TheMarkerStandsAtTheTotal) {
    AddMeasurement(32, FixtureValues());
    THeatingCheck Check;
    ASSERT_TRUE(Check.Prepare(*messung_, *messwert_));
    // The positions fit a step of 1.65 per point starting at -3: 60 gives 99 - 3 = 96, and 100
    // gives 165 - 3 = 162.
    EXPECT_EQ(MarkerLines(Check.TableMain(), 60), (std::vector<std::string>{"XX096", "RF003018"}));
    EXPECT_EQ(MarkerLines(Check.TableMain(), 100), (std::vector<std::string>{"XX162", "RF003018"}));
    // 0 and 1 give a negative position: "0", a minus sign, the left edge.
    EXPECT_EQ(MarkerLines(Check.TableMain(), 0), (std::vector<std::string>{"XX0-3", "RF003018"}));
    // One point gives 1.65 - 3 = -1.35, printed as -1.
    EXPECT_EQ(MarkerLines(Check.TableMain(), 1), (std::vector<std::string>{"XX0-1", "RF003018"}));
    // A total no post would store stays a line of five characters.
    EXPECT_EQ(MarkerLines(Check.TableMain(), 2000000000)[0], "XX999");
}

TEST_F(HeatingCheckTest, TextsWithLineEndsCannotSplitAPrintLine) {
    AddMeasurement(33, FixtureValues());
    THeatingCheck Check;
    ASSERT_TRUE(Check.Prepare(*messung_, *messwert_));
    TVDBTable& T = Check.TableMain();
    T.Edit();
    // In a one-line field each control character becomes a blank, so CR and LF leave two. Passed
    // through unchanged, the rest of the name would stand as a print line of its own, "PG".
    T.FieldByName("adr1name2")->SetAsString("Name\r\nPG");
    // The recommendation is different: its line ends do separate lines, while a tab inside a line
    // becomes a blank.
    T.FieldByName("empfehlung")->SetAsString("a\tb\r\n\r\nc\r\n");
    const std::vector<std::string> Lines = HeatingCheckProtocol(T);
    T.Cancel();
    for (const std::string& Line : Lines) {
        // The characters are read as unsigned, since CP1252 umlauts lie above 127 and would be
        // negative, and so fail the check, where char is signed.
        for (unsigned char C : Line) EXPECT_GE(C, 32) << Line;
    }
    EXPECT_NE(std::find(Lines.begin(), Lines.end(), "T+Name  PG"), Lines.end());
    // Three lines of the recommendation, the empty one among them.
    const auto At = std::find(Lines.begin(), Lines.end(), "T+a b");
    ASSERT_NE(At, Lines.end());
    EXPECT_EQ((std::vector<std::string>(At, At + 7)),
              (std::vector<std::string>{"T+a b", "nl", "XX001", "T+", "nl", "XX001", "T+c"}));
    // The line end after "c" opens no fourth line: one command after "T+c" the next font is
    // already set.
    EXPECT_EQ(*(At + 8), "ZE008   Arial");
}

TEST_F(HeatingCheckTest, ACheckWithoutADayPrintsNone) {
    AddMeasurement(34, FixtureValues());
    THeatingCheck Check;
    ASSERT_TRUE(Check.Prepare(*messung_, *messwert_));
    TVDBTable& T = Check.TableMain();
    T.Edit();
    // A null date must come out as an empty text beside its heading, not as some day.
    T.FieldByName("datum")->Clear();
    const std::vector<std::string> Lines = HeatingCheckProtocol(T);
    T.Cancel();
    const auto At = std::find(Lines.begin(), Lines.end(), "T+Tag der Inspektion:  ");
    ASSERT_NE(At, Lines.end());
    EXPECT_EQ(*(At + 2), "T+");
}

// Building and boiler values the user left empty print blank, without a
// 0 and without their unit; the values given print as before.
TEST_F(HeatingCheckTest, EmptyValuesPrintBlank) {
    // The instrument recorded no building data (its 0s): nothing is taken.
    std::vector<std::string> Values = FixtureValues();
    // Numbers count from 1, hence the index Nr - 1. Values 29 to 34 are set to zero in the
    // notation of their kind, and the list keeps its 34 entries so that the row is still built.
    for (size_t Nr = 29; Nr <= Values.size(); ++Nr) Values[Nr - 1] = Nr == 30 ? "0,00" : "0";
    AddMeasurement(35, Values);
    THeatingCheck Check;
    ASSERT_TRUE(Check.Prepare(*messung_, *messwert_));
    TVDBTable& T = Check.TableMain();
    // Collects the next five lines that begin with "T+" and a blank. Headings have no blank there
    // and are skipped. A heading that is not found gives an empty list, so the comparison fails.
    auto ValuesAt = [](const std::vector<std::string>& Lines, const char* Heading) {
        // The five value lines follow the heading's row of boxes.
        auto At = std::find(Lines.begin(), Lines.end(), Heading);
        std::vector<std::string> Values;
        for (; At != Lines.end() && Values.size() < 5; ++At)
            if (At->rfind("T+ ", 0) == 0) Values.push_back(*At);
        return Values;
    };
    const std::vector<std::string> Empty = HeatingCheckProtocol(T);
    EXPECT_EQ(ValuesAt(Empty, "T+Baujahr"),
              (std::vector<std::string>{"T+ ", "T+ ", "T+ ", "T+ ", "T+ "}));
    EXPECT_EQ(ValuesAt(Empty, "T+Beheizte Geb\xE4udefl\xE4" "che in m2"),
              (std::vector<std::string>{"T+ ", "T+ ", "T+ ", "T+ ", "T+ "}));
    EXPECT_EQ(ValuesAt(Empty, "T+Hersteller, Typ, Hersteller.Nr."),
              (std::vector<std::string>{"T+ ", "T+ ", "T+ ", "T+ ", "T+ "}));
    T.Edit();
    // A 0 that was entered is a value and prints as "0", unlike the null from before, which prints
    // blank. The neighbouring fields stay null to show that units appear only beside given values.
    T.FieldByName("gebbaujahr")->SetAsInteger(0);
    T.FieldByName("gebgeschosshoehe")->SetAsFloat(2.5);
    T.FieldByName("weleistung")->SetAsInteger(24);
    // Reads the row while it is still being edited, so the values need not be stored, and Cancel
    // drops them.
    const std::vector<std::string> Given = HeatingCheckProtocol(T);
    T.Cancel();
    EXPECT_EQ(ValuesAt(Given, "T+Baujahr"),
              (std::vector<std::string>{"T+ 0", "T+ ", "T+ 2,5 m", "T+ ", "T+ "}));
    EXPECT_EQ(ValuesAt(Given, "T+Hersteller, Typ, Hersteller.Nr."),
              (std::vector<std::string>{"T+ ", "T+ ", "T+ ", "T+ 24 kW", "T+ "}));
}

TEST_F(HeatingCheckTest, TheReportIsNamedAfterTheCheckAndItsDay) {
    AddMeasurement(36, FixtureValues());
    THeatingCheck Check;
    ASSERT_TRUE(Check.Prepare(*messung_, *messwert_));
    TRecordingPrintProducer Output;
    Check.PrintReport(Output);
    EXPECT_EQ(Output.info.Kind, "Heizungscheck");
    // The report information carries no customer name, so the owner's address in the row must not
    // turn up here.
    EXPECT_EQ(Output.info.Customer, "");
    EXPECT_EQ(Output.info.Date,
              FormatDateDE(Check.TableMain().FieldByName("datum")->AsDateTime()));
    // A full day has ten characters. This keeps the comparison above from passing with an empty
    // text on both sides.
    EXPECT_EQ(Output.info.Date.size(), 10u);
}

}  // namespace
