// The fuel lists as memory datasets: the eleven fields of a fuel record with
// their display formats, and the copy between a dataset's current record
// and a TFuelRecord.
#pragma once

#include "app/device/fuel/fuel_record.h"
#include "platform/dataset/memory_dataset.h"

// Defines the fields and opens the dataset. The standard list shows its two
// percentages with a "%" sign.
void CreateFuelDataSet(TMemoryDataSet& DataSet, bool PercentSigns = false);
TFuelRecord FuelOfCurrentRecord(TDataSet& DataSet);
// Sets every field of the record being edited or inserted.
void SetFuelFields(TDataSet& DataSet, const TFuelRecord& Fuel);
// Every record, first to last; the current record is kept.
std::vector<TFuelRecord> FuelsOf(TDataSet& DataSet);
