// Field and index definitions: what a dataset's records hold and which
// orders its indexes give, independent of the field objects bound to them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/dataset/dataset_types.h"

class TFieldDef {
public:
    TFieldDef(std::string name, TFieldType type, int size, bool required, int fieldNo)
        : Name(std::move(name)), DataType(type), Size(size), Required(required), FieldNo(fieldNo) {}

    std::string Name;
    TFieldType DataType;
    int Size;
    bool Required;
    int FieldNo;  // 1-based position among the definitions
    bool ReadOnly = false;
};

class TFieldDefs {
public:
    TFieldDef& Add(const std::string& name, TFieldType type, int size = 0, bool required = false);
    void Clear();
    // Room for Count definitions, for a list filled all at once.
    void Reserve(int count) { defs_.reserve(static_cast<std::size_t>(count)); }
    // Exchanges the definitions; Updated stays with each list.
    void Swap(TFieldDefs& other) noexcept { defs_.swap(other.defs_); }
    int Count() const { return static_cast<int>(defs_.size()); }
    TFieldDef& operator[](int index) { return *defs_.at(static_cast<std::size_t>(index)); }
    const TFieldDef& operator[](int index) const {
        return *defs_.at(static_cast<std::size_t>(index));
    }
    // Names compare ignoring case.
    TFieldDef* Find(const std::string& name) const;
    int IndexOf(const std::string& name) const;

    // False until the dataset has loaded the definitions from its source.
    bool Updated = false;

private:
    std::vector<std::unique_ptr<TFieldDef>> defs_;
};

enum TIndexOption : unsigned {
    ixPrimary = 1,
    ixUnique = 2,
    ixDescending = 4,
    ixCaseInsensitive = 8,
    ixExpression = 16
};
using TIndexOptions = unsigned;

class TIndexDef {
public:
    std::string Name;
    std::string Fields;  // ";"-separated, in key order
    TIndexOptions Options = 0;
    std::string DescFields;     // fields sorted descending (";"-separated)
    std::string CaseInsFields;  // fields compared ignoring case
};

class TIndexDefs {
public:
    TIndexDef& Add(const std::string& name, const std::string& fields, TIndexOptions options = 0);
    void Clear();
    // Exchanges the definitions; Updated stays with each list.
    void Swap(TIndexDefs& other) noexcept { defs_.swap(other.defs_); }
    int Count() const { return static_cast<int>(defs_.size()); }
    TIndexDef& operator[](int index) { return *defs_.at(static_cast<std::size_t>(index)); }
    const TIndexDef& operator[](int index) const {
        return *defs_.at(static_cast<std::size_t>(index));
    }
    TIndexDef* Find(const std::string& name) const;

    // The index whose leading fields are the given ones (ignoring case), or
    // null. FindIndexForFields raises "No index for fields '%s'" instead.
    TIndexDef* GetIndexForFields(const std::string& fields, bool caseInsensitive = false) const;
    TIndexDef& FindIndexForFields(const std::string& fields) const;

    bool Updated = false;

private:
    std::vector<std::unique_ptr<TIndexDef>> defs_;
};

// Splits "A;B; C" into its names, blanks trimmed, empty names left out.
std::vector<std::string> SplitFieldNames(const std::string& names);
bool SameText(const std::string& a, const std::string& b);
