// The groups of a GROUP BY formed in one pass over its table as stored:
// where the tree allows it, the pass, and showing the groups in key order.
//
// The ordered walk reads the table through a temporary index built for the
// group fields, which costs a sort of every row's key and then reads the
// records in the order of the groups, jumping across the table for every
// row. The pass reads each record once where it lies and keeps an
// aggregate state per group; only the groups' last rows are read again.
#include <algorithm>
#include <memory>

#include "db/expr/expr_node_field.h"
#include "db/foundation/values/data_types.h"
#include "db/sql/operators/ao_group_by.h"
#include "db/sql/operators/ao_table.h"
#include "db/storage/table/cursor.h"
#include "platform/scope/scope_exit.h"

int32_t TVDBAOGroupBy::MaxStoredGroups = 16384;

namespace {

// A normalised string of the group values fits two words.
constexpr size_t kMaxGroupKeyBytes = 16;

size_t NormalisedSize(uint8_t BaseType) {
    const uint8_t Zero[8] = {};
    uint64_t Bits = 0;
    return NormalisedNumberBits(BaseType, Zero, Bits);
}

// The aggregates of Node's tree, in the order Accumulate reaches them;
// false where one reads anything but a field (COUNT(*) reads nothing).
bool CollectAggregates(TVDBExprNode* Node, std::vector<TVDBExprNodeAggregated*>& Nodes) {
    if (Node == nullptr) return true;
    if (auto* Aggregate = dynamic_cast<TVDBExprNodeAggregated*>(Node)) {
        const bool CountsRows = Aggregate->Kind == opCountAll && Aggregate->ChildCount() == 0;
        const bool OverField = Aggregate->Kind != opCountAll && Aggregate->ChildCount() == 1 &&
                               dynamic_cast<TVDBExprNodeField*>(Aggregate->Child(0)) != nullptr;
        if (!CountsRows && !OverField) return false;
        Nodes.push_back(Aggregate);
        return true;
    }
    for (size_t I = 0; I < Node->ChildCount(); ++I) {
        if (!CollectAggregates(Node->Child(I), Nodes)) return false;
    }
    return true;
}

// Whether aggregate Kind takes every value of a stored field of BaseType
// without an error. The pass takes all rows before the first group is
// shown, where the ordered walk takes a group's rows after the groups
// before it were shown (their HAVING evaluated): an error in one of them
// would otherwise come out in another place.
bool TakesEveryValue(uint8_t Kind, uint8_t BaseType) {
    const bool Number = BaseType >= btShortInt && BaseType <= btFloat;
    switch (Kind) {
        case opCount:
            return true;
        case opSum:
        case opAvg:
            return Number;
        case opMin:
        case opMax:
            return Number || BaseType == btString || (BaseType >= btDate && BaseType <= btDateTime);
        default:
            return false;
    }
}

}  // namespace

TVDBAOGroupBy::~TVDBAOGroupBy() {
    UseOwnStates();
}

void TVDBAOGroupBy::AfterMaterialized() {
    // The computed fields' expressions are gone with the children.
    AggregateNodes.clear();
}

bool TVDBAOGroupBy::MayGroupAsStored() {
    AggregateNodes.clear();
    if (NoGroupFields || RowLimit >= 0 || MaxStoredGroups <= 0) return false;
    auto* Table = dynamic_cast<TVDBAOTable*>(Left.get());
    if (Table == nullptr || Table->Distinct || Table->RowLimit >= 0) return false;
    // An index of the table that serves the order may hold more columns,
    // which order the rows within a group their own way.
    if (!Table->OrderWantsNewIndex()) return false;
    size_t Width = 0;
    for (const int32_t No : GroupFields) {
        const TVDBFieldLink& Link = Fields[static_cast<size_t>(No)];
        if (Link.Expression || Link.SourceOperator != Left.get()) return false;
        const size_t Size = NormalisedSize(AdvancedTypeToBaseType(Link.DataType));
        if (Size == 0) return false;
        Width += 1 + Size;
    }
    if (Width > kMaxGroupKeyBytes) return false;
    return CollectAggregateNodes();
}

bool TVDBAOGroupBy::CollectAggregateNodes() {
    std::vector<TVDBExprNodeAggregated*> Nodes;
    AggregateNodes.clear();
    // AccumulateRow's order: HAVING's, then the computed fields'.
    if (Condition && !CollectAggregates(Condition->GetRoot(), Nodes)) return false;
    for (TVDBFieldLink& Link : Fields) {
        if (!Link.IsAggregate || !Link.Expression) continue;
        if (!CollectAggregates(Link.Expression->GetRoot(), Nodes)) return false;
    }
    AggregateNodes = std::move(Nodes);
    return true;
}

bool TVDBAOGroupBy::GroupAsStored() {
    // Found again on the trees as they are bound now.
    if (!CollectAggregateNodes()) return false;
    TVDBDataSet* Input = Left->ResultTable.get();
    const TVDBCursor* Cursor = Input->GetCursor();
    if (Cursor == nullptr || Input->BookmarkSize() < static_cast<int>(sizeof(TVDBRecordID))) {
        return false;
    }
    // Each group value read where it lies in the row's record buffer:
    // the only link it passes is this operator's to its input, whose rows
    // are never a Null side.
    struct TKeyColumn {
        int32_t TableFieldNo = 0;
        int32_t BufferOffset = 0;
        uint8_t BaseType = 0;
        unsigned ValueBits = 0;
    };
    std::vector<TKeyColumn> Columns;
    for (const TVDBRowField& Group : GroupInputs) {
        const TVDBStoredFieldRef& Ref = Group.Ref;
        const size_t Size = NormalisedSize(Ref.BaseType);
        if (!Ref.Stored || Ref.DataSet != Input || Size == 0 || Ref.BufferSize <= 0) return false;
        for (const auto& [Operator, Child] : Ref.NullSides) {
            if (Operator != this || Child != Left.get()) return false;
        }
        Columns.push_back({Ref.TableFieldNo, Ref.BufferOffset, Ref.BaseType,
                           static_cast<unsigned>(8 * Size)});
    }
    // Bound now: each argument must be a field of this operator's table
    // (not one of an enclosing query's row).
    for (TVDBExprNodeAggregated* Node : AggregateNodes) {
        if (Node->ChildCount() == 0) continue;
        const auto* Argument = static_cast<const TVDBExprNodeField*>(Node->Child(0));
        if (Argument->AO != this || Argument->Cursor != nullptr || Argument->RecordBuffer != nullptr) {
            return false;
        }
        TVDBStoredFieldRef Ref;
        ResolveStoredField(Argument->FieldNo, Ref);
        if (!Ref.Stored || Ref.DataSet != Input || !TakesEveryValue(Node->Kind, Ref.BaseType)) {
            return false;
        }
    }
    ResetAggregates();
    const size_t NodeCount = AggregateNodes.size();
    auto GiveUp = [this] {
        UseOwnStates();
        StoredGroups.clear();
        GroupKeys.Clear();
        return false;
    };
    {
        // A walk that fails leaves the nodes on their own states again.
        TScopeFail OwnStates([this] { UseOwnStates(); });
        for (Left->First(); !Left->Eof(); Left->Next()) {
            const uint8_t* Buffer = Input->CurrentRecordBuffer();
            if (Buffer == nullptr) return GiveUp();
            TVDBTwoWordString Key;
            for (const TKeyColumn& Column : Columns) {
                const int32_t No = Column.TableFieldNo;
                const bool Null = ((Buffer[No / 8] >> (No % 8)) & 1u) != 0;
                uint64_t Bits = 0;
                if (!Null) NormalisedNumberBits(Column.BaseType, Buffer + Column.BufferOffset, Bits);
                // Null before every value, as the index has it.
                Key.Append(Null ? 0 : 1, 8);
                Key.Append(Bits, Column.ValueBits);
            }
            bool Added = false;
            const int32_t GroupNo = GroupKeys.Find(Key, Added);
            if (Added) {
                if (GroupKeys.Count() > MaxStoredGroups) return GiveUp();
                StoredGroups.emplace_back().States = std::make_unique<TVDBAggregateState[]>(NodeCount);
            }
            TStoredGroup& Group = StoredGroups[static_cast<size_t>(GroupNo)];
            // Rows come in record ID order: the last one met is the last
            // one the ordered walk reads of the group.
            Group.LastRow = Cursor->GetBufferRecordID(Buffer);
            // What AccumulateRow does, node by node: the trees' other
            // nodes only pass Accumulate on to their children.
            for (size_t K = 0; K < NodeCount; ++K) {
                TVDBExprNodeAggregated& Node = *AggregateNodes[K];
                Node.UseState(&Group.States[K]);
                Node.Accumulate();
            }
        }
    }
    StoredOrder = GroupKeys.InKeyOrder();
    NextStoredGroup = 0;
    ShowStoredGroup();
    return true;
}

void TVDBAOGroupBy::OrderInputAfterAll() {
    AsStored = false;
    UseOwnStates();
    StoredGroups.clear();
    StoredOrder.clear();
    GroupKeys.Clear();
    Left->SetOrderBy(GroupFieldNames, std::string(), std::string());
    Left->ApplyOrderBy(true);
}

void TVDBAOGroupBy::ShowStoredGroup() {
    if (NextStoredGroup >= StoredOrder.size()) {
        AtEnd = true;
        UseOwnStates();
        return;
    }
    TStoredGroup& Group = StoredGroups[static_cast<size_t>(StoredOrder[NextStoredGroup])];
    for (size_t K = 0; K < AggregateNodes.size(); ++K) AggregateNodes[K]->UseState(&Group.States[K]);
    // A bookmark is the record ID (and a byte the dataset does not read).
    TVDBDataSet& Input = *Left->ResultTable;
    ShownRow.assign(static_cast<size_t>(Input.BookmarkSize()), 0);
    std::copy(Group.LastRow.begin(), Group.LastRow.end(), ShownRow.begin());
    Input.GotoBookmark(ShownRow);
}

void TVDBAOGroupBy::UseOwnStates() {
    for (TVDBExprNodeAggregated* Node : AggregateNodes) Node->UseState(nullptr);
}
