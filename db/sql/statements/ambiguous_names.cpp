// Unqualified names that two tables of a FROM clause hold. The select list
// takes the first table's field for such a name, but anywhere else the
// operators would each find the name where they look first (WHERE on the
// first table, GROUP BY on every match), so the statement is refused with
// one message naming the column and its tables. A name a USING list or a
// NATURAL join pairs is one column of the join and stays allowed.
#include <algorithm>
#include <string>
#include <vector>

#include "db/expr/expr_node_field.h"
#include "db/foundation/errors/exception.h"
#include "db/sql/operators/ao_join.h"
#include "db/sql/statements/select_statement.h"
#include "db/sql/statements/sql_statement_errors.h"
#include "platform/codepage/codepage.h"

namespace {

// The tables and derived tables under an operator built for a FROM item.
void CollectTables(TVDBAOBase& Operator, std::vector<TVDBAOBase*>& Tables) {
    if (dynamic_cast<TVDBAOJoin*>(&Operator) == nullptr) {
        Tables.push_back(&Operator);
        return;
    }
    for (TVDBAO* Input : {Operator.GetLeftInput(), Operator.GetRightInput()}) {
        if (auto* Child = dynamic_cast<TVDBAOBase*>(Input)) CollectTables(*Child, Tables);
    }
}

bool Holds(TVDBAOBase& Table, const std::string& Name) {
    return Table.FindField(Name, "", !Table.IsTableOperator, true, nullptr, false) > 0;
}

std::string NameOf(const TVDBAOBase& Table) {
    if (!Table.TableAlias.empty()) return Table.TableAlias;
    if (!Table.TableName.empty()) return Table.TableName;
    return "(derived table)";
}

bool IsPosition(const std::string& Name) {
    return !Name.empty() &&
           std::all_of(Name.begin(), Name.end(), [](char C) { return C >= '0' && C <= '9'; });
}

// The names USING lists pair, of References and the joins inside them,
// and whether any of those joins is NATURAL (which pairs every name both
// its sides hold).
struct TPairedNames {
    std::vector<std::string> Names;
    bool Natural = false;
};

void CollectPairedNames(const TVDBTableReference& Reference, TPairedNames& Paired) {
    if (Reference.Kind != 1) return;
    for (const std::string& Name : Reference.UsingList) {
        Paired.Names.push_back(Cp1252UpperCase(Name));
    }
    if (Reference.Natural) Paired.Natural = true;
    CollectPairedNames(*Reference.Left, Paired);
    CollectPairedNames(*Reference.Right, Paired);
}

}  // namespace

void TVDBSQLSelect::RefuseAmbiguousName(const std::string& Name,
                                        const std::vector<TVDBAOBase*>& Tables) const {
    if (Name.empty() || Name == "*") return;
    std::vector<const TVDBAOBase*> Holders;
    for (TVDBAOBase* Table : Tables) {
        if (Holds(*Table, Name)) Holders.push_back(Table);
    }
    if (Holders.size() < 2) return;
    TPairedNames Paired;
    for (const auto& Reference : From) CollectPairedNames(*Reference, Paired);
    if (Paired.Natural) return;
    const std::string Upper = Cp1252UpperCase(Name);
    if (std::find(Paired.Names.begin(), Paired.Names.end(), Upper) != Paired.Names.end()) return;
    std::string List;
    for (size_t I = 0; I < Holders.size(); ++I) {
        if (I > 0) List += I + 1 == Holders.size() ? " and " : ", ";
        List += NameOf(*Holders[I]);
    }
    throw EVDBException::CreateFmt(VDBError::SelectAmbiguousName, VDBSQLMsg::AmbiguousName, Name,
                                   List);
}

void TVDBSQLSelect::RefuseAmbiguousFields(TVDBSQLExpression* Expression,
                                          const std::vector<TVDBAOBase*>& Tables) const {
    if (Expression == nullptr || Expression->GetRoot() == nullptr) return;
    std::vector<TVDBExprNode*> Pending{Expression->GetRoot()};
    while (!Pending.empty()) {
        TVDBExprNode* Node = Pending.back();
        Pending.pop_back();
        const TVDBExprNodeField* Field = Node->AsField();
        if (Field != nullptr && Field->TableName.empty())
            RefuseAmbiguousName(Field->FieldName, Tables);
        for (auto& Child : Node->Children) Pending.push_back(Child.get());
    }
}

void TVDBSQLSelect::RefuseAmbiguousOn(TVDBSQLExpression* On, TVDBAOBase& Left,
                                      TVDBAOBase& Right) const {
    std::vector<TVDBAOBase*> Tables;
    CollectTables(Left, Tables);
    CollectTables(Right, Tables);
    RefuseAmbiguousFields(On, Tables);
}

void TVDBSQLSelect::RefuseAmbiguousNames(
    const std::vector<std::unique_ptr<TVDBAOBase>>& Items) const {
    std::vector<TVDBAOBase*> Tables;
    for (const auto& Item : Items) CollectTables(*Item, Tables);
    if (Tables.size() < 2) return;
    RefuseAmbiguousFields(Where.get(), Tables);
    RefuseAmbiguousFields(Having.get(), Tables);
    // An expression entry reads its fields from the FROM tables; a plain
    // field entry (and its repeat) takes the first table's field.
    for (const TVDBSelectListItem& Entry : SelectList) {
        if (Entry.Duplicate) continue;
        RefuseAmbiguousFields(Entry.Expression.get(), Tables);
    }
    const auto IsAlias = [&](const std::string& Name, bool PlainFieldsToo) {
        return std::any_of(SelectList.begin(), SelectList.end(), [&](const TVDBSelectListItem& E) {
            if (!E.Alias.empty()) return SameName(E.Alias, Name);
            return PlainFieldsToo && !E.IsExpression && !E.AllFields && SameName(E.FieldName, Name);
        });
    };
    for (const TVDBSelectListItem& Item : GroupBy.Items) {
        if (Item.TableName.empty() && !IsAlias(Item.FieldName, false)) {
            RefuseAmbiguousName(Item.FieldName, Tables);
        }
    }
    // ORDER BY names a column of the result: an alias, or a field the
    // select list shows under its name, is that column.
    for (const TVDBSortSpecification& Item : OrderBy) {
        if (Item.TableName.empty() && !IsPosition(Item.FieldName) &&
            !IsAlias(Item.FieldName, true)) {
            RefuseAmbiguousName(Item.FieldName, Tables);
        }
    }
}
