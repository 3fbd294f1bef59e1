// The expression object: parse entry points, binding, evaluation and the
// AND-tree surgery.
#include "db/expr/sql_expression.h"

#include <algorithm>

#include "db/expr/expr_errors.h"
#include "db/expr/expr_node_field.h"
#include "db/expr/expr_node_logic.h"
#include "db/expr/field_names.h"
#include "db/expr/operand_split.h"
#include "db/expr/operator_interface.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/values/data_types.h"
#include "db/storage/table/index_defs.h"
#include "db/storage/table/scan_search_condition.h"
#include "platform/variant/variant.h"

namespace {

bool IsAndNode(const TVDBExprNode* Node) {
    return Node && Node->Kind == opAnd && dynamic_cast<const TVDBExprNodeBoolean*>(Node);
}

void RaiseUnexpectedEnd(int32_t Code, const TToken& Token) {
    throw EVDBException::CreateFmt(Code, VDBMsg::UnexpectedEndOfSQL, Token.LineNum,
                                   Token.ColumnNum);
}

}  // namespace

TVDBSQLExpression::TVDBSQLExpression(std::unique_ptr<TVDBExprNode> Node) : Root(std::move(Node)) {}

TVDBSQLExpression::~TVDBSQLExpression() = default;

void TVDBSQLExpression::Prepare() {
    if (Root) Root->Prepare();
}

void TVDBSQLExpression::ParseBooleanExpression(TVDBLexer& Lexer) {
    TreeChanged();
    Clear();
    TVDBExprParser Parser(Lexer, Options);
    if (!Parser.ReadCurrentToken()) {
        RaiseUnexpectedEnd(VDBError::ParseUnexpectedEndBoolean, Parser.CurrentToken());
    }
    std::unique_ptr<TVDBExprNode> Node = Parser.ParseOrCondition();
    if (!Node) {
        const TToken& Token = Parser.CurrentToken();
        throw EVDBException::CreateFmt(VDBError::ParseBooleanExpected, VDBExprMsg::BooleanExpected,
                                       Token.TokenType == tktNone ? "" : Token.Text, Token.LineNum,
                                       Token.ColumnNum);
    }
    Root = std::move(Node);
    FlattenAnd();
    if (Options.Cursor) Prepare();
}

void TVDBSQLExpression::ParseValueExpression(TVDBLexer& Lexer) {
    TreeChanged();
    TVDBExprParser Parser(Lexer, Options);
    if (!Parser.ReadCurrentToken()) {
        RaiseUnexpectedEnd(VDBError::ParseUnexpectedEndValue, Parser.CurrentToken());
    }
    Root = Parser.ParseValue();
}

// The lexer lives only for the parse: a subquery, which would need it
// later, is refused while parsing.
void TVDBSQLExpression::ParseForFilter(TVDBCursor* Cursor, const std::string& FilterText,
                                       bool CaseInsensitive, bool PartialCompare) {
    Clear();
    Options.Cursor = Cursor;
    Options.CaseInsensitive = CaseInsensitive;
    Options.PartialCompare = PartialCompare;
    Options.Subqueries.reset();
    TVDBLexer Lexer(FilterText, nullptr);
    if (Lexer.CommandCount() == 0) {
        throw EVDBException(VDBError::ExpressionBlankCommand, VDBMsg::BlankSQLCommand);
    }
    Lexer.NextCommand();
    ParseBooleanExpression(Lexer);
}

void TVDBSQLExpression::CreateFieldComparison(TVDBCursor* Cursor, const std::string& FieldName,
                                              uint8_t CompareOperator, const TVDBVariant& Value) {
    Clear();
    Options.Cursor = Cursor;
    Options.RawCompare = false;
    auto Field = std::make_unique<TVDBExprNodeField>(Cursor, "", FieldName);
    auto Constant = std::make_unique<TVDBExprNodeConst>();
    Constant->Value.Assign(Value, true);
    Root = std::make_unique<TVDBExprNodeComparison>(CompareOperator, false, false, false,
                                                    std::move(Field), std::move(Constant));
    if (Cursor) Prepare();
}

namespace {

// One field = value comparison of a Locate, without regard to raw Nulls: a
// Null key finds the records whose field is Null.
std::unique_ptr<TVDBExprNode> LocateComparison(TVDBCursor* Cursor, const std::string& FieldName,
                                               const TVariant& Key, bool CaseInsensitive,
                                               bool PartialKey) {
    auto Field = std::make_unique<TVDBExprNodeField>(Cursor, "", FieldName);
    auto Constant = std::make_unique<TVDBExprNodeConst>();
    const uint8_t FieldType = Field->BaseType;
    const bool IsNumber =
        Key.GetKind() == TVariant::vkInteger || Key.GetKind() == TVariant::vkFloat;
    if (IsNumber && (FieldType == btDate || FieldType == btTime || FieldType == btDateTime)) {
        // A number given for a date is its day number (and time fraction).
        Constant->Value.SetAsVariant(TVariant::DateTime(Key.AsFloat()));
    } else {
        Constant->Value.SetAsVariant(Key);
    }
    return std::make_unique<TVDBExprNodeComparison>(opEqual, PartialKey, CaseInsensitive, false,
                                                    std::move(Field), std::move(Constant));
}

}  // namespace

void TVDBSQLExpression::ParseForLocate(TVDBCursor* Cursor, const std::string& FieldNames,
                                       const TVariant& KeyValues, bool CaseInsensitive,
                                       bool PartialKey) {
    Clear();
    Options.Cursor = Cursor;
    Options.RawCompare = false;
    std::vector<std::string> Names;
    SplitFieldNames(Names, FieldNames);
    const bool IsArray = KeyValues.GetKind() == TVariant::vkArray;
    const size_t ValueCount = IsArray ? KeyValues.AsArray().size() : 1;
    if (Names.size() != ValueCount) {
        throw EVDBException::CreateFmt(
            VDBError::ExpressionLocateCountMismatch,
            "Count of FieldNames (%d) not equal counts of KeyValues (%d)",
            static_cast<int32_t>(Names.size()), static_cast<int32_t>(ValueCount));
    }
    std::unique_ptr<TVDBExprNode> Built;
    if (IsArray) {
        Built = std::make_unique<TVDBExprNodeBoolean>(opAnd);
        for (size_t I = 0; I < Names.size(); ++I) {
            Built->AddChild(LocateComparison(Cursor, Names[I], KeyValues.AsArray()[I],
                                             CaseInsensitive, PartialKey));
        }
    } else {
        Built = LocateComparison(Cursor, Names[0], KeyValues, CaseInsensitive, PartialKey);
    }
    Root = std::move(Built);
    if (Cursor) Prepare();
}

void TVDBSQLExpression::BindToOperators(TVDBAO* AO, TVDBAO* SecondAO, TVDBCursor* Cursor) {
    TreeChanged();
    if (!Root) return;
    Root->BindToOperators(AO, SecondAO, Cursor);
    Prepare();
}

// One extra token after the expression is tolerated, as the default-value
// texts of existing tables may carry one.
bool TVDBSQLExpression::IsExpression(const std::string& Text) {
    TreeChanged();
    try {
        Options.Subqueries.reset();
        TVDBLexer Lexer(Text, nullptr);
        if (Lexer.CommandCount() == 0) return false;
        Lexer.NextCommand();
        ParseValueExpression(Lexer);
        if (!Root) return false;
        TToken After;
        return Lexer.CommandCount() == 1 && !Lexer.LookAhead(After);
    } catch (const std::exception&) {
        Root.reset();
        return false;
    }
}

TVDBVariant* TVDBSQLExpression::GetValue(bool AllowNull) {
    if (!Root) return nullptr;
    TVDBVariant& Value = Root->GetDataValue();
    if (Value.IsNull() && !AllowNull) {
        Value.Clear(btLogical);
        Value.SetAsBoolean(false);
    }
    return &Value;
}

// A Null condition counts as false.
bool TVDBSQLExpression::GetBooleanValue() {
    if (!Root) throw EVDBException(VDBError::ExpressionValueIsNull, VDBMsg::ValueIsNull);
    return Filter.Truth(Root.get()) == 1;
}

void TVDBSQLExpression::AssignCursor(TVDBCursor* Cursor, TVDBAO* AO, TVDBCursor* OuterCursor) {
    TreeChanged();
    if (!Root) return;
    Root->AssignCursor(Cursor, AO, OuterCursor);
    Prepare();
}

namespace {

// Field references are set directly; other takers get the call.
void CollectBufferTakers(TVDBExprNode* Node, std::vector<TVDBExprNode*>& Takers,
                         std::vector<TVDBExprNodeField*>& Fields) {
    if (Node->TakesRecordBuffer()) {
        if (auto* Field = Node->AsField()) {
            Fields.push_back(Field);
        } else {
            Takers.push_back(Node);
        }
        return;
    }
    for (auto& C : Node->Children) CollectBufferTakers(C.get(), Takers, Fields);
}

}  // namespace

void TVDBSQLExpression::FindBufferTakers() {
    BufferTakers.clear();
    BufferFields.clear();
    // The nodes a scan holds apart count too: they come back unchanged, so a
    // walk that detaches and gives back the same nodes at every step keeps
    // one list (a detached node fed a buffer reads nothing).
    CollectBufferTakers(Root.get(), BufferTakers, BufferFields);
    for (auto& Node : Detached) CollectBufferTakers(Node.get(), BufferTakers, BufferFields);
    BufferTakersRoot = Root.get();
    BufferTakersValid = true;
}

void TVDBSQLExpression::PassBufferToTakers(void* RecordBuffer, uint8_t Kind) {
    for (TVDBExprNode* Node : BufferTakers) Node->AssignRecordBuffer(RecordBuffer, Kind);
}

// Called for every record a filter checks: the finding of the takers and
// the calls to takers other than fields stay out of line, so setting the
// fields' record pointers costs no more than the stores.
void TVDBSQLExpression::AssignRecordBuffer(void* RecordBuffer, uint8_t Kind) {
    if (!Root) return;
    if (!BufferTakersValid || BufferTakersRoot != Root.get()) [[unlikely]] {
        FindBufferTakers();
    }
    for (TVDBExprNodeField* Field : BufferFields) {
        if (Field->IsOuter == Kind) Field->RecordBuffer = static_cast<const uint8_t*>(RecordBuffer);
    }
    if (!BufferTakers.empty()) PassBufferToTakers(RecordBuffer, Kind);
}

namespace {

bool HasOuterField(const TVDBExprNode* Node) {
    if (Node == nullptr) return false;
    const TVDBExprNodeField* Field = Node->AsField();
    if (Field != nullptr && Field->IsOuter) return true;
    return std::any_of(Node->Children.begin(), Node->Children.end(),
                       [](const auto& Child) { return HasOuterField(Child.get()); });
}

}  // namespace

bool TVDBSQLExpression::ReadsOuterRows() const {
    return HasOuterField(Root.get()) ||
           std::any_of(Detached.begin(), Detached.end(),
                       [](const auto& Node) { return HasOuterField(Node.get()); });
}

bool TVDBSQLExpression::IsEmpty() const {
    // The child count first: the type check is the dearer half, and a filter
    // asks this on every record it checks.
    return !Root ||
           (Root->Children.empty() && dynamic_cast<const TVDBExprNodeBoolean*>(Root.get()));
}

bool TVDBSQLExpression::IsField() const {
    return dynamic_cast<const TVDBExprNodeField*>(Root.get()) != nullptr;
}

bool TVDBSQLExpression::HasFieldOperand() const {
    if (!Root) return false;
    if (IsField()) return true;
    for (const auto& C : Root->Children) {
        if (dynamic_cast<const TVDBExprNodeField*>(C.get())) return true;
    }
    return false;
}

void TVDBSQLExpression::GetFieldName(std::string& TableName, std::string& FieldName) const {
    const auto* Field = dynamic_cast<const TVDBExprNodeField*>(Root.get());
    if (!Field) throw EVDBException(VDBError::ExpressionNodeIsNotField, "Node is not field");
    TableName = Field->TableName;
    FieldName = Field->FieldName;
}

bool TVDBSQLExpression::UsesOnlyFields(const std::string& FieldNames) {
    return !Root || Root->UsesOnlyFields(FieldNames);
}

int32_t TVDBSQLExpression::GetPrecision() {
    return Root ? Root->GetPrecision() : 0;
}

bool TVDBSQLExpression::IsAggregated() {
    return Root && Root->IsAggregated();
}

bool TVDBSQLExpression::IsCountAll() {
    return Root && Root->IsCountAll();
}

void TVDBSQLExpression::ResetAggregate() {
    if (Root) Root->ResetAggregate();
}

void TVDBSQLExpression::Accumulate() {
    if (Root) Root->Accumulate();
}

void TVDBSQLExpression::SetAggregateCount(int32_t Count) {
    if (Root) Root->SetAggregateCount(Count);
}

void TVDBSQLExpression::FetchSubqueryRow() {
    if (Root) (void)Root->ContainsValue();
}

TVDBVariant* TVDBSQLExpression::GetSubqueryValue(int32_t Index) {
    return Root ? Root->GetSubqueryValue(Index) : nullptr;
}

uint8_t TVDBSQLExpression::GetDataType() {
    return Root ? Root->GetDataType() : 0;
}

int32_t TVDBSQLExpression::GetDataSize() {
    return Root ? Root->GetDataSize() : 0;
}

// Operands moved up are examined in their turn, so ANDs at any depth end
// up as operands of the root: the root's own operands first, then those of
// each nested AND in the order they are reached. Each operand moves once.
void TVDBSQLExpression::FlattenAnd() {
    TreeChanged();
    if (!IsAndNode(Root.get())) return;
    auto& Operands = Root->Children;
    if (std::none_of(Operands.begin(), Operands.end(),
                     [](const auto& Operand) { return IsAndNode(Operand.get()); })) {
        return;
    }
    std::vector<std::unique_ptr<TVDBExprNode>> Pending = std::move(Operands);
    Operands.clear();
    for (size_t I = 0; I < Pending.size(); ++I) {
        if (!IsAndNode(Pending[I].get())) {
            Operands.push_back(std::move(Pending[I]));
            continue;
        }
        std::unique_ptr<TVDBExprNode> Nested = std::move(Pending[I]);
        for (auto& Inner : Nested->Children) Pending.push_back(std::move(Inner));
    }
}

void TVDBSQLExpression::MergeAnd(TVDBSQLExpression& Other) {
    TreeChanged();
    Other.TreeChanged();
    if (!Other.Root) return;
    if (!Root) {
        Root = std::move(Other.Root);
        return;
    }
    if (!IsAndNode(Root.get())) {
        auto And = std::make_unique<TVDBExprNodeBoolean>(opAnd);
        And->AddChild(std::move(Root));
        Root = std::move(And);
    }
    Root->AddChild(std::move(Other.Root));
    FlattenAnd();
}

void TVDBSQLExpression::PushDownConditions(TVDBAO* AO, TVDBAO* SecondAO, TVDBCursor* Cursor,
                                           bool Descend, uint8_t KeepHidden) {
    TreeChanged();
    if (!AO) return;
    if (Descend && !AO->IsOuterJoin()) {
        for (TVDBAO* Input : {AO->GetLeftInput(), AO->GetRightInput()}) {
            if (Input) PushDownConditions(Input, SecondAO, Cursor, Descend, KeepHidden);
        }
    }
    if (!Root) return;
    std::unique_ptr<TVDBExprNode> Taken;
    if (IsAndNode(Root.get())) {
        std::vector<std::unique_ptr<TVDBExprNode>> Collected;
        auto& Operands = Root->Children;
        TakeOperands(Operands, Collected, [&](const std::unique_ptr<TVDBExprNode>& Operand) {
            return Operand->CanBeEvaluated(AO, SecondAO, Cursor, KeepHidden);
        });
        if (Collected.size() == 1) {
            Taken = std::move(Collected[0]);
        } else if (Collected.size() > 1) {
            Taken = std::make_unique<TVDBExprNodeBoolean>(opAnd);
            for (auto& Node : Collected) Taken->AddChild(std::move(Node));
        }
        if (Operands.empty()) Root.reset();
    } else if (Root->CanBeEvaluated(AO, SecondAO, Cursor, KeepHidden)) {
        Taken = std::move(Root);
    }
    if (Taken) AO->MergeCondition(std::make_unique<TVDBSQLExpression>(std::move(Taken)));
}

namespace {

// The field of a join comparison operand (IsJoinCondition has checked that
// both operands are plain field references).
TVDBJoinField JoinFieldOf(const TVDBExprNode* Node) {
    const auto* Field = dynamic_cast<const TVDBExprNodeField*>(Node);
    return Field ? TVDBJoinField{Field->TableName, Field->FieldName} : TVDBJoinField{};
}

// Appends the two fields of a join comparison, the one of AO1 first
// whichever side of "=" it was written on: the join operator looks each
// list up in its own input.
void AddJoinFields(TVDBExprNode* Node, TVDBAO* AO1, std::vector<TVDBJoinField>& Fields1,
                   std::vector<TVDBJoinField>& Fields2) {
    TVDBJoinField Left = JoinFieldOf(Node->Child(0));
    TVDBJoinField Right = JoinFieldOf(Node->Child(1));
    const bool LeftInAO1 =
        AO1->FindField(Left.FieldName, Left.TableName, false, true, nullptr, false) == 1;
    if (!LeftInAO1) std::swap(Left, Right);
    Fields1.push_back(std::move(Left));
    Fields2.push_back(std::move(Right));
}

}  // namespace

int32_t TVDBSQLExpression::ExtractJoinFields(TVDBAO* AO1, TVDBAO* AO2,
                                             std::vector<TVDBJoinField>& Fields1,
                                             std::vector<TVDBJoinField>& Fields2) {
    TreeChanged();
    if (!Root || !AO1 || !AO2) return 0;
    int32_t Count = 0;
    if (IsAndNode(Root.get())) {
        auto& Operands = Root->Children;
        std::vector<std::unique_ptr<TVDBExprNode>> Taken;
        TakeOperands(Operands, Taken, [&](const std::unique_ptr<TVDBExprNode>& Operand) {
            if (!Operand->IsJoinCondition(AO1, AO2)) return false;
            AddJoinFields(Operand.get(), AO1, Fields1, Fields2);
            ++Count;
            return true;
        });
        if (Operands.empty()) Root.reset();
    } else if (Root->Kind == opEqual && Root->IsJoinCondition(AO1, AO2)) {
        AddJoinFields(Root.get(), AO1, Fields1, Fields2);
        ++Count;
        Root.reset();
    }
    return Count;
}

namespace {

// Calls Visit for each operand of the top-level AND list, nested ANDs
// included, until it returns true; OR and NOT are not looked into (neither
// can be answered by one key range). Runs for every scan step, so it keeps
// no list of its own.
template <class TVisit>
bool ForEachAndOperand(TVDBExprNode* Node, const TVisit& Visit) {
    if (!Node) return false;
    if (!IsAndNode(Node)) return Visit(Node);
    for (auto& C : Node->Children) {
        if (ForEachAndOperand(C.get(), Visit)) return true;
    }
    return false;
}

}  // namespace

void TVDBSQLExpression::FindScanConditions(const TVDBScanIndexCatalog& IndexDefs,
                                           TVDBScanSearchConditionArray& ConditionArray,
                                           int32_t Context) {
    ForEachAndOperand(Root.get(), [&](TVDBExprNode* Node) {
        for (int32_t I = 0; I < IndexDefs.GetIndexCount(); ++I) {
            const TVDBIndexDef& IndexDef = IndexDefs.GetIndex(I);
            if (Node->IsIndexable(0, ScanKindNone, IndexDef, Context)) {
                Node->CreateScanCondition(ConditionArray, IndexDef, this);
            }
        }
        return false;
    });
}

bool TVDBSQLExpression::ExtendScanCondition(TVDBScanSearchCondition& Condition,
                                            const TVDBIndexDef& IndexDef) {
    if (Condition.KeyColumnCount >= IndexDef.GetColumnCount()) return false;
    return ForEachAndOperand(Root.get(), [&](TVDBExprNode* Node) {
        if (!Node->IsIndexable(Condition.KeyColumnCount, Condition.ScanKind, IndexDef, -1)) {
            return false;
        }
        Node->AddToScanCondition(Condition, IndexDef, this);
        return true;
    });
}

void TVDBSQLExpression::DetachNode(TVDBExprNode* Node) {
    std::unique_ptr<TVDBExprNode> Taken;
    if (Root.get() == Node) {
        Taken = std::move(Root);
    } else if (Root) {
        Taken = Root->DetachChild(Node);
    }
    // A node deeper in the tree (an AND that was not flattened) stays where
    // it is and is simply evaluated once more per record.
    if (!Taken) return;
    Detached.reserve(Detached.size() + 1);
    Detached.push_back(std::move(Taken));
}

void TVDBSQLExpression::DetachScanConditionNodes(TVDBScanSearchConditionArray& ConditionArray,
                                                 int32_t Index1, int32_t Index2) {
    // Moving nodes between the tree and Detached keeps the buffer takers:
    // they are collected from both.
    const int32_t Chosen[2] = {Index1, Index2 == Index1 ? -1 : Index2};
    for (const int32_t Index : Chosen) {
        if (Index < 0 || Index >= ConditionArray.GetCount()) continue;
        TVDBScanSearchCondition& Condition = ConditionArray[Index];
        // Nodes that hold only with the Nulls left out stay, unless the
        // search found that its range leaves them out.
        if (Condition.SourcesNeedNullsOut) continue;
        for (const TVDBScanConditionSource& Source : Condition.Sources) {
            if (Source.Expression == this) DetachNode(Source.Node);
        }
    }
}

void TVDBSQLExpression::AddConditionNode(TVDBExprNode* Node) {
    for (auto It = Detached.begin(); It != Detached.end(); ++It) {
        if (It->get() != Node) continue;
        if (!Root) {
            Root = std::move(*It);
        } else {
            Root->AddChild(std::move(*It));
        }
        Detached.erase(It);
        return;
    }
}
