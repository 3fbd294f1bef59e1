// TSameTextIndex: names as Cp1252SameText compares them (letter case
// ignored, same length), each with the first position it was added at.
//
// Lists of fields are searched by name once per entry while they are built
// or bound; a pass over the list for each name makes a select list of
// thousands of entries cost millions of comparisons. Built once per such
// operation, the index answers each name at once. Two names are the same
// text exactly when their upper-cased forms are equal, so the upper-cased
// form is the key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/codepage/codepage.h"

class TSameTextIndex {
public:
    void Reserve(std::size_t Count) { Positions.reserve(Count); }
    // Keeps the first position a name was added at; true when the name was
    // new.
    bool Add(std::string_view Name, int32_t Position) {
        return Positions.emplace(Cp1252UpperCase(Name), Position).second;
    }
    // The first position Name was added at, or -1.
    int32_t Find(std::string_view Name) const {
        const auto Found = Positions.find(Cp1252UpperCase(Name));
        return Found == Positions.end() ? -1 : Found->second;
    }
    bool Contains(std::string_view Name) const { return Find(Name) >= 0; }
    void Clear() { Positions.clear(); }

private:
    std::unordered_map<std::string, int32_t> Positions;
};
