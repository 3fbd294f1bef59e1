// The in-memory language table and the record's language columns.
#include "app/lang/lang_store.h"

#include "platform/codepage/codepage.h"

// The match is exact: "de" gives null, and CurrentText then goes on to English.
const std::string* TLangRecord::Column(std::string_view LangCode) const {
    if (LangCode == "DE") return &DE;
    if (LangCode == "EN") return &EN;
    if (LangCode == "IT") return &IT;
    if (LangCode == "SP") return &SP;
    return nullptr;
}

// Add and FindKey both build their keys here, so "FormMain" and "formmain" meet as "FORMMAIN".
TLangTable::TKey TLangTable::KeyOf(std::string_view WindowId, std::string_view ID) {
    return {Cp1252UpperCase(WindowId), Cp1252UpperCase(ID)};
}

const TLangRecord* TLangTable::FindKey(std::string_view WindowId, std::string_view ID) const {
    auto Found = Records_.find(KeyOf(WindowId, ID));
    return Found == Records_.end() ? nullptr : &Found->second;
}

bool TLangTable::Add(TLangRecord Record) {
    // The key is built first, because the next line moves Record away.
    TKey Key = KeyOf(Record.windowID, Record.ID);
    return Records_.emplace(std::move(Key), std::move(Record)).second;
}
