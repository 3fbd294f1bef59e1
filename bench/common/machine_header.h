// What a benchmark figure ran on, printed before the figures: the
// processor and its caches, the processors the run may use, the system and
// the load beside it, the build (type, compiler, flags, unity batches) and
// the commit it was built from, and where its files went. Figures of two
// runs compare only when these lines agree (docs/performance.md).
#pragma once

#include <string>
#include <vector>

namespace paired {

// The header's lines, each "key: value". FilesDir, when not empty, is the
// folder the program writes its databases to; its file system is named.
std::vector<std::string> MachineHeader(const std::string& FilesDir = {});

// Prints the lines, each after "# ", and a blank line; further lines a
// program adds (e.g. the reference library's version) come from
// AddHeaderLine before.
void PrintMachineHeader(const std::string& FilesDir = {});

// A line of the program's own (e.g. "reference: SQLite 3.40.1").
void AddHeaderLine(const std::string& Line);

// The folder a benchmark writes its database files to: $VOSTRAL_BENCH_DIR,
// else /var/tmp (a disk, not a memory file system).
std::string BenchDir();

// A database file of this run in BenchDir(): the name carries the process
// id, so that two runs at once (two engineers, or a profile beside a timed
// run) never write, truncate or delete each other's files.
std::string BenchFile(const std::string& Name);

}  // namespace paired
