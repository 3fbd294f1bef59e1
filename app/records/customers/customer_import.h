// The customer register's import, before anything is stored: the lines of a
// CSV file read by tcsvimport, each checked, and the fields each line gives
// the columns of table Anlagen, in the order of kCustomerImportColumns.
// Every line is looked at before the first is stored, so a bad line stores
// nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/records/customers/csv_import.h"

// Rows a CSV file may hold; more are refused before any is stored.
inline constexpr int32_t kCustomerImportMaxLines = 100000;
// Bytes a CSV line may hold: the fifteen columns together are far shorter.
inline constexpr size_t kCustomerImportMaxLineBytes = 4096;

// The columns of Anlagen in the order of a CSV line.
inline constexpr std::array<const char*, 15> kCustomerImportColumns = {
    "KndNr", "KName",      "KStrasse", "KPLZ",     "KOrt", "KTel", "KFax", "KEmail",
    "KMobil", "AnlagenArt", "AName",   "AStrasse", "APLZ", "AOrt", "ATel"};

struct TCustomerImportRows {
    // One entry per line of the file: its fields, column by column.
    std::vector<std::array<std::string, kCustomerImportColumns.size()>> Rows;
    std::string Error;  // CP1252; empty: every line can be stored
};

// The rows of the file Reader read (Open or LoadText); FileName names it in
// an error.
TCustomerImportRows CustomerImportRows(tcsvimport& Reader, const std::string& FileName);
