// Runs the records of one test file through the query component against a
// fresh in-memory database and counts what passed, failed and was skipped.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/slt/slt_file.h"
#include "tests/slt/slt_skip_list.h"

struct TSltFileResult {
    int Passed = 0;
    int Failed = 0;
    int Skipped = 0;
    // Skipped records by kind of difference ("onlyif" for records meant for
    // another engine).
    std::map<std::string, int> SkippedByKind;
    // Failed records by kind: the failure with its numbers and quoted names
    // taken out, so that one fault counts once however often it shows.
    std::map<std::string, int> FailedByKind;
    // "line N: what went wrong" for every failed record.
    std::vector<std::string> Failures;
};

// The session layer is started for the run and stopped after it, so every
// call starts from an empty in-memory database. WithValues adds the values
// a query gave to the failure of a wrong result.
TSltFileResult RunSltRecords(const std::vector<TSltRecord>& Records, const TSltSkipList& Skips,
                             bool WithValues = false);

// The kind a failure message belongs to (see FailedByKind).
std::string SltFailureKind(const std::string& Message);
