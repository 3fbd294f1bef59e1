// The in-memory language table and the record's language columns.
#include "app/lang/lang_store.h"

#include "platform/codepage/codepage.h"

const std::string* TLangRecord::Column(std::string_view LangCode) const {
    if (LangCode == "DE") return &DE;
    if (LangCode == "EN") return &EN;
    if (LangCode == "IT") return &IT;
    if (LangCode == "SP") return &SP;
    return nullptr;
}

TLangTable::TKey TLangTable::KeyOf(std::string_view windowID, std::string_view ID) {
    return {Cp1252UpperCase(windowID), Cp1252UpperCase(ID)};
}

const TLangRecord* TLangTable::FindKey(std::string_view windowID, std::string_view ID) const {
    auto found = Records_.find(KeyOf(windowID, ID));
    return found == Records_.end() ? nullptr : &found->second;
}

bool TLangTable::Add(TLangRecord Record) {
    TKey key = KeyOf(Record.windowID, Record.ID);
    return Records_.emplace(std::move(key), std::move(Record)).second;
}
