// Saves a picture of the customer window, or with "picker" of the record
// picker over the customers, at its default size, over a few customers in a
// copy of the main database. With "hcheck" it saves the heating-check
// window's two pages (<output>-1.png, <output>-2.png) over a sample check
// and its protocol as <output>.pdf. With "mdata" it saves the measurement
// window over three stored measurements. With "seed" it writes the customers,
// those measurements and a heating check into the database file itself, for
// pictures of the running program (tools/screenshots/windows/take.sh).
//   records_screenshots <Vostral23.vdb> <output.png> [picker|mdata]
//   records_screenshots <Vostral23.vdb> <output> hcheck
//   records_screenshots <Vostral23.vdb> - seed
#include <QApplication>
#include <QMdiArea>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/records/customers/customers_window.h"
#include "app/records/heatingcheck/heating_check_window.h"
#include "app/records/measurements/measurements_window.h"
#include "app/records/picker/select_list.h"
#include "app/records/picker/select_list_window.h"
#include "app/records/testing/sample_check.h"
#include "app/reports/print/print_devices.h"
#include "app/reports/print/print_engine.h"
#include "db/components/database/database_component.h"
#include "db/components/datasets/vdb_table.h"
#include "platform/ui/db_grid.h"
#include "platform/dataset/field.h"

namespace {

// Every window here works on the one main database, "QLVDB".
void OpenTable(TVDBTable& Table, const char* Name) {
    Table.SetDatabaseName(kMeasurementDatabaseName);
    Table.SetSessionName("Default");
    Table.SetTableName(Name);
    Table.Open();
}

// The heating check of a sample measurement: both pages of its window and
// its protocol.
int HeatingCheckShots(const std::string& Output) {
    TVDBTable Messung, Messwert;
    OpenTable(Messung, "messung");
    OpenTable(Messwert, "messwert");
    AddSampleMeasurement(Messung, Messwert, 1, FixtureValues());
    int Status = 0;
    TPrintEngine Engine;
    THeatingCheckContext Context;
    Context.Output = &Engine;
    Context.Run = [&](TFormHcheck& Form) {
        TVDBTable& Row = Form.Check().TableMain();
        Row.Edit();
        FillDescription(Row);
        Row.Post();
        Form.show();
        for (int Page = 0; Page < 2; ++Page) {
            Form.PageControl1->setCurrentIndex(Page);
            QApplication::processEvents();
            const QString File = QString::fromStdString(Output + "-" + std::to_string(Page + 1) + ".png");
            if (!Form.grab().save(File)) Status = 1;
        }
        Form.BtPrintClick();
        Form.close();
    };
    if (!ShowHeatingCheck(Messung, Messwert, Context)) return 1;
    const std::string Error = WriteReportPdf(Engine, Output + ".pdf", TPrintJob{});
    if (!Error.empty()) {
        std::fprintf(stderr, "%s\n", Error.c_str());
        return 1;
    }
    return Status;
}

// Three measurements of two customers, the first one's values.
void AddShotMeasurements(TVDBTable& Messung, TVDBTable& Messwert) {
    struct TShotRow {
        int Id, Type;
        const char *Title, *Customer, *Name, *Street, *Town;
        int Minute;
    };
    const TShotRow Rows[] = {
        {1, 1, "Abgasmessung", "00000001", "M\xFCller Hans", "Hauptstr. 1", "39100 Bozen", 30},
        {2, 3, "Ru\xDFmessung", "00000001", "M\xFCller Hans", "Hauptstr. 1", "39100 Bozen", 45},
        {3, 11, "Gasdruckmessung", "00000002", "Rossi Maria", "Via Roma 7", "39012 Meran", 55},
    };
    for (const TShotRow& Row : Rows) {
        Messung.Append();
        Messung.FieldByName("ID")->SetAsInteger(Row.Id);
        Messung.FieldByName("Typ")->SetAsInteger(Row.Type);
        Messung.FieldByName("Bezeichnung")->SetAsString(Row.Title);
        Messung.FieldByName("Zeit")->SetAsDateTime(*TryEncodeDateTime({2026, 12, 12}, {8, Row.Minute, 0, 0}));
        Messung.FieldByName("SerNr")->SetAsString("00012345");
        Messung.FieldByName("KndNr")->SetAsString(Row.Customer);
        Messung.FieldByName("Name")->SetAsString(Row.Name);
        Messung.FieldByName("Strasse")->SetAsString(Row.Street);
        Messung.FieldByName("PlzOrt")->SetAsString(Row.Town);
        Messung.FieldByName("Messnr")->SetAsString("00001/000" + std::to_string(Row.Id));
        Messung.Post();
    }
    const char* Values[][4] = {{"Brennstoff", "Heizoel EL", "", "0"},
                               {"Abgastemperatur", "165,4", "\xB0" "C", "1"},
                               {"Verbrennungsluft", "21,2", "\xB0" "C", "1"},
                               {"Sauerstoff O2", "3,2", "Vol%", "1"},
                               {"Lambda", "1,18", "", "2"},
                               {"Kohlendioxid CO2", "13,1", "Vol%", "1"},
                               {"Kohlenmonoxid CO", "12", "ppm", "0"},
                               {"Abgasverlust qA", "5,1", "%", "1"},
                               {"Wirkungsgrad", "94,9", "%", "1"}};
    int Nr = 0;
    for (auto& Value : Values) {
        Messwert.Append();
        Messwert.FieldByName("MasterID")->SetAsInteger(1);
        Messwert.FieldByName("Nr")->SetAsInteger(++Nr);
        Messwert.FieldByName("Bezeichnung")->SetAsString(Value[0]);
        Messwert.FieldByName("Wert")->SetAsString(Value[1]);
        Messwert.FieldByName("Einheit")->SetAsString(Value[2]);
        Messwert.FieldByName("Dez")->SetAsInteger(std::stoi(Value[3]));
        Messwert.Post();
    }
}

// The measurement window at its default size over three measurements of the
// current view, the first one's values below.
int MeasurementShot(const std::string& Output) {
    TVDBTable Messung, Messwert;
    OpenTable(Messung, "messung");
    OpenTable(Messwert, "messwert");
    AddShotMeasurements(Messung, Messwert);
    Messung.Close();
    Messwert.Close();
    TMeasurementWindowContext Context;
    Context.Hooks.DefinitionFolder = std::filesystem::temp_directory_path().string();
    TFormMData Form{Context};
    Form.Prepare("");
    Form.Register().ApplyView();
    Form.Register().TableMessung().First();
    Form.show();
    QApplication::processEvents();
    const int Status = Form.grab().save(QString::fromStdString(Output)) ? 0 : 1;
    Form.close();
    return Status;
}

// Three customers, the second one marked.
void AddShotCustomers(TVDBTable& Table) {
    const char* Rows[][6] = {
        {"00000001", "M\xFCller Hans", "Hauptstr. 1", "39100", "Bozen", "Gasheizung"},
        {"00000002", "Rossi Maria", "Via Roma 7", "39012", "Meran", "\xD6lkessel"},
        {"00000003", "Huber KG", "Industriezone 4", "39040", "Auer", "Pelletkessel"},
    };
    for (auto& R : Rows) {
        Table.Append();
        Table.FieldByName("KndNr")->SetAsString(R[0]);
        Table.FieldByName("KName")->SetAsString(R[1]);
        Table.FieldByName("AName")->SetAsString(R[1]);
        Table.FieldByName("KStrasse")->SetAsString(R[2]);
        Table.FieldByName("AStrasse")->SetAsString(R[2]);
        Table.FieldByName("KPLZ")->SetAsString(R[3]);
        Table.FieldByName("KOrt")->SetAsString(R[4]);
        Table.FieldByName("AnlagenArt")->SetAsString(R[5]);
        Table.FieldByName("Mark")->SetAsBoolean(R[0][7] == '2');
        Table.Post();
    }
}

// The customers, the three measurements and a heating check (as the read
// stores it) written into the database itself, for pictures of the running
// program over them.
void Seed() {
    TVDBTable Anlagen, Messung, Messwert;
    OpenTable(Anlagen, kCustomerTableName);
    OpenTable(Messung, "messung");
    OpenTable(Messwert, "messwert");
    AddShotCustomers(Anlagen);
    AddShotMeasurements(Messung, Messwert);
    AddSampleMeasurement(Messung, Messwert, 4, FixtureValues());
    for (TVDBTable* Table : {&Anlagen, &Messung, &Messwert}) Table->Close();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication App(argc, argv);
    const bool Picker = argc == 4 && std::string(argv[3]) == "picker";
    const bool Hcheck = argc == 4 && std::string(argv[3]) == "hcheck";
    const bool Mdata = argc == 4 && std::string(argv[3]) == "mdata";
    const bool Seeding = argc == 4 && std::string(argv[3]) == "seed";
    if (argc != 3 && !Picker && !Hcheck && !Mdata && !Seeding) {
        std::fprintf(stderr,
                     "usage: records_screenshots <Vostral23.vdb> <output.png> [picker|mdata]\n"
                     "       records_screenshots <Vostral23.vdb> <output> hcheck\n"
                     "       records_screenshots <Vostral23.vdb> - seed\n");
        return 2;
    }
    if (Seeding) {
        TVDBDatabase Db;
        Db.SetName("QLVDB");
        Db.SetDatabaseName(kCustomerDatabaseName);
        Db.SetSessionName("Default");
        Db.SetDatabaseFileName(argv[1]);
        Seed();
        Db.Close();
        return 0;
    }
    const std::string Copy = std::filesystem::temp_directory_path().string() + "/records_shot.vdb";
    std::filesystem::copy_file(argv[1], Copy, std::filesystem::copy_options::overwrite_existing);
    int status = 0;
    {
        TVDBDatabase Db;
        Db.SetName("QLVDB");
        Db.SetDatabaseName(kCustomerDatabaseName);
        Db.SetSessionName("Default");
        Db.SetDatabaseFileName(Copy);
        if (Hcheck || Mdata) {
            status = Hcheck ? HeatingCheckShots(argv[2]) : MeasurementShot(argv[2]);
            Db.Close();
            std::filesystem::remove(Copy);
            return status;
        }
        TFormKunden form{TCustomerWindowContext{}};
        form.Register().ApplySearch();
        TVDBTable& T = form.Register().TableMain();
        AddShotCustomers(T);
        T.First();
        if (Picker) {
            TSelectList Logic;
            // VOSTRAL_SCREENSHOT_LANG picks the picker's language (DE when unset).
            if (const char* Lang = std::getenv("VOSTRAL_SCREENSHOT_LANG")) Logic.LangCode = Lang;
            TFormSelectList Select(Logic);
            if (!Select.Prepare("QLVDB", kCustomerTableName, kCustomerIndexFields,
                                {"Kundennr.", "Kunde", "Anlage", "Strasse"}, {100, 200, 200, 200},
                                {"KndNr", "KName", "AName", "AStrasse"}, "Auswahl"))
                return 1;
            Select.show();
            App.processEvents();
            // The second customer chosen, as a user picks a row.
            Select.DBGridSelect->selectRow(1);
            App.processEvents();
            if (!Select.grab().save(QString::fromLocal8Bit(argv[2]))) status = 1;
            Select.Finish();
            Select.close();
            form.close();
            std::filesystem::remove(Copy);
            return status;
        }
        form.show();
        App.processEvents();
        if (!form.grab().save(QString::fromLocal8Bit(argv[2]))) status = 1;
        form.close();
    }
    std::filesystem::remove(Copy);
    return status;
}
