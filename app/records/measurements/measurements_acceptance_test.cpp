// One request end to end, through the measurement window's buttons: the
// simulated instrument holds 3 customers and 20 measurements of every
// delivered type (two pressure tests with extension records); they are read
// into a copy of the built main database and every stored field and value is
// compared with what the fixtures say (testdata/acceptance_rows.txt); then one
// measurement is archived, one assigned to a customer, one printed to PDF
// through its report script, and the instrument's memory is cleared.
#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <fstream>
#include <sstream>

#include "app/base/testing/message_box_recorder.h"
#include "app/instrument/testing/measurement_bed.h"
#include "app/records/measurements/measurements_window.h"
#include "app/records/picker/lookup_result.h"
#include "app/reports/window/print_output.h"
#include "platform/paths/paths.h"
#include "platform/ui/dataset_model.h"

namespace {

std::string ReadFile(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    std::stringstream Text;
    Text << In.rdbuf();
    return Text.str();
}

class MeasurementsAcceptance : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(b_.Start({"measurements.txt", "more_measurements.txt"}), "");
        const char* RunDir = std::getenv("VOSTRAL_RUN_DIR");
        ASSERT_NE(RunDir, nullptr);
        SetAppDir(std::string(RunDir) + "/");
        b_.AddPlant("4711", "Muster Anlage 1");
        b_.AddPlant("4712", "Muster Anlage 2");
        b_.AddPlant("4713", "Muster Anlage 3");
        context_.Hooks.Link = b_.Link.get();
        context_.Hooks.DefinitionFolder = TMeasurementBed::DefinitionFolder();
        context_.Hooks.Text = [](std::string_view Id) {
            if (Id == "@Ja") return std::string("Ja");
            if (Id == "@Nein") return std::string("Nein");
            return std::string(Id);
        };
        // The picker as the user answers it: the customer chosen_, every
        // field of its row in LookupResult.
        context_.Hooks.SelectRecord = [this](const std::string& Table, const std::string& Index,
                                             const std::vector<std::string>&,
                                             const std::vector<int32_t>&,
                                             const std::vector<std::string>&, const std::string&) {
            auto Rows = b_.Open(Table.c_str(), Index.c_str());
            if (!Rows->FindKey({TVariant(chosen_)})) return false;
            LookupResult().Init(Rows->FieldCount());
            for (int32_t I = 0; I < Rows->FieldCount(); ++I)
                LookupResult().SetItem(I, TVariant(Rows->Fields()[I]->FieldName()),
                                       TVariant(Rows->Fields()[I]->AsString()));
            return true;
        };
        context_.Script.Output = &output_;
        context_.Script.LangCode = [] { return std::string("DE"); };
    }
    void TearDown() override {
        area_.reset();
        SetAppDir("");
    }
    // Makes the row of measurement Id current, as a click in the grid does.
    void Select(TFormMData* Form, int32_t Id) {
        TDataSetModel& Model = Form->MeasurementModel();
        for (int Row = 0; Row < Model.rowCount(); ++Row) {
            Model.SetCurrentRow(Row);
            if (Form->Register().TableMessung().FieldByName("ID")->AsInteger() == Id) return;
        }
        FAIL() << "no measurement " << Id;
    }
    // Every stored measurement with every field, and its values.
    std::string Stored() {
        std::string Out;
        auto Measurements = b_.Open("messung");
        for (Measurements->First(); !Measurements->Eof(); Measurements->Next()) {
            Out += "M";
            for (const char* Field : {"ID", "Typ", "Bezeichnung", "Zeit", "SerNr", "Pruefer", "Name",
                                      "Strasse", "PlzOrt", "Aufgabe", "Kommentar", "KndNr", "Messnr"})
                Out += "|" + Measurements->FieldByName(Field)->AsString();
            Out += "\n";
            for (const std::string& Value : b_.Values(Measurements->FieldByName("ID")->AsInteger()))
                Out += "  " + Value + "\n";
        }
        return Out;
    }

    TMeasurementBed b_;
    std::unique_ptr<QMdiArea> area_ = std::make_unique<QMdiArea>();
    TMeasurementWindowContext context_;
    TMessageBoxRecorder boxes_;
    TPrintOutput output_;
    std::string chosen_;
    QTemporaryDir out_;
};

TEST_F(MeasurementsAcceptance, ReadArchiveAssignPrintAndClear) {
    TFormMData* form = ShowMeasurements(area_.get(), context_, "");
    form->Register().Timer1Timer();

    // Read: nothing stored yet, so nothing is asked.
    form->BtRefresh->click();
    EXPECT_TRUE(boxes_.Boxes.empty());
    EXPECT_EQ(form->MeasurementModel().rowCount(), 20);
    EXPECT_EQ(Stored(), ReadFile(TMeasurementBed::SourceDir() +
                                 "/app/records/measurements/testdata/acceptance_rows.txt"));
    EXPECT_EQ(b_.Rows("Id", "Name", {"Name", "Wert"}), (std::vector<std::string>{"MID|20", "TID|1"}));

    // Archive the second pressure test: its values stay with its ID.
    Select(form, 20);
    const std::vector<std::string> Points = b_.Values(20);
    ASSERT_EQ(Points.size(), 93u);
    form->BtArchivieren->click();
    EXPECT_EQ(b_.Rows("archiv", nullptr, {"ID", "Typ", "KndNr", "MessNr", "Name"}),
              std::vector<std::string>{"20|14|4713|00001/0020|Muster Anlage 3"});
    EXPECT_EQ(form->MeasurementModel().rowCount(), 19);
    EXPECT_EQ(b_.Values(20), Points);

    // Assign the soot measurement, which has no customer, to customer 4713.
    Select(form, 3);
    chosen_ = "4713";
    form->BtSetKundennr->click();
    EXPECT_TRUE(boxes_.Boxes.empty());
    EXPECT_EQ(b_.Rows("messung", nullptr, {"ID", "KndNr", "Name", "Strasse", "PlzOrt"})[2],
              "3|4713|Muster Anlage 3|Hauptstr. 1|12345 Musterstadt");
    // Customer 4713 then shows two current measurements.
    chosen_ = "4713";
    form->BtKundennr->click();
    for (int I = 0; I < kCustomerChosenDelay; ++I) form->Register().Timer1Timer();
    EXPECT_EQ(form->EditKundennr->text(), QStringLiteral("4713; Muster Anlage 3"));
    EXPECT_EQ(form->MeasurementModel().rowCount(), 4);  // 13, 15, 17 and 3; 20 went to the archive
    form->Register().EditKundennrDblClick();
    for (int I = 0; I < kFilterClearedDelay; ++I) form->Register().Timer1Timer();

    // Print the first flue-gas measurement through its script to PDF.
    Select(form, 1);
    form->BtDrucken->click();
    EXPECT_TRUE(boxes_.Boxes.empty()) << boxes_.Boxes[0].Message;
    EXPECT_EQ(output_.Caption().substr(0, 10), "Ausgabe - ");
    TPrinterSetup Setup;
    Setup.output_file = out_.filePath(QStringLiteral("messung.pdf")).toStdString();
    output_.SetSetup(Setup);
    EXPECT_EQ(output_.PrintPages(true, 1), "");
    const std::string Pdf = ReadFile(Setup.output_file);
    EXPECT_EQ(Pdf.substr(0, 5), "%PDF-");
    EXPECT_GT(Pdf.size(), 1000u);

    // Clear the instrument's measurement memory.
    boxes_.Answers = {true};
    form->BtClear->click();
    EXPECT_EQ(boxes_.Boxes.size(), 1u);
    EXPECT_EQ(b_.Commands().back(), kClearMeasurementsCommand);
    b_.Line.Sim().WithInstrument(
        [](TQl730Instrument& Ql) { EXPECT_TRUE(Ql.State().Measurements.empty()); });
    // What was read stays in the database.
    EXPECT_EQ(form->MeasurementModel().rowCount(), 19);
}

}  // namespace
