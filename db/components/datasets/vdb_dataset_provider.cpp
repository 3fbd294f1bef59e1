// The engine dataset's answers to a provider: SQL support, the quote
// character, provider transactions and statements on the dataset's
// database, record updates through OnUpdateRecord and the errors of failed
// updates.
#include <algorithm>
#include <climits>

#include "db/components/database/database_component.h"
#include "db/components/datasets/sql_param_values.h"
#include "db/components/datasets/sql_processor_interface.h"
#include "db/components/datasets/vdb_dataset.h"
#include "db/components/local/engine_error.h"
#include "db/expr/sql_params.h"
#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/exception.h"
#include "db/storage/table/cursor.h"
#include "db/storage/table/session.h"
#include "platform/dataset/params.h"
#include "platform/scope/scope_exit.h"

// Answers a provider's calls on the engine dataset. Transactions and statements run on the
// dataset's database with the Provider use flag raised around them, while record updates are left
// to OnUpdateRecord. A started transaction keeps the flag until PSEndTransaction clears it;
// PSExecuteStatement puts the flag back as it found it and so can run inside one.
// PSGetUpdateException turns a captured failure into an EUpdateError.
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

// Only uaApplied counts as done: without a handler, or when it leaves the preset uaFail or picks
// another action, the answer is false.
bool TVDBDataSet::PSUpdateRecord(TUpdateKind UpdateKind, TDataSet& Delta) {
    if (!OnUpdateRecord) return false;
    TUpdateAction Action = uaFail;
    OnUpdateRecord(Delta, UpdateKind, Action);
    return Action == uaApplied;
}

void TVDBDataSet::PSStartTransaction() {
    SetDBFlag(VDBUseFlag::Provider, true);
    // Acts only when StartTransaction raises; after a successful start the flag stays up for
    // PSEndTransaction.
    TScopeFail Drop([this] { LogIfRaises([this] { SetDBFlag(VDBUseFlag::Provider, false); }); });
    Database->StartTransaction();
}

void TVDBDataSet::PSEndTransaction(bool Commit) {
    TScopeExit Drop([this] { LogIfRaises([this] { SetDBFlag(VDBUseFlag::Provider, false); }); });
    if (Commit) {
        Database->Commit(true);
    } else {
        Database->Rollback();
    }
    // With the guard disarmed, an error from clearing the flag reaches the caller; after a failed
    // commit or rollback the guard keeps such an error from replacing the first one.
    Drop.Release();
    SetDBFlag(VDBUseFlag::Provider, false);
}

int TVDBDataSet::PSExecuteStatement(const std::string& ASQL, const TParams* AParams) {
    // A provider transaction may hold the flag already; it keeps it.
    const bool WasHeld = GetDBFlag(VDBUseFlag::Provider);
    SetDBFlag(VDBUseFlag::Provider, true);
    int64_t Rows = 0;
    TScopeExit Drop([this, WasHeld] {
        LogIfRaises([this, WasHeld] {
            if (!WasHeld) SetDBFlag(VDBUseFlag::Provider, false);
        });
    });
    {
        // The inner block destroys the processor before the flag is dropped.
        std::unique_ptr<TVDBSQLStatementProcessor> Processor = CreateSQLProcessor(this);
        Processor->SetRequestLive(false);
        Processor->SetInMemory(GetInMemory());
        Processor->SetSQLText(ASQL);
        if (AParams != nullptr && !AParams->IsEmpty()) {
            AssignSQLParams(*AParams, Processor->Params());
        }
        Processor->ExecSQL();
        Rows = Processor->GetRowsAffected();
    }
    Drop.Release();
    if (!WasHeld) SetDBFlag(VDBUseFlag::Provider, false);
    // A plain cast would wrap: 2^40 rows would come out as 0 instead of INT_MAX.
    return static_cast<int>(std::clamp<int64_t>(Rows, INT_MIN, INT_MAX));
}

std::shared_ptr<EUpdateError> TVDBDataSet::PSGetUpdateException(
    std::exception_ptr Error, const EUpdateError* Previous) const {
    if (!Error) return nullptr;
    const int32_t PreviousCode = Previous != nullptr ? Previous->ErrorCode : 0;
    // Rethrowing is the way to learn the type behind an exception_ptr; the first matching clause
    // decides where the code comes from.
    try {
        std::rethrow_exception(Error);
    } catch (const EVDBEngineError& E) {
        return std::make_shared<EUpdateError>(E.what(), E.ErrorCode, PreviousCode, Error);
    } catch (const EVDBException& E) {
        return std::make_shared<EUpdateError>(E.what(), E.NativeError, PreviousCode, Error);
    } catch (const EDatabaseError& E) {
        return std::make_shared<EUpdateError>(E.what(), 0, PreviousCode, Error);
    } catch (...) {
        return nullptr;
    }
}

void TVDBDataSet::PSGetAttributes(TPacketAttributes&) const {}
