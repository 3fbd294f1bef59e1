// Building a parsed query's tree of relational operators, on each
// execution: the FROM items as tables, joins and derived tables, the
// grouping, the select list, ORDER BY and TOP above them, and the set
// operations of a query expression.
#include "db/sql/statements/select_statement.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

#include "db/components/database/database_component.h"
#include "db/components/datasets/vdb_dataset.h"
#include "db/components/datasets/vdb_table.h"
#include "db/expr/expr_node_field.h"
#include "db/expr/expr_node_logic.h"
#include "db/expr/expr_node_subquery.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/protection/random_name.h"
#include "db/sql/operators/ao_group_by.h"
#include "db/sql/operators/ao_join.h"
#include "db/sql/operators/ao_table.h"
#include "db/sql/operators/ao_table_expr.h"
#include "db/sql/operators/ao_union.h"
#include "db/sql/statements/sql_statement_errors.h"
#include "platform/codepage/codepage.h"

namespace {

TVDBFields AsFields(const std::vector<TVDBJoinField>& Fields) {
    TVDBFields List;
    for (const TVDBJoinField& Field : Fields) List.Add(Field.TableName, Field.FieldName);
    return List;
}
}  // namespace

// --- TVDBSQLSelect: building

std::unique_ptr<TVDBAOBase> TVDBSQLSelect::BuildTable(TVDBTableReference& Reference) {
    auto Table = std::make_unique<TVDBTable>();
    // A table of a named database file is read there, whatever database
    // the query works on.
    const bool InMemory =
        Reference.InMemory || (Reference.DatabaseFileName.empty() && QueryInMemory());
    if (BuildQuery != nullptr) Table->SetSessionName(BuildQuery->GetSessionName());
    if (!Reference.DatabaseFileName.empty()) {
        if (!Reference.Database) {
            auto Db = std::make_unique<TVDBDatabase>();
            if (BuildQuery != nullptr && BuildQuery->GetDatabase() != nullptr) {
                Db->MultiUser = BuildQuery->GetDatabase()->MultiUser;
            }
            Db->SetDatabaseFileName(Reference.DatabaseFileName);
            if (BuildQuery != nullptr) Db->SetSessionName(BuildQuery->GetSessionName());
            Db->SetDatabaseName(MakeRandomName("TEMP_DB"));
            Db->SilentMode = true;
            Reference.Database = std::move(Db);
        }
        Table->SetDatabaseName(Reference.Database->GetDatabaseName());
    } else if (BuildQuery != nullptr) {
        Table->SetDatabaseName(BuildQuery->GetDatabaseName());
    }
    Table->SetTableName(Reference.TableName);
    Table->SetInMemory(InMemory);
    return std::make_unique<TVDBAOTable>(Reference.TableName, std::move(Table),
                                         Reference.Database.get(), Reference.Alias);
}

std::unique_ptr<TVDBAOBase> TVDBSQLSelect::BuildSource(TVDBTableReference& Reference,
                                                       TVDBAO* OuterOperator,
                                                       TVDBCursor* OuterCursor,
                                                       bool AllowOpenConditions) {
    if (Reference.Kind == 0) return BuildTable(Reference);
    if (Reference.Kind == 2) {
        auto Operator = Reference.Subquery->BuildOperatorTree(BuildQuery, true, OuterOperator,
                                                              OuterCursor, AllowOpenConditions);
        if (!Reference.Subquery->ConditionsComplete()) Incomplete = true;
        Operator->TableAlias = Reference.Alias;
        return Operator;
    }
    auto LeftOperator =
        BuildSource(*Reference.Left, OuterOperator, OuterCursor, AllowOpenConditions);
    auto RightOperator =
        BuildSource(*Reference.Right, OuterOperator, OuterCursor, AllowOpenConditions);
    const bool Outer = Reference.JoinType >= VDBJoinType::LeftOuter;
    std::vector<TVDBJoinField> LeftKeys, RightKeys;
    TVDBFields LeftList, RightList;
    RefuseAmbiguousOn(Reference.OnCondition.get(), *LeftOperator, *RightOperator);
    if (!Reference.Natural && Reference.JoinType != VDBJoinType::Cross) {
        if (Reference.HasUsing) {
            for (const std::string& Name : Reference.UsingList) {
                LeftList.Add(Reference.Left->TableName, Name);
                RightList.Add(Reference.Right->TableName, Name);
            }
        } else {
            if (Reference.OnCondition) {
                Reference.OnCondition->ExtractJoinFields(LeftOperator.get(), RightOperator.get(),
                                                         LeftKeys, RightKeys);
            } else {
                for (TVDBTableReference* Child : {Reference.Left.get(), Reference.Right.get()}) {
                    if (Child->OnCondition) {
                        Child->OnCondition->ExtractJoinFields(
                            LeftOperator.get(), RightOperator.get(), LeftKeys, RightKeys);
                    }
                }
            }
            if (!Outer && Where) {
                Where->ExtractJoinFields(LeftOperator.get(), RightOperator.get(), LeftKeys,
                                         RightKeys);
            }
            LeftList = AsFields(LeftKeys);
            RightList = AsFields(RightKeys);
        }
    }
    std::unique_ptr<TVDBSQLExpression> JoinCondition;
    if (Outer && Reference.OnCondition && !Reference.OnCondition->IsEmpty()) {
        JoinCondition = std::move(Reference.OnCondition);
    }
    const bool HasKeys = LeftList.Count() > 0;
    auto Join = std::make_unique<TVDBAOJoin>(
        std::move(LeftOperator), std::move(JoinCondition), HasKeys ? &RightList : nullptr,
        HasKeys ? &LeftList : nullptr, Reference.Natural, Reference.JoinType,
        std::move(RightOperator));
    if (!Outer && Reference.OnCondition && !Reference.OnCondition->IsEmpty()) {
        Reference.OnCondition->PushDownConditions(Join.get(), nullptr, nullptr, true, 0);
        if (!Reference.OnCondition->IsEmpty()) {
            throw EVDBException(VDBError::SelectOnNotApplicable,
                                "ON condition for JOIN is not applicable");
        }
    }
    return Join;
}

namespace {

// The AND operands of a condition (the condition itself when it is no AND).
std::vector<TVDBExprNode*> Conjuncts(const TVDBSQLExpression* Condition) {
    std::vector<TVDBExprNode*> Parts;
    TVDBExprNode* Root = Condition ? Condition->GetRoot() : nullptr;
    if (Root == nullptr) return Parts;
    if (Root->Kind != opAnd) {
        Parts.push_back(Root);
    } else {
        for (auto& Child : Root->Children) Parts.push_back(Child.get());
    }
    return Parts;
}

// Calls Visit for each node of the tree, without recursion.
template <class TVisit>
void VisitNodes(TVDBExprNode* Root, TVisit&& Visit) {
    std::vector<TVDBExprNode*> Pending;
    if (Root != nullptr) Pending.push_back(Root);
    while (!Pending.empty()) {
        TVDBExprNode* Node = Pending.back();
        Pending.pop_back();
        Visit(*Node);
        for (auto& Child : Node->Children) Pending.push_back(Child.get());
    }
}

// How many fields of the operator the reference names (a probe: nothing
// is made visible).
int32_t Matches(TVDBAOBase& Operator, const TVDBExprNodeField& Field) {
    return Operator.FindField(Field.FieldName, Field.TableName, false, false, nullptr, false);
}

// A field = field pair of the condition, as a join key pair is recognised,
// with the fields' matches in the tables joined so far.
struct TLinkProbe {
    const TVDBExprNodeField* Left = nullptr;
    const TVDBExprNodeField* Right = nullptr;
    int32_t LeftInA = 0;
    int32_t RightInA = 0;
};

// The pairs of the condition looked up in A once, for every table that may
// be joined to it next.
std::vector<TLinkProbe> ProbesIn(const std::vector<TVDBExprNode*>& Parts, TVDBAOBase& A) {
    std::vector<TLinkProbe> Probes;
    for (TVDBExprNode* Part : Parts) {
        const auto* Comparison = dynamic_cast<TVDBExprNodeComparison*>(Part);
        if (Comparison == nullptr || Part->Kind != opEqual || Comparison->Quantifier != qtNone ||
            Part->ChildCount() != 2) {
            continue;
        }
        TLinkProbe Probe;
        Probe.Left = Part->Child(0)->AsField();
        Probe.Right = Part->Child(1)->AsField();
        if (Probe.Left == nullptr || Probe.Right == nullptr) continue;
        Probe.LeftInA = Matches(A, *Probe.Left);
        Probe.RightInA = Matches(A, *Probe.Right);
        Probes.push_back(Probe);
    }
    return Probes;
}

// The condition has a field = field pair with one side in A (the tables
// the probes were made in) and the other in B.
bool LinkedBy(const std::vector<TLinkProbe>& Probes, TVDBAOBase& B) {
    for (const TLinkProbe& Probe : Probes) {
        if (Probe.LeftInA + Matches(B, *Probe.Left) == 1 &&
            Probe.RightInA + Matches(B, *Probe.Right) == 1 && Probe.LeftInA + Probe.RightInA == 1) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The tables of a FROM list may be joined in another order than written
// when nothing but the size of the work can tell: every item is a table
// under a name of its own, and every field the WHERE condition names is a
// field of exactly one of them (so it lands on the same table, or on the
// lowest join holding the same tables, in any order) and no subquery is
// in it. The joined tables' fields are then shown in the written order.
bool TVDBSQLSelect::MayJoinInAnyOrder(const std::vector<std::unique_ptr<TVDBAOBase>>& Items) const {
    if (Items.size() < 3) return false;
    std::unordered_set<std::string> Qualifiers;
    for (size_t I = 0; I < From.size(); ++I) {
        if (From[I]->Kind != 0 || !Items[I]->IsTableOperator) return false;
        const std::string& Name = From[I]->Alias.empty() ? From[I]->TableName : From[I]->Alias;
        if (!Qualifiers.insert(Cp1252UpperCase(Name)).second) return false;
    }
    // A name the tables above the join look up is found among the joined
    // fields in the order of the join's inputs: a name of two tables is
    // left alone, and so is a subquery there (whose names stay unseen).
    const auto Found = [&](const std::string& Table, const std::string& Name) {
        const TVDBExprNodeField Field(nullptr, Table, Name);
        int32_t Count = 0;
        for (const auto& Item : Items) Count += Matches(*Item, Field);
        return Count;
    };
    bool Plain = true;
    const auto Check = [&](TVDBExprNode* Root, bool Placed) {
        VisitNodes(Root, [&](TVDBExprNode& Node) {
            if (!Plain) return;
            if (dynamic_cast<TVDBExprNodeSubquery*>(&Node) != nullptr) {
                Plain = false;
                return;
            }
            const TVDBExprNodeField* Field = Node.AsField();
            if (Field == nullptr) return;
            const int32_t Count = Found(Field->TableName, Field->FieldName);
            if (Placed ? Count != 1 : Count > 1) Plain = false;
        });
    };
    Check(Where ? Where->GetRoot() : nullptr, true);
    Check(Having ? Having->GetRoot() : nullptr, false);
    for (const TVDBSelectListItem& Entry : SelectList) {
        if (Entry.Expression) Check(Entry.Expression->GetRoot(), false);
        if (!Entry.AllFields && !Entry.FieldName.empty() && Found(Entry.TableName, Entry.FieldName) > 1) {
            Plain = false;
        }
    }
    for (const TVDBSelectListItem& Entry : GroupBy.Items) {
        if (Found(Entry.TableName, Entry.FieldName) > 1) Plain = false;
    }
    for (const TVDBSortSpecification& Item : OrderBy) {
        if (Found(Item.TableName, Item.FieldName) > 1) Plain = false;
    }
    return Plain;
}

// FROM items joined one after another, each on the WHERE pairs that link
// it to those joined before, else as a cross join. In the written order a
// table that no pair links to the ones before it multiplies the rows
// though a later one would link it; where the order may change, the next
// table is the first written one that a pair links to those joined so far
// (a cross join only when none is), and the tables' fields are then put
// back in the written order, under the names the written order gives.
std::unique_ptr<TVDBAOBase> TVDBSQLSelect::BuildCrossSource(TVDBAO* OuterOperator,
                                                            TVDBCursor* OuterCursor,
                                                            bool AllowOpenConditions) {
    std::vector<std::unique_ptr<TVDBAOBase>> Items;
    Items.reserve(From.size());
    for (const auto& Reference : From) {
        Items.push_back(BuildSource(*Reference, OuterOperator, OuterCursor, AllowOpenConditions));
    }
    RefuseAmbiguousNames(Items);
    const bool AnyOrder = MayJoinInAnyOrder(Items);
    std::vector<TVDBAOBase*> Tables;
    for (const auto& Item : Items) Tables.push_back(Item.get());
    // The names the written order gives every table field, which each join
    // built in another order takes at once (before a join above it orders
    // it by them), so that a name means the same field at every level.
    std::vector<std::vector<std::string>> WrittenNames;
    if (AnyOrder) {
        TUniqueNames Taken;
        for (const TVDBAOBase* Table : Tables) {
            std::vector<std::string>& Names = WrittenNames.emplace_back();
            for (const TVDBFieldLink& Link : Table->Fields) {
                Names.push_back(Link.Name);
                Taken.MakeUnique(Names.back());
            }
        }
    }
    std::unique_ptr<TVDBAOBase> Accumulated = std::move(Items[0]);
    size_t Written = 1;  // the first item not joined yet, in the written order
    bool Reordered = false;
    for (size_t Step = 1; Step < Items.size(); ++Step) {
        while (!Items[Written]) ++Written;
        size_t Pick = Written;
        if (AnyOrder) {
            // Each join takes its pairs out of the condition: asked anew.
            const std::vector<TLinkProbe> Probes = ProbesIn(Conjuncts(Where.get()), *Accumulated);
            for (size_t J = Written; J < Items.size(); ++J) {
                if (Items[J] && LinkedBy(Probes, *Items[J])) {
                    Pick = J;
                    break;
                }
            }
        }
        if (Pick != Written) Reordered = true;
        std::unique_ptr<TVDBAOBase> Next = std::move(Items[Pick]);
        std::vector<TVDBJoinField> LeftKeys, RightKeys;
        if (Where) Where->ExtractJoinFields(Accumulated.get(), Next.get(), LeftKeys, RightKeys);
        const TVDBFields LeftList = AsFields(LeftKeys);
        const TVDBFields RightList = AsFields(RightKeys);
        const bool HasKeys = !LeftKeys.empty();
        Accumulated = std::make_unique<TVDBAOJoin>(
            std::move(Accumulated), nullptr, HasKeys ? &RightList : nullptr,
            HasKeys ? &LeftList : nullptr, false,
            HasKeys ? VDBJoinType::Inner : VDBJoinType::Cross, std::move(Next));
        if (AnyOrder) {
            for (int32_t No = 0; No < Accumulated->FieldCount(); ++No) {
                const auto [Table, FieldNo] = TableFieldOf(*Accumulated, No, Tables);
                Accumulated->Fields[static_cast<size_t>(No)].Name =
                    WrittenNames[Table][static_cast<size_t>(FieldNo)];
            }
        }
    }
    if (Reordered) ShowInWrittenOrder(static_cast<TVDBAOJoin&>(*Accumulated), Tables);
    return Accumulated;
}

// The table (its place in Tables) and the field of it that field No of a
// join over those tables shows.
std::pair<size_t, int32_t> TVDBSQLSelect::TableFieldOf(TVDBAOBase& Join, int32_t No,
                                                      const std::vector<TVDBAOBase*>& Tables) {
    TVDBAOBase* Operator = &Join;
    while (!Operator->IsTableOperator) {
        const TVDBFieldLink& Link = Operator->Fields[static_cast<size_t>(No)];
        Operator = Link.SourceOperator;
        No = Link.SourceFieldNo;
    }
    const auto Table = static_cast<size_t>(std::find(Tables.begin(), Tables.end(), Operator) -
                                           Tables.begin());
    return {Table, No};
}

// The fields of a join over tables put in the order the tables were
// written (each table's fields in its order), the names they have already;
// the names its inputs find are then listed in that order too.
void TVDBSQLSelect::ShowInWrittenOrder(TVDBAOJoin& Join, const std::vector<TVDBAOBase*>& Tables) {
    std::vector<size_t> FirstOf(Tables.size() + 1, 0);
    for (size_t I = 0; I < Tables.size(); ++I) {
        FirstOf[I + 1] = FirstOf[I] + static_cast<size_t>(Tables[I]->FieldCount());
    }
    std::vector<int32_t> Order(FirstOf.back(), -1);
    std::vector<std::string> Names(FirstOf.back());
    for (int32_t No = 0; No < Join.FieldCount(); ++No) {
        const auto [Table, FieldNo] = TableFieldOf(Join, No, Tables);
        const size_t Place = FirstOf[Table] + static_cast<size_t>(FieldNo);
        Order[Place] = No;
        Names[Place] = Join.Fields[static_cast<size_t>(No)].Name;
    }
    Join.ArrangeFields(Order, Names);
    Join.FindsInFieldOrder = true;
}

std::unique_ptr<TVDBAOBase> TVDBSQLSelect::BuildOperatorTree(TVDBDataSet* AQuery, bool RequestLive,
                                                             TVDBAO* OuterOperator,
                                                             TVDBCursor* OuterCursor,
                                                             bool AllowOpenConditions) {
    BuildQuery = AQuery;
    Incomplete = false;
    std::unique_ptr<TVDBAOBase> Source =
        From.size() == 1 && From[0]->Kind == 0
            ? BuildTable(*From[0])
            : BuildCrossSource(OuterOperator, OuterCursor, AllowOpenConditions);
    MarkRepeats(*Source);
    // A HAVING clause without GROUP BY makes the whole input one group; it
    // is never dropped unnoticed.
    bool Grouping = GroupBy.Count() > 0 || Having != nullptr;
    if (!SelectAll) {
        for (const TVDBSelectListItem& Entry : SelectList) {
            if (Entry.Expression && Entry.Expression->IsAggregated()) Grouping = true;
        }
    }
    const auto IsTable = [](const TVDBAOBase& Operator) { return Operator.IsTableOperator; };
    if (Grouping || IsTable(*Source)) {
        for (TVDBSelectListItem& Entry : SelectList) {
            if (!Entry.Expression || Entry.Expression->IsAggregated()) continue;
            if (!Grouping) {
                Source = std::make_unique<TVDBAOTableExpr>(std::move(Source));
                break;
            }
            // A GROUP BY name that is a field of the source groups by that
            // field; only a name that is nothing but this entry's alias
            // groups by the computed value.
            const bool GroupsByIt =
                std::any_of(GroupBy.Items.begin(), GroupBy.Items.end(), [&](const auto& Item) {
                    return !Entry.Alias.empty() && SameName(Item.FieldName, Entry.Alias) &&
                           Source->FindField(Item.FieldName, Item.TableName, false, false,
                                             nullptr, false) == 0;
                });
            if (GroupsByIt) {
                Source = std::make_unique<TVDBAOTableExpr>(std::move(Source));
                Source->ApplySelectList(SelectList, false);
                break;
            }
        }
    }
    if (Where) Where->PushDownConditions(Source.get(), OuterOperator, OuterCursor, true, 0);
    TVDBAOBase* GroupOperator = nullptr;
    if (Grouping) {
        Source = std::make_unique<TVDBAOGroupBy>(std::move(Source), SelectList,
                                                 GroupBy.Count() > 0 ? &GroupBy : nullptr);
        GroupOperator = Source.get();
    }
    if (Source->SelectListApplied) Source = std::make_unique<TVDBAOTableExpr>(std::move(Source));
    // A DISTINCT result drops rows of the table, so it cannot be the table
    // itself even when live rows are asked for.
    const bool LateCopy = (!RequestLive || Distinct) && IsTable(*Source) && TopRowCount < 0;
    if (LateCopy) static_cast<TVDBAOTable&>(*Source).CopiedAbove = true;
    Source->ApplySelectList(SelectList, Distinct && !LateCopy);
    if (Grouping && Having) {
        Having->PushDownConditions(Source.get(), OuterOperator, OuterCursor, false, 0);
        Having->PushDownConditions(GroupOperator, OuterOperator, OuterCursor, true, 0);
        if (!Having->IsEmpty() && !AllowOpenConditions) {
            throw EVDBException(VDBError::SelectHavingNotApplicable,
                                "Having condition is not applicable");
        }
    }
    ApplyOrderBy(*Source);
    if (Where) {
        Where->PushDownConditions(Source.get(), OuterOperator, OuterCursor, true, 0);
        if (!Where->IsEmpty() && !AllowOpenConditions) {
            throw EVDBException(VDBError::SelectWhereNotApplicable,
                                "Search condition is not applicable");
        }
    }
    if (TopRowCount >= 0) {
        Source = std::make_unique<TVDBAOSQLTopRowCount>(std::move(Source));
        Source->SetRowLimit(TopFirstRow, TopRowCount);
    }
    if (LateCopy) {
        const bool KeyLookup = static_cast<TVDBAOTable&>(*Source).MatchesAtMostOneRow();
        Source = std::make_unique<TVDBAOTableExpr>(std::move(Source));
        Source->StopsAfterOneRow = KeyLookup;
        Source->ApplySelectList(SelectList, Distinct);
    }
    return Source;
}

bool TVDBSQLSelect::ConditionsComplete() {
    return !Incomplete && (!Where || Where->IsEmpty()) && (!Having || Having->IsEmpty());
}

// --- TVDBSQLUnion: building

bool TVDBSQLUnion::ConditionsComplete() {
    const auto Check = [](const auto& Self, TVDBQueryExprNode& Node) -> bool {
        if (Node.Select) return Node.Select->ConditionsComplete();
        return (!Node.Left || Self(Self, *Node.Left)) && (!Node.Right || Self(Self, *Node.Right));
    };
    return Check(Check, *Root);
}

std::unique_ptr<TVDBAOBase> TVDBSQLUnion::BuildNode(TVDBQueryExprNode& Node, TVDBDataSet* AQuery,
                                                    bool RequestLive, TVDBAO* OuterOperator,
                                                    TVDBCursor* OuterCursor,
                                                    bool AllowOpenConditions) {
    if (Node.Operation == 0) {
        return Node.Select->BuildOperatorTree(AQuery, RequestLive, OuterOperator, OuterCursor,
                                              AllowOpenConditions);
    }
    auto Left = BuildNode(*Node.Left, AQuery, true, OuterOperator, OuterCursor, AllowOpenConditions);
    auto Right =
        BuildNode(*Node.Right, AQuery, true, OuterOperator, OuterCursor, AllowOpenConditions);
    TVDBFields List;
    for (const std::string& Name : Node.CorrespondingList) List.Add(std::string(), Name);
    const uint8_t Type = Node.Operation == 1   ? VDBUnionType::Union
                         : Node.Operation == 3 ? VDBUnionType::Intersect
                                               : VDBUnionType::Except;
    return std::make_unique<TVDBAOUnion>(std::move(Left), Node.HasCorrespondingList ? &List : nullptr,
                                         !Node.All, Node.Corresponding, OuterOperator, OuterCursor,
                                         Type, std::move(Right));
}

std::unique_ptr<TVDBAOBase> TVDBSQLUnion::BuildOperatorTree(TVDBDataSet* AQuery, bool RequestLive,
                                                            TVDBAO* OuterOperator,
                                                            TVDBCursor* OuterCursor,
                                                            bool AllowOpenConditions) {
    auto Operator =
        BuildNode(*Root, AQuery, RequestLive, OuterOperator, OuterCursor, AllowOpenConditions);
    ApplyOrderBy(*Operator);
    return Operator;
}
