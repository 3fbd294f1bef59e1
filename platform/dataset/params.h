// Parameters of an SQL text: TParam and TParams, and ParseSQL, which finds
// the ":name" markers of a text.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/dataset/database_error.h"
#include "platform/dataset/dataset_types.h"
#include "platform/variant/variant.h"

class TComponent;
class TField;

// Scoped: the storage engine has page types of the same names.
enum class TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

class TParam {
public:
    TParam(std::string name, TFieldType type, TParamType paramType)
        : Name(std::move(name)), DataType(type), ParamType(paramType) {}

    std::string Name;
    TFieldType DataType;
    TParamType ParamType;
    // Set when a value was given; a query fills unbound parameters from its master.
    bool Bound = false;

    const TVariant& Value() const { return value_; }
    // Takes the value, and its type when the parameter has none yet.
    void SetValue(const TVariant& value);
    bool IsNull() const { return value_.IsNull(); }
    void Clear();

    std::string AsString() const {
        return ConvertVariant([&] { return value_.AsString(); });
    }
    void SetAsString(const std::string& v) { SetTyped(ftString, TVariant(v)); }
    std::int32_t AsInteger() const {
        return static_cast<std::int32_t>(ConvertVariant([&] { return value_.AsInteger(); }));
    }
    void SetAsInteger(std::int32_t v) { SetTyped(ftInteger, TVariant(v)); }
    double AsFloat() const {
        return ConvertVariant([&] { return value_.AsFloat(); });
    }
    void SetAsFloat(double v) { SetTyped(ftFloat, TVariant(v)); }
    double AsDateTime() const { return AsFloat(); }
    void SetAsDateTime(double v) { SetTyped(ftDateTime, TVariant::DateTime(v)); }
    bool AsBoolean() const {
        return ConvertVariant([&] { return value_.AsBoolean(); });
    }
    void SetAsBoolean(bool v) { SetTyped(ftBoolean, TVariant(v)); }

    // Name, type and value of the field's current record (a null field raises).
    void AssignField(TField* field);
    // Type of the field, the given value.
    void AssignFieldValue(TField* field, const TVariant& value);

private:
    void SetTyped(TFieldType type, const TVariant& value);
    TVariant value_;
};

class TParams {
public:
    explicit TParams(TComponent* owner = nullptr) : owner_(owner) {}
    TParams(const TParams&) = delete;
    TParams& operator=(const TParams&) = delete;

    TParam& CreateParam(TFieldType type, const std::string& name, TParamType paramType);
    int Count() const { return static_cast<int>(items_.size()); }
    bool IsEmpty() const { return items_.empty(); }
    TParam& operator[](int index) { return *items_.at(static_cast<std::size_t>(index)); }
    const TParam& operator[](int index) const {
        return *items_.at(static_cast<std::size_t>(index));
    }
    // Names compare ignoring case.
    TParam* FindParam(const std::string& name) const;
    TParam& ParamByName(const std::string& name) const;
    void Clear() { items_.clear(); }

    // Copies every parameter of `source`.
    void Assign(const TParams& source);
    // Takes value, type and bound flag from the same-named parameters of `source`.
    void AssignValues(const TParams& source);

    // Finds the ":name" markers of `sql` (not in quotes, brackets or
    // comments; ':"name"' quotes a name; "::" stands for one colon) and
    // returns the text with each marker replaced by "?". With doCreate each
    // name not yet in the list becomes an input parameter of unknown type.
    std::string ParseSQL(const std::string& sql, bool doCreate);

private:
    TComponent* owner_;
    std::vector<std::unique_ptr<TParam>> items_;
};
