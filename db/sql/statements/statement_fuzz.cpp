// libFuzzer target: any text is run as SQL statements through the statement
// processor on a small in-memory database: parsed, executed and its result
// read, or refused with one of the engine's own errors. Anything else (a
// crash, a sanitizer report, a stray standard-library exception, a stack
// exhausted by a deep tree, a statement that runs without end or takes the
// machine's memory) is a fault.
//
// Every input starts from the same tables: t(a, b, c) with three rows,
// u(x, y) with two and an empty v(p); whatever an input created is dropped
// again. The work happens in a scratch folder of its own, so that a
// statement naming a database file cannot write beside the sources.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/components/database/database_component.h"
#include "db/components/database/session_component.h"
#include "db/components/datasets/vdb_table.h"
#include "db/expr/sql_expression.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/errors/runtime_errors.h"
#include "db/foundation/values/vdb_variant.h"
#include "db/sql/operators/ao.h"
#include "db/sql/statements/sql_processor.h"
#include "db/storage/databases/result_budget.h"
#include "db/storage/table/cursor.h"
#include "platform/dataset/database_error.h"
#include "platform/variant/variant_error.h"

namespace {

constexpr const char* kTables[] = {
    "CREATE TABLE t (a INTEGER, b VARCHAR(20), c FLOAT)",
    "INSERT INTO t VALUES (1, 'x', 1.5), (2, 'y', NULL), (NULL, 'x', -2)",
    "CREATE TABLE u (x INTEGER, y VARCHAR(10))",
    "INSERT INTO u VALUES (1, 'x'), (3, NULL)",
    "CREATE TABLE v (p INTEGER)",
};

struct TBed {
    TVDBTable Query;
    std::unique_ptr<TVDBSQLProcessor> Processor;

    TBed() {
        char Folder[] = "/tmp/vostral_statement_fuzz_XXXXXX";
        if (mkdtemp(Folder) == nullptr || chdir(Folder) != 0) __builtin_trap();
        StartSessionLayer();
        InstallSQLExpressionServices();
        InstallSQLProcessor();
        // A statement that would fill more than this with result rows is
        // refused, as every statement past the engine's bound is.
        TVDBResultBudget::SetLimit(16 * 1024 * 1024);
        Query.SetDatabaseName("MEMORY");
    }
    ~TBed() {
        Processor.reset();
        StopSessionLayer();
    }
    TBed(const TBed&) = delete;
    TBed& operator=(const TBed&) = delete;

    // Runs Text and reads every row of its result.
    void Run(const std::string& Text) {
        Processor = std::make_unique<TVDBSQLProcessor>(&Query);
        Processor->SetSQLText(Text);
        if (Processor->Execute() == nullptr) return;
        TVDBTable* Result = Processor->LastCommand()->GetResultTable();
        if (Result == nullptr) return;
        TVDBVariant Value;
        const int32_t Count = Result->GetCursor()->FieldDefs.GetCount();
        for (Result->First(); !Result->Eof(); Result->Next()) {
            for (int32_t I = 0; I < Count; ++I) {
                Value.Clear(0);
                Result->GetFieldAsVariant(Value, I, false);
            }
        }
    }

    // Every table of the in-memory database dropped, the three made anew.
    void Reset() {
        Processor.reset();
        TVDBTable Probe;
        Probe.SetDatabaseName("MEMORY");
        std::vector<std::string> Names;
        TVDBDatabase* Db = Probe.OpenDatabase();
        Db->GetTableNames(Names);
        Probe.CloseDatabase(Db);
        for (const std::string& Name : Names) Run("DROP TABLE [" + Name + "]");
        for (const char* Text : kTables) Run(Text);
        Processor.reset();
    }
};

}  // namespace

// Made once, before the first input, so that what the engine keeps for the
// process is not taken for a leak of an input; freed at exit.
TBed& Bed() {
    static TBed Bed;
    return Bed;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Bed().Reset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TBed& Bed = ::Bed();
    Bed.Reset();
    const std::string Text(reinterpret_cast<const char*>(Data), Size);
    try {
        Bed.Run(Text);
    } catch (const EVDBException&) {
    } catch (const EInvalidOp&) {
    } catch (const EIntOverflow&) {
    } catch (const EConvertError&) {
    } catch (const EDatabaseError&) {
    } catch (const EVariantError&) {
    }
    Bed.Processor.reset();
    return 0;
}
