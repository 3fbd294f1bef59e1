// The stored tables behind result tables, made and removed through a local
// cursor on the session of the component's database.
#include "db/sql/operators/result_table.h"

#include <functional>

#include "db/components/database/database_component.h"
#include "db/components/datasets/vdb_table.h"
#include "db/components/local/definition_conversions.h"
#include "db/components/local/local_cursor.h"
#include "db/foundation/errors/engine_log.h"
#include "platform/scope/scope_exit.h"

namespace {

// Runs Step on a local cursor for Table's name on its database, which is
// held for the time.
void WithTableCursor(TVDBTable& Table, const std::function<void(TVDBLocalCursor&)>& Step) {
    TVDBDatabase* Db = Table.OpenDatabase();
    {
        TScopeFail Release([&] { LogIfRaises([&] { Table.CloseDatabase(Db); }); });
        TVDBLocalCursor Cursor;
        Cursor.Session = Db->GetHandle();
        Cursor.TableName = Table.GetTableName();
        Cursor.InMemory = Table.GetInMemory();
        Cursor.Temporary = Table.GetTemporary();
        Cursor.DisableTempFiles = Table.DisableTempFiles;
        Step(Cursor);
    }
    Table.CloseDatabase(Db);
}

}  // namespace

namespace {

// The component's extended definitions in the engine's forms.
void EngineDefinitions(const TVDBTable& Table, TVDBFieldDefs& Fields, TVDBIndexDefs& Indexes,
                       TVDBConstraintDefs& Constraints) {
    // The index definitions name their fields through the component's field
    // list; a result without indexes (most of them) needs none.
    if (Table.AdvIndexDefs.GetCount() > 0) {
        TFieldDefs PlatformFields;
        AdvFieldDefsToFieldDefs(Table.AdvFieldDefs, PlatformFields);
        AdvIndexDefsToEngineIndexDefs(Table.AdvIndexDefs, Indexes, PlatformFields);
    }
    AdvFieldDefsToEngineFieldDefs(Table.AdvFieldDefs, Fields, Indexes, false, Constraints);
}

}  // namespace

void CreateStoredTable(TVDBTable& Table) {
    TVDBFieldDefs EngineFields;
    TVDBIndexDefs Indexes;
    TVDBConstraintDefs Constraints;
    EngineDefinitions(Table, EngineFields, Indexes, Constraints);
    WithTableCursor(Table, [&](TVDBLocalCursor& Cursor) {
        Cursor.TableFieldDefs.Swap(EngineFields);
        Cursor.IndexDefs.Swap(Indexes);
        Cursor.ConstraintDefs.Swap(Constraints);
        Cursor.CreateTable();
    });
}

void OpenNewStoredTable(TVDBTable& Table) {
    TVDBFieldDefs EngineFields;
    TVDBIndexDefs Indexes;
    TVDBConstraintDefs Constraints;
    EngineDefinitions(Table, EngineFields, Indexes, Constraints);
    Table.OpenNewTable(EngineFields, Indexes, Constraints);
}

void DeleteStoredTable(TVDBTable& Table) {
    WithTableCursor(Table, [](TVDBLocalCursor& Cursor) { Cursor.DeleteTable(); });
}
