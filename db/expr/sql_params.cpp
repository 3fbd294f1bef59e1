// The parameter list of an SQL text.
#include "db/expr/sql_params.h"

#include "platform/codepage/codepage.h"

// Stores each parameter as its own heap object, so pointers handed out survive growth of the list
// but not its clearing; lookups by index or name give null when nothing matches.
TVDBSQLParam* TVDBSQLParams::AddParam() {
    Params.push_back(std::make_unique<TVDBSQLParam>());
    return Params.back().get();
}

TVDBSQLParam* TVDBSQLParams::GetParam(int32_t Index) const {
    if (Index < 0 || Index >= Count()) return nullptr;
    return Params[static_cast<size_t>(Index)].get();
}

TVDBSQLParam* TVDBSQLParams::FindParam(const std::string& Name) const {
    const std::string Wanted = Cp1252UpperCase(Name);
    for (const auto& Param : Params) {
        if (Cp1252UpperCase(Param->Name) == Wanted) return Param.get();
    }
    return nullptr;
}
