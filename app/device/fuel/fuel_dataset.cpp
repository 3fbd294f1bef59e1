// Fuel records in a memory dataset; see fuel_dataset.h.
#include "app/device/fuel/fuel_dataset.h"

#include "platform/dataset/fields.h"

namespace {

struct TFuelFieldDef {
    const char* Name;
    TFieldType Type;
    int Size;
    const char* Format;  // display format of a float field
};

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
    for (const TFuelFieldDef& def : kFuelFields)
        DataSet.FieldDefs().Add(def.Name, def.Type, def.Size);
    DataSet.CreateDataSet();
    for (const TFuelFieldDef& def : kFuelFields) {
        if (!def.Format) continue;
        std::string format = def.Format;
        const std::string name = def.Name;
        if (PercentSigns && (name == "Co2Max" || name == "RefO2")) format += " %";
        if (auto* field = dynamic_cast<TNumericField*>(DataSet.FieldByName(name)))
            field->DisplayFormat = format;
    }
}

TFuelRecord FuelOfCurrentRecord(TDataSet& DataSet) {
    TFields& f = DataSet.Fields();
    TFuelRecord fuel;
    fuel.N = static_cast<int16_t>(f[0]->AsInteger());
    fuel.ID = f[1]->AsInteger();
    fuel.Description = f[2]->AsString();
    double* values[] = {&fuel.Co2Max, &fuel.A2,  &fuel.B, &fuel.RefO2,
                        &fuel.Vatr,   &fuel.Vaf, &fuel.HU};
    for (int k = 0; k < 7; ++k) *values[k] = f[3 + k]->AsFloat();
    fuel.Special = static_cast<int16_t>(f[10]->AsInteger());
    return fuel;
}

void SetFuelFields(TDataSet& DataSet, const TFuelRecord& Fuel) {
    TFields& f = DataSet.Fields();
    f[0]->SetAsInteger(Fuel.N);
    f[1]->SetAsInteger(Fuel.ID);
    f[2]->SetAsString(Fuel.Description.substr(0, FuelDescriptionLength));
    const double values[] = {Fuel.Co2Max, Fuel.A2,  Fuel.B, Fuel.RefO2,
                             Fuel.Vatr,   Fuel.Vaf, Fuel.HU};
    for (int k = 0; k < 7; ++k) f[3 + k]->SetAsFloat(values[k]);
    f[10]->SetAsInteger(Fuel.Special);
}

std::vector<TFuelRecord> FuelsOf(TDataSet& DataSet) {
    std::vector<TFuelRecord> fuels;
    TBookmark mark = DataSet.GetBookmark();
    DataSet.DisableControls();
    for (DataSet.First(); !DataSet.Eof(); DataSet.Next())
        fuels.push_back(FuelOfCurrentRecord(DataSet));
    if (!mark.empty() && DataSet.BookmarkValid(mark)) DataSet.GotoBookmark(mark);
    DataSet.EnableControls();
    return fuels;
}
