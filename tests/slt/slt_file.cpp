/*
 * Turns the text of a test file into records in one pass: the text is split into lines, and each
 * run of non-blank lines gives one record once the comment lines ahead of it are skipped.
 * Conditions are taken off the front first, then ParseBody picks the kind from the header's first
 * word. A malformed block is kept as Unreadable with its reason in Problem, so the blocks around
 * it still parse. Only a blank line ends a record, so neither SQL nor expected values can contain
 * one.
 */
#include "tests/slt/slt_file.h"

#include <charconv>
#include <sstream>

namespace {

std::vector<std::string> SplitLines(const std::string& Text) {
    std::vector<std::string> Lines;
    size_t Start = 0;
    // The <= lets a final line feed give one more, empty line: "a\n" becomes "a" and "".
    // ParseSltText passes over it as blank.
    while (Start <= Text.size()) {
        size_t End = Text.find('\n', Start);
        if (End == std::string::npos) End = Text.size();
        std::string Line = Text.substr(Start, End - Start);
        // Without this, "(empty)\r" from a CRLF file would never equal the value "(empty)".
        if (!Line.empty() && Line.back() == '\r') Line.pop_back();
        Lines.push_back(std::move(Line));
        if (End == Text.size()) break;
        Start = End + 1;
    }
    return Lines;
}

std::vector<std::string> Words(const std::string& Line) {
    std::istringstream Stream(Line);
    std::vector<std::string> Result;
    for (std::string Word; Stream >> Word;) Result.push_back(Word);
    return Result;
}

bool IsBlank(const std::string& Line) {
    return Line.find_first_not_of(" \t") == std::string::npos;
}

bool ParseCount(const std::string& Word, int& Value) {
    // The whole word must be a number: "8x" stops before End and overflow sets Error. "-1" parses
    // but fails the range test, and by then Value has been overwritten.
    const char* End = Word.data() + Word.size();
    auto [Ptr, Error] = std::from_chars(Word.data(), End, Value);
    return Error == std::errc() && Ptr == End && Value >= 0;
}

// Reads the header and body of one record (its conditions already taken).
void ParseBody(const std::vector<std::string>& Lines, size_t First, size_t Last,
               TSltRecord& Record) {
    const std::vector<std::string> Head = Words(Lines[First]);
    // Fields filled before the failure, such as Types, keep their values; only Kind and Problem
    // are set here.
    const auto Fail = [&Record](const std::string& Why) {
        Record.Kind = TSltKind::Unreadable;
        Record.Problem = Why;
    };
    const auto JoinSQL = [&](size_t From, size_t To) {
        std::string SQL;
        for (size_t I = From; I < To; ++I) {
            if (!SQL.empty()) SQL += "\n";
            SQL += Lines[I];
        }
        return SQL;
    };
    if (Head[0] == "halt") {
        Record.Kind = Head.size() == 1 && First + 1 == Last ? TSltKind::Halt : TSltKind::Unreadable;
        if (Record.Kind == TSltKind::Unreadable) Record.Problem = "halt with more text";
        return;
    }
    if (Head[0] == "hash-threshold") {
        if (Head.size() != 2 || First + 1 != Last || !ParseCount(Head[1], Record.Threshold)) {
            return Fail("hash-threshold needs one number");
        }
        Record.Kind = TSltKind::HashThreshold;
        return;
    }
    if (Head[0] == "statement") {
        if (Head.size() != 2 || (Head[1] != "ok" && Head[1] != "error")) {
            return Fail("statement needs ok or error");
        }
        if (First + 1 == Last) return Fail("statement without SQL");
        Record.Kind = TSltKind::Statement;
        Record.ExpectError = Head[1] == "error";
        Record.SQL = JoinSQL(First + 1, Last);
        return;
    }
    if (Head[0] == "query") {
        // The label may be left out, and Label then stays empty.
        if (Head.size() < 3 || Head.size() > 4) return Fail("query needs types, sort and a label");
        Record.Types = Head[1];
        if (Record.Types.find_first_not_of("TIR") != std::string::npos) {
            return Fail("unknown column type in '" + Record.Types + "'");
        }
        if (Head[2] == "nosort") {
            Record.Sort = TSltSort::NoSort;
        } else if (Head[2] == "rowsort") {
            Record.Sort = TSltSort::RowSort;
        } else if (Head[2] == "valuesort") {
            Record.Sort = TSltSort::ValueSort;
        } else {
            return Fail("unknown sort '" + Head[2] + "'");
        }
        if (Head.size() == 4) Record.Label = Head[3];
        // Without a "----" line Separator ends at Last, so the loop below adds nothing and the
        // query expects no values.
        size_t Separator = First + 1;
        while (Separator < Last && Lines[Separator] != "----") ++Separator;
        if (Separator == First + 1) return Fail("query without SQL");
        Record.Kind = TSltKind::Query;
        Record.SQL = JoinSQL(First + 1, Separator);
        for (size_t I = Separator + 1; I < Last; ++I) Record.Expected.push_back(Lines[I]);
        return;
    }
    Fail("unknown record '" + Head[0] + "'");
}

}  // namespace

std::vector<TSltRecord> ParseSltText(const std::string& Text) {
    std::vector<TSltRecord> Records;
    const std::vector<std::string> Lines = SplitLines(Text);
    size_t At = 0;
    while (At < Lines.size()) {
        // A '#' counts only in the first column, and only here or among the conditions; after the
        // header it is part of the SQL or the values.
        if (IsBlank(Lines[At]) || Lines[At][0] == '#') {
            ++At;
            continue;
        }
        size_t End = At;
        while (End < Lines.size() && !IsBlank(Lines[End])) ++End;
        TSltRecord Record;
        Record.Line = static_cast<int>(At + 1);
        // The count includes the expected values. Kind keeps its default, Unreadable, and the
        // whole block is passed over.
        if (End - At > kSltMaxRecordLines) {
            Record.Problem = "record too long";
            Records.push_back(std::move(Record));
            At = End;
            continue;
        }
        size_t First = At;
        // Conditions, and comment lines among them.
        while (First < End) {
            const std::vector<std::string> Head = Words(Lines[First]);
            if (Lines[First][0] == '#') {
                ++First;
                continue;
            }
            if (Head[0] != "skipif" && Head[0] != "onlyif") break;
            // A condition that names no engine is left for ParseBody, which reports it as an
            // unknown record.
            if (Head.size() < 2) break;
            // The engine's name is not looked at: every onlyif marks the record, and every skipif
            // is dropped.
            if (Head[0] == "onlyif") Record.NotForThisEngine = true;
            ++First;
        }
        if (First == End) {
            Record.Problem = "condition without a record";
        } else {
            ParseBody(Lines, First, End, Record);
        }
        Records.push_back(std::move(Record));
        At = End;
    }
    return Records;
}
