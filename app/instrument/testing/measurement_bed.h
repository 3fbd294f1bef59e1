// Test helper: what a test of the measurement read or the measurement window
// stands on. A copy of the built main database, the delivered German record
// definitions, the simulated instrument on a pseudo-terminal holding the
// fixtures' measurements, a device link to it on a fake clock, and the
// link's adapter for the records part; plus readers of the tables.
//
//   TMeasurementBed Bed;
//   ASSERT_EQ(Bed.Start(), "");
//   ... Bed.Rows("messung", nullptr, {"ID", "KndNr"}) ...
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/instrument/measurements/measurement_read.h"
#include "app/instrument/testing/main_database_copy.h"
#include "db/components/database/database_component.h"
#include "db/components/datasets/vdb_table.h"
#include "platform/dataset/field.h"
#include "tests/linkbed/link_bed.h"

class TMeasurementBed {
public:
    static std::string SourceDir() {
        const char* Dir = std::getenv("VOSTRAL_SOURCE_DIR");
        return Dir ? Dir : "";
    }

    // Empty when everything stands, else what does not. Fixtures are loaded
    // in order from tests/sim/fixtures, each adding to the one before.
    std::string Start(const std::vector<std::string>& Fixtures = {"measurements.txt"}) {
        Db = CopyMainDatabase(Dir, kMeasurementDatabaseName, File);
        if (!Db) return "no main database to copy (VOSTRAL_RUN_DIR)";
        if (auto Error = Definitions.LoadFolder(DefinitionFolder())) return *Error;
        std::string Error;
        if (!Line.Start(&Error)) return Error;
        Link = std::make_unique<TDeviceLink>(Line.Environment(Ticks));
        Ticks.Link = Link.get();
        for (const std::string& Fixture : Fixtures) {
            Line.Sim().WithInstrument([&](TQl730Instrument& Ql) {
                if (auto Fault = Ql.LoadFixtureFile(SourceDir() + "/tests/sim/fixtures/" + Fixture))
                    Error = *Fault;
            });
            if (!Error.empty()) return Error;
        }
        return "";
    }
    ~TMeasurementBed() {
        if (Db) Db->Close();
        if (Link) Link->ClosePort();
        Line.Stop();
    }

    static std::string DefinitionFolder() { return SourceDir() + "/data/rdf/DE"; }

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
            std::string Row;
            for (const char* F : Fields)
                Row += (Row.empty() ? "" : "|") + Table->FieldByName(F)->AsString();
            Out.push_back(Row);
        }
        return Out;
    }
    // The values of measurement Id: "Nr Name=Wert Einheit (Dez)".
    std::vector<std::string> Values(int32_t Id) {
        auto Table = Open("messwert", "MasterID;Nr");
        std::vector<std::string> Out;
        for (Table->First(); !Table->Eof(); Table->Next()) {
            if (Table->FieldByName("MasterID")->AsInteger() != Id) continue;
            const std::string Unit = Table->FieldByName("Einheit")->AsString();
            Out.push_back(Table->FieldByName("Nr")->AsString() + " " +
                          Table->FieldByName("Bezeichnung")->AsString() + "=" +
                          Table->FieldByName("Wert")->AsString() + (Unit.empty() ? "" : " " + Unit) +
                          " (" + Table->FieldByName("Dez")->AsString() + ")");
        }
        return Out;
    }
    // Everything a read or the window may change.
    std::vector<std::string> Snapshot() {
        std::vector<std::string> All;
        for (const char* Name : {"messung", "archiv"})
            for (const std::string& Row :
                 Rows(Name, nullptr, {"ID", "Typ", "Bezeichnung", "Zeit", "SerNr", "KndNr", "Name",
                                      "Strasse", "PlzOrt"}))
                All.push_back(std::string(Name) + ":" + Row);
        for (const std::string& Row :
             Rows("messwert", "MasterID;Nr", {"MasterID", "Nr", "Bezeichnung", "Wert", "Einheit"}))
            All.push_back(Row);
        for (const std::string& Row : Rows("Id", "Name", {"Name", "Wert"})) All.push_back(Row);
        for (const std::string& Row : Rows("Hcheck", "id", {"id"})) All.push_back(Row);
        return All;
    }
    void AddPlant(const std::string& Number, const std::string& Name = "Muster GmbH") {
        auto Table = Open("Anlagen");
        Table->Append();
        Table->FieldByName("KndNr")->SetAsString(Number);
        Table->FieldByName("AName")->SetAsString(Name);
        Table->FieldByName("AStrasse")->SetAsString("Hauptstr. 1");
        Table->FieldByName("APLZ")->SetAsString("12345");
        Table->FieldByName("AOrt")->SetAsString("Musterstadt");
        Table->Post();
    }
    void AddHeatingCheck(int32_t Id) {
        auto Table = Open("Hcheck");
        Table->Append();
        Table->FieldByName("id")->SetAsInteger(Id);
        Table->Post();
    }
    void SetRecords(const std::vector<std::string>& Records) {
        Line.Sim().WithInstrument([&](TQl730Instrument& Ql) { Ql.State().Measurements = Records; });
    }
    std::vector<std::string> Commands() { return Line.Sim().Commands(); }

    QTemporaryDir Dir;
    std::string File;
    std::unique_ptr<TVDBDatabase> Db;
    TRecordDefinitions Definitions;
    TLinkBed Line;
    TFakeTicks Ticks;
    std::unique_ptr<TDeviceLink> Link;
};
