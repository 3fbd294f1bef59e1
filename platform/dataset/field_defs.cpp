// Field and index definitions.
#include "platform/dataset/field_defs.h"

#include "platform/codepage/codepage.h"
#include "platform/dataset/database_error.h"

bool SameText(const std::string& a, const std::string& b) {
    return Cp1252SameText(a, b);
}

std::vector<std::string> SplitFieldNames(const std::string& names) {
    std::vector<std::string> result;
    std::size_t pos = 0;
    while (pos <= names.size()) {
        std::size_t end = names.find(';', pos);
        if (end == std::string::npos) end = names.size();
        std::string part = names.substr(pos, end - pos);
        std::size_t b = part.find_first_not_of(' ');
        std::size_t e = part.find_last_not_of(' ');
        if (b != std::string::npos) result.push_back(part.substr(b, e - b + 1));
        pos = end + 1;
    }
    return result;
}

TFieldDef& TFieldDefs::Add(const std::string& name, TFieldType type, int size, bool required) {
    if (name.empty()) DatabaseError("Field name missing");
    if (Find(name) != nullptr) DatabaseError("Duplicate field name '" + name + "'");
    if (size < 0) DatabaseError("Invalid field size for field '" + name + "'");
    defs_.push_back(std::make_unique<TFieldDef>(name, type, size, required, Count() + 1));
    return *defs_.back();
}

void TFieldDefs::Clear() {
    defs_.clear();
}

TFieldDef* TFieldDefs::Find(const std::string& name) const {
    for (const auto& def : defs_)
        if (SameText(def->Name, name)) return def.get();
    return nullptr;
}

int TFieldDefs::IndexOf(const std::string& name) const {
    for (std::size_t i = 0; i < defs_.size(); ++i)
        if (SameText(defs_[i]->Name, name)) return static_cast<int>(i);
    return -1;
}

TIndexDef& TIndexDefs::Add(const std::string& name, const std::string& fields,
                           TIndexOptions options) {
    auto def = std::make_unique<TIndexDef>();
    def->Name = name;
    def->Fields = fields;
    def->Options = options;
    defs_.push_back(std::move(def));
    return *defs_.back();
}

void TIndexDefs::Clear() {
    defs_.clear();
}

TIndexDef* TIndexDefs::Find(const std::string& name) const {
    for (const auto& def : defs_)
        if (SameText(def->Name, name)) return def.get();
    return nullptr;
}

TIndexDef* TIndexDefs::GetIndexForFields(const std::string& fields, bool caseInsensitive) const {
    std::vector<std::string> wanted = SplitFieldNames(fields);
    if (wanted.empty()) return nullptr;
    // An index whose fields are exactly the wanted ones beats one that only starts with them.
    TIndexDef* leading = nullptr;
    for (const auto& def : defs_) {
        if ((def->Options & ixExpression) != 0) continue;
        if (caseInsensitive != ((def->Options & ixCaseInsensitive) != 0)) continue;
        std::vector<std::string> have = SplitFieldNames(def->Fields);
        if (have.size() < wanted.size()) continue;
        bool match = true;
        for (std::size_t i = 0; i < wanted.size() && match; ++i)
            match = SameText(have[i], wanted[i]);
        if (!match) continue;
        if (have.size() == wanted.size()) return def.get();
        if (leading == nullptr) leading = def.get();
    }
    return leading;
}

TIndexDef& TIndexDefs::FindIndexForFields(const std::string& fields) const {
    TIndexDef* def = GetIndexForFields(fields);
    if (def == nullptr) def = GetIndexForFields(fields, true);
    if (def == nullptr) DatabaseError("No index for fields '" + fields + "'");
    return *def;
}
