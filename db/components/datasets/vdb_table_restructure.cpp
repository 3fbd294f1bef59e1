// Restructuring a stored table: its records move into a new table of the
// target structure. The old table steps aside under a temporary name first
// and is dropped only after every record was copied; any failure puts it
// back under its own name with its records untouched.
#include <exception>
#include <memory>

#include "db/components/database/database_component.h"
#include "db/components/datasets/copy_dataset_records.h"
#include "db/components/datasets/table_maintenance_errors.h"
#include "db/components/datasets/use_flag_scope.h"
#include "db/components/datasets/vdb_table.h"
#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/protection/random_name.h"
#include "platform/scope/scope_exit.h"

namespace {

bool IsNativeError(const std::exception_ptr& Error, int32_t Code) {
    try {
        std::rethrow_exception(Error);
    } catch (const EVDBException& E) {
        return E.NativeError == Code;
    } catch (...) {
        return false;
    }
}

void CheckNoTransaction(TVDBTable& Table) {
    TVDBDatabase* Db = Table.GetDatabase();
    if (Db == nullptr || !Db->GetInTransaction()) return;
    throw EVDBException::CreateFmt(VDBError::RestructureInTransaction,
                                   "Cannot perform '%s' operation on a database in transaction",
                                   "RestructureTable");
}

}  // namespace

bool TVDBTable::RestructureTable(std::string& Log) {
    CheckInactive();
    {
        // Refused before anything moves: a rollback could not bring the
        // renamed table back.
        TVDBUseFlagScope Flag(*this, VDBUseFlag::TableOperation);
        CheckNoTransaction(*this);
    }
    bool Continue = true;
    const std::string OrigName = TableName;
    RenameTable(MakeRandomName("OLD_" + OrigName + "_"));

    auto NewTable = std::make_unique<TVDBTable>();
    // Puts the old table back under its name; a half-made new table of
    // that name goes first.
    const auto UndoRename = [&] {
        LogIfRaises([&] { NewTable->Close(); });
        LogIfRaises([this] { Close(); });
        if (TableName == OrigName) return;
        LogIfRaises([&] {
            if (NewTable->GetExists()) NewTable->DeleteTable();
        });
        LogIfRaises([&] { RenameTable(OrigName); });
    };

    bool Result = false;
    {
        TScopeFail PutBack(UndoRename);
        NewTable->SetTableName(OrigName);
        NewTable->SetInMemory(GetInMemory());
        NewTable->SetTemporary(Temporary);
        NewTable->SetSessionName(GetSessionName());
        NewTable->SetDatabaseName(GetDatabaseName());
        NewTable->AdvFieldDefs.Assign(RestructureFieldDefs);
        NewTable->AdvIndexDefs.Assign(RestructureIndexDefs, false);
        try {
            NewTable->CreateTable();
        } catch (...) {
            const std::exception_ptr Error = std::current_exception();
            Log += "Error restructuring table. Cannot create table due to error: " +
                   ExceptionText(Error) + "\r\n";
            UndoRename();
            if (IsNativeError(Error, VDBError::CreateTableInTransaction)) {
                throw EVDBException::CreateFmt(
                    VDBError::RestructureInTransaction,
                    "Cannot perform '%s' operation on a database in transaction",
                    "RestructureTable");
            }
            return false;
        }
        NewTable->Open();
        // Opening this table reloads the target structure from the stored
        // one; the target is what the records are matched against.
        TVDBAdvFieldDefs Target;
        Target.Assign(RestructureFieldDefs);
        Open();
        RestructureFieldDefs.Assign(Target);

        DoBeforeRestructure();
        const bool WasFiltered = Filtered();
        SetFiltered(false);
        TScopeExit Restore([&] {
            LogIfRaises([&] { SetFiltered(WasFiltered); });
            LogIfRaises([this] { DoAfterRestructure(); });
        });
        Result = CopyDataSetRecords(
            this, *this, *NewTable, Log, Continue, false, true,
            [this](TComponent& Sender, int Percent, bool& Go) {
                DoRestructureProgress(Sender, Percent, Go);
            },
            0, 99);
        Restore.Release();
        SetFiltered(WasFiltered);
        DoAfterRestructure();
        NewTable->Close();
        Close();
    }

    if (Result) {
        try {
            DeleteTable();
        } catch (...) {
            Log += "Error restructuring table. Cannot delete table due to error: " +
                   ExceptionText(std::current_exception()) + "\r\n";
            Result = false;
        }
        SetTableName(OrigName);
        return Result;
    }
    TScopeFail PutBack(UndoRename);
    NewTable->DeleteTable();
    RenameTable(OrigName);
    return false;
}
