// Leaf nodes that read data: field references and the system values ROWNUM
// and LASTAUTOINC.
//
// A field reference bound to a cursor reads the field straight out of a
// record image: the result borrows the record's bytes, so evaluating it
// copies nothing. Bound to a relational operator, it asks the operator for
// the current row's value.
#pragma once

#include <memory>
#include <string>

#include "db/expr/expr_node.h"
#include "db/foundation/containers/lookaside_blocks.h"

// While a subquery bound to the operator it runs over asks its statement
// where its conditions go, each field it finds in that enclosing operator
// is made visible there (and in the operators below that carry it): the
// operators below fill their result tables before the subquery runs, and
// a field they leave out could not be read then.
class TUnhideOuterFieldsScope {
public:
    TUnhideOuterFieldsScope();
    ~TUnhideOuterFieldsScope();
    TUnhideOuterFieldsScope(const TUnhideOuterFieldsScope&) = delete;
    TUnhideOuterFieldsScope& operator=(const TUnhideOuterFieldsScope&) = delete;
    static bool Active();

private:
    bool Before;
};

class TVDBExprNodeField : public TVDBExprNode, public TLookasideAllocated<TVDBExprNodeField, 8> {
public:
    // With a cursor the node binds at once (or fails with 30115).
    TVDBExprNodeField(TVDBCursor* Cursor, const std::string& TableName,
                      const std::string& FieldName);

    TVDBVariant& GetDataValue() override;
    void BindToOperators(TVDBAO* AO1, TVDBAO* AO2, TVDBCursor* Cursor) override;
    void AssignCursor(TVDBCursor* Cursor, TVDBAO* AO, TVDBCursor* OuterCursor) override;
    void AssignRecordBuffer(void* RecordBuffer, uint8_t BufferKind) override;
    bool TakesRecordBuffer() const override { return true; }
    TVDBExprNodeField* AsField() override { return this; }
    bool PeekValue(const void*& Data, int32_t& Size, uint8_t& Type) override;
    uint8_t GetDataType() override;
    int32_t GetDataSize() override { return DataSize; }
    bool CanBeEvaluated(TVDBAO* AO1, TVDBAO* AO2, TVDBCursor* Cursor, uint8_t KeepHidden) override;
    bool UsesOnlyFields(const std::string& FieldNames) override;

    // Binds to a field of a record layout directly (the cursor binding and
    // tests use it).
    void BindToRecordField(int32_t FieldNo, int32_t FieldOffset, uint8_t AdvancedType,
                           int32_t DataSize);

    TVDBCursor* Cursor = nullptr;
    TVDBAO* AO = nullptr;
    const uint8_t* RecordBuffer = nullptr;
    std::string TableName;
    std::string FieldName;
    std::string AOFieldName;
    int32_t FieldNo = -1;
    int32_t FieldOffset = 0;
    uint8_t AdvancedType = 0;
    uint8_t BaseType = 0;
    int32_t DataSize = 0;
    uint8_t IsOuter = 0;
    uint8_t HiddenFlag = 0;

protected:
    std::unique_ptr<TVDBExprNode> CloneShell() const override;

private:
    bool BindToOperator(TVDBAO* Operator);
    // Table field number of this node's field in Cursor (by FieldName, then
    // AOFieldName); -1 when absent or Cursor is nil.
    int32_t FindCursorField(const TVDBCursor* Cursor) const;
    // Finds the field in Cursor's fields and binds to it; false when absent.
    bool BindToCursorField(TVDBCursor* Cursor);
    // Reads the memo of RecordBuffer through Cursor into Value.
    void ReadMemo();
};

class TVDBLastAutoincTable;

// ROWNUM counts its own evaluations from 1; LASTAUTOINC opens its table
// when built (through the service of last_autoinc.h) and reads the table's
// last auto-increment value on each evaluation.
class TVDBExprNodeSystem : public TVDBExprNode {
public:
    TVDBExprNodeSystem(uint8_t Kind, bool InMemory, const std::string& FieldName,
                       const std::string& TableName, const std::string& DatabaseName);

    TVDBVariant& GetDataValue() override;
    uint8_t GetDataType() override;
    int32_t GetDataSize() override { return 0; }

    std::string TableName;
    std::string FieldName;
    std::string DatabaseName;
    uint8_t InMemory = 0;
    uint8_t FieldType = 0;
    int32_t RowCounter = 0;
    // Shared with the copies the parser hands out; closed with the last.
    std::shared_ptr<TVDBLastAutoincTable> Table;

protected:
    std::unique_ptr<TVDBExprNode> CloneShell() const override;
};
