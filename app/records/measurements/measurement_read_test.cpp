// The read of the simulated instrument's measurement memory into a copy of
// the built main database: every fixture record, the counters across reads,
// the extension records, and faults on the line that must leave every table
// as it was.
#include "app/records/measurements/measurement_read.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/records/testing/main_database_copy.h"
#include "db/components/database_component.h"
#include "db/components/vdb_table.h"
#include "platform/dataset/field.h"
#include "tests/linkbed/link_bed.h"

namespace {

// An unset variable gives an empty string, because building a std::string from a null pointer is
// undefined. The paths made from it then start at the root, so loading the definitions fails and
// SetUp stops there with a message.
std::string SourceDir() {
    const char* Dir = std::getenv("VOSTRAL_SOURCE_DIR");
    return Dir ? Dir : "";
}

// Gives each test its own copy of the main database and a real TDeviceLink talking to a simulated
// instrument. Read runs ReadMeasurements over that link. The row helpers then open the tables
// afresh and turn them into strings, so a test compares what was stored and not what the read
// claims. Tests prepare state through AddPlant, AddHeatingCheck and SetRecords before they call
// Read.
class MeasurementReadTest : public ::testing::Test {
protected:
    // The order matters: the bed must run before the link takes its environment, and the link must
    // exist before the adapter wraps it. A failed assertion leaves SetUp early, and TearDown still
    // runs, so later members may then be null.
    void SetUp() override {
        db_ = CopyMainDatabase(dir_, kMeasurementDatabaseName, file_);
        ASSERT_NE(db_, nullptr);
        ASSERT_EQ(definitions_.LoadFolder(SourceDir() + "/data/rdf/DE"), std::nullopt);
        std::string Error;
        ASSERT_TRUE(bed_.Start(&Error)) << Error;
        link_ = std::make_unique<TDeviceLink>(bed_.Environment(ticks_));
        // The link is built on the fake clock and the clock needs the link, so this half of the
        // circle can only be closed once the link exists.
        ticks_.Link = link_.get();
        measurementLink_ = std::make_unique<TMeasurementLinkOf<TDeviceLink>>(*link_);
        bed_.Sim().WithInstrument([](TQl730Instrument& Ql) {
            // An ASSERT inside a lambda leaves only the lambda. As this is the last step of SetUp,
            // nothing after it depends on the fixture having loaded.
            ASSERT_EQ(Ql.LoadFixtureFile(SourceDir() + "/tests/sim/fixtures/measurements.txt"),
                      std::nullopt);
        });
    }
    // Both pointers are tested because SetUp may have stopped before making them. The port is shut
    // while the simulated instrument is still there, and the database is closed before its
    // temporary folder is removed with dir_.
    void TearDown() override {
        if (db_) db_->Close();
        if (link_) link_->ClosePort();
        bed_.Stop();
    }

    // Runs one complete read with the hooks bound to this fixture. log_ and busy_ are not cleared
    // here, so in a test that reads more than once they hold the entries of all its reads. An
    // empty Filter replaces the measurements of every customer.
    TMeasurementReadResult Read(const std::string& Filter = "") {
        TMeasurementReadHooks Hooks;
        Hooks.Link = measurementLink_.get();
        Hooks.Definitions = &definitions_;
        Hooks.TransferName = "Messdaten";
        Hooks.CustomerFilter = Filter;
        Hooks.Log = [this](const std::string& Line) { log_.push_back(Line); };
        Hooks.SetBusy = [this](bool Busy) { busy_.push_back(Busy); };
        return ReadMeasurements(Hooks);
    }
    // Opens a table of the copied database through a component of its own, so a check does not
    // depend on the position or buffers of another one. Without Index the table's own order
    // applies; the caller owns the result.
    std::unique_ptr<TVDBTable> Open(const char* Name, const char* Index = nullptr) {
        auto Table = std::make_unique<TVDBTable>();
        Table->SetDatabaseName(kMeasurementDatabaseName);
        Table->SetSessionName("Default");
        Table->SetTableName(Name);
        if (Index) Table->SetIndexFieldNames(Index);
        Table->Open();
        return Table;
    }
    // Every row of a table, its fields joined by "|".
    std::vector<std::string> Rows(const char* Name, const char* Index,
                                  const std::vector<const char*>& Fields) {
        auto Table = Open(Name, Index);
        std::vector<std::string> Out;
        for (Table->First(); !Table->Eof(); Table->Next()) {
            std::string Line;
            // The bar goes before each field once the line has text, so empty later fields stay
            // visible: a measurement without a known plant ends in "00001/0002|||", for the empty
            // name, street and place.
            for (const char* F : Fields) Line += (Line.empty() ? "" : "|") + Table->FieldByName(F)->AsString();
            Out.push_back(Line);
        }
        return Out;
    }
    std::vector<std::string> Measurements() {
        return Rows("messung", nullptr,
                    {"ID", "Typ", "Bezeichnung", "SerNr", "KndNr", "Messnr", "Name", "Strasse",
                     "PlzOrt"});
    }
    // The values of measurement Id: "Nr Name=Wert Einheit (Dez)".
    std::vector<std::string> Values(int32_t Id) {
        // The index puts the rows in the order of Nr, which the expected lists rely on; the loop
        // itself picks out the wanted measurement. An unknown Id gives an empty list, which tests
        // use to show that the values are gone.
        auto Table = Open("messwert", "MasterID;Nr");
        std::vector<std::string> Out;
        for (Table->First(); !Table->Eof(); Table->Next()) {
            if (Table->FieldByName("MasterID")->AsInteger() != Id) continue;
            std::string Unit = Table->FieldByName("Einheit")->AsString();
            // The unit brings its own leading blank, so a value without one has no double space:
            // "1 Brennstoff=Heizoel EL (0)" against "12 Kesseltemperatur=65 °C (0)".
            Out.push_back(Table->FieldByName("Nr")->AsString() + " " +
                          Table->FieldByName("Bezeichnung")->AsString() + "=" +
                          Table->FieldByName("Wert")->AsString() + (Unit.empty() ? "" : " " + Unit) +
                          " (" + Table->FieldByName("Dez")->AsString() + ")");
        }
        return Out;
    }
    // Everything the read may change.
    std::vector<std::string> Snapshot() {
        // The rows of all four tables go into one list, so a single comparison covers them. The
        // value, counter and heating-check rows are read by index, which keeps their order the
        // same between two snapshots.
        std::vector<std::string> All = Measurements();
        for (const std::string& Row :
             Rows("messwert", "MasterID;Nr", {"MasterID", "Nr", "Bezeichnung", "Wert", "Einheit"}))
            All.push_back(Row);
        for (const std::string& Row : Rows("Id", "Name", {"Name", "Wert"})) All.push_back(Row);
        for (const std::string& Row : Rows("Hcheck", "id", {"id"})) All.push_back(Row);
        return All;
    }
    // A read finds the plant by its customer number and copies the address into the measurement,
    // with postcode and town joined as "12345 Musterstadt". Call it before Read.
    void AddPlant(const std::string& Number) {
        auto Table = Open("Anlagen");
        Table->Append();
        Table->FieldByName("KndNr")->SetAsString(Number);
        Table->FieldByName("AName")->SetAsString("Muster GmbH");
        Table->FieldByName("AStrasse")->SetAsString("Hauptstr. 1");
        Table->FieldByName("APLZ")->SetAsString("12345");
        Table->FieldByName("AOrt")->SetAsString("Musterstadt");
        Table->Post();
    }
    // Adds a row with nothing but its key, which equals the measurement's ID. That is enough to
    // see whether a read removes the check together with its measurement or leaves it alone.
    void AddHeatingCheck(int32_t Id) {
        auto Table = Open("Hcheck");
        Table->Append();
        Table->FieldByName("id")->SetAsInteger(Id);
        Table->Post();
    }
    // Replaces the instrument's whole measurement memory, so the records loaded in SetUp are gone;
    // its customers stay.
    void SetRecords(const std::vector<std::string>& Records) {
        bed_.Sim().WithInstrument([&](TQl730Instrument& Ql) { Ql.State().Measurements = Records; });
    }
    std::vector<std::string> Commands() { return bed_.Sim().Commands(); }

    // Members are destroyed in reverse order, so the folder, declared first, outlives the database
    // inside it. For the same reason the adapter goes before the link it refers to, and the link
    // before the clock and the bed.
    QTemporaryDir dir_;
    std::string file_;
    std::unique_ptr<TVDBDatabase> db_;
    TRecordDefinitions definitions_;
    TLinkBed bed_;
    TFakeTicks ticks_;
    std::unique_ptr<TDeviceLink> link_;
    std::unique_ptr<TMeasurementLink> measurementLink_;
    std::vector<std::string> log_;
    std::vector<bool> busy_;
};

// Only 4711 gets a plant, so the test sees both outcomes: rows of 4711 carry the address, while
// rows of 4712 keep their number with empty address fields.
TEST_F(MeasurementReadTest, ReadsEveryFixtureMeasurement) {
    AddPlant("4711");
    const TMeasurementReadResult R = Read();
    ASSERT_TRUE(R.Completed) << R.Error;
    EXPECT_EQ(R.Stored, 12);
    EXPECT_EQ(R.SerialNumber, "00012345");
    EXPECT_EQ(R.Fuels, (std::vector<std::string>{"Heizoel EL", "Erdgas E"}));
    EXPECT_EQ(R.CustomerNumbers, (std::vector<std::string>{"4711", "4712"}));
    const std::string P = "Muster GmbH|Hauptstr. 1|12345 Musterstadt";
    // Some literals are split after a hex escape because the next letter is itself a hex digit:
    // without the gap, the f of "fung" would be read as part of \xFC.
    EXPECT_EQ(Measurements(),
              (std::vector<std::string>{
                  "1|1|Abgasmessung|00012345|4711|00001/0001|" + P,
                  "2|2|Emissionsmessung|00012345|4712|00001/0002|||",
                  "3|3|Ru\xDFmessung|00012345||00001/0003|||",
                  "4|4|CO-Raumluftmessung|00012345|4711|00001/0004|" + P,
                  "5|5|Mittelwertmessung|00012345|4712|00001/0005|||",
                  "6|10|Zugmessung|00012345||00001/0006|||",
                  "7|11|Gasdruckmessung|00012345|4711|00001/0007|" + P,
                  "8|12|Dichtheitspr\xFC" "fung|00012345|4712|00001/0008|||",
                  "9|13|Belastungspr\xFC" "fung|00012345||00001/0009|||",
                  "10|14|Druckpr\xFC" "fung|00012345|4711|00001/0010|" + P,
                  "11|15|Heizungscheck|00012345|4712|00001/0011|||",
                  "12|16|Druckverlauf|00012345||00001/0012|||",
              }));
    // A missing ID yields day zero, which equals neither expected time, so the check fails instead
    // of passing unnoticed.
    auto Time = [&](int32_t Id) {
        auto Table = Open("messung");
        for (Table->First(); !Table->Eof(); Table->Next())
            if (Table->FieldByName("ID")->AsInteger() == Id) return Table->FieldByName("Zeit")->AsDateTime();
        return TDateTime(0);
    };
    EXPECT_EQ(Time(1), *TryEncodeDateTime({2026, 12, 12}, {8, 30, 0, 0}));
    EXPECT_EQ(Time(12), *TryEncodeDateTime({2026, 12, 12}, {12, 0, 0, 0}));

    EXPECT_EQ(Values(1), (std::vector<std::string>{
                             "1 Brennstoff=Heizoel EL (0)",
                             "2 Abgastemperatur=165,4 \xB0" "C (1)",
                             "3 Verbrennungsluft=21,2 \xB0" "C (1)",
                             "4 Sauerstoff O2=3,2 Vol% (1)",
                             "5 Lambda=1,18 (2)",
                             "6 Kohlendioxid CO2=13,1 Vol% (1)",
                             "7 Kohlenmonoxid CO=12 ppm (0)",
                             "8 CO unverd\xFCnnt=14 ppm (0)",
                             "9 Abgasverlust qA=5,1 % (1)",
                             "10 Wirkungsgrad=94,9 % (1)",
                             "11 Zug=-0,12 hPa (2)",
                             "12 Kesseltemperatur=65 \xB0" "C (0)",
                             "13 Taupunkt=46,1 \xB0" "C (1)",
                         }));
}

TEST_F(MeasurementReadTest, ExtensionRecordsAndCountedValuesAreStored) {
    ASSERT_TRUE(Read().Completed);
    // The emission record continues in extension record 20; its SO2 fields
    // are blank and store nothing but keep their numbers.
    EXPECT_EQ(Values(2), (std::vector<std::string>{
                             "1 Brennstoff=Erdgas E (0)",
                             "2 Abgastemperatur=140,2 \xB0" "C (1)",
                             "3 Sauerstoff O2=4,5 Vol% (1)",
                             "4 Kohlenmonoxid CO=23 ppm (0)",
                             "5 Stickstoffmonoxid NO=41 ppm (0)",
                             "6 Stickstoffdioxid NO2=2 ppm (0)",
                             "7 Stickoxide NOx=43 ppm (0)",
                             "9 Bezugs-O2=3,0 Vol% (1)",
                             "10 CO bezogen=31 mg/Nm3 (0)",
                             "11 NOx bezogen=89 mg/Nm3 (0)",
                             "13 CO unverd\xFCnnt=27 ppm (0)",
                             "14 NO unverd\xFCnnt=48 ppm (0)",
                             "15 NOx unverd\xFCnnt=50 ppm (0)",
                         }));
    // Five of ten counted values, each divided by the record's divisor.
    EXPECT_EQ(Values(5), (std::vector<std::string>{
                             "1 Brennstoff=Erdgas E (0)", "2 Anzahl Werte=5 (0)",
                             "3 CO Wert 1=12 ppm (0)", "4 CO Wert 2=14 ppm (0)",
                             "5 CO Wert 3=11 ppm (0)", "6 CO Wert 4=13 ppm (0)",
                             "7 CO Wert 5=15 ppm (0)", "13 CO Mittelwert=13 ppm (0)"}));
    // The pressure test: 25 points, 21 to 25 from extension record 30.
    const std::vector<std::string> Test = Values(10);
    // Duration and assessment come first, then the 25 points: 2 + 25 = 27.
    ASSERT_EQ(Test.size(), 27u);
    EXPECT_EQ(Test[0], "1 Messdauer=48 s (0)");
    EXPECT_EQ(Test[1], "2 Bewertung=OK (0)");
    EXPECT_EQ(Test[2], "3 P 2=-4,0 Pa (1)");
    // This pair straddles the seam between the two records. The points start at Test[2], so the
    // twentieth is Test[21], labelled P21, and the twenty-first, the first from the extension
    // record, is Test[22], labelled P22.
    EXPECT_EQ(Test[21], "22 P21=-4,4 Pa (1)");
    EXPECT_EQ(Test[22], "23 P22=-4,2 Pa (1)");
    EXPECT_EQ(Test[26], "27 P26=-3,5 Pa (1)");
    // The heating check's assessments, one group each.
    const std::vector<std::string> Check = Values(11);
    ASSERT_EQ(Check.size(), 36u);
    EXPECT_EQ(Check[12], "13 Hydr. Abgleich=2, ann\xE4hernd (0)");
    EXPECT_EQ(Check[18], "19 Heizk\xF6rperregelung=3, alt (0)");
    EXPECT_EQ(Check[20], "21 Fu\xDF" "bodenheizung=0, - (0)");

    std::vector<std::string> Extensions;
    // rfind with position 0 matches only at the start, so this keeps the extension requests. There
    // must be exactly two, in the order of the records they continue; a record without a
    // continuation asks for none.
    for (const std::string& C : Commands())
        if (C.rfind("R305", 0) == 0) Extensions.push_back(C);
    EXPECT_EQ(Extensions, (std::vector<std::string>{"R305   20", "R305   30"}));
}

TEST_F(MeasurementReadTest, CommandsFollowTheReadsOrder) {
    ASSERT_TRUE(Read().Completed);
    std::vector<std::string> C = Commands();
    ASSERT_GE(C.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(C.begin(), C.begin() + 10),
              (std::vector<std::string>{"R004", "R004", "R002", "R402", "R40101", "R40102",
                                        "R301", "R30300000", "R30300001", "R30200000"}));
    // The read must hand the link back free and with its port shut, or the next exchange could not
    // start.
    EXPECT_FALSE(link_->TransferActive());
    EXPECT_FALSE(link_->PortOpen());
    // The second part of the transfer counts customers and records.
    EXPECT_EQ(link_->GaugeMaximum(), 2 + 12);
    EXPECT_FALSE(link_->GaugeVisible());
    // The busy cursor is set once and taken back once, even though the transfer has more than one
    // part.
    EXPECT_EQ(busy_, (std::vector<bool>{true, false}));
}

// IDs run on from 12 to 13 up to 24, and the transfer number becomes 2, although the rows of the
// first read are removed. The heating check added for measurement 11 must go with it, since that
// ID no longer exists.
TEST_F(MeasurementReadTest, SecondReadReplacesTheFirstAndContinuesTheCounters) {
    ASSERT_TRUE(Read().Completed);
    AddHeatingCheck(11);
    const size_t ValueRows = Rows("messwert", nullptr, {"MasterID"}).size();
    const TMeasurementReadResult R = Read();
    ASSERT_TRUE(R.Completed) << R.Error;
    EXPECT_EQ(R.TransferNumber, 2);
    const std::vector<std::string> M = Rows("messung", nullptr, {"ID", "Messnr"});
    ASSERT_EQ(M.size(), 12u);
    EXPECT_EQ(M.front(), "13|00002/0001");
    EXPECT_EQ(M.back(), "24|00002/0012");
    // The same number of value rows as before shows that the old ones were deleted and not merely
    // joined by the new.
    EXPECT_EQ(Rows("messwert", nullptr, {"MasterID"}).size(), ValueRows);
    EXPECT_EQ(Values(1), std::vector<std::string>{});
    EXPECT_EQ(Rows("Hcheck", nullptr, {"id"}), std::vector<std::string>{});
    EXPECT_EQ(Rows("Id", "Name", {"Name", "Wert"}),
              (std::vector<std::string>{"MID|24", "TID|2"}));
}

// The filter limits what is deleted, not what is stored. Four of the twelve old rows belong to
// 4711 and go, eight stay, and all twelve records are stored again: 12 + 8 = 20.
TEST_F(MeasurementReadTest, CustomerFilterReplacesOnlyThatCustomersMeasurements) {
    ASSERT_TRUE(Read().Completed);
    ASSERT_TRUE(Read("4711").Completed);
    // The first read's rows of 4712 and without a customer stay.
    const std::vector<std::string> M = Rows("messung", nullptr, {"ID", "KndNr"});
    EXPECT_EQ(M.size(), 12u + 8u);
    for (const std::string& Row : M) {
        if (Row.find("|4711") != std::string::npos) {
            // IDs up to 12 come from the first read, so a row of 4711 must have a higher one.
            EXPECT_GT(std::stoi(Row), 12) << Row;
        }
    }
    EXPECT_EQ(Values(1), std::vector<std::string>{});
    EXPECT_EQ(Values(2).size(), 13u);
}

// The tables are filled first, so a read that deleted the old rows before all the data had arrived
// would show up in the snapshot. The faults cover each stage, from the first command to the
// extension records.
TEST_F(MeasurementReadTest, FaultsOnTheLineLeaveEveryTableAsItWas) {
    ASSERT_TRUE(Read().Completed);
    AddHeatingCheck(3);
    const std::vector<std::string> Before = Snapshot();
    // Each case sets one of the two members and leaves the other empty, so printing both names the
    // failing command.
    struct Case {
        std::string Unanswered;  // a time-out
        std::string Garbled;     // a garbled reply
    };
    const std::vector<Case> Cases = {
        {"R004", ""},      {"R402", ""},      {"R40102", ""},    {"R301", ""},
        {"R30300001", ""}, {"R30200000", ""}, {"R30200011", ""}, {"R305   20", ""},
        {"R305   30", ""},  {"", "R004"},      {"", "R402"},      {"", "R40101"},
        {"", "R301"},      {"", "R30300000"}, {"", "R30200004"}, {"", "R305   20"},
        {"", "R305   30"},
    };
    for (const Case& C : Cases) {
        TSimFaults Faults;
        Faults.GarbleReplyTo = C.Garbled;
        bed_.Sim().SetFaults(Faults);
        if (!C.Unanswered.empty()) bed_.LeaveUnanswered(ticks_, C.Unanswered);
        const TMeasurementReadResult R = Read();
        EXPECT_TRUE(R.Started) << C.Unanswered << C.Garbled;
        EXPECT_FALSE(R.Completed) << C.Unanswered << C.Garbled;
        // A time-out is reported by the link itself, so the result carries no error text; a
        // garbled reply is noticed by the read, which must supply one. Both sides are therefore
        // empty or filled together.
        EXPECT_EQ(R.Error.empty(), C.Garbled.empty()) << C.Unanswered << C.Garbled;
        EXPECT_EQ(Snapshot(), Before) << C.Unanswered << C.Garbled;
        EXPECT_FALSE(link_->TransferActive());
        // After a timed-out record request nothing more is asked.
        if (C.Unanswered == "R30200000") {
            EXPECT_EQ(Commands().back(), "R30200000");
        }
        // Both kinds of fault are taken back, so the next case meets only its own.
        bed_.Sim().SetFaults({});
        ticks_.Also = nullptr;
    }
    // Failed reads use up no numbers: after all the cases the next good read is still transfer 2
    // and ends at ID 24.
    ASSERT_TRUE(Read().Completed);
    EXPECT_EQ(Rows("Id", "Name", {"Name", "Wert"}), (std::vector<std::string>{"MID|24", "TID|2"}));
}

TEST_F(MeasurementReadTest, RecordWithAnImpossibleDateIsSkippedAndTheReadGoesOn) {
    // The first and fifth records are good. Next to the first one's 2612120915, the second has
    // month 13, the third day 00 and the fourth hour 25. The sixth has a possible date but begins
    // with 99 instead of 03.
    SetRecords({"0302612120915000510050700060", "0302613120915000510050700060",
                "0302612000915000510050700060", "0302612122515000510050700060",
                "0302612121000000510050700060", "9902612121000000510050700060"});
    const TMeasurementReadResult R = Read();
    ASSERT_TRUE(R.Completed) << R.Error;
    EXPECT_EQ(R.Stored, 2);
    EXPECT_EQ(R.Skipped, 4);
    // Four records are skipped but only three lines are logged, so the skip count and the log need
    // not agree.
    ASSERT_EQ(log_.size(), 3u);
    EXPECT_NE(log_[0].find("0302613120915"), std::string::npos) << log_[0];
    // The skipped records still count their measurement IDs.
    EXPECT_EQ(Rows("messung", nullptr, {"ID", "Messnr"}),
              (std::vector<std::string>{"1|00001/0001", "5|00001/0005"}));
    EXPECT_EQ(Values(5).size(), 7u);
    // The ID counter stands at 6, not 5, because the skipped last record used up its ID as well.
    EXPECT_EQ(Rows("Id", "Name", {"Name", "Wert"}), (std::vector<std::string>{"MID|6", "TID|1"}));
}

TEST_F(MeasurementReadTest, MoreCustomerNumbersThanTheOldRoomAreKept) {
    bed_.Sim().WithInstrument([](TQl730Instrument& Ql) {
        Ql.State().Customers.clear();
        for (int I = 1; I <= 600; ++I) {
            std::string Number = std::to_string(10000 + I);
            // The number is padded with blanks to 18 characters before the name, so 10001 gets 13
            // of them. The subtraction is unsigned, so a number must not be longer than 18.
            Ql.State().Customers.push_back(Number + std::string(18 - Number.size(), ' ') + "Anlage");
        }
        // The part before the backslash is the customer's place in the list, counted from one:
        // 0550 gives 10550 and 0600 the last entry, 10600. 0601 lies past the end, and its
        // measurement is stored with an empty customer number.
        Ql.State().Measurements = {"0550\\0302612120915000510050700060",
                                   "0600\\0302612120915000510050700060",
                                   "0601\\0302612120915000510050700060"};
    });
    const TMeasurementReadResult R = Read();
    ASSERT_TRUE(R.Completed) << R.Error;
    ASSERT_EQ(R.CustomerNumbers.size(), 600u);
    EXPECT_EQ(Rows("messung", nullptr, {"KndNr"}),
              (std::vector<std::string>{"10550", "10600", ""}));
}

// The test holds the link with a transfer of its own. The read must then report that it did not
// start, send nothing and leave the tables empty.
TEST_F(MeasurementReadTest, NothingStartsWhileAnotherTransferRuns) {
    ASSERT_TRUE(link_->BeginTransfer("Other", 1));
    const TMeasurementReadResult R = Read();
    EXPECT_FALSE(R.Started);
    EXPECT_TRUE(Commands().empty());
    link_->EndTransfer();
    EXPECT_TRUE(Rows("messung", nullptr, {"ID"}).empty());
}

}  // namespace
