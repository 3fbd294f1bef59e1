// Field and index definitions.
#include "platform/dataset/field_defs.h"

#include "platform/codepage/codepage.h"
#include "platform/dataset/database_error.h"

// Keeps the lists of field and index definitions and answers lookups in them by name or by field
// list. Names are compared through SameText throughout, so one rule decides what counts as the
// same name. Both ways of adding a field definition end in Append, which does the checks, and
// index searches split their field lists with SplitFieldNames before comparing them.
bool SameText(const std::string& A, const std::string& B) {
    return Cp1252SameText(A, B);
}

std::vector<std::string> SplitFieldNames(const std::string& Names) {
    std::vector<std::string> Result;
    std::size_t Pos = 0;
    // Equality is allowed so that an empty last part is still visited; Pos then becomes size + 1
    // and ends the loop.
    while (Pos <= Names.size()) {
        std::size_t End = Names.find(';', Pos);
        if (End == std::string::npos) End = Names.size();
        std::string Part = Names.substr(Pos, End - Pos);
        std::size_t B = Part.find_first_not_of(' ');
        std::size_t E = Part.find_last_not_of(' ');
        // Parts that are empty or all spaces are dropped, and inner spaces stay: "Last Name;
        // City;;" gives "Last Name" and "City".
        if (B != std::string::npos) Result.push_back(Part.substr(B, E - B + 1));
        Pos = End + 1;
    }
    return Result;
}

TFieldDef& TFieldDefs::Add(const std::string& name, TFieldType Type, int Size, bool Required) {
    return Append(name, Type, Size, Required, Find(name) != nullptr);
}

TFieldDef& TFieldDefs::Add(TSameTextIndex& Names, const std::string& name, TFieldType Type,
                           int Size, bool Required) {
    // For adding many fields without scanning the list each time. The caller's index must already
    // hold the names in this list. An empty name is kept out of it and left for Append to report.
    const bool Repeated = !name.empty() && !Names.Add(name, Count());
    return Append(name, Type, Size, Required, Repeated);
}

TFieldDef& TFieldDefs::Append(const std::string& name, TFieldType Type, int Size, bool Required,
                              bool Repeated) {
    if (name.empty()) DatabaseError("Field name missing");
    if (Repeated) DatabaseError("Duplicate field name '" + name + "'");
    if (Size < 0) DatabaseError("Invalid field size for field '" + name + "'");
    // Count() is read before the push, so field numbers start at 1. Each definition has its own
    // allocation, so returned references survive growth of the list, until Clear.
    defs_.push_back(std::make_unique<TFieldDef>(name, Type, Size, Required, Count() + 1));
    return *defs_.back();
}

void TFieldDefs::Clear() {
    defs_.clear();
}

TFieldDef* TFieldDefs::Find(const std::string& name) const {
    for (const auto& Def : defs_)
        if (SameText(Def->Name, name)) return Def.get();
    return nullptr;
}

int TFieldDefs::IndexOf(const std::string& name) const {
    for (std::size_t I = 0; I < defs_.size(); ++I)
        if (SameText(defs_[I]->Name, name)) return static_cast<int>(I);
    return -1;
}

TIndexDef& TIndexDefs::Add(const std::string& name, const std::string& fields,
                           TIndexOptions options) {
    auto Def = std::make_unique<TIndexDef>();
    Def->Name = name;
    Def->Fields = fields;
    Def->Options = options;
    defs_.push_back(std::move(Def));
    return *defs_.back();
}

void TIndexDefs::Clear() {
    defs_.clear();
}

TIndexDef* TIndexDefs::Find(const std::string& name) const {
    for (const auto& Def : defs_)
        if (SameText(Def->Name, name)) return Def.get();
    return nullptr;
}

// Order matters: for "A;B", an index on "A;B;C" is a leading match, while "B;A" is none. An exact
// "A;B" wins even when it comes later in the list.
TIndexDef* TIndexDefs::GetIndexForFields(const std::string& fields, bool CaseInsensitive) const {
    std::vector<std::string> Wanted = SplitFieldNames(fields);
    if (Wanted.empty()) return nullptr;
    // An index whose fields are exactly the wanted ones beats one that only starts with them.
    TIndexDef* Leading = nullptr;
    for (const auto& Def : defs_) {
        if ((Def->Options & ixExpression) != 0) continue;
        // Case handling must agree both ways; a case-insensitive index is not offered to a
        // case-sensitive search.
        if (CaseInsensitive != ((Def->Options & ixCaseInsensitive) != 0)) continue;
        std::vector<std::string> Have = SplitFieldNames(Def->Fields);
        if (Have.size() < Wanted.size()) continue;
        bool Match = true;
        for (std::size_t I = 0; I < Wanted.size() && Match; ++I)
            Match = SameText(Have[I], Wanted[I]);
        if (!Match) continue;
        if (Have.size() == Wanted.size()) return Def.get();
        // Among several longer indexes the first one added is kept.
        if (Leading == nullptr) Leading = Def.get();
    }
    return Leading;
}

TIndexDef& TIndexDefs::FindIndexForFields(const std::string& fields) const {
    TIndexDef* Def = GetIndexForFields(fields);
    // Case-insensitive indexes are tried only after the first search finds nothing. Failing both
    // raises an error, so the dereference below never meets null.
    if (Def == nullptr) Def = GetIndexForFields(fields, true);
    if (Def == nullptr) DatabaseError("No index for fields '" + fields + "'");
    return *Def;
}
