// The extended field and index definition lists.
#include "db/components/local/adv_defs.h"

#include <algorithm>
#include <cctype>

#include "db/foundation/errors/exception.h"

// The copy is written member by member, so a member added to the class must be added here too, or
// it silently keeps its old value.
void TVDBAdvFieldDef::Assign(const TVDBAdvFieldDef& Source) {
    if (&Source == this) return;
    Name = Source.Name;
    FieldID = Source.FieldID;
    DataType = Source.DataType;
    Required = Source.Required;
    Size = Source.Size;
    DefaultValue.Assign(Source.DefaultValue, true);
    MinValue.Assign(Source.MinValue, true);
    MaxValue.Assign(Source.MaxValue, true);
    AutoincIncrement = Source.AutoincIncrement;
    AutoincInitialValue = Source.AutoincInitialValue;
    AutoincMinValue = Source.AutoincMinValue;
    AutoincMaxValue = Source.AutoincMaxValue;
    AutoincCycled = Source.AutoincCycled;
    BlobCompressionAlgorithm = Source.BlobCompressionAlgorithm;
    BlobCompressionMode = Source.BlobCompressionMode;
    BlobBlockSize = Source.BlobBlockSize;
}

// Each definition has its own heap block, so the returned reference stays valid while the list
// grows, until that definition is removed.
TVDBAdvFieldDef& TVDBAdvFieldDefs::AddFieldDef() {
    Items.push_back(std::make_unique<TVDBAdvFieldDef>());
    return *Items.back();
}

void TVDBAdvFieldDefs::Resize(int32_t Count) {
    const auto Wanted = static_cast<size_t>(std::max(Count, 0));
    // Only shrinks: growing a vector of unique_ptr with resize would append null pointers, which
    // GetItem would then dereference. A list of 6 resized to 4 loses its last two, and a list of 1
    // gets three new ones from the loop below.
    if (Items.size() > Wanted) Items.resize(Wanted);
    Items.reserve(Wanted);
    while (Items.size() < Wanted) Items.push_back(std::make_unique<TVDBAdvFieldDef>());
}

// A linear search whose first match wins. The list still owns the result, and null means that no
// definition has the name.
TVDBAdvFieldDef* TVDBAdvFieldDefs::FindByName(const std::string& Name) const {
    for (const auto& Item : Items) {
        if (SameText(Item->Name, Name)) return Item.get();
    }
    return nullptr;
}

void TVDBAdvFieldDefs::DeleteByName(const std::string& Name) {
    auto It = std::find_if(Items.begin(), Items.end(),
                           [&](const auto& Item) { return SameText(Item->Name, Name); });
    if (It == Items.end()) {
        throw EVDBException::CreateFmt(VDBError::AdvFieldNotFound, "Field '%s' not found", Name);
    }
    Items.erase(It);
}

void TVDBAdvFieldDefs::Assign(const TVDBAdvFieldDefs& Source) {
    // Without this test, assigning a list to itself would clear the source before it is copied.
    if (&Source == this) return;
    Clear();
    for (const auto& Item : Source.Items) AddFieldDef().Assign(*Item);
}

TVDBAdvIndexDef& TVDBAdvIndexDefs::AddIndexDef() {
    Items.push_back(std::make_unique<TVDBAdvIndexDef>());
    return *Items.back();
}

void TVDBAdvIndexDefs::Assign(const TVDBAdvIndexDefs& Source, bool SkipTemporary) {
    if (&Source == this) return;
    Clear();
    for (const auto& Item : Source.Items) {
        if (SkipTemporary) {
            std::string Upper = Item->Name;
            // Works on a copy, so the kept name retains its letter case. The unsigned char
            // parameter matters because toupper is undefined for negative values.
            std::transform(Upper.begin(), Upper.end(), Upper.begin(),
                           [](unsigned char C) { return static_cast<char>(std::toupper(C)); });
            // Either sign is enough: an unflagged index named "my_Temporary_1" is skipped as well.
            if (Item->Temporary || Upper.find("TEMPORARY") != std::string::npos) continue;
        }
        AddIndexDef().Assign(*Item);
    }
}
