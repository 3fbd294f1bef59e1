// The session's databases: opening by alias, reference counts, lookups and
// closing them all when the session goes inactive.
#include <algorithm>
#include <memory>

#include "db/components/database/database_component.h"
#include "db/components/database/session_component.h"
#include "platform/dataset/field_defs.h"

TVDBDatabase* TVDBSession::OpenDatabase(const std::string& DatabaseName, TComponent* Owner) {
    TVDBSessionLockScope Lock(*this);
    TVDBDatabase* Database = FindDatabaseForOwner(DatabaseName, Owner);
    // A database made here that does not open is freed again.
    std::unique_ptr<TVDBDatabase> Made;
    if (Database == nullptr) {
        Made = std::make_unique<TVDBDatabase>(this);
        Made->SetDatabaseName(DatabaseName);
        Made->SetKeepConnection(KeepConnections);
        Made->SessionCreated = true;
        Made->SilentMode = true;
        Database = Made.get();
    }
    Database->Open();
    ++Database->RefCount;
    // Listed in Databases: the session frees it when its last user closes
    // it or the session closes them all.
    Made.release();
    return Database;
}

void TVDBSession::CloseDatabase(TVDBDatabase* Database) {
    if (Database == nullptr) return;
    if (Database->RefCount > 0) --Database->RefCount;
    if (Database->RefCount != 0 || Database->KeepConnection || Database->Closing) return;
    if (!Database->SessionCreated) {
        Database->Close();
    } else if (!Database->Destroying()) {
        delete Database;
    }
}

TVDBDatabase* TVDBSession::FindDatabase(const std::string& Name) {
    for (TVDBDatabase* Database : Databases) {
        if ((!Database->DatabaseName.empty() || Database->SessionCreated) &&
            SameText(Database->DatabaseName, Name)) {
            return Database;
        }
    }
    return nullptr;
}

TVDBDatabase* TVDBSession::FindDatabaseForOwner(const std::string& Name, TComponent* Owner) {
    if (Owner != nullptr) {
        for (TVDBDatabase* Database : Databases) {
            if (Database->Owner() == Owner && Database->HandleShared &&
                SameText(Database->DatabaseName, Name)) {
                return Database;
            }
        }
    }
    return FindDatabase(Name);
}

std::shared_ptr<TVDBLocalSession> TVDBSession::FindSharedHandle(const std::string& DatabaseName) {
    for (TVDBDatabase* Database : Databases) {
        if (Database->Handle && Database->HandleShared &&
            SameText(Database->DatabaseName, DatabaseName)) {
            return Database->Handle;
        }
    }
    return nullptr;
}

void TVDBSession::AddDatabase(TVDBDatabase* Database) {
    Databases.push_back(Database);
    DatabaseNotify(2, Database);
}

void TVDBSession::RemoveDatabase(TVDBDatabase* Database) {
    Databases.erase(std::remove(Databases.begin(), Databases.end(), Database), Databases.end());
    DatabaseNotify(3, Database);
}

void TVDBSession::DatabaseNotify(int Event, TVDBDatabase* Param) {
    if (OnDatabaseNotify) OnDatabaseNotify(Event, Param);
}

void TVDBSession::CloseAllDatabases() {
    // The databases the session made are freed (and leave the list); the
    // ones placed on forms are only closed.
    for (size_t I = Databases.size(); I-- > 0;) {
        if (I >= Databases.size()) continue;
        TVDBDatabase* Database = Databases[I];
        if (Database->SessionCreated) {
            if (!Database->Destroying()) delete Database;
        } else {
            Database->Close();
        }
    }
}
