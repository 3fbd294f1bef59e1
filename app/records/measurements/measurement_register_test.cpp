// The measurement window's logic over a copy of the built main database and
// the simulated instrument: the view and its delays, refresh, archive,
// delete, assignment, clipboard, print and clearing the instrument.
#include "app/records/measurements/measurement_register.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/base/testing/message_box_recorder.h"
#include "app/instrument/testing/measurement_bed.h"
#include "app/records/picker/lookup_result.h"
#include "db/components/datasets/vdb_table.h"
#include "platform/dataset/field.h"

namespace {

// The transparent comparison lets the Text hook look up a string_view without building a string.
// An ID that has no entry here comes back unchanged, which is why the expected questions below
// contain raw IDs such as "@Qarchiv2".
const std::map<std::string, std::string, std::less<>> kTexts = {
    {"%Form%", "Messdaten"}, {"@Ja", "Ja"}, {"@Nein", "Nein"}, {"@Qarchiv1Kunde", "Kunde %1:"}};

// Drives the register without a window: the tests call its handlers directly and step its timer by
// hand. The hooks for windows, reports and the clipboard write to members instead, so a test
// compares picks_, opened_, clipboard_ and the recorded boxes with what it expects.
class MeasurementRegisterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty string means the bed started. A fatal failure in SetUp keeps gtest from running
        // the test body, so the tests can rely on reg_ being there.
        ASSERT_EQ(b_.Start(), "");
        TMeasurementRegisterHooks Hooks;
        Hooks.Link = b_.Link.get();
        Hooks.DefinitionFolder = TMeasurementBed::DefinitionFolder();
        Hooks.Text = [](std::string_view Id) {
            auto Found = kTexts.find(Id);
            return Found == kTexts.end() ? std::string(Id) : Found->second;
        };
        // Plays the picker: it notes samples of its arguments and, when chosen_ is empty, answers
        // like a cancelled choice.
        Hooks.SelectRecord = [this](const std::string& Table, const std::string& Index,
                                    const std::vector<std::string>& Titles,
                                    const std::vector<int32_t>& Widths,
                                    const std::vector<std::string>& Fields,
                                    const std::string& Caption) {
            // The indexes are also a precondition: the caller must pass at least one title, two
            // widths and four fields for these reads to stay within the vectors.
            picks_.push_back(Table + "/" + Index + "/" + Titles[0] + "/" +
                             std::to_string(Widths[1]) + "/" + Fields[3] + "/" + Caption);
            if (chosen_.empty()) return false;
            LookupResult().Init(static_cast<int32_t>(chosen_.size()));
            int32_t I = 0;
            for (const auto& [Name, Value] : chosen_)
                LookupResult().SetItem(I++, TVariant(Name), TVariant(Value));
            return true;
        };
        Hooks.ShowHeatingCheck = [this](TVDBTable& M, TVDBTable& V) {
            opened_.push_back("check " + M.FieldByName("ID")->AsString() + " " +
                              std::to_string(V.RecordCount()));
        };
        Hooks.RunReport = [this](const std::string& Script, TVDBTable& M, TVDBTable&,
                                 const TRecordDefinitions&, bool ScriptBox) {
            opened_.push_back("report " + Script + " " + M.FieldByName("ID")->AsString() +
                              (ScriptBox ? " edit" : ""));
        };
        Hooks.ShowCustomers = [this](const std::string& Number) { opened_.push_back("customer " + Number); };
        Hooks.ClipboardText = [this]() { return clipboard_; };
        Hooks.SetClipboardText = [this](const std::string& Text) { clipboard_ = Text; };
        reg_ = std::make_unique<TMeasurementRegister>(std::move(Hooks));
        ASSERT_EQ(reg_->DefinitionError(), "");
    }
    // The hooks captured this, and picks_, opened_ and clipboard_ are declared after reg_, so they
    // would be destroyed first. Resetting here ends the register while what its hooks write to
    // still exists.
    void TearDown() override { reg_.reset(); }

    // Replaces the window's 100 ms timer, so a delay is counted in calls and the tests need no
    // waiting.
    void Ticks(int N) {
        for (int I = 0; I < N; ++I) reg_->Timer1Timer();
    }
    // Reads the instrument into the current view.
    void ReadAll() {
        reg_->BtAktuellClick();
        Ticks(1);
        // A failed ASSERT leaves this helper alone, not the test that called it, so the test would
        // go on with whatever was read.
        ASSERT_TRUE(reg_->ReadMeasurements().Completed);
    }
    // The IDs the view shows, in its order.
    std::string Shown() {
        std::string Out;
        TVDBTable& T = reg_->TableMessung();
        // The walk ends with the cursor at the end of the table, so a test that acts on a certain
        // measurement has to call Locate after this.
        for (T.First(); !T.Eof(); T.Next()) Out += (Out.empty() ? "" : " ") + T.FieldByName("ID")->AsString();
        return Out;
    }
    // Stops with the cursor on the measurement, which is the row the register's buttons act on. It
    // searches the current view, so a row hidden by the filter or lying in the other table gives
    // false.
    bool Locate(int32_t Id) {
        TVDBTable& T = reg_->TableMessung();
        for (T.First(); !T.Eof(); T.Next())
            if (T.FieldByName("ID")->AsInteger() == Id) return true;
        return false;
    }
    std::vector<std::string> Questions() {
        std::vector<std::string> Out;
        for (const TRecordedMessageBox& Box : boxes_.Boxes) Out.push_back(Box.Message);
        return Out;
    }

    TMeasurementBed b_;
    // Without a queued answer or DefaultAnswer a question counts as no; the delete and archive-all
    // tests use this for their refused first try.
    TMessageBoxRecorder boxes_;
    std::unique_ptr<TMeasurementRegister> reg_;
    std::vector<std::string> picks_;
    std::vector<std::pair<std::string, std::string>> chosen_;
    std::vector<std::string> opened_;
    std::optional<std::string> clipboard_;
};

TEST_F(MeasurementRegisterTest, TheViewFollowsItsDelays) {
    ReadAll();
    EXPECT_EQ(Shown(), "1 2 3 4 5 6 7 8 9 10 11 12");
    // Typing applies seven ticks after the last key, the first word only.
    reg_->EditKundennrChange("4711; Muster Anlage 1");
    Ticks(kMeasurementFilterDelay - 1);
    EXPECT_EQ(reg_->CustomerFilter(), "");
    Ticks(1);
    EXPECT_EQ(reg_->CustomerFilter(), "4711");
    EXPECT_EQ(Shown(), "1 4 7 10");
    // A double click clears it two ticks later: every row in Zeit order.
    reg_->EditKundennrDblClick();
    Ticks(kFilterClearedDelay);
    EXPECT_EQ(Shown(), "1 2 3 4 5 6 7 8 9 10 11 12");
    EXPECT_EQ(reg_->TableMessung().GetTableName(), kCurrentTableName);

    // The archive: two ticks.
    reg_->BtArchivClick();
    EXPECT_TRUE(reg_->ArchiveView());
    Ticks(kArchiveViewDelay);
    EXPECT_EQ(reg_->TableMessung().GetTableName(), kArchiveTableName);
    EXPECT_EQ(Shown(), "");
}

TEST_F(MeasurementRegisterTest, AFilterFromTheCustomerWindowShowsThatCustomersArchive) {
    ReadAll();
    // One row of customer 4711 and one of 4712 are archived, so the filter has something to leave
    // out: without it the view would show 2 and 7.
    Locate(7);
    reg_->BtArchivierenClick();
    Locate(2);
    reg_->BtArchivierenClick();
    reg_->ShowFilter("4711; Muster Anlage 1");
    EXPECT_TRUE(reg_->ArchiveView());
    EXPECT_EQ(reg_->FilterText(), "4711; Muster Anlage 1");
    Ticks(1);
    EXPECT_EQ(Shown(), "7");
    // A blank filter keeps the view as it is.
    reg_->ShowFilter("  ");
    EXPECT_TRUE(reg_->ArchiveView());
    EXPECT_EQ(reg_->FilterText(), "4711; Muster Anlage 1");
}

TEST_F(MeasurementRegisterTest, RefreshWithACustomerFilterReplacesOnlyThatCustomersRows) {
    ReadAll();
    // Heating checks on both sides of the filter: the one for 5 has to go with its row, the one
    // for 4 has to stay.
    b_.AddHeatingCheck(5);  // customer 4712's
    b_.AddHeatingCheck(4);  // customer 4711's
    reg_->EditKundennrChange("4712; Hotel Post");
    Ticks(kMeasurementFilterDelay);
    ASSERT_EQ(Shown(), "2 5 8 11");
    // Reads the table through the bed rather than the view, so rows hidden by the customer filter
    // count too. A set makes the comparison independent of row order.
    auto Ids = [this](const char* Table) {
        std::set<int32_t> Out;
        for (const std::string& Id : b_.Rows(Table, nullptr, {"ID"})) Out.insert(std::stoi(Id));
        return Out;
    };
    auto Range = [](std::set<int32_t> Out, int32_t From, int32_t To) {
        for (int32_t Id = From; Id <= To; ++Id) Out.insert(Id);
        return Out;
    };
    const std::set<int32_t> Others = {1, 3, 4, 6, 7, 9, 10, 12};

    // Answered no: the customer's rows go with their values and heating
    // checks; every other current row stays beside the ones read.
    boxes_.Answers = {false};
    reg_->BtRefreshClick();
    EXPECT_EQ(Questions(), std::vector<std::string>{"Kunde 4712:\r@Qarchiv2"});
    // The instrument is read as a whole, filter or not, and the new rows take the IDs after 12.
    // Eight rows stay and twelve arrive, so the other customers' measurements are now there twice,
    // for example as 1 and 13.
    EXPECT_EQ(Ids("messung"), Range(Others, 13, 24));
    EXPECT_EQ(b_.Values(5), std::vector<std::string>{});
    EXPECT_FALSE(b_.Values(4).empty());
    EXPECT_EQ(b_.Rows("Hcheck", nullptr, {"id"}), std::vector<std::string>{"4"});
    EXPECT_EQ(Ids("archiv"), std::set<int32_t>{});
    EXPECT_EQ(reg_->CustomerFilter(), "4712");
    EXPECT_EQ(Shown(), "14 17 20 23");

    // Answered yes: only the customer's rows move to the archive, with
    // their values.
    boxes_.Boxes.clear();
    boxes_.Answers = {true};
    reg_->BtRefreshClick();
    EXPECT_EQ(Questions(), std::vector<std::string>{"Kunde 4712:\r@Qarchiv2"});
    EXPECT_EQ(Ids("archiv"), (std::set<int32_t>{14, 17, 20, 23}));
    EXPECT_FALSE(b_.Values(14).empty());
    // Kept is the table before this refresh. Taking out the four archived rows leaves 16, and the
    // third read adds 25 to 36, 28 rows in all.
    const std::set<int32_t> Kept = Range(Others, 13, 24);
    std::set<int32_t> Expected;
    for (int32_t Id : Kept)
        if (Id != 14 && Id != 17 && Id != 20 && Id != 23) Expected.insert(Id);
    EXPECT_EQ(Ids("messung"), Range(Expected, 25, 36));

    // The filter cleared and Refresh pressed before the view followed: the
    // view is settled first, and every current row is asked about and
    // replaced.
    boxes_.Boxes.clear();
    boxes_.Answers = {false};
    // No tick in between: the edit is cleared, yet the old filter 4712 is still the one applied
    // when Refresh comes.
    reg_->EditKundennrDblClick();
    reg_->BtRefreshClick();
    EXPECT_EQ(Questions(), std::vector<std::string>{"@Qarchiv1\r@Qarchiv2"});
    EXPECT_EQ(reg_->CustomerFilter(), "");
    // All 28 rows are replaced, and with them goes the heating check of measurement 4 that the
    // filtered refresh had spared.
    EXPECT_EQ(Ids("messung"), Range({}, 37, 48));
    EXPECT_EQ(b_.Rows("Hcheck", nullptr, {"id"}), std::vector<std::string>{});
}

TEST_F(MeasurementRegisterTest, RefreshOverAnEmptyTableAsksNothing) {
    reg_->BtAktuellClick();
    Ticks(1);
    reg_->BtRefreshClick();
    EXPECT_TRUE(boxes_.Boxes.empty());
    EXPECT_EQ(reg_->TableMessung().RecordCount(), 12);
    // The archive view reads nothing.
    reg_->BtArchivClick();
    reg_->BtRefreshClick();
    EXPECT_EQ(b_.Rows("Id", "Name", {"Name", "Wert"}), (std::vector<std::string>{"MID|12", "TID|1"}));
}

TEST_F(MeasurementRegisterTest, ArchivingTheOnlyRowKeepsItsValuesForTheArchive) {
    b_.SetRecords({"0302612120915000510050700060"});
    ReadAll();
    ASSERT_EQ(Shown(), "1");
    const std::vector<std::string> Values = b_.Values(1);
    ASSERT_FALSE(Values.empty());
    reg_->BtArchivierenClick();
    EXPECT_EQ(b_.Rows("messung", nullptr, {"ID"}), std::vector<std::string>{});
    // The measurement keeps its ID in the archive, and that is what still ties the value rows to
    // it.
    EXPECT_EQ(b_.Rows("archiv", nullptr, {"ID", "Typ", "MessNr"}),
              std::vector<std::string>{"1|3|00001/0001"});
    reg_->BtArchivClick();
    Ticks(kArchiveViewDelay);
    EXPECT_EQ(Shown(), "1");
    EXPECT_EQ(reg_->TableMesswert().RecordCount(), static_cast<int>(Values.size()));
    // In the archive both archive buttons do nothing (and do not loop).
    boxes_.DefaultAnswer = true;
    // With yes as the default, a question asked here would be answered and the row moved; the
    // empty Boxes show that neither button got as far.
    reg_->BtArchivierenClick();
    reg_->BtalleArchivierenClick();
    EXPECT_EQ(b_.Rows("archiv", nullptr, {"ID"}), std::vector<std::string>{"1"});
    EXPECT_TRUE(boxes_.Boxes.empty());
}

TEST_F(MeasurementRegisterTest, ArchiveAllAsksAndMovesTheRowsTheViewShows) {
    ReadAll();
    reg_->BtalleArchivierenClick();
    EXPECT_EQ(Questions(), std::vector<std::string>{"@AlleArchivieren"});
    EXPECT_EQ(reg_->TableMessung().RecordCount(), 12);
    boxes_.Answers = {true};
    reg_->EditKundennrChange("4711");
    Ticks(kMeasurementFilterDelay);
    reg_->BtalleArchivierenClick();
    EXPECT_EQ(b_.Rows("archiv", "Zeit", {"ID"}), (std::vector<std::string>{"1", "4", "7", "10"}));
    EXPECT_EQ(b_.Rows("messung", nullptr, {"ID"}).size(), 8u);
}

TEST_F(MeasurementRegisterTest, DeleteTakesTheValuesAndTheHeatingCheckWithIt) {
    ReadAll();
    b_.AddHeatingCheck(11);
    b_.AddHeatingCheck(5);
    ASSERT_TRUE(Locate(11));
    reg_->BtDeleteClick();
    EXPECT_EQ(Questions(), std::vector<std::string>{"@Messungloeschen"});
    EXPECT_EQ(reg_->TableMessung().RecordCount(), 12);
    boxes_.Answers = {true};
    ASSERT_TRUE(Locate(11));
    reg_->BtDeleteClick();
    EXPECT_EQ(reg_->TableMessung().RecordCount(), 11);
    EXPECT_EQ(b_.Values(11), std::vector<std::string>{});
    EXPECT_FALSE(b_.Values(12).empty());
    EXPECT_EQ(b_.Rows("Hcheck", nullptr, {"id"}), std::vector<std::string>{"5"});
}

TEST_F(MeasurementRegisterTest, AssigningACustomerTakesThePlantFromThePicker) {
    ReadAll();
    ASSERT_TRUE(Locate(3));  // no customer yet
    // The picker returns fields of the plant table; APLZ and AOrt are joined with a space into the
    // single PlzOrt of the measurement.
    chosen_ = {{"KndNr", "4713"}, {"AName", "Hotel Post"}, {"AStrasse", "Bahnhofstr. 2"},
               {"APLZ", "54321"}, {"AOrt", "Seedorf"}};
    reg_->BtSetKundennrClick();
    EXPECT_TRUE(boxes_.Boxes.empty());
    EXPECT_EQ(picks_, std::vector<std::string>{"Anlagen/KndNr/@Kndnr/200/aOrt/@Kundenauswahl"});
    EXPECT_EQ(b_.Rows("messung", nullptr, {"ID", "KndNr", "Name", "Strasse", "PlzOrt"})[2],
              "3|4713|Hotel Post|Bahnhofstr. 2|54321 Seedorf");
    EXPECT_EQ(reg_->ViewDelay, kCustomerChosenDelay);
    // A measurement that has a customer asks first; no leaves it.
    ASSERT_TRUE(Locate(1));
    reg_->BtSetKundennrClick();
    EXPECT_EQ(Questions(), std::vector<std::string>{"@Messungzuordnen"});
    EXPECT_EQ(picks_.size(), 1u);
    EXPECT_EQ(b_.Rows("messung", nullptr, {"KndNr"})[0], "4711");
    // The filter's button takes number and name.
    reg_->EditKundennrButtonClick();
    // chosen_ is unchanged, so the picker gives the same plant; KndNr and AName are joined with ";
    // ", and the number before it is what filters.
    EXPECT_EQ(reg_->FilterText(), "4713; Hotel Post");
    Ticks(kCustomerChosenDelay);
    EXPECT_EQ(Shown(), "3");
}

TEST_F(MeasurementRegisterTest, TheClipboardCollectsOneTypeUnderOneHeader) {
    b_.SetRecords({"0302612120915000510050700060", "0302612121015000410040700050",
                   "1002612121020-00151203Schornstein"});
    ReadAll();
    // The type matches measurement 1 on purpose: the register must go by whether it has copied
    // before, not by the header alone.
    clipboard_ = "Vostral  3 left by an earlier window\r\n";
    ASSERT_TRUE(Locate(1));
    reg_->BtClipboardClick();
    // The first copy starts anew, whatever the clipboard held.
    ASSERT_TRUE(clipboard_.has_value());
    const std::string First = *clipboard_;
    // The 35 characters are 23 for the title line with its line end, 5 for "Zeit" and its tab and
    // 7 for the start of the next column name. \xDF is one byte, as the text is Windows-1252.
    EXPECT_EQ(First.substr(0, 35), "Vostral  3 Ru\xDFmessung\r\nZeit\tBrennst");
    EXPECT_NE(First.find("\r\n12.12.2026 09:15:00\t"), std::string::npos) << First;
    ASSERT_TRUE(Locate(2));
    reg_->BtClipboardClick();
    EXPECT_EQ(clipboard_->substr(0, First.size()), First);
    // Searching starts two characters early because the line end that closes the first row is also
    // the one the pattern begins with.
    EXPECT_NE(clipboard_->find("\r\n12.12.2026 10:15:00\t", First.size() - 2), std::string::npos);
    // Another type: a box, the clipboard stays.
    const std::string Two = *clipboard_;
    ASSERT_TRUE(Locate(3));
    reg_->BtClipboardClick();
    EXPECT_EQ(Questions(), std::vector<std::string>{"@ClipboardMesstyp"});
    EXPECT_EQ(clipboard_, Two);
    // Another program's text: a new header.
    clipboard_ = "Einkaufsliste";
    reg_->BtClipboardClick();
    EXPECT_EQ(clipboard_->substr(0, 23), "Vostral 10 Zugmessung\r\n");
    reg_->ClipboardLeerenClick();
    EXPECT_EQ(clipboard_, "");
}

// Tests the text functions alone. The type is padded to two places, so 1 gives "Vostral  1", and
// each cell ends with a tab, the last one included.
TEST(MeasurementClipboard, HeaderAndLinesAreTabSeparated) {
    const std::vector<std::pair<std::string, std::string>> Values = {{"CO", "12"}, {"O2", "3,5"}};
    const std::string First = MeasurementClipboardText("", 1, "Abgas", "01.02.2026 10:00:00", Values);
    EXPECT_EQ(First, "Vostral  1 Abgas\r\nZeit\tCO\tO2\t\r\n01.02.2026 10:00:00\t12\t3,5\t\r\n");
    EXPECT_EQ(MeasurementClipboardText(First, 1, "Abgas", "02.02.2026 10:00:00", Values),
              First + "02.02.2026 10:00:00\t12\t3,5\t\r\n");
    EXPECT_EQ(ClipboardMeasurementType(First), 1);
    EXPECT_EQ(ClipboardMeasurementType("Vostral 14 Druck"), 14);
    EXPECT_EQ(ClipboardMeasurementType("vostral 14"), std::nullopt);
    EXPECT_EQ(ClipboardMeasurementType(""), std::nullopt);
}

TEST_F(MeasurementRegisterTest, PrintRunsTheTypesScriptOrOpensTheHeatingCheck) {
    ReadAll();
    ASSERT_TRUE(Locate(1));
    reg_->MnFormDruckenClick();
    reg_->ScriptBox = true;
    reg_->MnFormDruckenClick();
    ASSERT_TRUE(Locate(11));  // type 15
    reg_->MnFormDruckenClick();
    reg_->DbGridMessungDblClick();
    ASSERT_TRUE(Locate(1));
    reg_->DbGridMessungDblClick();  // not type 15: nothing
    // Two reports and two checks; the double click on measurement 1 added nothing.
    ASSERT_EQ(opened_.size(), 4u);
    EXPECT_EQ(opened_[0].substr(0, 7), "report ");
    EXPECT_NE(opened_[0].find(".psc 1"), std::string::npos) << opened_[0];
    EXPECT_EQ(opened_[1], opened_[0] + " edit");
    EXPECT_EQ(opened_[2], "check 11 " + std::to_string(b_.Values(11).size()));
    EXPECT_EQ(opened_[3], opened_[2]);
    // A type without a loaded definition prints nothing.
    reg_->TableMessung().Edit();
    // The type is changed in an edit that is still pending when the print command comes, so
    // posting it is the command's own work.
    reg_->TableMessung().FieldByName("Typ")->SetAsInteger(77);
    reg_->MnFormDruckenClick();
    EXPECT_EQ(reg_->TableMessung().FieldByName("Typ")->AsInteger(), 77);  // the edit was posted
    EXPECT_EQ(opened_.size(), 4u);
    reg_->BtKundenClick();
    EXPECT_EQ(opened_.back(), "customer 4711");
}

TEST_F(MeasurementRegisterTest, ClearingTheInstrumentAsksThenSendsTheCode) {
    reg_->BtClearClick();
    EXPECT_TRUE(b_.Commands().empty());
    boxes_.Answers = {true};
    reg_->BtClearClick();
    EXPECT_EQ(Questions(), (std::vector<std::string>{"@Speicherleeren", "@Speicherleeren"}));
    EXPECT_EQ(b_.Commands(), std::vector<std::string>{kClearMeasurementsCommand});
    // Both must be released after the command, or the read that follows could not begin its own
    // transfer.
    EXPECT_FALSE(b_.Link->TransferActive());
    EXPECT_FALSE(b_.Link->PortOpen());
    reg_->BtAktuellClick();
    Ticks(1);
    ASSERT_TRUE(reg_->ReadMeasurements().Completed);
    EXPECT_EQ(reg_->TableMessung().RecordCount(), 0);
}

TEST_F(MeasurementRegisterTest, ClosingIsRefusedWhileATransferRuns) {
    EXPECT_TRUE(reg_->CanClose());
    ASSERT_TRUE(b_.Link->BeginTransfer("Other", 1));
    EXPECT_FALSE(reg_->CanClose());
    // Neither the read nor the clearing starts meanwhile.
    EXPECT_FALSE(reg_->ReadMeasurements().Started);
    boxes_.DefaultAnswer = true;
    // The question, if one comes, would be answered yes, so the missing command is due to the
    // running transfer and not to a refusal.
    reg_->BtClearClick();
    EXPECT_TRUE(b_.Commands().empty());
    b_.Link->EndTransfer();
    EXPECT_TRUE(reg_->CanClose());
}

}  // namespace
