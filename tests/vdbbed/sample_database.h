// The sample database: a small file that exercises the stored format, for
// format checks and as the benchmark's fixture. Two tables, each with a
// primary and a secondary index (one on a string, one descending), small
// and large BLOB values, deleted records, several commits, closed cleanly.
#pragma once

#include <cstdint>
#include <string>

// What the sample holds once written.
struct TSampleCounts {
    int64_t Measurements = 0;
    int64_t Attachments = 0;
};

// Writes the sample database to Path (an old file is replaced).
TSampleCounts WriteSampleDatabase(const std::string& Path);
