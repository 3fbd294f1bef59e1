// Writes a database file from its schema and the rows of its tables, through
// the engine's local session and local cursor.
//
// The file is built under a temporary name beside the target and takes the
// target's place only when every table and row is in, so a failed build
// never leaves a half-built database where the program looks for one.
#pragma once

#include <string>
#include <vector>

#include "tools/dbbuild/schema_text.h"

// Rows for one table: values as text, in the order of Columns (field names).
struct TTableRows {
    std::string Table;
    std::vector<std::string> Columns;
    std::vector<std::vector<std::string>> Rows;
};

// Page layout and connection limit of the delivered files, as the program's
// database components create theirs.
inline constexpr int32_t kBuildPageSize = 4096;
inline constexpr int32_t kBuildPagesPerExtent = 8;
inline constexpr int32_t kBuildMaxConnections = 500;

// Builds Path from Schema and Fills (starting the local engine if nobody
// did). Raises (std::exception) on any fault; Path is then untouched.
void BuildDatabase(const TDatabaseSchema& Schema, const std::vector<TTableRows>& Fills,
                   const std::string& Path);
