// The bed database over an in-memory engine database.
#include <stdexcept>
#include <vector>

#include "db/storage/databases/memory_database_data.h"
#include "db/storage/databases/memory_table_data.h"
#include "tests/vdbbed/bed_database.h"

namespace {

// Cursors handed out work on table data of this object's Database, so the object must outlive
// every bed table it returned.
class TMemoryBedDatabase : public TBedDatabase {
public:
    std::unique_ptr<TBedTable> CreateTable(
        const std::string& Name, const std::function<void(TVDBCursor&)>& Define) override {
        auto* Table = new TVDBMemoryTableData(&Database, Name, BTreeIndexFactory());
        auto Bed = std::make_unique<TBedTable>(std::make_unique<TTestCursor>(*Table, Session),
                                               BlobAccessOf(*Table));
        // Define must run first: it gives the cursor the fields and indexes that CreateTable then
        // builds.
        Define(Bed->Cursor());
        Bed->Cursor().CreateTable();
        Bed->Cursor().Refresh();
        return Bed;
    }
    // Each call makes a new cursor over the same table data, so several bed tables can share one
    // table. The flag has no effect here, and the name must match exactly.
    std::unique_ptr<TBedTable> OpenTable(const std::string& Name, bool) override {
        for (TVDBTableData* Table : Database.TableDatas) {
            if (Table->TableName != Name) continue;
            auto& Memory = dynamic_cast<TVDBMemoryTableData&>(*Table);
            return std::make_unique<TBedTable>(std::make_unique<TTestCursor>(Memory, Session),
                                               BlobAccessOf(Memory));
        }
        throw std::logic_error("memory bed: no table " + Name);
    }
    // Memory tables apply every change at once; a transaction has nothing
    // to keep apart.
    void StartTransaction() override {}
    void Commit(bool) override {}
    // Changes are already in the table by now, so a rollback raises rather than pretend to undo
    // them.
    void Rollback() override { throw std::logic_error("memory bed: no rollback"); }

private:
    TVDBMemoryDatabaseData Database{BTreeIndexFactory()};
};

}  // namespace

std::unique_ptr<TBedDatabase> CreateMemoryBedDatabase() {
    return std::make_unique<TMemoryBedDatabase>();
}
