// The named parameter values a query hands to the SQL text it runs.
//
// The lexer resolves ":name" markers by name and "?" markers by position
// against this list, copying each value into the token, so a later change of
// an entry never reaches an already scanned text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/foundation/values/vdb_variant.h"

class TVDBSQLParam : public TVDBVariant {
public:
    std::string Name;
};

class TVDBSQLParams {
public:
    TVDBSQLParams() = default;
    TVDBSQLParams(const TVDBSQLParams&) = delete;
    TVDBSQLParams& operator=(const TVDBSQLParams&) = delete;

    // A new Null parameter at the end of the list; the caller names and sets it.
    TVDBSQLParam* AddParam();
    void Clear() { Params.clear(); }
    int32_t Count() const { return static_cast<int32_t>(Params.size()); }
    // Nil outside the list.
    TVDBSQLParam* GetParam(int32_t Index) const;
    // The first parameter whose name equals Name when both are upper-cased
    // (CP1252); nil when none.
    TVDBSQLParam* FindParam(const std::string& Name) const;

private:
    std::vector<std::unique_ptr<TVDBSQLParam>> Params;
};
