// slt_runner: runs SQL result test files against a fresh in-memory database
// each and prints one line a file: "<file>: N passed, N failed, N skipped".
//
//   slt_runner [--skip-list FILE] [--verbose] [--values] [--kinds] FILE...
//
// --verbose prints every failed record, --values adds to a wrong result the
// values the query gave, --kinds the failures and skips counted by kind. The exit status is 0 when every file could be read
// (failures are in the counts), 1 when a file or the skip list could not,
// 2 for a bad command line.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/slt/slt_file.h"
#include "tests/slt/slt_run.h"
#include "tests/slt/slt_skip_list.h"

namespace {

bool ReadFile(const std::string& Path, std::string& Text) {
    std::ifstream Stream(Path, std::ios::binary);
    if (!Stream) return false;
    Stream.seekg(0, std::ios::end);
    const std::streamoff Size = Stream.tellg();
    if (Size < 0 || static_cast<std::size_t>(Size) > kSltMaxFileBytes) return false;
    Stream.seekg(0);
    Text.assign(static_cast<std::size_t>(Size), '\0');
    Stream.read(Text.data(), Size);
    return static_cast<bool>(Stream);
}

}  // namespace

int main(int argc, char** argv) {
    std::string SkipListPath = SLT_SKIP_LIST;
    bool Verbose = false;
    bool Kinds = false;
    bool Values = false;
    std::vector<std::string> Files;
    for (int I = 1; I < argc; ++I) {
        const std::string Arg = argv[I];
        if (Arg == "--skip-list" && I + 1 < argc) {
            SkipListPath = argv[++I];
        } else if (Arg == "--verbose") {
            Verbose = true;
        } else if (Arg == "--values") {
            Values = true;
        } else if (Arg == "--kinds") {
            Kinds = true;
        } else if (Arg.rfind("--", 0) == 0) {
            std::cerr << "slt_runner: unknown option " << Arg << "\n";
            return 2;
        } else {
            Files.push_back(Arg);
        }
    }
    if (Files.empty()) {
        std::cerr << "usage: slt_runner [--skip-list FILE] [--verbose] [--values] [--kinds] FILE...\n";
        return 2;
    }
    TSltSkipList Skips;
    {
        std::string Text;
        if (!ReadFile(SkipListPath, Text)) {
            std::cerr << "slt_runner: cannot read the skip list " << SkipListPath << "\n";
            return 1;
        }
        try {
            Skips = TSltSkipList::Parse(Text);
        } catch (const std::exception& Error) {
            std::cerr << "slt_runner: " << SkipListPath << ": " << Error.what() << "\n";
            return 1;
        }
    }
    int Status = 0;
    std::map<std::string, int> FailedKinds, SkippedKinds;
    for (const std::string& File : Files) {
        std::string Text;
        if (!ReadFile(File, Text)) {
            std::cerr << "slt_runner: cannot read " << File << "\n";
            Status = 1;
            continue;
        }
        const TSltFileResult Result = RunSltRecords(ParseSltText(Text), Skips, Values);
        std::cout << File << ": " << Result.Passed << " passed, " << Result.Failed << " failed, "
                  << Result.Skipped << " skipped" << std::endl;
        if (Verbose) {
            for (const std::string& Failure : Result.Failures) {
                std::cout << "  " << File << ": " << Failure << "\n";
            }
        }
        for (const auto& [Kind, Count] : Result.FailedByKind) FailedKinds[Kind] += Count;
        for (const auto& [Kind, Count] : Result.SkippedByKind) SkippedKinds[Kind] += Count;
    }
    if (Kinds) {
        std::vector<std::pair<int, std::string>> Sorted;
        for (const auto& [Kind, Count] : FailedKinds) Sorted.emplace_back(Count, Kind);
        std::sort(Sorted.rbegin(), Sorted.rend());
        std::cout << "failed by kind:\n";
        for (const auto& [Count, Kind] : Sorted) std::cout << "  " << Count << "  " << Kind << "\n";
        std::cout << "skipped by kind:\n";
        for (const auto& [Kind, Count] : SkippedKinds) std::cout << "  " << Count << "  " << Kind << "\n";
    }
    return Status;
}
