// TVDBAO: what expression nodes need of a relational operator.
//
// The relational operators sit above this library, so a field reference
// evaluated over an operator's rows reaches it only through this abstract
// class; db/sql/operators derives its operator base from it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TVDBSQLExpression;
class TVDBVariant;

class TVDBAO {
public:
    virtual ~TVDBAO() = default;

    // Counts the result fields that FieldName (qualified by TableName when
    // not empty) names, appending their numbers to Result when given. A
    // field found is unhidden when Unhide is set and KeepHidden is not.
    virtual int32_t FindField(const std::string& FieldName, const std::string& TableName,
                              bool OnlyVisible, bool KeepHidden, std::vector<int32_t>* Result,
                              bool Unhide) = 0;
    // The current row's value of result field FieldNo.
    virtual void GetFieldValue(TVDBVariant& Value, int32_t FieldNo, bool AllowHidden) = 0;
    // The current row's value of result field FieldNo where it lies in a
    // record buffer (Data nil for Null), valid until the row moves; false
    // where there is no such place, and GetFieldValue reads it.
    virtual bool PeekStoredValue(int32_t /*FieldNo*/, const void*& /*Data*/, int32_t& /*Size*/,
                                 uint8_t& /*BaseType*/) {
        return false;
    }
    virtual std::string GetFieldName(int32_t FieldNo) const = 0;
    virtual uint8_t GetFieldAdvancedType(int32_t FieldNo) const = 0;
    virtual int32_t GetFieldDataSize(int32_t FieldNo) const = 0;

    // The operator tree, for pushing conditions down: the inputs (nil where
    // the operator has none) and whether the operator is an outer join,
    // whose inputs must see every row and so take no condition.
    virtual TVDBAO* GetLeftInput() const { return nullptr; }
    virtual TVDBAO* GetRightInput() const { return nullptr; }
    virtual bool IsOuterJoin() const { return false; }
    // The grouping operator, the only one where an aggregate can be worked
    // out (it alone sees each group's rows together).
    virtual bool IsGroupByOperator() const { return false; }
    // ANDs Condition into the operator's own condition and takes it over.
    virtual void MergeCondition(std::unique_ptr<TVDBSQLExpression> Condition) = 0;
};
