// The read of the simulated instrument's measurement memory into a copy of
// the built main database: every fixture record, the counters across reads,
// the extension records, and faults on the line that must leave every table
// as it was.
#include "app/instrument/measurements/measurement_read.h"

#include <gtest/gtest.h>

#include "app/instrument/testing/measurement_bed.h"

namespace {

// Each test gets its own instance: SetUp starts the bed, Read runs one measurement read over its
// link, and the checks look at the tables and at the commands the line saw. Tables and counters in
// b_ carry over between reads of the same test, as do log_ and busy_, so a second Read meets what
// the first one stored.
class MeasurementReadTest : public ::testing::Test {
protected:
    // Start answers with an empty text on success. A failed ASSERT in SetUp keeps the test body
    // from running on a bed that is not up.
    void SetUp() override { ASSERT_EQ(b_.Start(), ""); }

    // The hooks are built anew per call, so a message_ set by the test beforehand takes effect on
    // its next Read.
    TMeasurementReadResult Read() {
        TMeasurementReadHooks Hooks;
        Hooks.Link = b_.Link.get();
        Hooks.Definitions = &b_.Definitions;
        Hooks.TransferName = "Messdaten";
        Hooks.Log = [this](const std::string& Line) { log_.push_back(Line); };
        Hooks.SetBusy = [this](bool Busy) { busy_.push_back(Busy); };
        Hooks.Message = message_;
        return ReadMeasurements(Hooks);
    }
    // A row is one string with its columns joined by "|", so a measurement without name, street
    // and town ends in "|||".
    std::vector<std::string> Measurements() {
        return b_.Rows("messung", nullptr,
                       {"ID", "Typ", "Bezeichnung", "SerNr", "KndNr", "Messnr", "Name", "Strasse",
                        "PlzOrt"});
    }

    TMeasurementBed b_;
    std::vector<std::string> log_;
    std::vector<bool> busy_;
    TMessageLookup message_;
};

TEST_F(MeasurementReadTest, ReadsEveryFixtureMeasurement) {
    // Customer 4711 gets a plant and 4712 none, which is why rows of 4711 carry name and address
    // below while those of 4712 leave them empty.
    b_.AddPlant("4711");
    const TMeasurementReadResult R = Read();
    ASSERT_TRUE(R.Completed) << R.Error;
    EXPECT_EQ(R.Stored, 12);
    EXPECT_EQ(R.SerialNumber, "00012345");
    EXPECT_EQ(R.Fuels, (std::vector<std::string>{"Heizoel EL", "Erdgas E"}));
    EXPECT_EQ(R.CustomerNumbers, (std::vector<std::string>{"4711", "4712"}));
    const std::string P = "Muster GmbH|Hauptstr. 1|12345 Musterstadt";
    // Messnr is the transfer number and the record's place in that transfer, "00001/0012" for the
    // twelfth. Literals are split after some \x escapes because a following letter such as the "f"
    // of "fung" is a hex digit and would be read into the escape.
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
    // Searches by ID rather than by position. A missing row gives time 0, which fails the
    // comparison below instead of reading a wrong row.
    auto Time = [&](int32_t Id) {
        auto Table = b_.Open("messung");
        for (Table->First(); !Table->Eof(); Table->Next())
            if (Table->FieldByName("ID")->AsInteger() == Id) return Table->FieldByName("Zeit")->AsDateTime();
        return TDateTime(0);
    };
    EXPECT_EQ(Time(1), *TryEncodeDateTime({2026, 12, 12}, {8, 30, 0, 0}));
    EXPECT_EQ(Time(12), *TryEncodeDateTime({2026, 12, 12}, {12, 0, 0, 0}));

    // A value is written as "number name=text unit (decimals)". Lambda agrees with the oxygen
    // value above it: 21 / (21 - 3,2) = 1,18.
    EXPECT_EQ(b_.Values(1), (std::vector<std::string>{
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
    EXPECT_EQ(b_.Values(2), (std::vector<std::string>{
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
    EXPECT_EQ(b_.Values(5), (std::vector<std::string>{
                             "1 Brennstoff=Erdgas E (0)", "2 Anzahl Werte=5 (0)",
                             "3 CO Wert 1=12 ppm (0)", "4 CO Wert 2=14 ppm (0)",
                             "5 CO Wert 3=11 ppm (0)", "6 CO Wert 4=13 ppm (0)",
                             "7 CO Wert 5=15 ppm (0)", "13 CO Mittelwert=13 ppm (0)"}));
    // The pressure test: 25 points, 21 to 25 from extension record 30.
    const std::vector<std::string> Test = b_.Values(10);
    // Two rows for duration and assessment plus 25 points make 27. The ASSERT stops here on a
    // shorter list, before the fixed indexes below run past its end.
    ASSERT_EQ(Test.size(), 27u);
    // Points lie 2 s apart, so 25 of them span (25 - 1) * 2 = 48 s.
    EXPECT_EQ(Test[0], "1 Messdauer=48 s (0)");
    EXPECT_EQ(Test[1], "2 Bewertung=OK (0)");
    EXPECT_EQ(Test[2], "3 P 2=-4,0 Pa (1)");
    // This row and the next straddle the border between the records: P21 is the 20th point and the
    // last in the main record, P22 the first from the extension.
    EXPECT_EQ(Test[21], "22 P21=-4,4 Pa (1)");
    EXPECT_EQ(Test[22], "23 P22=-4,2 Pa (1)");
    EXPECT_EQ(Test[26], "27 P26=-3,5 Pa (1)");
    // The heating check's assessments, one group each.
    const std::vector<std::string> Check = b_.Values(11);
    ASSERT_EQ(Check.size(), 36u);
    // The digit picks the column in the group's row of HeatingCheckOptions: 2 in the fourth row, 3
    // in the seventh, and 0 is "-" in whichever row.
    EXPECT_EQ(Check[12], "13 Hydr. Abgleich=2, ann\xE4hernd (0)");
    EXPECT_EQ(Check[18], "19 Heizk\xF6rperregelung=3, alt (0)");
    EXPECT_EQ(Check[20], "21 Fu\xDF" "bodenheizung=0, - (0)");

    std::vector<std::string> Extensions;
    // Keeps the extension requests alone, in the order sent. 25 points need one extension record,
    // so 30 is asked for and 31 is not.
    for (const std::string& C : b_.Commands())
        if (C.rfind("R305", 0) == 0) Extensions.push_back(C);
    EXPECT_EQ(Extensions, (std::vector<std::string>{"R305   20", "R305   30"}));
}

TEST_F(MeasurementReadTest, CommandsFollowTheReadsOrder) {
    ASSERT_TRUE(Read().Completed);
    std::vector<std::string> C = b_.Commands();
    ASSERT_GE(C.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(C.begin(), C.begin() + 10),
              (std::vector<std::string>{"R004", "R004", "R002", "R402", "R40101", "R40102",
                                        "R301", "R30300000", "R30300001", "R30200000"}));
    // The read must give back both the transfer and the port, or the next read could not start.
    EXPECT_FALSE(b_.Link->TransferActive());
    EXPECT_FALSE(b_.Link->PortOpen());
    // The second part of the transfer counts customers and records.
    EXPECT_EQ(b_.Link->GaugeMaximum(), 2 + 12);
    EXPECT_FALSE(b_.Link->GaugeVisible());
    // Busy goes on once and off once, so a window that follows this hook is not left locked.
    EXPECT_EQ(busy_, (std::vector<bool>{true, false}));
}

TEST_F(MeasurementReadTest, SecondReadReplacesTheFirstAndContinuesTheCounters) {
    ASSERT_TRUE(Read().Completed);
    // Measurement 11 is the heating check of the first read; its row in Hcheck must go when the
    // second read replaces that measurement.
    b_.AddHeatingCheck(11);
    // Counted before the second read: the same instrument memory must give the same number of
    // value rows, with none left over from the first.
    const size_t ValueRows = b_.Rows("messwert", nullptr, {"MasterID"}).size();
    const TMeasurementReadResult R = Read();
    ASSERT_TRUE(R.Completed) << R.Error;
    EXPECT_EQ(R.TransferNumber, 2);
    const std::vector<std::string> M = b_.Rows("messung", nullptr, {"ID", "Messnr"});
    ASSERT_EQ(M.size(), 12u);
    // IDs run on from 12 instead of starting again, while the number after the slash restarts with
    // the new transfer.
    EXPECT_EQ(M.front(), "13|00002/0001");
    EXPECT_EQ(M.back(), "24|00002/0012");
    EXPECT_EQ(b_.Rows("messwert", nullptr, {"MasterID"}).size(), ValueRows);
    EXPECT_EQ(b_.Values(1), std::vector<std::string>{});
    EXPECT_EQ(b_.Rows("Hcheck", nullptr, {"id"}), std::vector<std::string>{});
    // The counters hold the last numbers given out: measurement ID 24 and transfer 2.
    EXPECT_EQ(b_.Rows("Id", "Name", {"Name", "Wert"}),
              (std::vector<std::string>{"MID|24", "TID|2"}));
}

TEST_F(MeasurementReadTest, AWriteThatFailsHalfWayLeavesEveryTableAsItWas) {
    ASSERT_TRUE(Read().Completed);
    b_.AddHeatingCheck(3);
    // A value row the next read's fifth measurement collides with under a
    // unique index: the write fails after four measurements and their values
    // went in, and after the old rows were deleted.
    {
        auto Values = b_.Open("messwert");
        Values->Close();
        Values->AddIndex("MasterNrUnique", "MasterID;Nr", "", "", TIndexOptions{ixUnique});
        Values->Open();
        Values->Append();
        // The first read used IDs 1 to 12, so the fifth measurement of the next one gets 17, and
        // its value number 1 meets this row.
        Values->FieldByName("MasterID")->SetAsInteger(12 + 5);
        Values->FieldByName("Nr")->SetAsInteger(1);
        Values->Post();
    }
    // Taken after the extra row and the heating check are in, so both belong to the state that
    // must come back.
    const std::vector<std::string> Before = b_.Snapshot();
    const TMeasurementReadResult R = Read();
    EXPECT_TRUE(R.Started);
    EXPECT_FALSE(R.Completed);
    EXPECT_FALSE(R.Error.empty());
    // Four measurements had been written before the failure, but what was rolled back does not
    // count as stored.
    EXPECT_EQ(R.Stored, 0);
    EXPECT_EQ(b_.Snapshot(), Before);
    EXPECT_FALSE(b_.Link->TransferActive());
}

TEST_F(MeasurementReadTest, FaultsOnTheLineLeaveEveryTableAsItWas) {
    ASSERT_TRUE(Read().Completed);
    b_.AddHeatingCheck(3);
    const std::vector<std::string> Before = b_.Snapshot();
    // A case sets one of the two fields, to the start of the command whose reply goes wrong.
    struct Case {
        std::string Unanswered;  // a time-out
        std::string Garbled;     // a garbled reply
    };
    // The cases touch the serial number, fuels, counts, customer numbers, records and both
    // extension records. R30200011 is the last of the twelve records, so a failure that late must
    // still leave the old data in place.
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
        b_.Line.Sim().SetFaults(Faults);
        if (!C.Unanswered.empty()) b_.Line.LeaveUnanswered(b_.Ticks, C.Unanswered);
        const TMeasurementReadResult R = Read();
        EXPECT_TRUE(R.Started) << C.Unanswered << C.Garbled;
        EXPECT_FALSE(R.Completed) << C.Unanswered << C.Garbled;
        // The two kinds of failure differ in the result: a garbled reply brings an error text,
        // while a time-out fails with Error empty.
        EXPECT_EQ(R.Error.empty(), C.Garbled.empty()) << C.Unanswered << C.Garbled;
        EXPECT_EQ(b_.Snapshot(), Before) << C.Unanswered << C.Garbled;
        EXPECT_FALSE(b_.Link->TransferActive());
        // After a timed-out record request nothing more is asked.
        if (C.Unanswered == "R30200000") {
            EXPECT_EQ(b_.Commands().back(), "R30200000");
        }
        // Both kinds of fault are taken back here, or they would carry over into the next case and
        // into the final read that has to succeed.
        b_.Line.Sim().SetFaults({});
        b_.Ticks.Also = nullptr;
    }
    // After 17 failed reads the counters still go on to 24 and 2, so a failed read uses up neither
    // measurement IDs nor a transfer number.
    ASSERT_TRUE(Read().Completed);
    EXPECT_EQ(b_.Rows("Id", "Name", {"Name", "Wert"}), (std::vector<std::string>{"MID|24", "TID|2"}));
}

TEST_F(MeasurementReadTest, RecordWithAnImpossibleDateIsSkippedAndTheReadGoesOn) {
    // After type and subtype come two digits each for year, month, day, hour and minute. The
    // second record has month 13, the third day 00, the fourth hour 25, and the sixth the type 99
    // that no definition has. The first and fifth remain.
    b_.SetRecords({"0302612120915000510050700060", "0302613120915000510050700060",
                "0302612000915000510050700060", "0302612122515000510050700060",
                "0302612121000000510050700060", "9902612121000000510050700060"});
    const TMeasurementReadResult R = Read();
    ASSERT_TRUE(R.Completed) << R.Error;
    EXPECT_EQ(R.Stored, 2);
    EXPECT_EQ(R.Skipped, 4);
    // One line less than skipped records: the three impossible dates are logged, the unknown type
    // is not.
    ASSERT_EQ(log_.size(), 3u);
    EXPECT_NE(log_[0].find("0302613120915"), std::string::npos) << log_[0];
    // The skipped records still count their measurement IDs.
    EXPECT_EQ(b_.Rows("messung", nullptr, {"ID", "Messnr"}),
              (std::vector<std::string>{"1|00001/0001", "5|00001/0005"}));
    // The values hang on ID 5, the record's place in the memory, and not on 2, its place among the
    // stored ones.
    EXPECT_EQ(b_.Values(5).size(), 7u);
    // The last record is skipped too and still moves the measurement counter to 6.
    EXPECT_EQ(b_.Rows("Id", "Name", {"Name", "Wert"}), (std::vector<std::string>{"MID|6", "TID|1"}));
}

// The read's own messages, a garbled reply and a skipped record, reach the
// user in the interface language the window hands in.
TEST_F(MeasurementReadTest, ItsMessagesAreInTheInterfaceLanguage) {
    // The tag in front shows that a text went through the lookup, without needing a real
    // translation.
    message_ = [](const TLangMessage& Message) { return std::string("[EN] ") + Message.German; };
    b_.SetRecords({"0302612120915000510050700060", "0302613120915000510050700060"});
    const TMeasurementReadResult Read1 = Read();
    ASSERT_TRUE(Read1.Completed) << Read1.Error;
    ASSERT_EQ(log_.size(), 1u);
    // rfind with position 0 tests for a prefix. The 2 is the record's place counted from 1, and
    // the text of the record follows the reason.
    EXPECT_EQ(log_[0].rfind("[EN] Messung 2 \xFC"
                            "bersprungen: Datum ung\xFC"
                            "ltig: 0302613",
                            0),
              0u)
        << log_[0];
    TSimFaults Faults;
    Faults.GarbleReplyTo = "R402";
    b_.Line.Sim().SetFaults(Faults);
    EXPECT_EQ(Read().Error,
              "[EN] \xDC"
              "bertragungsfehler");
}

TEST_F(MeasurementReadTest, MoreCustomerNumbersThanTheOldRoomAreKept) {
    // The instrument holds 600 customers, 10001 to 10600, each number padded with blanks to 18
    // characters. "Anlage" thus starts behind the 16 characters that are read as the number and
    // must not show up in it.
    b_.Line.Sim().WithInstrument([](TQl730Instrument& Ql) {
        Ql.State().Customers.clear();
        for (int I = 1; I <= 600; ++I) {
            std::string Number = std::to_string(10000 + I);
            Ql.State().Customers.push_back(Number + std::string(18 - Number.size(), ' ') + "Anlage");
        }
        // The prefix counts customers from 1: 0550 gives 10550 and 0600 the last one, 10600. 0601
        // lies one past the end, so that record is stored without a customer number.
        Ql.State().Measurements = {"0550\\0302612120915000510050700060",
                                   "0600\\0302612120915000510050700060",
                                   "0601\\0302612120915000510050700060"};
    });
    const TMeasurementReadResult R = Read();
    ASSERT_TRUE(R.Completed) << R.Error;
    ASSERT_EQ(R.CustomerNumbers.size(), 600u);
    EXPECT_EQ(b_.Rows("messung", nullptr, {"KndNr"}),
              (std::vector<std::string>{"10550", "10600", ""}));
}

TEST_F(MeasurementReadTest, NothingStartsWhileAnotherTransferRuns) {
    // The test holds the link itself, so the read has to turn back before it sends a single
    // command.
    ASSERT_TRUE(b_.Link->BeginTransfer("Other", 1));
    const TMeasurementReadResult R = Read();
    EXPECT_FALSE(R.Started);
    EXPECT_TRUE(b_.Commands().empty());
    b_.Link->EndTransfer();
    EXPECT_TRUE(b_.Rows("messung", nullptr, {"ID"}).empty());
}

}  // namespace
