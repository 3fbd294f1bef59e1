// The records of a SQL result test file: statements that must run or
// fail, queries with their expected values or the hash of them, the hash
// threshold and the end mark. Parsing checks the whole shape of each
// record; one it cannot read becomes a record of kind Unreadable, which the
// runner counts as failed, never as passed.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

enum class TSltKind { Statement, Query, HashThreshold, Halt, Unreadable };
enum class TSltSort { NoSort, RowSort, ValueSort };

struct TSltRecord {
    TSltKind Kind = TSltKind::Unreadable;
    // 1-based line of the record's first line (its conditions included).
    int Line = 0;
    // An "onlyif" names another engine: the record is not for this one.
    bool NotForThisEngine = false;
    // Statement: it must fail.
    bool ExpectError = false;
    // Query: one letter per column (T, I, R), the sort and the label.
    std::string Types;
    TSltSort Sort = TSltSort::NoSort;
    std::string Label;
    std::string SQL;
    // Query: the lines after "----", either the values one a line or one
    // line "N values hashing to <md5>".
    std::vector<std::string> Expected;
    // HashThreshold: the number; Unreadable: why.
    int Threshold = 0;
    std::string Problem;
};

// Caps that keep a hostile file from costing more than a test file does.
inline constexpr std::size_t kSltMaxFileBytes = 64u << 20;
inline constexpr std::size_t kSltMaxRecordLines = 100000;

// The records of Text, in order; records after a "halt" are still given
// (the halt record ends the run). Never throws on a bad record.
std::vector<TSltRecord> ParseSltText(const std::string& Text);
