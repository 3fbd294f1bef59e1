// What the storage engine and the containers need of the query language's
// parsed expressions (dataset filters, a cursor's WHERE condition, Locate,
// index search conditions, field default values).
//
// The query language sits above the storage engine, so the storage engine
// sees expressions only through this interface; db/expr derives its
// expression class from TVDBExpression and installs its services at start.
// Until it is installed, creating an expression fails with a clear error
// instead of pretending to filter.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace VDBError {
// An expression was needed before the query language installed its
// services: a program that links the engine without the query language.
inline constexpr int32_t ExpressionServicesMissing = 30600;
}  // namespace VDBError

class TVDBVariant;
class TVariant;      // the dataset layer's loosely typed value
class TVDBCursor;    // the storage engine's abstract cursor
class TVDBAO;        // a relational operator of the query language
class TVDBExprNode;  // a node of a parsed expression tree
class TVDBIndexDef;  // the storage engine's index definition
class TVDBScanSearchCondition;
class TVDBScanSearchConditionArray;

// The table's index definitions as the scan planning sees them. The storage
// engine's index definition list implements it.
class TVDBScanIndexCatalog {
public:
    virtual ~TVDBScanIndexCatalog() = default;
    virtual int32_t GetIndexCount() const = 0;
    virtual const TVDBIndexDef& GetIndex(int32_t Position) const = 0;
    // The definition with that object ID, nil when the table has none.
    virtual const TVDBIndexDef* FindIndexByID(int32_t IndexID) const = 0;
    virtual int32_t GetIndexColumnCount(const TVDBIndexDef& IndexDef) const = 0;
};

class TVDBExpression {
public:
    virtual ~TVDBExpression() = default;

    // Parses Text and keeps the tree; false (never an exception) when Text
    // is not one whole expression.
    virtual bool IsExpression(const std::string& Text) = 0;
    // Evaluates the root; the value belongs to the expression. Nil without a
    // root; a Null result becomes False unless AllowNull.
    virtual TVDBVariant* GetValue(bool AllowNull) = 0;
    // GetValue(false) as a boolean; 30110 "Value is Null" without a root.
    virtual bool GetBooleanValue() = 0;
    // Binds the field references to the cursor's fields (AO and OuterCursor
    // are passed through unchanged); nothing without a root.
    virtual void AssignCursor(TVDBCursor* Cursor, TVDBAO* AO, TVDBCursor* OuterCursor) = 0;
    // Field references read from RecordBuffer; the storage engine passes 0.
    virtual void AssignRecordBuffer(void* RecordBuffer, uint8_t Kind) = 0;
    // No root, or a root AND without operands.
    virtual bool IsEmpty() const = 0;

    // Scan planning (see TVDBScanSearchConditionArray).
    // Offers every comparison of the AND tree to every index and adds a key
    // condition for each usable one.
    virtual void FindScanConditions(const TVDBScanIndexCatalog& IndexDefs,
                                    TVDBScanSearchConditionArray& ConditionArray,
                                    int32_t Context) = 0;
    // Extends Condition by one comparison on the index's next column.
    virtual bool ExtendScanCondition(TVDBScanSearchCondition& Condition,
                                     const TVDBIndexDef& IndexDef) = 0;
    // Removes from the tree the nodes the two chosen conditions took over
    // (not freed: AddConditionNode gives them back after the scan).
    virtual void DetachScanConditionNodes(TVDBScanSearchConditionArray& ConditionArray,
                                          int32_t Index1, int32_t Index2) = 0;
    virtual void AddConditionNode(TVDBExprNode* Node) = 0;
    // True when the expression reads the row of an enclosing query: key
    // conditions taken from it then change with that row, so a search
    // built from it is not kept from one step of a walk to the next. An
    // expression that cannot tell says true.
    virtual bool ReadsOuterRows() const { return true; }
};

// The query language's side of the bargain, installed once at start-up.
class TVDBExpressionServices {
public:
    virtual ~TVDBExpressionServices() = default;
    // An empty expression without a root node.
    virtual std::unique_ptr<TVDBExpression> CreateExpression() = 0;
    // True only for a non-Null, non-empty string whose text parses as an
    // expression that evaluates to a different text (NOW, CURRENT_DATE).
    virtual bool IsDefaultValueExpression(const TVDBVariant& Value) = 0;

    // The searches of a cursor, each an expression bound to Cursor that
    // TVDBCursor::SetFilterExpression or TVDBTableData::Locate takes.
    // A filter text: its first command's condition (30119 for a blank
    // text; parse errors and unknown field names pass through).
    virtual std::unique_ptr<TVDBExpression> CreateFilterExpression(TVDBCursor* Cursor,
                                                                   const std::string& FilterText,
                                                                   bool CaseInsensitive,
                                                                   bool PartialCompare) = 0;
    // Locate and Lookup: field = value for each ";"-separated name, the
    // values an array when there are several (30112 when the counts
    // differ); Null keys find Null fields.
    virtual std::unique_ptr<TVDBExpression> CreateLocateExpression(TVDBCursor* Cursor,
                                                                   const std::string& FieldNames,
                                                                   const TVariant& KeyValues,
                                                                   bool CaseInsensitive,
                                                                   bool PartialKey) = 0;
    // A single-field search: FieldName Operator Value, operator codes 1 to
    // 6 (= <> > < >= <=), Null ordered before every value.
    virtual std::unique_ptr<TVDBExpression> CreateFieldComparison(TVDBCursor* Cursor,
                                                                  const std::string& FieldName,
                                                                  uint8_t CompareOperator,
                                                                  const TVDBVariant& Value) = 0;
};

// Services stays owned by the caller and must outlive every use; nil
// uninstalls.
void InstallExpressionServices(TVDBExpressionServices* Services);
bool ExpressionServicesInstalled();

std::unique_ptr<TVDBExpression> CreateExpression();
bool IsDefaultValueExpression(const TVDBVariant& Value);
std::unique_ptr<TVDBExpression> CreateFilterExpression(TVDBCursor* Cursor,
                                                       const std::string& FilterText,
                                                       bool CaseInsensitive, bool PartialCompare);
std::unique_ptr<TVDBExpression> CreateLocateExpression(TVDBCursor* Cursor,
                                                       const std::string& FieldNames,
                                                       const TVariant& KeyValues,
                                                       bool CaseInsensitive, bool PartialKey);
std::unique_ptr<TVDBExpression> CreateFieldComparison(TVDBCursor* Cursor,
                                                      const std::string& FieldName,
                                                      uint8_t CompareOperator,
                                                      const TVDBVariant& Value);
