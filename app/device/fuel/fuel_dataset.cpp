// Fuel records in a memory dataset; see fuel_dataset.h.
#include "app/device/fuel/fuel_dataset.h"

#include "platform/dataset/fields.h"

namespace {

// Builds the fuel datasets from one table of field definitions and copies records between a
// dataset's current row and a TFuelRecord. CreateFuelDataSet has to run first, because both
// copying functions address the fields by their position in that table. FuelsOf walks the whole
// dataset through FuelOfCurrentRecord, moving the cursor as it goes.
struct TFuelFieldDef {
    const char* Name;
    TFieldType Type;
    int Size;
    const char* Format;  // display format of a float field
};

// The order is binding: FuelOfCurrentRecord and SetFuelFields use indexes 0 to 10, with the seven
// float fields at 3 to 9, so a field moved here must move there too.
const TFuelFieldDef kFuelFields[] = {
    {"N", ftSmallint, 0, nullptr},
    {"ID", ftInteger, 0, nullptr},
    {"Description", ftString, static_cast<int>(FuelDescriptionLength), nullptr},
    {"Co2Max", ftFloat, 0, "0.0"},
    {"A2", ftFloat, 0, "0.00"},
    {"B", ftFloat, 0, "0.000"},
    {"RefO2", ftFloat, 0, "0.0"},
    {"Vatr", ftFloat, 0, "0.00"},
    {"Vaf", ftFloat, 0, "0.00"},
    {"HU", ftFloat, 0, "0.00"},
    {"Special", ftSmallint, 0, nullptr},
};

}  // namespace

void CreateFuelDataSet(TMemoryDataSet& DataSet, bool PercentSigns) {
    for (const TFuelFieldDef& Def : kFuelFields)
        DataSet.FieldDefs().Add(Def.Name, Def.Type, Def.Size);
    DataSet.CreateDataSet();
    for (const TFuelFieldDef& Def : kFuelFields) {
        if (!Def.Format) continue;
        std::string format = Def.Format;
        const std::string name = Def.Name;
        if (PercentSigns && (name == "Co2Max" || name == "RefO2")) format += " %";
        if (auto* Field = dynamic_cast<TNumericField*>(DataSet.FieldByName(name)))
            Field->DisplayFormat = format;
    }
}

TFuelRecord FuelOfCurrentRecord(TDataSet& DataSet) {
    TFields& F = DataSet.Fields();
    TFuelRecord fuel;
    fuel.N = static_cast<int16_t>(F[0]->AsInteger());
    fuel.ID = F[1]->AsInteger();
    fuel.Description = F[2]->AsString();
    // In field order from index 3: K = 0 reads F[3] into Co2Max, K = 6 reads F[9] into HU.
    double* Values[] = {&fuel.Co2Max, &fuel.A2,  &fuel.B, &fuel.RefO2,
                        &fuel.Vatr,   &fuel.Vaf, &fuel.HU};
    for (int K = 0; K < 7; ++K) *Values[K] = F[3 + K]->AsFloat();
    fuel.Special = static_cast<int16_t>(F[10]->AsInteger());
    return fuel;
}

void SetFuelFields(TDataSet& DataSet, const TFuelRecord& Fuel) {
    TFields& F = DataSet.Fields();
    F[0]->SetAsInteger(Fuel.N);
    F[1]->SetAsInteger(Fuel.ID);
    // Cut to the size the field was defined with; in CP1252 one byte is one character.
    F[2]->SetAsString(Fuel.Description.substr(0, FuelDescriptionLength));
    const double Values[] = {Fuel.Co2Max, Fuel.A2,  Fuel.B, Fuel.RefO2,
                             Fuel.Vatr,   Fuel.Vaf, Fuel.HU};
    for (int K = 0; K < 7; ++K) F[3 + K]->SetAsFloat(Values[K]);
    F[10]->SetAsInteger(Fuel.Special);
}

std::vector<TFuelRecord> FuelsOf(TDataSet& DataSet) {
    std::vector<TFuelRecord> Fuels;
    TBookmark Mark = DataSet.GetBookmark();
    DataSet.DisableControls();
    for (DataSet.First(); !DataSet.Eof(); DataSet.Next())
        Fuels.push_back(FuelOfCurrentRecord(DataSet));
    // The walk ends past the last record, so the cursor goes back while the controls are still
    // disabled.
    if (!Mark.empty() && DataSet.BookmarkValid(Mark)) DataSet.GotoBookmark(Mark);
    DataSet.EnableControls();
    return Fuels;
}
