// The language texts as records: one per window and text ID, one text per
// interface language, and the store that finds a record by its key.
//
// Every window and message reads its texts through TLangTextStore, so the
// texts can come from the language database's table or from the text source
// under data/ without the lookup knowing which. Texts are CP1252, as
// everywhere behind the widgets.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// Field sizes of the language table: what a record may hold.
inline constexpr std::size_t kLangWindowIdSize = 60;
inline constexpr std::size_t kLangTextSize = 120;  // ID and each language

struct TLangRecord {
    std::string windowID;
    std::string ID;
    std::string DE;
    std::string EN;
    std::string IT;
    std::string SP;

    // The column named by a language code (DE, EN, IT, SP); null for any
    // other code.
    const std::string* Column(std::string_view LangCode) const;
};

class TLangTextStore {
public:
    virtual ~TLangTextStore() = default;
    // The record of (windowID, ID), both compared without regard to case;
    // null when there is none.
    virtual const TLangRecord* FindKey(std::string_view WindowId, std::string_view ID) const = 0;
};

// A store held in memory, keyed as the table's primary index: two keys that
// differ only in the case of their letters are the same key.
class TLangTable : public TLangTextStore {
public:
    const TLangRecord* FindKey(std::string_view WindowId, std::string_view ID) const override;
    // Adds a record; false (and nothing added) when its key is taken.
    bool Add(TLangRecord Record);
    std::size_t Size() const { return Records_.size(); }
    // The records in key order.
    template <typename Visit>
    void ForEach(Visit&& visit) const {
        for (const auto& Entry : Records_) visit(Entry.second);
    }

private:
    using TKey = std::pair<std::string, std::string>;
    static TKey KeyOf(std::string_view WindowId, std::string_view ID);
    std::map<TKey, TLangRecord> Records_;
};
