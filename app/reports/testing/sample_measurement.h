// A made-up stored measurement of each delivered measurement type, for the
// golden reports of the delivered scripts and their pictures. Not part of
// the program.
//
// The record's texts are the same in every language; each value takes its
// label and unit from the type's record definition of the language at hand,
// so that a report shows the words of its own language.
#pragma once

#include "app/instrument/recorddefs/record_definitions.h"
#include "app/reports/script/script_data.h"

// The measurement of Definition's type; the values follow the type's value
// numbering (every field but the "MM", "GF", "DT" and "EA" ones).
TScriptMemoryData SampleMeasurement(const TRecordDefinition& Definition);
