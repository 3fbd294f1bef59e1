// The table-expression and top operators.
#include "db/sql/operators/ao_table_expr.h"

#include "db/sql/operators/ao_table.h"

void LinkChildFields(TVDBAOBase& Operator) {
    TVDBAOBase& Child = *Operator.Left;
    Operator.Fields.reserve(Operator.Fields.size() + Child.Fields.size());
    // Links follow the order of the child's VisibleFields, not its field order: {2, 0} links field
    // 2 first, then field 0.
    if (Child.SelectListApplied && !Child.VisibleFields.empty()) {
        for (int32_t No : Child.VisibleFields) Operator.AddChildFieldLink(No, true);
        return;
    }
    for (int32_t No = 0; No < Child.FieldCount(); ++No) Operator.AddChildFieldLink(No, true);
}

void ForwardRowLimit(TVDBAOBase& Operator, int64_t StartRow, int64_t Count) {
    TVDBAOBase& Child = *Operator.Left;
    Child.SetRowLimit(StartRow, Count);
    const bool ChildFills = !Child.IsTableOperator && !Child.Materialized;
    // An equal RowLimit shows that the child took the count, and a negative one is no limit. With
    // start row 11, the child's first row is already the eleventh; skipping ten more here would
    // start at the twenty-first.
    if (ChildFills && Child.RowLimit == Count && Child.RowLimit >= 0) Operator.FirstRow = -1;
}

TVDBAOTableExpr::TVDBAOTableExpr(std::unique_ptr<TVDBAOBase> Child)
    : TVDBAOBase(std::move(Child), nullptr, std::string(), std::string()) {
    // ForwardRowLimit, called for an operator above, reads false here as a child that fills its
    // own table.
    Materialized = false;
    WalksLeftRows = true;
    LinkChildFields(*this);
}

void TVDBAOTableExpr::Open(bool TopLevel, TVDBAO* OuterOperator, TVDBCursor* OuterCursor) {
    auto* Table = Left && Left->IsTableOperator ? static_cast<TVDBAOTable*>(Left.get()) : nullptr;
    std::vector<std::string> Names, Directions, CaseFlags;
    // This must precede the base Open: taking the lists clears them in the table operator, whose
    // own Open then finds no order to apply.
    if (Table != nullptr && Table->TakeOrderLists(Names, Directions, CaseFlags)) {
        // The table has no index for the order: the copy here is ordered.
        for (std::string& Name : Names) {
            // Name is a reference into Names, so a rename reaches OrderFieldNames. If the child
            // shows B as Total, the order name becomes Total and is looked up again among this
            // operator's fields; only when that fails too is a link added.
            int32_t No = -1;
            if (FindFieldByName(Name, No)) continue;
            if (!Left->FindFieldByName(Name, No)) continue;
            const std::string& Display = Left->Fields[static_cast<size_t>(No)].DisplayName;
            if (!Display.empty()) Name = Display;
            int32_t Own = -1;
            if (FindFieldByName(Name, Own)) continue;
            AddChildFieldLink(No, false);
            Fields.back().Hidden = false;
        }
        OrderFieldNames = std::move(Names);
        OrderDirections = std::move(Directions);
        OrderCaseFlags = std::move(CaseFlags);
    }
    TVDBAOBase::Open(TopLevel, OuterOperator, OuterCursor);
}

void TVDBAOTableExpr::SetRowLimit(int64_t StartRow, int64_t Count) {
    TVDBAOBase::SetRowLimit(StartRow, Count);
    // Sorting or removing duplicates needs all the child's rows: the first one of 3, 1, 2 ordered
    // ascending is 1, but a child limited to one row would deliver 3.
    if (RowLimit == Count && !Distinct && !HasOrderFields()) ForwardRowLimit(*this, StartRow, Count);
}

TVDBAOSQLTopRowCount::TVDBAOSQLTopRowCount(std::unique_ptr<TVDBAOBase> Child)
    : TVDBAOBase(std::move(Child), nullptr, std::string(), std::string()) {
    Materialized = false;
    WalksLeftRows = true;
    LinkChildFields(*this);
}

void TVDBAOSQLTopRowCount::SetRowLimit(int64_t StartRow, int64_t Count) {
    RowLimit = Count;
    FirstRow = StartRow < 1 ? 1 : StartRow;
    // This comes last because it may reset FirstRow to -1, which a later assignment would undo.
    ForwardRowLimit(*this, FirstRow, Count);
}
