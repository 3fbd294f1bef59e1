// The language texts read from the language database.
#include "app/lang/lang_database.h"

#include <exception>

#include "db/components/database/database_component.h"
#include "db/components/datasets/vdb_table.h"
#include "platform/dataset/field.h"

TLangDatabase::TLangDatabase(std::string FileName) : FileName_(std::move(FileName)) {}

TLangDatabase::~TLangDatabase() {
    // The table goes before the database it belongs to.
    Table_.reset();
    Database_.reset();
}

bool TLangDatabase::IsOpen() const {
    return Table_ && Table_->Active();
}

std::optional<std::string> TLangDatabase::Open() {
    if (IsOpen()) return std::nullopt;
    try {
        if (!Database_) {
            Database_ = std::make_unique<TVDBDatabase>();
            Database_->SetName("vdblang");
            Database_->SetDatabaseName(kLangDatabaseName);
            Database_->SetSessionName("Default");
            Database_->Exclusive = false;
            Database_->MultiUser = false;
            Database_->MaxConnections = 500;
        }
        if (!Database_->GetConnected()) {
            Database_->SetDatabaseFileName(FileName_);
            Database_->Open();
        }
        if (!Table_) {
            Table_ = std::make_unique<TVDBTable>();
            Table_->SetName("TableItem");
            Table_->SetDatabaseName(kLangDatabaseName);
            Table_->SetSessionName("Default");
            Table_->SetTableName(kLangTableName);
            Table_->SetIndexFieldNames(kLangIndexFields);
        }
        Table_->Open();
        return std::nullopt;
    } catch (const std::exception& E) {
        Table_.reset();
        if (Database_ && Database_->GetConnected()) Database_->Close();
        return FileName_ + ": " + E.what();
    }
}

const TLangRecord* TLangDatabase::FindKey(std::string_view WindowId, std::string_view ID) const {
    // A store that cannot open has no texts; the windows keep their design
    // texts. The opening error was reported by whoever installed the store.
    if (!IsOpen() && const_cast<TLangDatabase*>(this)->Open()) return nullptr;
    // Texts longer than a key field cannot be stored, so cannot be found.
    if (WindowId.size() > kLangWindowIdSize || ID.size() > kLangTextSize) return nullptr;
    try {
        Table_->CancelRange();
        if (!Table_->FindKey({TVariant(std::string(WindowId)), TVariant(std::string(ID))}))
            return nullptr;
        Found_.windowID = Table_->FieldByName("windowID")->AsString();
        Found_.ID = Table_->FieldByName("ID")->AsString();
        Found_.DE = Table_->FieldByName("DE")->AsString();
        Found_.EN = Table_->FieldByName("EN")->AsString();
        Found_.IT = Table_->FieldByName("IT")->AsString();
        Found_.SP = Table_->FieldByName("SP")->AsString();
        return &Found_;
    } catch (const std::exception&) {
        return nullptr;
    }
}
