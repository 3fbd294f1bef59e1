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
    TParam(std::string name, TFieldType Type, TParamType paramType)
        : Name(std::move(name)), DataType(Type), ParamType(paramType) {}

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
    void SetAsString(const std::string& V) { SetTyped(ftString, TVariant(V)); }
    std::int32_t AsInteger() const {
        return static_cast<std::int32_t>(ConvertVariant([&] { return value_.AsInteger(); }));
    }
    void SetAsInteger(std::int32_t V) { SetTyped(ftInteger, TVariant(V)); }
    double AsFloat() const {
        return ConvertVariant([&] { return value_.AsFloat(); });
    }
    void SetAsFloat(double V) { SetTyped(ftFloat, TVariant(V)); }
    double AsDateTime() const { return AsFloat(); }
    void SetAsDateTime(double V) { SetTyped(ftDateTime, TVariant::DateTime(V)); }
    bool AsBoolean() const {
        return ConvertVariant([&] { return value_.AsBoolean(); });
    }
    void SetAsBoolean(bool V) { SetTyped(ftBoolean, TVariant(V)); }

    // Name, type and value of the field's current record (a null field raises).
    void AssignField(TField* Field);
    // Type of the field, the given value.
    void AssignFieldValue(TField* Field, const TVariant& value);

private:
    void SetTyped(TFieldType Type, const TVariant& value);
    TVariant value_;
};

class TParams {
public:
    explicit TParams(TComponent* Owner = nullptr) : owner_(Owner) {}
    TParams(const TParams&) = delete;
    TParams& operator=(const TParams&) = delete;

    TParam& CreateParam(TFieldType Type, const std::string& name, TParamType paramType);
    int Count() const { return static_cast<int>(items_.size()); }
    bool IsEmpty() const { return items_.empty(); }
    TParam& operator[](int Index) { return *items_.at(static_cast<std::size_t>(Index)); }
    const TParam& operator[](int Index) const {
        return *items_.at(static_cast<std::size_t>(Index));
    }
    // Names compare ignoring case.
    TParam* FindParam(const std::string& name) const;
    TParam& ParamByName(const std::string& name) const;
    void Clear() { items_.clear(); }

    // Copies every parameter of `source`.
    void Assign(const TParams& Source);
    // Takes value, type and bound flag from the same-named parameters of `source`.
    void AssignValues(const TParams& Source);

    // Finds the ":name" markers of `sql` (not in quotes, brackets or
    // comments; ':"name"' quotes a name; "::" stands for one colon) and
    // returns the text with each marker replaced by "?". With doCreate each
    // name not yet in the list becomes an input parameter of unknown type.
    std::string ParseSQL(const std::string& Sql, bool DoCreate);

private:
    TComponent* owner_;
    std::vector<std::unique_ptr<TParam>> items_;
};
