// The group-by operator: its group fields, the select-list checks, and the
// pass over the ordered child that forms one result row per group.
#include "db/sql/operators/ao_group_by.h"

#include <algorithm>

#include "db/foundation/errors/exception.h"
#include "db/foundation/values/value_conversion.h"
#include "db/sql/operators/relational_errors.h"

// Turns the rows of the child into one row per group. The constructor mirrors the child's fields
// as hidden links, finds the group fields among them and has the child order by them;
// ApplySelectList then checks the select list against those fields. Open settles which of two ways
// is used, and InternalFirst binds the group inputs before any group is formed. Each InternalNext
// leaves the aggregates filled and the child standing on the row the group shows, so the child's
// position is state carried from one call to the next.
TVDBAOGroupBy::TVDBAOGroupBy(std::unique_ptr<TVDBAOBase> Child, const TVDBSelectList& SelectList,
                             const TVDBFields* GroupByList)
    : TVDBAOBase(std::move(Child), nullptr, std::string(), std::string()) {
    IsGroupBy = true;
    Materialized = false;
    NoGroupFields = GroupByList == nullptr || GroupByList->Count() == 0;
    for (int32_t I = 0; I < Left->FieldCount(); ++I) {
        const TVDBFieldLink& Source = Left->Fields[static_cast<size_t>(I)];
        TVDBFieldLink Link;
        Link.SourceOperator = Left.get();
        Link.SourceFieldNo = I;
        Link.Hidden = true;
        Link.Name = Source.Name;
        Link.DataType = Source.DataType;
        Link.Size = Source.Size;
        Link.Precision = Source.Precision;
        Link.BlobCompressionAlgorithm = Source.BlobCompressionAlgorithm;
        Link.BlobCompressionMode = Source.BlobCompressionMode;
        Link.BlobBlockSize = Source.BlobBlockSize;
        Fields.push_back(std::move(Link));
    }
    if (NoGroupFields) return;
    for (int32_t I = 0; I < GroupByList->Count(); ++I) {
        const TVDBSelectListItem& Item = GroupByList->Items[static_cast<size_t>(I)];
        // A match is appended to GroupFields, which is why back() below names the field just
        // found.
        int32_t Matches = FindField(Item.FieldName, Item.TableName, false, false, &GroupFields, true);
        // Aliases are tried only when no input field matches, so for SELECT V AS G ... GROUP BY G
        // an existing column G wins over the alias.
        if (Matches == 0) {
            for (const TVDBSelectListItem& Entry : SelectList) {
                if (Entry.Alias.empty() || !SameName(Entry.Alias, Item.FieldName)) continue;
                // Grouping by an aggregate's value is no grouping of rows.
                if (Entry.IsExpression && Entry.Expression && Entry.Expression->IsAggregated()) break;
                // An alias of a computed item has no input field behind it; leaving Matches at 0
                // leads to the exception below.
                if (Entry.IsExpression || Entry.AllFields) break;
                Matches = FindField(Entry.FieldName, Entry.TableName, false, false, &GroupFields, true);
                break;
            }
        }
        if (Matches == 0) {
            throw EVDBException::CreateFmt(VDBError::AOGroupByField,
                                           "Invalid field for GROUP BY. Table name = '%s', "
                                           "FieldName = '%s', i = %d, FieldExists = %d",
                                           Item.TableName, Item.FieldName, I, Matches);
        }
        // For GROUP BY H, G this builds "H;G", which serves both as the child's order and as the
        // list that computed fields are checked against.
        if (!GroupFieldNames.empty()) GroupFieldNames += ";";
        GroupFieldNames += Fields[static_cast<size_t>(GroupFields.back())].Name;
    }
    Left->SetOrderBy(GroupFieldNames, std::string(), std::string());
}

void TVDBAOGroupBy::ApplySelectList(TVDBSelectList& SelectList, bool WithDistinct) {
    TVDBAOBase::ApplySelectList(SelectList, WithDistinct);
    for (const TVDBFieldLink& Link : Fields) {
        if (!Link.Expression || Link.Hidden) continue;
        if (!Link.Expression->UsesOnlyFields(GroupFieldNames)) {
            throw EVDBException::CreateFmt(
                VDBError::AOGroupByExpression,
                "Expression (Name=\"%s\", DisplayName=\"%s\") cannot be used with GROUP BY. "
                "Possibly expression is not aggregate, but it uses fields not included into "
                "group fields",
                Link.Name, Link.DisplayName);
        }
    }
    for (const TVDBSelectListItem& Entry : SelectList) {
        if (Entry.IsExpression || Entry.AllFields) continue;
        std::vector<int32_t> Found;
        FindField(Entry.FieldName, Entry.TableName, false, false, &Found, false);
        if (Found.empty()) {
            throw EVDBException::CreateFmt(VDBError::AOGroupSelectFieldNotFound,
                                           "Cannot find field %s in table %s", Entry.FieldName,
                                           Entry.TableName);
        }
        // Both sides are positions in Fields, so the field is recognised however the select list
        // qualifies it. With GROUP BY G, selecting G passes and selecting V throws.
        if (std::find(GroupFields.begin(), GroupFields.end(), Found[0]) == GroupFields.end()) {
            throw EVDBException::CreateFmt(
                VDBError::AOGroupFieldNotGrouped,
                "Field is not included in GROUP BY list. Table name = '%s', Field name = '%s', "
                "FieldNo = %d, Found field name = '%s'",
                Entry.TableName, Entry.FieldName, Found[0],
                Fields[static_cast<size_t>(Found[0])].Name);
        }
    }
}

void TVDBAOGroupBy::ResetAggregates() {
    if (Condition) Condition->ResetAggregate();
    for (TVDBFieldLink& Link : Fields) {
        if (Link.IsAggregate && Link.Expression) Link.Expression->ResetAggregate();
    }
}

void TVDBAOGroupBy::AccumulateRow() {
    if (Condition) Condition->Accumulate();
    for (TVDBFieldLink& Link : Fields) {
        if (Link.IsAggregate && Link.Expression) Link.Expression->Accumulate();
    }
}

void TVDBAOGroupBy::KeepGroupValues() {
    // The holders are created for the first group and reused by later ones; only their contents
    // change.
    while (GroupValues.size() < GroupFields.size()) {
        GroupValues.push_back(std::make_unique<TVDBKeptValue>());
    }
    for (size_t I = 0; I < GroupFields.size(); ++I) GroupValues[I]->Keep(GroupInputs[I]);
}

bool TVDBAOGroupBy::SameGroup() {
    for (size_t I = 0; I < GroupFields.size(); ++I) {
        const TVDBFieldLink& Link = Fields[static_cast<size_t>(GroupFields[I])];
        int Result = 0;
        try {
            Result = GroupValues[I]->CompareCurrent(GroupInputs[I]);
        } catch (const EVDBException& E) {
            throw EVDBException::CreateFmt(VDBError::AOGroupCompare, VDBAOMsg::CannotCompare,
                                           Link.Name, Link.Name, std::string(E.what()));
        }
        // Nulls are equal to each other here.
        if (Result != CompareEqual && Result != CompareBothNull) return false;
    }
    return true;
}

// Expects the child on the group's first row. For group values 1, 1, 2 it accumulates two rows,
// meets the 2 and steps back to the second 1.
void TVDBAOGroupBy::CollectGroup() {
    KeepGroupValues();
    AccumulateRow();
    for (;;) {
        Left->Next();
        if (Left->Eof()) return;  // the last row read stays current
        if (!SameGroup()) {
            // Without this step the group fields would show the next group's values, and the Next
            // that starts InternalNext would skip that group's first row.
            Left->ResultTable->Prior();
            return;
        }
        AccumulateRow();
    }
}

void TVDBAOGroupBy::CollectAllRows() {
    std::vector<TVDBFieldLink*> Aggregates;
    for (TVDBFieldLink& Link : Fields) {
        if (Link.IsAggregate && Link.Expression) Aggregates.push_back(&Link);
    }
    // HAVING rules the shortcut out because its own aggregates need the rows too. The emptiness
    // test is needed because all_of is true for an empty list.
    const bool CountsOnly =
        !Condition && !Aggregates.empty() &&
        std::all_of(Aggregates.begin(), Aggregates.end(),
                    [](TVDBFieldLink* Link) { return Link->Expression->IsCountAll(); });
    if (CountsOnly) {
        // COUNT(*) alone needs the number of rows, not the rows.
        const auto Count = static_cast<int32_t>(Left->GetRecordCount());
        for (TVDBFieldLink* Link : Aggregates) Link->Expression->SetAggregateCount(Count);
        return;
    }
    ResetAggregates();
    for (Left->First(); !Left->Eof(); Left->Next()) AccumulateRow();
    // The loop ran past the end, so the child is put back on its first row for whatever else reads
    // it.
    Left->First();
}

void TVDBAOGroupBy::Open(bool TopLevel, TVDBAO* OuterOperator, TVDBCursor* OuterCursor) {
    // Must come before the base Open and while the constructor's order is still set, because the
    // decision depends on whether that order needs a new index.
    AsStored = MayGroupAsStored();
    // The table is then read as stored: no index is built for the order.
    if (AsStored) Left->SetOrderBy(std::string(), std::string(), std::string());
    TVDBAOBase::Open(TopLevel, OuterOperator, OuterCursor);
}

void TVDBAOGroupBy::InternalFirst() {
    // The input is open and stays as it is while the groups are formed.
    GroupInputs.resize(GroupFields.size());
    for (size_t I = 0; I < GroupFields.size(); ++I) {
        GroupInputs[I].Bind(*Left, Fields[static_cast<size_t>(GroupFields[I])].SourceFieldNo);
    }
    AtEnd = false;
    if (AsStored) {
        // On success the first group is already shown. Otherwise OrderInputAfterAll clears
        // AsStored, so that InternalNext below takes the ordered branch.
        if (GroupAsStored()) return;
        OrderInputAfterAll();
    }
    Left->First();
    InFirst = true;
    InternalNext();
}

void TVDBAOGroupBy::InternalNext() {
    if (AsStored) {
        // GroupAsStored showed entry 0, so the first call here moves to entry 1.
        ++NextStoredGroup;
        ShowStoredGroup();
        return;
    }
    const bool First = InFirst;
    InFirst = false;
    // The first call yields the single row and the second ends the result. AtEnd stays false over
    // empty input, where COUNT(*) gives 0.
    if (NoGroupFields) {
        // Exactly one row before HAVING, also over no rows.
        if (First) {
            CollectAllRows();
        } else {
            AtEnd = true;
        }
        return;
    }
    // Groups exist only where rows are: no input, no row.
    if (!First) Left->Next();
    ResetAggregates();
    if (Left->Eof()) {
        AtEnd = true;
        return;
    }
    CollectGroup();
}
