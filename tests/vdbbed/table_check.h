// What a table holds, read the slow and sure way, and whether its indexes
// agree with it: the reliability tests compare a table with what its
// writers committed, and every index with the table.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/vdbbed/bed_table.h"

// One record: its data part (BLOB references zeroed) and its BLOB values.
struct TRecordSnapshot {
    std::vector<unsigned char> Data;
    std::map<int32_t, std::string> Blobs;  // by field number, NULL left out
    bool operator==(const TRecordSnapshot&) const = default;
};

// Every record of the table in physical order, by record ID bytes. A BLOB
// that cannot be read is left out when Tolerant, else the error passes.
std::map<std::vector<unsigned char>, TRecordSnapshot> SnapshotTable(TBedTable& Table,
                                                                    bool Tolerant = false);

// Empty when every index lists exactly the table's records, each once, in
// its key order, and every B-tree passes its integrity check; else what is
// wrong, one finding per line.
std::string CheckIndexes(TBedTable& Table);
