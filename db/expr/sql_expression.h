// TVDBSQLExpression: the query language's expression object, the one way
// the rest of the engine parses, binds and evaluates expressions.
//
// It owns the root of a node tree. Entry points, by user:
// - dataset components (local cursor): ParseForFilter for filter texts,
//   ParseForLocate for Locate and Lookup, CreateFieldComparison for
//   single-field searches; then TVDBCursor::SetFilterExpression or
//   TVDBTableData::Locate. Components below this library reach the same
//   three through the storage seam's CreateFilterExpression,
//   CreateLocateExpression and CreateFieldComparison.
// - field definitions: IsExpression and IsDefaultValueExpressionText for
//   default values.
// - SQL statements and relational operators: ParseBooleanExpression,
//   ParseValueExpression, BindToOperators, PushDownConditions,
//   ExtractJoinFields, MergeAnd and the aggregate forwarders.
// - the storage engine's scan: FindScanConditions, ExtendScanCondition,
//   DetachScanConditionNodes and AddConditionNode (see
//   TVDBScanNodesDetached in scan_search_condition.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/expr/compiled_filter.h"
#include "db/expr/expr_change_count.h"
#include "db/expr/expr_node.h"
#include "db/expr/expr_parser.h"
#include "db/expr/lexer.h"
#include "db/foundation/containers/lookaside_blocks.h"
#include "db/storage/table/expression_interface.h"

class TVariant;
class TVDBExprNodeField;

namespace VDBError {
inline constexpr int32_t ExpressionLocateCountMismatch = 30112;
inline constexpr int32_t ExpressionNodeIsNotField = 30198;
}  // namespace VDBError

// A field of a join condition, as the join operator takes it.
struct TVDBJoinField {
    std::string TableName;
    std::string FieldName;
};

class TVDBSQLExpression : public TVDBExpression, public TLookasideAllocated<TVDBSQLExpression, 8> {
public:
    TVDBSQLExpression() = default;
    // Takes over Node as the root.
    explicit TVDBSQLExpression(std::unique_ptr<TVDBExprNode> Node);
    ~TVDBSQLExpression() override;

    void Clear() {
        TreeChanged();
        Root.reset();
    }
    TVDBExprNode* GetRoot() const { return Root.get(); }
    std::unique_ptr<TVDBExprNode> TakeRoot() {
        TreeChanged();
        return std::move(Root);
    }
    // Code that adds or removes nodes through GetRoot() says so here: the
    // expression keeps the list of nodes that read record buffers.
    void TreeChanged() {
        BufferTakersValid = false;
        NoteExpressionChange();
    }

    // SQL: the lexer's current command and cursor are set by the caller and
    // stand on the first token after the expression afterwards.
    void ParseBooleanExpression(TVDBLexer& Lexer);
    // Leaves the root nil when no value expression starts here.
    void ParseValueExpression(TVDBLexer& Lexer);
    // A dataset filter: the first command's condition; the rest is ignored.
    void ParseForFilter(TVDBCursor* Cursor, const std::string& FilterText, bool CaseInsensitive,
                        bool PartialCompare);
    // Field = value for each ";"-separated name and value (an array for
    // several), under one AND; 30112 when the counts differ.
    void ParseForLocate(TVDBCursor* Cursor, const std::string& FieldNames,
                        const TVariant& KeyValues, bool CaseInsensitive, bool PartialKey);
    // Field OP Value, case-sensitive, not partial, raw compare off.
    void CreateFieldComparison(TVDBCursor* Cursor, const std::string& FieldName,
                               uint8_t CompareOperator, const TVDBVariant& Value);

    // Binding to relational operators; prepares the tree.
    void BindToOperators(TVDBAO* AO, TVDBAO* SecondAO, TVDBCursor* Cursor);

    // Nested ANDs under an AND root become operands of the root.
    void FlattenAnd();
    // ANDs Other's tree into this one and takes it over.
    void MergeAnd(TVDBSQLExpression& Other);
    // Hands every condition to the lowest operator of the tree under AO that
    // can evaluate it (inputs first; an outer join's inputs are not
    // entered). What no operator can take stays here.
    void PushDownConditions(TVDBAO* AO, TVDBAO* SecondAO, TVDBCursor* Cursor, bool Descend,
                            uint8_t KeepHidden);
    // Takes the field = field comparisons between AO1 and AO2 out of the
    // tree as join fields; returns how many.
    int32_t ExtractJoinFields(TVDBAO* AO1, TVDBAO* AO2, std::vector<TVDBJoinField>& Fields1,
                              std::vector<TVDBJoinField>& Fields2);
    bool IsField() const;
    bool HasFieldOperand() const;
    // Qualifier and name of a root field reference; 30198 otherwise.
    void GetFieldName(std::string& TableName, std::string& FieldName) const;
    // Every field reference is named in the ";"-separated list; true
    // without a root.
    bool UsesOnlyFields(const std::string& FieldNames);

    uint8_t GetDataType();
    int32_t GetDataSize();
    int32_t GetPrecision();

    // Aggregates and row subqueries, forwarded to the root.
    bool IsAggregated();
    bool IsCountAll();
    void ResetAggregate();
    void Accumulate();
    void SetAggregateCount(int32_t Count);
    void FetchSubqueryRow();
    TVDBVariant* GetSubqueryValue(int32_t Index);

    // TVDBExpression.
    bool IsExpression(const std::string& Text) override;
    TVDBVariant* GetValue(bool AllowNull) override;
    bool GetBooleanValue() override;
    void AssignCursor(TVDBCursor* Cursor, TVDBAO* AO, TVDBCursor* OuterCursor) override;
    void AssignRecordBuffer(void* RecordBuffer, uint8_t Kind) override;
    bool IsEmpty() const override;
    void FindScanConditions(const TVDBScanIndexCatalog& IndexDefs,
                            TVDBScanSearchConditionArray& ConditionArray, int32_t Context) override;
    bool ExtendScanCondition(TVDBScanSearchCondition& Condition,
                             const TVDBIndexDef& IndexDef) override;
    // Detached nodes stay owned here, apart from the tree, until
    // AddConditionNode gives them back (or the expression dies).
    void DetachScanConditionNodes(TVDBScanSearchConditionArray& ConditionArray, int32_t Index1,
                                  int32_t Index2) override;
    // Only a node detached from this expression comes back; any other, or
    // one already back, is left alone.
    void AddConditionNode(TVDBExprNode* Node) override;
    // Nodes the scan holds at the moment.
    size_t DetachedCount() const { return Detached.size(); }
    // An outer field reference anywhere in the tree or among the nodes the
    // scan holds.
    bool ReadsOuterRows() const override;

    TVDBExprParseOptions Options;

private:
    void Prepare();
    // Detaches Node from the root (or the root itself) into Detached.
    void DetachNode(TVDBExprNode* Node);

    std::unique_ptr<TVDBExprNode> Root;
    std::vector<std::unique_ptr<TVDBExprNode>> Detached;
    // The nodes AssignRecordBuffer feeds (field references), found once per
    // tree instead of walking every node for every record.
    std::vector<TVDBExprNode*> BufferTakers;
    std::vector<TVDBExprNodeField*> BufferFields;  // the field references among them
    const TVDBExprNode* BufferTakersRoot = nullptr;
    bool BufferTakersValid = false;
    // The two rare halves of AssignRecordBuffer, out of line.
    [[gnu::noinline]] void FindBufferTakers();
    [[gnu::noinline]] void PassBufferToTakers(void* RecordBuffer, uint8_t Kind);
    // The condition as GetBooleanValue evaluates it for every record.
    TCompiledFilter Filter;
};

// True for a non-Null, non-empty text that parses as an expression without
// field references and evaluates to a different text (NOW, CURRENT_DATE).
bool IsDefaultValueExpressionText(const TVDBVariant& Value);

// The expression services of the query language, installed for the
// storage engine once at start-up.
TVDBExpressionServices& SQLExpressionServices();
void InstallSQLExpressionServices();
