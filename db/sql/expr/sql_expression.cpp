// The expression object: parse entry points, binding, evaluation and the
// AND-tree surgery.
#include "db/sql/expr/sql_expression.h"

#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/values/data_types.h"
#include "db/sql/expr/expr_errors.h"
#include "db/sql/expr/expr_node_field.h"
#include "db/sql/expr/expr_node_logic.h"
#include "db/storage/table/index_defs.h"
#include "db/storage/table/scan_search_condition.h"

namespace {

// Carries one node tree from text to value: a parser builds it, Prepare and AssignCursor ready it
// for a cursor, AssignRecordBuffer points it at a record, and GetValue or GetBooleanValue
// evaluates the root. The rest keeps the top level a flat AND list, because index scans take
// single operands out of it and hand them back. That exchange uses raw node pointers, so a node
// belongs either to the tree or to the scan, not to both at once.
bool IsAndNode(const TVDBExprNode* Node) {
    return Node && Node->Kind == opAnd && dynamic_cast<const TVDBExprNodeBoolean*>(Node);
}

void RaiseUnexpectedEnd(int32_t Code, const TToken& Token) {
    throw EVDBException::CreateFmt(Code, VDBMsg::UnexpectedEndOfSQL, Token.LineNum,
                                   Token.ColumnNum);
}

}  // namespace

TVDBSQLExpression::TVDBSQLExpression(std::unique_ptr<TVDBExprNode> Node) : Root(std::move(Node)) {}

void TVDBSQLExpression::Prepare() {
    if (Root) Root->Prepare();
}

void TVDBSQLExpression::ParseBooleanExpression(TVDBLexer& Lexer) {
    // Dropping the old tree first means that a parse that throws leaves the expression empty, not
    // holding the previous condition.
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
    TVDBExprParser Parser(Lexer, Options);
    if (!Parser.ReadCurrentToken()) {
        RaiseUnexpectedEnd(VDBError::ParseUnexpectedEndValue, Parser.CurrentToken());
    }
    // Root is replaced only once ParseValue has returned, so a throw here leaves the previous tree
    // in place; IsExpression resets it in its own handler.
    Root = Parser.ParseValue();
}

// The lexer lives only for the parse: a subquery, which would need it
// later, is refused while parsing.
void TVDBSQLExpression::ParseForFilter(TVDBCursor* Cursor, const std::string& FilterText,
                                       bool CaseInsensitive, bool PartialCompare) {
    Clear();
    // The options must be set before ParseBooleanExpression runs: it hands them to the parser and,
    // when a cursor is given, prepares the tree at once.
    Options.Cursor = Cursor;
    Options.CaseInsensitive = CaseInsensitive;
    Options.PartialCompare = PartialCompare;
    Options.AllowSubqueries = false;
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
    // The tree is built by hand, so the value need not be written out as a literal and parsed
    // back.
    auto Field = std::make_unique<TVDBExprNodeField>(Cursor, "", FieldName);
    auto Constant = std::make_unique<TVDBExprNodeConst>();
    Constant->Value.Assign(Value, true);
    Root = std::make_unique<TVDBExprNodeComparison>(CompareOperator, false, false, false,
                                                    std::move(Field), std::move(Constant));
    if (Cursor) Prepare();
}

// One extra token after the expression is tolerated, as the default-value
// texts of existing tables may carry one.
bool TVDBSQLExpression::IsExpression(const std::string& Text) {
    try {
        Options.AllowSubqueries = false;
        TVDBLexer Lexer(Text, nullptr);
        if (Lexer.CommandCount() == 0) return false;
        Lexer.NextCommand();
        ParseValueExpression(Lexer);
        if (!Root) return false;
        TToken After;
        // The parse leaves the lexer on the first token after the expression, so LookAhead asks
        // for a second one: "1 2" passes, "1 2 3" does not. A further command, as in "a; b", fails
        // by the count.
        return Lexer.CommandCount() == 1 && !Lexer.LookAhead(After);
    } catch (const std::exception&) {
        Root.reset();
        return false;
    }
}

// Returns the variant GetDataValue gave, not a copy. With AllowNull off, a Null is therefore
// rewritten in place as logical false, whatever type it had.
TVDBVariant* TVDBSQLExpression::GetValue(bool AllowNull) {
    if (!Root) return nullptr;
    TVDBVariant& Value = Root->GetDataValue();
    if (Value.IsNull() && !AllowNull) {
        Value.Clear(btLogical);
        Value.SetAsBoolean(false);
    }
    return &Value;
}

bool TVDBSQLExpression::GetBooleanValue() {
    // GetValue answers nil without a root, so this check has to come before its result is
    // dereferenced.
    if (!Root) throw EVDBException(VDBError::ExpressionValueIsNull, VDBMsg::ValueIsNull);
    return GetValue(false)->GetAsBoolean();
}

void TVDBSQLExpression::AssignCursor(TVDBCursor* Cursor, TVDBAO* AO, TVDBCursor* OuterCursor) {
    if (!Root) return;
    Root->AssignCursor(Cursor, AO, OuterCursor);
    // A tree parsed without a cursor has not been prepared yet; this is where that happens, after
    // the nodes have been bound.
    Prepare();
}

void TVDBSQLExpression::AssignRecordBuffer(void* RecordBuffer, uint8_t Kind) {
    if (!Root) return;
    Root->AssignRecordBuffer(RecordBuffer, Kind);
}

bool TVDBSQLExpression::IsEmpty() const {
    // A boolean node without operands counts as empty too: when a scan takes every operand of an
    // AND, the AND node itself stays behind as the root.
    return !Root ||
           (dynamic_cast<const TVDBExprNodeBoolean*>(Root.get()) && Root->Children.empty());
}

bool TVDBSQLExpression::IsField() const {
    return dynamic_cast<const TVDBExprNodeField*>(Root.get()) != nullptr;
}

// Looks at the root and its direct operands only: Name = 'x' has a field operand, but a = 1 AND b
// = 2 has none, as its fields sit one level deeper.
bool TVDBSQLExpression::HasFieldOperand() const {
    if (!Root) return false;
    if (IsField()) return true;
    for (const auto& C : Root->Children) {
        if (dynamic_cast<const TVDBExprNodeField*>(C.get())) return true;
    }
    return false;
}

uint8_t TVDBSQLExpression::GetDataType() {
    return Root ? Root->GetDataType() : 0;
}

int32_t TVDBSQLExpression::GetDataSize() {
    return Root ? Root->GetDataSize() : 0;
}

// Operands moved up are examined in their turn, so ANDs at any depth end
// up as operands of the root, in order.
void TVDBSQLExpression::FlattenAnd() {
    if (!IsAndNode(Root.get())) return;
    auto& Operands = Root->Children;
    for (size_t I = 0; I < Operands.size();) {
        if (!IsAndNode(Operands[I].get())) {
            ++I;
            continue;
        }
        std::unique_ptr<TVDBExprNode> Nested = std::move(Operands[I]);
        Operands.erase(Operands.begin() + static_cast<std::ptrdiff_t>(I));
        for (auto& Inner : Nested->Children) Operands.push_back(std::move(Inner));
    }
}

void TVDBSQLExpression::MergeAnd(TVDBSQLExpression& Other) {
    if (!Other.Root) return;
    if (!Root) {
        Root = std::move(Other.Root);
        return;
    }
    // A root of another kind is wrapped in a new AND first, so an OR stays whole as a single
    // operand.
    if (!IsAndNode(Root.get())) {
        auto And = std::make_unique<TVDBExprNodeBoolean>(opAnd);
        And->AddChild(std::move(Root));
        Root = std::move(And);
    }
    // When Other's root is an AND itself, it hangs here as a nested one until FlattenAnd dissolves
    // it.
    Root->AddChild(std::move(Other.Root));
    FlattenAnd();
}

namespace {

// The operands of the top-level AND list, nested ANDs included; OR and NOT
// are not looked into (neither can be answered by one key range).
void CollectAndOperands(TVDBExprNode* Node, std::vector<TVDBExprNode*>& Operands) {
    if (!Node) return;
    if (Node->Kind != opAnd || dynamic_cast<TVDBExprNodeBoolean*>(Node) == nullptr) {
        Operands.push_back(Node);
        return;
    }
    // The collected pointers are borrowed from the tree, so the list must not be used after nodes
    // have been taken out of it.
    for (auto& C : Node->Children) CollectAndOperands(C.get(), Operands);
}

}  // namespace

void TVDBSQLExpression::FindScanConditions(const TVDBScanIndexCatalog& IndexDefs,
                                           TVDBScanSearchConditionArray& ConditionArray,
                                           int32_t Context) {
    std::vector<TVDBExprNode*> Operands;
    CollectAndOperands(Root.get(), Operands);
    for (TVDBExprNode* Node : Operands) {
        for (int32_t I = 0; I < IndexDefs.GetIndexCount(); ++I) {
            const TVDBIndexDef& IndexDef = IndexDefs.GetIndex(I);
            // Column 0 and ScanKindNone stand for a condition that covers no key column yet. An
            // operand is offered to every index, so one comparison can give rise to several
            // candidate conditions.
            if (Node->IsIndexable(0, ScanKindNone, IndexDef, Context)) {
                Node->CreateScanCondition(ConditionArray, IndexDef, this);
            }
        }
    }
}

// Adds at most one operand per call: the first that fits the key column after those covered. With
// one column of three covered it asks about column 1; with all three covered it returns false at
// once.
bool TVDBSQLExpression::ExtendScanCondition(TVDBScanSearchCondition& Condition,
                                            const TVDBIndexDef& IndexDef) {
    if (Condition.KeyColumnCount >= IndexDef.GetColumnCount()) return false;
    std::vector<TVDBExprNode*> Operands;
    CollectAndOperands(Root.get(), Operands);
    for (TVDBExprNode* Node : Operands) {
        if (Node->IsIndexable(Condition.KeyColumnCount, Condition.ScanKind, IndexDef, -1)) {
            Node->AddToScanCondition(Condition, IndexDef, this);
            return true;
        }
    }
    return false;
}

void TVDBSQLExpression::DetachScanConditionNodes(TVDBScanSearchConditionArray& ConditionArray,
                                                 int32_t Index1, int32_t Index2) {
    // The same number given twice is handled once: the second becomes -1 and is skipped below.
    // Otherwise the second pass would look for nodes that have already left the tree.
    const int32_t Chosen[2] = {Index1, Index2 == Index1 ? -1 : Index2};
    for (const int32_t Index : Chosen) {
        if (Index < 0 || Index >= ConditionArray.GetCount()) continue;
        TVDBScanSearchCondition& Condition = ConditionArray[Index];
        for (size_t I = 0; I < Condition.SourceNodes.size(); ++I) {
            // SourceNodes and SourceExpressions run in parallel and may cover several expressions;
            // only nodes listed for this one are taken.
            if (I >= Condition.SourceExpressions.size() || Condition.SourceExpressions[I] != this) {
                continue;
            }
            TVDBExprNode* Node = Condition.SourceNodes[I];
            // Not freed: the scan answers for the node until it comes back.
            if (Root.get() == Node) {
                (void)Root.release();
            } else if (Root) {
                (void)Root->DetachChild(Node).release();
            }
        }
    }
}

// A node that is already in place is left there: adding it again would own
// it twice.
void TVDBSQLExpression::AddConditionNode(TVDBExprNode* Node) {
    if (!Node || Node == Root.get()) return;
    if (Root) {
        for (const auto& C : Root->Children) {
            if (C.get() == Node) return;
        }
    }
    // A comparison that was the whole condition comes back to an empty expression and becomes its
    // root again.
    if (!Root) {
        Root.reset(Node);
        return;
    }
    // The node must come from this root's own operands: unlike MergeAnd, nothing here wraps a root
    // of another kind in an AND.
    Root->AddChild(std::unique_ptr<TVDBExprNode>(Node));
}
