#include "tests/slt/slt_run.h"

#include <exception>
#include <optional>
#include <sstream>
#include <utility>

#include "db/components/database/session_component.h"
#include "db/components/datasets/vdb_query.h"
#include "db/foundation/errors/exception.h"
#include "db/sql/statements/sql_processor.h"
#include "platform/dataset/field.h"
#include "tests/slt/slt_result.h"

namespace {

// The message of the exception in flight, with its engine code.
std::string CurrentFailure() {
    try {
        throw;
    } catch (const EVDBException& E) {
        return "error " + std::to_string(E.NativeError) + ": " + E.what();
    } catch (const std::exception& E) {
        return std::string("error: ") + E.what();
    } catch (...) {
        return "error: unknown exception";
    }
}

// Runs a query; its values in order, or why it could not give them.
std::optional<std::string> ReadQuery(TVDBQuery& Query, const TSltRecord& Record,
                                     std::vector<std::vector<std::string>>& Rows) {
    Query.Open();
    const int Columns = Query.FieldCount();
    if (Columns != static_cast<int>(Record.Types.size())) {
        Query.Close();
        return "expected " + std::to_string(Record.Types.size()) + " columns, got " +
               std::to_string(Columns);
    }
    for (Query.First(); !Query.Eof(); Query.Next()) {
        std::vector<std::string> Row;
        for (int I = 0; I < Columns; ++I) {
            Row.push_back(FormatSltValue(Query.Fields()[I]->AsVariant(), Record.Types[I]));
        }
        Rows.push_back(std::move(Row));
    }
    Query.Close();
    return std::nullopt;
}

std::string UpperCase(std::string Text) {
    for (char& C : Text) {
        if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
    }
    return Text;
}

bool IsNameChar(char C) {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '_';
}

// Whether Name stands in Text as a word of its own (both upper-cased).
bool NamesWord(const std::string& Text, const std::string& Name) {
    for (size_t At = Text.find(Name); At != std::string::npos; At = Text.find(Name, At + 1)) {
        const bool Before = At > 0 && IsNameChar(Text[At - 1]);
        const size_t End = At + Name.size();
        const bool After = End < Text.size() && IsNameChar(Text[End]);
        if (!Before && !After) return true;
    }
    return false;
}

// The upper-cased name a CREATE TABLE or CREATE VIEW makes; empty for any
// other statement.
std::string CreatedName(const std::string& SQL) {
    std::istringstream Words(UpperCase(SQL));
    std::string First, Second, Name;
    Words >> First >> Second;
    if (Second == "TEMP" || Second == "TEMPORARY") Words >> Second;
    if (First != "CREATE" || (Second != "TABLE" && Second != "VIEW")) return std::string();
    char C;
    while (Words.get(C) && (C == ' ' || C == '\t' || C == '\n')) {
    }
    while (Words && IsNameChar(C)) {
        Name += C;
        if (!Words.get(C)) break;
    }
    return Name;
}

// The values a query gave, for a reader looking into a wrong result; a long
// result is cut short.
std::string ValuesText(const std::vector<std::string>& Values) {
    constexpr size_t KShown = 200;
    std::string Text = "; got";
    for (size_t I = 0; I < Values.size() && I < KShown; ++I) Text += " " + Values[I];
    if (Values.size() > KShown) Text += " ...";
    return Text;
}

class TSltRun {
public:
    TSltRun(const TSltSkipList& Skips, TSltFileResult& Result, bool WithValues)
        : Skips(Skips), Result(Result), WithValues(WithValues) {
        Query.SetDatabaseName("MEMORY");
        // The texts carry no parameters; a colon in them is the SQL's own.
        Query.SetParamCheck(false);
    }

    void Run(const TSltRecord& Record) {
        if (Record.Kind == TSltKind::Unreadable) return Fail(Record, "unreadable: " + Record.Problem);
        if (Record.NotForThisEngine) return Skip("onlyif");
        if (const TSltDifference* Difference = Skips.ForSQL(Record.SQL)) {
            return SkipAs(Record, *Difference);
        }
        if (const std::string* Kind = InheritedDifference(Record.SQL)) return Skip(*Kind);
        std::optional<std::string> Problem;
        std::string Shown;
        try {
            Query.SetSQLText(Record.SQL);
            if (Record.Kind == TSltKind::Statement) {
                Query.ExecSQL();
                if (Record.ExpectError) {
                    // A statement the language runs where the files' engines
                    // refuse it is a result of its own.
                    if (const TSltDifference* Difference = Skips.ForResult(Record.SQL)) {
                        return SkipAs(Record, *Difference);
                    }
                    Problem = "the statement ran but should fail";
                }
            } else {
                std::vector<std::vector<std::string>> Rows;
                Problem = ReadQuery(Query, Record, Rows);
                if (!Problem) {
                    const std::vector<std::string> Values = SortSltValues(std::move(Rows), Record.Sort);
                    Problem = CheckSltResult(Record, Values);
                    if (Problem) {
                        if (const TSltDifference* Difference = Skips.ForResult(Record.SQL)) {
                            return SkipAs(Record, *Difference);
                        }
                    }
                    if (Problem && WithValues) Shown = ValuesText(Values);
                }
            }
        } catch (...) {
            const std::string Message = CurrentFailure();
            try {
                Query.Close();
            } catch (...) {
            }
            if (Record.Kind == TSltKind::Statement && Record.ExpectError) return Pass();
            if (const TSltDifference* Difference = Skips.ForError(Message)) {
                return SkipAs(Record, *Difference);
            }
            Problem = Message;
        }
        if (Problem) return Fail(Record, *Problem, Shown);
        Pass();
    }

private:
    // A table or view whose CREATE was a listed difference does not exist
    // here, so every later record that names it falls under the same kind.
    void SkipAs(const TSltRecord& Record, const TSltDifference& Difference) {
        const std::string Name = CreatedName(Record.SQL);
        if (!Name.empty()) Missing.emplace_back(Name, Difference.Kind);
        Skip(Difference.Kind);
    }
    const std::string* InheritedDifference(const std::string& SQL) const {
        if (Missing.empty()) return nullptr;
        const std::string Upper = UpperCase(SQL);
        for (const auto& [Name, Kind] : Missing) {
            if (NamesWord(Upper, Name)) return &Kind;
        }
        return nullptr;
    }
    void Pass() { ++Result.Passed; }
    void Skip(const std::string& Kind) {
        ++Result.Skipped;
        ++Result.SkippedByKind[Kind];
    }
    // Shown (the values a wrong result gave) goes into the failure's text,
    // never into its kind.
    void Fail(const TSltRecord& Record, const std::string& Why, const std::string& Shown = {}) {
        ++Result.Failed;
        ++Result.FailedByKind[SltFailureKind(Why)];
        std::string FirstLine = Record.SQL.substr(0, Record.SQL.find('\n'));
        if (FirstLine.size() > 160) FirstLine = FirstLine.substr(0, 160) + "...";
        Result.Failures.push_back("line " + std::to_string(Record.Line) + ": " + Why + Shown +
                                  " [" + FirstLine + "]");
    }

    const TSltSkipList& Skips;
    TSltFileResult& Result;
    const bool WithValues;
    TVDBQuery Query;
    // Upper-cased names of objects not created, with the kind that kept them.
    std::vector<std::pair<std::string, std::string>> Missing;
};

}  // namespace

std::string SltFailureKind(const std::string& Message) {
    std::string Kind;
    bool InQuote = false;
    bool LastDigit = false;
    for (char C : Message) {
        if (C == '\'') {
            InQuote = !InQuote;
            Kind += InQuote ? "'" : "...'";
            LastDigit = false;
            continue;
        }
        if (InQuote) continue;
        const bool Digit = C >= '0' && C <= '9';
        if (Digit && !LastDigit) Kind += 'N';
        if (!Digit) Kind += C;
        LastDigit = Digit;
    }
    // The engine code stays: it tells one raise site from another.
    if (Message.rfind("error ", 0) == 0) {
        const size_t Colon = Message.find(':');
        if (Colon != std::string::npos) {
            Kind = Message.substr(0, Colon) + Kind.substr(Kind.find(':'));
        }
    }
    return Kind;
}

TSltFileResult RunSltRecords(const std::vector<TSltRecord>& Records, const TSltSkipList& Skips,
                             bool WithValues) {
    TSltFileResult Result;
    StartSessionLayer();
    InstallSQLProcessor();
    {
        TSltRun Run(Skips, Result, WithValues);
        for (const TSltRecord& Record : Records) {
            if (Record.Kind == TSltKind::Halt) {
                if (Record.NotForThisEngine) continue;
                break;
            }
            if (Record.Kind == TSltKind::HashThreshold) continue;
            Run.Run(Record);
        }
    }
    StopSessionLayer();
    return Result;
}
