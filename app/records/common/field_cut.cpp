// See field_cut.h.
#include "app/records/common/field_cut.h"

#include "platform/dataset/dataset.h"
#include "platform/dataset/field.h"

// Size counts bytes, and 0 or less means no limit: at size 4, "Maier" is stored as "Maie" and true
// returned.
bool SetFieldCut(TDataSet& Set, const char* Name, const std::string& Value) {
    TField* F = Set.FieldByName(Name);
    const int Size = F->Size();
    const bool Cut = Size > 0 && static_cast<int>(Value.size()) > Size;
    F->SetAsString(Cut ? Value.substr(0, static_cast<size_t>(Size)) : Value);
    return Cut;
}
