// The select list's repeats: entries that show a field an earlier entry
// (or a star) shows already. Each becomes an expression over the field, a
// column of its own, so that both keep their names; one field shown twice
// would take the later entry's name for both columns.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "db/sql/operators/ao.h"
#include "db/sql/statements/select_statement.h"
#include "platform/codepage/codepage.h"

namespace {

// Every item is a table or a join of tables: no derived table, whose
// fields are also found under the names its own select list gave them.
bool OnlyTables(const TVDBTableReference& Reference) {
    if (Reference.Kind == 1) return OnlyTables(*Reference.Left) && OnlyTables(*Reference.Right);
    return Reference.Kind == 0;
}

}  // namespace

// Written differently ("a.c0" and "c0", or a derived table's field under
// its inner and its outer name), two entries may select one field, which
// only the source tells; the later one becomes the repeat. A star shows
// its fields under their own names: an earlier entry that names one of
// them under an alias becomes the repeat, and so does any later entry of
// one of them. The repeats (these and those written alike, found while
// parsing) then take their names in list order.
void TVDBSQLSelect::MarkRepeats(TVDBAOBase& Source) {
    const bool Search = MayShareFields || !std::all_of(From.begin(), From.end(), [](const auto& Item) {
                            return OnlyTables(*Item);
                        });
    // For each field of the source, the entry that shows it first, or -1.
    std::vector<int32_t> ShownBy;
    if (Search) ShownBy.assign(static_cast<size_t>(Source.FieldCount()), -1);
    std::vector<int32_t> Matches;
    for (size_t I = 0; I < SelectList.size(); ++I) {
        TVDBSelectListItem& Entry = SelectList[I];
        const auto Position = static_cast<int32_t>(I);
        if (Search && !Entry.IsExpression) {
            Matches.clear();
            if (Entry.AllFields) {
                Source.FindField("*", Entry.TableName, false, false, &Matches, false);
                for (const int32_t No : Matches) {
                    int32_t& Shower = ShownBy[static_cast<size_t>(No)];
                    if (Shower >= 0) {
                        TVDBSelectListItem& Named = SelectList[static_cast<size_t>(Shower)];
                        if (!Named.IsExpression && !Named.AllFields && !Named.Alias.empty()) {
                            MakeRepeat(Source, Named, No, &Entry);
                        }
                    }
                    Shower = Position;
                }
                continue;
            }
            // A name no field has is left to the select list's own report.
            Source.FindField(Entry.FieldName, Entry.TableName, false, false, &Matches, false);
            if (!Matches.empty()) {
                const int32_t No = Matches.front();  // an ambiguous name takes its first
                int32_t& Shower = ShownBy[static_cast<size_t>(No)];
                if (Shower < 0) {
                    Shower = Position;
                } else {
                    MakeRepeat(Source, Entry, No, &SelectList[static_cast<size_t>(Shower)]);
                }
            }
            continue;
        }
        if (Entry.Duplicate && Entry.Alias.empty() && Entry.Expression) {
            std::string TableName, FieldName;
            Entry.Expression->GetFieldName(TableName, FieldName);
            Entry.Alias = RepeatAlias(FieldName, Position);
        }
    }
}

// Entry, which shows field No of Source as Shown does, becomes an
// expression over that field. The expression names it as the entry does
// unless that name is ambiguous (which the plain entry took as its first
// match): then as Shown names it, where that is the field alone.
void TVDBSQLSelect::MakeRepeat(TVDBAOBase& Source, TVDBSelectListItem& Entry, int32_t FieldNo,
                               const TVDBSelectListItem* Shown) {
    std::vector<int32_t> Matches;
    const auto NamesOnly = [&](const std::string& TableName, const std::string& FieldName) {
        Matches.clear();
        Source.FindField(FieldName, TableName, false, false, &Matches, false);
        return Matches.size() == 1 && Matches.front() == FieldNo;
    };
    std::string TableName = Entry.TableName, FieldName = Entry.FieldName;
    if (!NamesOnly(TableName, FieldName) && Shown != nullptr && !Shown->TableName.empty()) {
        const std::string& Other = Shown->AllFields ? Entry.FieldName : Shown->FieldName;
        if (NamesOnly(Shown->TableName, Other)) {
            TableName = Shown->TableName;
            FieldName = Other;
        }
    }
    Entry.IsExpression = true;
    Entry.Duplicate = true;
    Entry.Expression = FieldExpression(TableName, FieldName);
    // Named now, in list order: an entry made a repeat by a later star
    // has an alias.
    if (Entry.Alias.empty()) {
        Entry.Alias = RepeatAlias(Entry.FieldName, static_cast<int32_t>(&Entry - SelectList.data()));
    }
    Entry.TableName.clear();
    Entry.FieldName.clear();
}

// FieldName_n with the first n that no entry before the one at Position
// has as its field name or alias, whichever table the entries name: the
// result shows them side by side.
std::string TVDBSQLSelect::RepeatAlias(const std::string& FieldName, int32_t Position) {
    // A field's repeats come in list order, each taking a higher number, so
    // the search for the next one's starts where the last one ended.
    int32_t& N = NextSuffix.try_emplace(Cp1252UpperCase(FieldName), 1).first->second;
    for (;; ++N) {
        std::string Candidate = FieldName + "_" + std::to_string(N);
        const int32_t Taken = UsedNames.Find(Candidate);
        if (Taken < 0 || Taken >= Position) {
            ++N;
            return Candidate;
        }
    }
}
