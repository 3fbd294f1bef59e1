// Field and index definitions: what a dataset's records hold and which
// orders its indexes give, independent of the field objects bound to them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/codepage/same_text_index.h"
#include "platform/dataset/dataset_types.h"

class TFieldDef {
public:
    TFieldDef(std::string name, TFieldType Type, int size, bool required, int fieldNo)
        : Name(std::move(name)), DataType(Type), Size(size), Required(required), FieldNo(fieldNo) {}

    std::string Name;
    TFieldType DataType;
    int Size;
    bool Required;
    int FieldNo;  // 1-based position among the definitions
    bool ReadOnly = false;
};

class TFieldDefs {
public:
    TFieldDef& Add(const std::string& name, TFieldType Type, int size = 0, bool required = false);
    // Add for a list filled all at once: Names holds every name of the list
    // (the caller keeps it from the list's clearing on, and this adds the
    // new one), so the check for a repeated name is no pass over the list.
    TFieldDef& Add(TSameTextIndex& Names, const std::string& name, TFieldType Type, int size = 0,
                   bool required = false);
    void Clear();
    // Room for Count definitions, for a list filled all at once.
    void Reserve(int count) { defs_.reserve(static_cast<std::size_t>(count)); }
    // Exchanges the definitions; Updated stays with each list.
    void Swap(TFieldDefs& Other) noexcept { defs_.swap(Other.defs_); }
    int Count() const { return static_cast<int>(defs_.size()); }
    TFieldDef& operator[](int Index) { return *defs_.at(static_cast<std::size_t>(Index)); }
    const TFieldDef& operator[](int Index) const {
        return *defs_.at(static_cast<std::size_t>(Index));
    }
    // Names compare ignoring case.
    TFieldDef* Find(const std::string& name) const;
    int IndexOf(const std::string& name) const;

    // False until the dataset has loaded the definitions from its source.
    bool Updated = false;

private:
    TFieldDef& Append(const std::string& name, TFieldType Type, int size, bool required,
                      bool Repeated);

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
    void Swap(TIndexDefs& Other) noexcept { defs_.swap(Other.defs_); }
    int Count() const { return static_cast<int>(defs_.size()); }
    TIndexDef& operator[](int Index) { return *defs_.at(static_cast<std::size_t>(Index)); }
    const TIndexDef& operator[](int Index) const {
        return *defs_.at(static_cast<std::size_t>(Index));
    }
    TIndexDef* Find(const std::string& name) const;

    // The index whose leading fields are the given ones (ignoring case), or
    // null. FindIndexForFields raises "No index for fields '%s'" instead.
    TIndexDef* GetIndexForFields(const std::string& fields, bool CaseInsensitive = false) const;
    TIndexDef& FindIndexForFields(const std::string& fields) const;

    bool Updated = false;

private:
    std::vector<std::unique_ptr<TIndexDef>> defs_;
};

// Splits "A;B; C" into its names, blanks trimmed, empty names left out.
std::vector<std::string> SplitFieldNames(const std::string& Names);
bool SameText(const std::string& A, const std::string& B);
