// The building and heat-generator data a heating-check measurement records.
//
// After the losses, assessments and sums (values 1 to 28) the instrument
// records the building's year of construction, storey height, number of
// storeys, heated area and dwellings, the heat generator's nominal output
// and year of installation, and the fuel (values 29 to 36 of the record
// definition QL730_15). The check takes them into its fields where a field
// is still empty: what the user typed there is never overwritten, and a
// check built before the values were taken over gets them at its next
// opening. A number the instrument records as 0 was not entered there.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class TDataSet;

// A measurement's values as (Nr, text), in Nr order.
using TMeasuredTexts = std::vector<std::pair<int32_t, std::string>>;

// One field to fill and the measured text it takes.
struct TBuildingValue {
    const char* Field;
    std::string Text;
};

// The values of Texts that Row's empty building and heat-generator fields
// take (Row's current record).
std::vector<TBuildingValue> BuildingDataToTake(TDataSet& Row, const TMeasuredTexts& Texts);
// Sets them; Row edits or inserts.
void SetBuildingData(TDataSet& Row, const std::vector<TBuildingValue>& Values);
