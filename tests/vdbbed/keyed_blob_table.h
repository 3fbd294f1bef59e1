// The table of the reliability tests: an integer key K with a unique index
// "ByK", a name with a case-insensitive index "ByName", and a BLOB, driven
// through a bed table. The crash test and the commit-stop test change and
// read it the same way.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/vdbbed/bed_table.h"

// The table's fields and indexes, for CreateTable.
void DefineKeyedBlobTable(TVDBCursor& Cursor);

class TKeyedBlobTable {
public:
    explicit TKeyedBlobTable(TBedTable& Table);

    // Each raises when the table refuses the change or K is not there.
    void Insert(int32_t K, const std::string& Name, const std::string& Blob);
    void Update(int32_t K, const std::string& Name, const std::string& Blob);
    void Delete(int32_t K);

    struct TSeen {
        std::string Name, Blob;
        bool BlobReadable = true;
        int32_t Times = 0;  // records holding K: more than 1 is a fault
    };
    // Every record by key, read in physical order. Tolerant marks a BLOB
    // that cannot be read instead of raising.
    std::map<int32_t, TSeen> Read(bool Tolerant);

private:
    static constexpr int32_t KeyField = 0, NameField = 1, BlobField = 2;

    void Put(int32_t K, const std::string& Name, const std::string& Blob);
    void Find(int32_t K);

    TBedTable& Table;
    std::vector<unsigned char> Key;
};
