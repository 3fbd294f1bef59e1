// The language texts read from the language database.
//
// The texts live in the table "Component" of QL730Lang.vdb in the program
// folder, one record per window and text ID with one column per language,
// keyed by (windowID; ID) without regard to case. The database opens on the
// first lookup and stays open for the program's life, as every window looks
// its texts up one after another in the GUI thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/lang/lang_store.h"

class TVDBDatabase;
class TVDBTable;

// The alias under which the language database is known to the engine.
inline constexpr const char* kLangDatabaseName = "vdblang";
// The language table and the index fields it is searched by.
inline constexpr const char* kLangTableName = "Component";
inline constexpr const char* kLangIndexFields = "windowID;ID";

class TLangDatabase : public TLangTextStore {
public:
    // FileName: the path of QL730Lang.vdb. Nothing is opened yet.
    explicit TLangDatabase(std::string FileName);
    ~TLangDatabase() override;
    TLangDatabase(const TLangDatabase&) = delete;
    TLangDatabase& operator=(const TLangDatabase&) = delete;

    // Connects the database and opens the table. On a fault returns the
    // database's error (naming the file) and stays closed; the next call
    // tries again.
    std::optional<std::string> Open();
    bool IsOpen() const;

    // The database component (alias kLangDatabaseName), made on the first
    // Open; the language editor's table uses it, and closes and reopens it
    // to send the file by mail. Null before the first Open.
    TVDBDatabase* Database() const { return Database_.get(); }

    // The record of (windowID, ID); null when there is none or the
    // database cannot be opened. The record stays valid until the next call.
    const TLangRecord* FindKey(std::string_view WindowId, std::string_view ID) const override;

private:
    std::string FileName_;
    std::unique_ptr<TVDBDatabase> Database_;
    std::unique_ptr<TVDBTable> Table_;
    mutable TLangRecord Found_;
};
