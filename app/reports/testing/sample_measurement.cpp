// The sample measurements' values, by type.
#include "app/reports/testing/sample_measurement.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "app/base/text/number_text.h"

namespace {

using TTexts = std::vector<std::string>;

// Builds an in-memory measurement for a given record definition, with fixed value texts chosen by
// the definition's type number. ValueTexts lists the texts in value order, and SampleMeasurement
// pairs them by position with the definition's value fields to give them a label and a unit.
// Position is what ties the two together: an entry added or dropped in a list shifts the numbers
// and labels of those after it. Non-ASCII letters are written as single Windows-1252 bytes.
std::string Number(double Value, int Decimals) {
    return FloatToStrWidth(0, Decimals, Value);
}

// A falling pressure series from First to Last over Count points.
TTexts Series(double First, double Last, int Count, int Decimals) {
    TTexts Points;
    // Both ends are included, so Count has to be at least 2 for the division by Count - 1.
    // Series(52.3, 51.9, 18, 1) starts at 52,3 and reaches 51,9 at I = 17.
    for (int I = 0; I < Count; ++I)
        Points.push_back(Number(First + (Last - First) * I / (Count - 1), Decimals));
    return Points;
}

TTexts Join(std::initializer_list<TTexts> Parts) {
    TTexts All;
    for (const TTexts& Part : Parts) All.insert(All.end(), Part.begin(), Part.end());
    return All;
}

// The value texts of a type from value 1 on; "" is a value not stored.
TTexts ValueTexts(int32_t Type) {
    switch (Type) {
        case 1:
            return {"Heiz\xf6l EL", "182,4", "21,3", "4,2", "1,25", "12,3", "23",
                    "29",           "7,8",   "92,2", "-0,12", "65", "46,1"};
        case 2:
            return {"Erdgas H", "145,2", "3,1", "18", "41", "3", "44", "0",
                    "3,0",      "20",    "92",  "0",  "21", "48", "51"};
        case 3:
            return {"Heiz\xf6l EL", "0,5", "1,0", "0,5", "0,7", "nein", "62"};
        case 4:
            return {"30 min", "12", "5", "unbedenklich", "08:15", "Heizraum Keller"};
        case 5:
            // The empty texts hold the places of values 8 to 12, so that the closing 22 is value
            // 13.
            return {"Erdgas H", "5", "21", "23", "22", "20", "24", "", "", "", "", "", "22"};
        case 10:
            return {"-0,14", "156,3", "Kamin frei"};
        case 11:
            return {"20,4", "19,8", "11,2"};
        case 12:
            // Four single values, 18 points and the verdict make 23 values; the points are values
            // 5 to 22.
            return Join({{"52,3", "51,9", "10", "0,4"}, Series(52.3, 51.9, 18, 1), {"dicht"}});
        case 13:
            return Join({{"1,012", "1,008", "600", "0,004", "1,000"},
                         Series(1.012, 1.008, 21, 3),
                         {"dicht"}});
        case 14: {
            TTexts Points{"180", "in Ordnung"};
            // The points are values 3 to 93. They swing around -4 by at most 2, beginning with
            // -4,0 at K = 0.
            for (int K = 0; K < 91; ++K) Points.push_back(Number(-4 + 2 * std::sin(K / 8.0), 1));
            return Points;
        }
        case 16:
            return Join({{"120", "2,1", "21", "6", "125,0", "122,9"}, Series(124.9, 123.0, 19, 1)});
        // A type without samples yields a measurement with its record fields but no values.
        default:
            return {};
    }
}

bool IsValueField(const TRecordField& Field) {
    return Field.Code != "MM" && Field.Code != "GF" && Field.Code != "DT" && Field.Code != "EA";
}

}  // namespace

TScriptMemoryData SampleMeasurement(const TRecordDefinition& Definition) {
    TScriptMemoryData Data;
    Data.Id = 4711;
    Data.Type = Definition.TypeNo;
    // Some literals are split after a hex escape, because a following letter such as c or e would
    // be read as a further hex digit.
    Data.Fields = {{"Bezeichnung", Definition.Title},
                   {"Sernr", "QL730-0815"},
                   {"Pruefer", "A. Huber"},
                   {"Name", "B\xe4" "ckerei M\xfcller"},
                   {"Strasse", "Hauptstra\xdf" "e 12"},
                   {"PlzOrt", "80331 M\xfcnchen"},
                   {"kndNr", "K00042"},
                   {"Aufgabe", "J\xe4hrliche Messung\r\nnach Wartung"},
                   {"Kommentar", "Brenner gereinigt\r\nD\xfcse getauscht"},
                   {"Messnr", "17"}};
    // The whole part counts days, the fraction is the time of day: 9 hours are 0.375.
    Data.Zeit = 46369 + 9.0 / 24 + 5.0 / 1440;  // 13.12.2026 09:05

    // Points into Definition, which outlives this local list.
    std::vector<const TRecordField*> Fields;
    for (const TRecordField& Field : Definition.Fields)
        if (IsValueField(Field)) Fields.push_back(&Field);
    const TTexts Texts = ValueTexts(Definition.TypeNo);
    for (size_t I = 0; I < Texts.size(); ++I) {
        // Skipping leaves the index running, so the values after a gap keep their numbers.
        if (Texts[I].empty()) continue;
        TScriptValue Value;
        Value.Wert = Texts[I];
        // Texts beyond the definition's value fields are still stored, but without a label.
        if (I < Fields.size()) {
            Value.Bezeichnung = Fields[I]->Name;
            Value.Einheit = Fields[I]->Unit;
            // A coded value shows the definition's own text for the code.
            if (Fields[I]->Code == "FT" && Definition.TextCount() > 1) Value.Wert = Definition.Texts[1];
        } else if (I >= 2) {
            // The draught points that the pressure test's own rule stores.
            Value.Einheit = "Pa";
        }
        // Value numbers start at 1, list positions at 0.
        Data.Values[static_cast<int32_t>(I + 1)] = Value;
    }
    return Data;
}
