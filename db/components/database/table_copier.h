// The copy of one table into another database file that a database repair
// or copy runs for each of its tables, done by the table component.
#pragma once

#include <string>

#include "db/components/database/database_component.h"

// Opens the table (after a repair open when Copy.Repair), then copies its
// structure, indexes and records into the table of the same name in the
// destination file. A repair logs damaged records and goes on.
void CopyTableWithComponent(const TVDBTableCopy& Copy, std::string& Log, bool& Continue);
