// TVDBAO: what expression nodes need of a relational operator.
//
// The relational operators sit above this library, so a field reference
// evaluated over an operator's rows reaches it only through this abstract
// class; db/sql/relational derives its operator base from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
    virtual std::string GetFieldName(int32_t FieldNo) const = 0;
    virtual uint8_t GetFieldAdvancedType(int32_t FieldNo) const = 0;
    virtual int32_t GetFieldDataSize(int32_t FieldNo) const = 0;
};
