// The chosen row's fields by name.
#include "app/records/picker/lookup_result.h"

#include "app/base/text/text_helpers.h"

// Keeps a row as two arrays of equal length, joined by index: Init clears and sizes both, SetItem
// fills one slot, and GetValue walks the names in order, so the first of two equal names wins.
void TLookuptableResult::Init(int32_t Count) {
    Names_.assign(static_cast<size_t>(Count > 0 ? Count : 0), TVariant());
    Values_.assign(Names_.size(), TVariant());
}

void TLookuptableResult::SetItem(int32_t Index, const TVariant& Name, const TVariant& Value) {
    if (Index < 0 || Index >= Count()) return;
    Names_[static_cast<size_t>(Index)] = Name;
    Values_[static_cast<size_t>(Index)] = Value;
}

std::string TLookuptableResult::GetValue(std::string_view Name) const {
    const std::string Wanted = UpperTransliterate(Name);
    for (size_t I = 0; I < Names_.size(); ++I) {
        // A null name is passed over before it is converted, so it cannot match even an empty
        // Name.
        if (Names_[I].IsNull()) continue;
        if (UpperTransliterate(Names_[I].AsString()) == Wanted) return Values_[I].AsString();
    }
    return std::string();
}

TLookuptableResult& LookupResult() {
    static TLookuptableResult Result;
    return Result;
}
