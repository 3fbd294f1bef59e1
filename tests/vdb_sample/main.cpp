// vdb_sample <file>: writes the sample database (two tables with their
// indexes, small and large BLOB values, deleted records, several commits)
// to the file named on the command line and closes it cleanly.
#include <cstdio>
#include <exception>

#include "tests/vdbbed/sample_database.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <file.vdb>\n", argv[0]);
        return 2;
    }
    try {
        const TSampleCounts Counts = WriteSampleDatabase(argv[1]);
        std::printf("%s: %lld measurements, %lld attachments\n", argv[1],
                    static_cast<long long>(Counts.Measurements),
                    static_cast<long long>(Counts.Attachments));
    } catch (const std::exception& E) {
        std::fprintf(stderr, "vdb_sample: %s\n", E.what());
        return 1;
    }
    return 0;
}
