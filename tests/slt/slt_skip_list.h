// The known differences between the test files' SQL and ours: one entry a
// kind of difference, each with the reason it is not a fault.
//
// The list is text, one entry a line, fields separated by tabs:
//   <kind>	sql|error|result	<POSIX extended pattern>	<reason>
// "sql" entries match the record's SQL text and the record is not run;
// "error" entries match the message of a statement or query that failed,
// which then counts as skipped under the kind instead of failed; "result"
// entries match the SQL text of a query that ran but gave other values
// than the file's: a construct whose result the language defines otherwise,
// while the records that use it and agree still count as passed. Blank
// lines and lines starting with '#' are comments.
#pragma once

#include <regex.h>

#include <memory>
#include <string>
#include <vector>

// A compiled POSIX extended pattern, case-insensitive.
class TSltPattern {
public:
    // Throws std::runtime_error for a bad pattern.
    explicit TSltPattern(const std::string& Text);
    ~TSltPattern();
    TSltPattern(const TSltPattern&) = delete;
    TSltPattern& operator=(const TSltPattern&) = delete;
    bool Search(const std::string& Text) const;

private:
    regex_t Compiled;
};

// What an entry's pattern is matched against.
enum class TSltMatch { SQL, Error, Result };

struct TSltDifference {
    std::string Kind;
    TSltMatch Match = TSltMatch::SQL;
    std::shared_ptr<const TSltPattern> Pattern;
    std::string Reason;
};

class TSltSkipList {
public:
    // Throws std::runtime_error naming the line of a malformed entry.
    static TSltSkipList Parse(const std::string& Text);

    // The kind whose SQL pattern matches, or nil.
    const TSltDifference* ForSQL(const std::string& SQL) const;
    // The kind whose error pattern matches the failure's message, or nil.
    const TSltDifference* ForError(const std::string& Message) const;
    // The kind whose result pattern matches the SQL of a query whose values
    // differ, or nil.
    const TSltDifference* ForResult(const std::string& SQL) const;
    const std::vector<TSltDifference>& Entries() const { return Differences; }

private:
    const TSltDifference* Find(TSltMatch Match, const std::string& Text) const;
    std::vector<TSltDifference> Differences;
};
