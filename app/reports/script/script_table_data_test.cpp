// The measurement and its values read from engine tables, as the measurement
// window hands them over: fields by name, values by key, and the last value
// of this measurement only.
#include "app/reports/script/script_table_data.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <fstream>

#include "app/base/testing/message_box_recorder.h"
#include "app/reports/script/form_pscript.h"
#include "app/reports/script/script_interpreter.h"
#include "platform/paths/paths.h"
#include "db/components/testing/table_test_bed.h"

namespace {

// Checks the table-backed measurement against two small tables built anew in SetUp, first through
// its own methods, then through the script interpreter and the measurement window's entry
// function. Each test positions the measurement table on an ID, mostly through On, and reads the
// values that belong to it. The rows are chosen for their gaps: measurements without values,
// skipped value numbers and empty columns. The suite is instantiated for both values of a boolean
// parameter.
class ScriptTableDataTest : public TTableTestBed {
protected:
    void SetUp() override {
        TTableTestBed::SetUp();
        // Measurements 4 and 7 get no rows in the value table: 4 lies before the first stored
        // value's ID, 7 between those of 6 and 9, so the two reach different neighbours in
        // LastValue.
        CreateTable("messung",
                    {{"ID", adtInteger}, {"TYP", adtInteger}, {"Name", adtString, 40},
                     {"Kommentar", adtString, 80}},
                    {{"Primary", {"ID"}, true}},
                    {{Int(4), Int(1), Text("Ohne Werte"), {}},
                     {Int(5), Int(1), Text("Meier"), Text("eins\r\nzwei")},
                     {Int(6), Int(2), Text("Huber"), {}},
                     {Int(7), Int(2), Text("Leer"), {}},
                     {Int(9), Int(3), Text("Letzte"), {}}});
        // The value numbers have gaps, 1, 2, 7 and 1, 3, so a count of rows cannot pass for the
        // highest number. The last row has a null unit.
        CreateTable("messwert",
                    {{"MasterID", adtInteger}, {"Nr", adtInteger}, {"Bezeichnung", adtString, 20},
                     {"Wert", adtString, 12}, {"Einheit", adtString, 10}},
                    {{"Key", {"MasterID", "Nr"}, true}},
                    {{Int(5), Int(1), Text("O2"), Text("4,2"), Text("%")},
                     {Int(5), Int(2), Text("CO"), Text("23"), Text("ppm")},
                     {Int(5), Int(7), Text("Zug"), Text("-0,12"), Text("hPa")},
                     {Int(6), Int(1), Text("P1"), Text("20,4"), Text("mbar")},
                     {Int(6), Int(3), Text("P3"), Text("19,8"), Text("mbar")},
                     {Int(9), Int(2), Text("T"), Text("182,4"), {}}});
        Measurement_ = &NewTable("messung");
        Measurement_->SetIndexFieldNames("ID");
        Measurement_->Open();
        Values_ = &NewTable("messwert");
        // Value searches by measurement ID and number, and LastValue by the ID alone, so the index
        // has to lead with these two fields in this order.
        Values_->SetIndexFieldNames("MasterID;Nr");
        Values_->Open();
    }
    // The result refers to the fixture's tables and copies no record. A later call of On therefore
    // moves the measurement under objects returned earlier, which is why the tests finish with one
    // ID before they turn to the next.
    TScriptTableData On(int32_t Id) {
        EXPECT_TRUE(Measurement_->FindKey({TVariant(Id)}));
        return TScriptTableData(*Measurement_, *Values_);
    }

    TVDBTable* Measurement_ = nullptr;
    TVDBTable* Values_ = nullptr;
};

TEST_P(ScriptTableDataTest, ReadsTheMeasurementRecordByFieldName) {
    const TScriptTableData Data = On(5);
    EXPECT_EQ(Data.MeasurementId(), 5);
    EXPECT_EQ(Data.MeasurementType(), 1);
    EXPECT_EQ(Data.FieldText("Name"), "Meier");
    EXPECT_EQ(Data.FieldText("name"), "Meier");
    EXPECT_EQ(Data.FieldText("Kommentar"), "eins\r\nzwei");
    // A field the table does not have reads as empty.
    EXPECT_EQ(Data.FieldText("Pruefer"), "");
    EXPECT_EQ(Data.FieldDateTime("Zeit"), 0);
    EXPECT_EQ(On(6).FieldText("Kommentar"), "");
}

TEST_P(ScriptTableDataTest, FindsValueNOfThisMeasurementByKey) {
    const TScriptTableData Data = On(5);
    const auto Value = Data.Value(2);
    ASSERT_TRUE(Value);
    EXPECT_EQ(Value->Bezeichnung, "CO");
    EXPECT_EQ(Value->Wert, "23");
    EXPECT_EQ(Value->Einheit, "ppm");
    // Measurement 5 has the numbers 1, 2 and 7 only.
    EXPECT_FALSE(Data.Value(3));
    // Value 3 exists, but of another measurement.
    EXPECT_EQ(On(6).Value(3)->Wert, "19,8");
    // The null unit reads as an empty text, while the value itself is still found.
    EXPECT_EQ(On(9).Value(2)->Einheit, "");
}

TEST_P(ScriptTableDataTest, TheLastValueIsThisMeasurementsOwn) {
    const struct {
        int32_t Id;
        // 9 has nothing behind it in the table, 5 and 6 have a later measurement's values behind
        // them, and 4 and 7 have no values of their own.
        const char* Wert;  // null: none
    } Cases[] = {{5, "-0,12"}, {6, "19,8"}, {9, "182,4"}, {4, nullptr}, {7, nullptr}};
    for (const auto& Case : Cases) {
        const auto Value = On(Case.Id).LastValue();
        if (Case.Wert) {
            ASSERT_TRUE(Value) << Case.Id;
            EXPECT_EQ(Value->Wert, Case.Wert) << Case.Id;
        } else {
            EXPECT_FALSE(Value) << Case.Id << " took " << (Value ? Value->Wert : "");
        }
    }
}

TEST_P(ScriptTableDataTest, AScriptPrintsFromTheTables) {
    const TScriptTableData Data = On(5);
    TRecordingPrintProducer Output;
    TScriptInterpreter Interpreter(Output, {&Data, nullptr, ""});
    // Run gives a result that tests false when the script went through. Value 3 does not exist
    // here, and its line M2.3 adds nothing to the expected output.
    ASSERT_FALSE(Interpreter.Run({"M1.5 L 30", "M2.2 R 10", "E2.2 L 10", "M2.99 R 10",
                                  "M2.3 R 10", "DIFF 1 7 1 R 10"},
                                 "t.psc"));
    // The last entry is the difference of values 1 and 7 with one decimal: 4,2 - (-0,12) = 4,32,
    // printed as 4,3.
    EXPECT_EQ(Output.lines, (std::vector<std::string>{"TIt.psc", "ML020", "Lw002", "TL030Meier",
                                                      "TR01023", "TL010ppm", "TR010-0,12",
                                                      "TR0104,3"}));
}

TEST_P(ScriptTableDataTest, TheMeasurementWindowsEntryRunsTheScriptOnItsTables) {
    QTemporaryDir Folder;
    ASSERT_TRUE(QDir().mkpath(Folder.path() + "/report/DE"));
    // The script is looked up below the application folder, so that folder is pointed at the
    // temporary one for the run and reset right after it.
    SetAppDir(Folder.path().toStdString() + "/");
    std::ofstream(Folder.path().toStdString() + "/report/DE/t.psc", std::ios::binary)
        << "M1.5 L 30\r\nM2.99 R 10\r\nRDF 10 10 10\r\n";
    TRecordDefinition Definition;
    // The definition's type number equals the TYP of measurement 5, the one the table is put on
    // below.
    Definition.TypeNo = 1;
    // The rows expected from RDF are the values 1 and 2, as many as the definition has fields;
    // value 7 appears only through M2.99.
    Definition.Fields.resize(2);
    TRecordDefinitions Definitions;
    Definitions.Add(Definition);
    TRecordingPrintProducer Output;
    TScriptWindowContext Context;
    Context.Output = &Output;
    // Has to exist before the run, so that a message box raised by it is recorded and fails the
    // check below.
    TMessageBoxRecorder Boxes;
    ASSERT_TRUE(Measurement_->FindKey({TVariant(5)}));
    RunReportScript("t.psc", *Measurement_, *Values_, &Definitions, Context);
    SetAppDir("");
    EXPECT_TRUE(Boxes.Boxes.empty());
    EXPECT_EQ(Output.lines,
              (std::vector<std::string>{"TIt.psc", "ML020", "Lw002", "TL030Meier", "TR010-0,12",
                                        "TL010O2", "TR0104,2", "TL010%", "NL", "TL010CO",
                                        "TR01023", "TL010ppm", "NL"}));
    EXPECT_EQ(Output.finish_count, 1);
}

INSTANTIATE_TEST_SUITE_P(Databases, ScriptTableDataTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace
