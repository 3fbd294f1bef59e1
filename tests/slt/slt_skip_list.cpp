/*
 * Turns the skip list's text into entries with compiled patterns and looks up the entry that
 * covers a given text. Parse stops with an exception at the first malformed line, so a list it
 * returns is complete. The three public lookups share one search and differ only in the kind of
 * entry they consider.
 */
#include "tests/slt/slt_skip_list.h"

#include <stdexcept>

TSltPattern::TSltPattern(const std::string& Text) {
    const int Error = regcomp(&Compiled, Text.c_str(), REG_EXTENDED | REG_ICASE | REG_NOSUB);
    // Throwing from the constructor means the destructor never runs, so regfree only sees a
    // pattern that compiled.
    if (Error != 0) {
        char Message[256];
        regerror(Error, &Compiled, Message, sizeof Message);
        throw std::runtime_error(Message);
    }
}

TSltPattern::~TSltPattern() {
    regfree(&Compiled);
}

// The pattern may match anywhere in Text unless it carries its own anchors.
bool TSltPattern::Search(const std::string& Text) const {
    return regexec(&Compiled, Text.c_str(), 0, nullptr, 0) == 0;
}

TSltSkipList TSltSkipList::Parse(const std::string& Text) {
    TSltSkipList List;
    size_t Start = 0;
    int LineNo = 0;
    while (Start < Text.size()) {
        size_t End = Text.find('\n', Start);
        if (End == std::string::npos) End = Text.size();
        std::string Line = Text.substr(Start, End - Start);
        Start = End + 1;
        // Counted before blank lines and comments are dropped, so error messages give the line's
        // real place in the text.
        ++LineNo;
        if (!Line.empty() && Line.back() == '\r') Line.pop_back();
        if (Line.empty() || Line[0] == '#') continue;
        std::vector<std::string> Fields;
        size_t From = 0;
        // Splits at the first three tabs only; later tabs stay in the reason: "k", "sql", "p",
        // "a<tab>b" gives four fields.
        for (size_t Tab = Line.find('\t'); Fields.size() < 3 && Tab != std::string::npos;
             Tab = Line.find('\t', From)) {
            Fields.push_back(Line.substr(From, Tab - From));
            From = Tab + 1;
        }
        Fields.push_back(Line.substr(From));
        const std::string Where = "skip list line " + std::to_string(LineNo);
        if (Fields.size() != 4 || Fields[0].empty() || Fields[2].empty() || Fields[3].empty()) {
            throw std::runtime_error(Where + ": needs kind, sql|error|result, pattern and reason");
        }
        TSltDifference Entry;
        if (Fields[1] == "sql") {
            Entry.Match = TSltMatch::SQL;
        } else if (Fields[1] == "error") {
            Entry.Match = TSltMatch::Error;
        } else if (Fields[1] == "result") {
            Entry.Match = TSltMatch::Result;
        } else {
            throw std::runtime_error(Where + ": the second field is sql, error or result");
        }
        Entry.Kind = Fields[0];
        try {
            // Shared because a pattern can't be copied, while entries can.
            Entry.Pattern = std::make_shared<const TSltPattern>(Fields[2]);
        } catch (const std::runtime_error& Error) {
            throw std::runtime_error(Where + ": bad pattern: " + Error.what());
        }
        Entry.Reason = Fields[3];
        List.Differences.push_back(std::move(Entry));
    }
    return List;
}

const TSltDifference* TSltSkipList::Find(TSltMatch Match, const std::string& Text) const {
    // The first match in list order wins, so a narrow entry must precede a broader one.
    for (const TSltDifference& Entry : Differences) {
        if (Entry.Match == Match && Entry.Pattern->Search(Text)) return &Entry;
    }
    return nullptr;
}

const TSltDifference* TSltSkipList::ForSQL(const std::string& SQL) const {
    return Find(TSltMatch::SQL, SQL);
}

const TSltDifference* TSltSkipList::ForError(const std::string& Message) const {
    return Find(TSltMatch::Error, Message);
}

const TSltDifference* TSltSkipList::ForResult(const std::string& SQL) const {
    return Find(TSltMatch::Result, SQL);
}
