// The engine dataset's answers to a provider: SQL support, the quote
// character, provider transactions on the dataset's database and record
// updates through OnUpdateRecord.
#include "db/components/database_component.h"
#include "db/components/vdb_dataset.h"
#include "db/storage/table/cursor.h"
#include "db/storage/table/session.h"

// Answers a provider that applies changes through this dataset. PSStartTransaction and
// PSEndTransaction form a pair: the Provider flag is raised before the transaction starts and
// lowered once it ends, whether by commit or rollback.
char TVDBDataSet::PSGetQuoteChar() const {
    return '`';
}

bool TVDBDataSet::PSInTransaction() const {
    return Cursor != nullptr && Cursor->Session != nullptr && Cursor->Session->InTransaction;
}

void TVDBDataSet::PSReset() {
    if (!Active()) return;
    Close();
    Open();
}

bool TVDBDataSet::PSUpdateRecord(TUpdateKind UpdateKind, TDataSet& Delta) {
    if (!OnUpdateRecord) return false;
    // A handler that leaves Action alone has not applied the record; only uaApplied counts as
    // success.
    TUpdateAction Action = uaFail;
    OnUpdateRecord(Delta, UpdateKind, Action);
    return Action == uaApplied;
}

void TVDBDataSet::PSStartTransaction() {
    SetDBFlag(VDBUseFlag::Provider, true);
    try {
        Database->StartTransaction();
    } catch (...) {
        // Without this a failed start would leave the flag raised.
        SetDBFlag(VDBUseFlag::Provider, false);
        throw;
    }
}

void TVDBDataSet::PSEndTransaction(bool Commit) {
    try {
        if (Commit) {
            Database->Commit(true);
        } else {
            Database->Rollback();
        }
    } catch (...) {
        SetDBFlag(VDBUseFlag::Provider, false);
        throw;
    }
    SetDBFlag(VDBUseFlag::Provider, false);
}
