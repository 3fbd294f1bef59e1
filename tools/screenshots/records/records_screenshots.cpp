// Saves a picture of the customer window, or with "picker" of the record
// picker over the customers, at its default size, over a few customers in a
// copy of the main database.
//   records_screenshots <Vostral23.vdb> <output.png> [picker]
#include <QApplication>
#include <QMdiArea>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/records/customers/customers_window.h"
#include "app/records/picker/select_list.h"
#include "app/records/picker/select_list_window.h"
#include "db/components/database_component.h"
#include "db/components/vdb_table.h"
#include "platform/dataset/field.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool picker = argc == 4 && std::string(argv[3]) == "picker";
    if (argc != 3 && !picker) {
        std::fprintf(stderr, "usage: records_screenshots <Vostral23.vdb> <output.png> [picker]\n");
        return 2;
    }
    const std::string copy = std::filesystem::temp_directory_path().string() + "/records_shot.vdb";
    std::filesystem::copy_file(argv[1], copy, std::filesystem::copy_options::overwrite_existing);
    int status = 0;
    {
        TVDBDatabase db;
        db.SetName("QLVDB");
        db.SetDatabaseName(kCustomerDatabaseName);
        db.SetSessionName("Default");
        db.SetDatabaseFileName(copy);
        TFormKunden form{TCustomerWindowContext{}};
        form.Register().ApplySearch();
        TVDBTable& t = form.Register().TableMain();
        const char* rows[][6] = {
            {"00000001", "M\xFCller Hans", "Hauptstr. 1", "39100", "Bozen", "Gasheizung"},
            {"00000002", "Rossi Maria", "Via Roma 7", "39012", "Meran", "\xD6lkessel"},
            {"00000003", "Huber KG", "Industriezone 4", "39040", "Auer", "Pelletkessel"},
        };
        for (auto& r : rows) {
            t.Append();
            t.FieldByName("KndNr")->SetAsString(r[0]);
            t.FieldByName("KName")->SetAsString(r[1]);
            t.FieldByName("AName")->SetAsString(r[1]);
            t.FieldByName("KStrasse")->SetAsString(r[2]);
            t.FieldByName("AStrasse")->SetAsString(r[2]);
            t.FieldByName("KPLZ")->SetAsString(r[3]);
            t.FieldByName("KOrt")->SetAsString(r[4]);
            t.FieldByName("AnlagenArt")->SetAsString(r[5]);
            t.FieldByName("Mark")->SetAsBoolean(r[0][7] == '2');
            t.Post();
        }
        t.First();
        if (picker) {
            TSelectList logic;
            TFormSelectList select(logic);
            if (!select.Prepare("QLVDB", kCustomerTableName, kCustomerIndexFields,
                                {"Kundennr.", "Kunde", "Anlage", "Strasse"}, {100, 200, 200, 200},
                                {"KndNr", "KName", "AName", "AStrasse"}, "Auswahl"))
                return 1;
            select.show();
            app.processEvents();
            if (!select.grab().save(QString::fromLocal8Bit(argv[2]))) status = 1;
            select.Finish();
            select.close();
            form.close();
            std::filesystem::remove(copy);
            return status;
        }
        form.show();
        app.processEvents();
        if (!form.grab().save(QString::fromLocal8Bit(argv[2]))) status = 1;
        form.close();
    }
    std::filesystem::remove(copy);
    return status;
}
