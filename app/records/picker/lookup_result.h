// TLookuptableResult: the fields of the row last chosen in the record
// picker, by name. One instance, LookupResult, serves the program; the
// picker empties it at every call and fills it when a row is confirmed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/variant/variant.h"

class TLookuptableResult {
public:
    // Empties both arrays and sizes them to Count entries (a negative Count
    // to none).
    void Init(int32_t Count);
    // Stores one entry; an index outside 0 .. count-1 is ignored, so a
    // caller that counts one too far writes nothing.
    void SetItem(int32_t Index, const TVariant& Name, const TVariant& Value);
    // The value, as text, of the first field whose name matches Name after
    // both went through UpperTransliterate; empty when none does.
    std::string GetValue(std::string_view Name) const;

    int32_t Count() const { return static_cast<int32_t>(Names_.size()); }
    const std::vector<TVariant>& Names() const { return Names_; }
    const std::vector<TVariant>& Values() const { return Values_; }

private:
    std::vector<TVariant> Names_;
    std::vector<TVariant> Values_;
};

// The program's one result.
TLookuptableResult& LookupResult();
