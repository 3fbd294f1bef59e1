// A sample heating check for tests and pictures: the measured values of a
// type-15 measurement as the read stores them, and the fields of the check
// that the measurement does not give.
#pragma once

#include <string>
#include <vector>

#include "app/records/heatingcheck/heating_check.h"
#include "app/records/measurements/measurement_register.h"
#include "db/components/datasets/vdb_table.h"
#include "platform/dataset/field.h"
#include "platform/datetime/datetime.h"

// The values of a fixture heating check as the read stores them.
inline std::vector<std::string> FixtureValues() {
    return {"8,5", "10", "2,0", "3", "2,5", "2",
            "1, nein", "5", "2, gut", "0", "3, Raumgef./Zeit", "5",
            "1, nein", "7", "3, geregelt, zu hoch", "5", "2, m\xE4\xDFig", "10",
            "4, neu", "2", "5, ", "0", "1", "0",
            "27", "22", "2", "51", "1994", "2,60", "3", "245,5", "4", "24"};
}

// The fixture's values with the building and heat-generator data (values
// 29 to 36): 1978, 2,75 m, 2 storeys, 142,5 square metres, 2 dwellings, 24 kW,
// installed 2005, Erdgas E.
inline std::vector<std::string> BuildingFixtureValues() {
    std::vector<std::string> Values = FixtureValues();
    Values.resize(28);
    for (const char* Text : {"1978", "2,75", "2", "142,5", "2", "24", "2005", "Erdgas E"})
        Values.emplace_back(Text);
    return Values;
}

// Fills the fields the measurement does not give.
inline void FillDescription(TVDBTable& T) {
    const char* const KTexts[][2] = {
        {"adr1name2", "Hausverwaltung Kofler"},
        {"adr2name1", "Pichler Anna"},
        {"adr2name2", "2. Stock"},
        {"adr2strasse", "Lauben 12"},
        {"adr2plz", "39012"},
        {"adr2ort", "Meran"},
        {"gebwschutz", "WSchV 1984"},
        {"gebart", "Mehrfamilienhaus"},
        {"wekessel", "Vaillant VC 246, 21034567"},
        {"webrennstoff", "Erdgas E"},
        {"wefeuerstaettenart", "raumluftunabh\xE4ngig"},
        {"webetriebsweise", "gleitend"},
        {"weanlageart", "Zentralheizung"},
        {"detailempfehlung", "nicht gedruckt"},
    };
    for (const auto& [Name, Value] : KTexts) T.FieldByName(Name)->SetAsString(Value);
    T.FieldByName("gebbaujahr")->SetAsInteger(1994);
    T.FieldByName("gebgeschosshoehe")->SetAsFloat(2.6);
    T.FieldByName("gebgeschosszahl")->SetAsInteger(3);
    T.FieldByName("gebheizflaeche")->SetAsFloat(245.5);
    T.FieldByName("gebwohneinheiten")->SetAsInteger(4);
    T.FieldByName("weerrichtung")->SetAsInteger(2003);
    T.FieldByName("weleistung")->SetAsInteger(24);
    // Six lines, of which the protocol has room for four.
    T.FieldByName("empfehlung")
        ->SetAsString("Hydraulischen Abgleich durchf\xFChren.\r\nPumpe tauschen.\r\n"
                      "Rohre im Keller d\xE4mmen.\r\nThermostatventile erneuern.\r\n"
                      "F\xFCnfte Zeile.\r\nSechste Zeile.");
}


// Appends a type-15 measurement of 14.03.2026 with Values (Nr from 1) to
// Messung and Messwert, the values in reverse order so that whoever reads
// them must sort them.
inline void AddSampleMeasurement(TVDBTable& Messung, TVDBTable& Messwert, int32_t Id,
                                 const std::vector<std::string>& Values,
                                 const std::string& PlzOrt = "39100 Bozen") {
    Messung.Append();
    Messung.FieldByName("ID")->SetAsInteger(Id);
    Messung.FieldByName("Typ")->SetAsInteger(kHeatingCheckType);
    Messung.FieldByName("Bezeichnung")->SetAsString("Heizungscheck");
    Messung.FieldByName("Zeit")->SetAsDateTime(*TryEncodeDate(2026, 3, 14) + 0.43);
    Messung.FieldByName("Name")->SetAsString("M\xFCller Hans");
    Messung.FieldByName("Strasse")->SetAsString("Hauptstr. 1");
    Messung.FieldByName("PlzOrt")->SetAsString(PlzOrt);
    Messung.Post();
    for (size_t I = Values.size(); I-- > 0;) {
        Messwert.Append();
        Messwert.FieldByName("MasterID")->SetAsInteger(Id);
        Messwert.FieldByName("Nr")->SetAsInteger(static_cast<int32_t>(I + 1));
        Messwert.FieldByName("Bezeichnung")->SetAsString("Wert");
        Messwert.FieldByName("Wert")->SetAsString(Values[I]);
        Messwert.Post();
    }
}
