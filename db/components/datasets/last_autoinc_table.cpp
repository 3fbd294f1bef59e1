/*
 * Answers the last auto-increment requests of expressions by opening a table component for the one
 * field and keeping it open as long as the returned object lives. The service builds one such
 * object per request. Its constructor resolves the field once, and later reads go to the open
 * table by the stored name. The installed service is a function-local static, so the pointer
 * handed over stays valid until the program ends.
 */
#include "db/components/datasets/last_autoinc_table.h"

#include <memory>
#include <string>

#include "db/components/datasets/vdb_table.h"
#include "db/expr/last_autoinc.h"
#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/exception.h"

namespace {

class TTableLastAutoinc : public TVDBLastAutoincTable {
public:
    TTableLastAutoinc(const std::string& DatabaseName, const std::string& TableName,
                      bool InMemory, const std::string& FieldName) {
        Table.SetDatabaseName(DatabaseName);
        Table.SetTableName(TableName);
        Table.SetInMemory(InMemory);
        Table.Open();
        const TVDBAdvFieldDef* Def = Table.AdvFieldDefs.FindByName(FieldName);
        if (Def == nullptr) {
            // A constructor that throws never reaches this class's destructor, so the table is
            // closed here before the error leaves.
            Table.Close();
            throw EVDBException::CreateFmt(VDBError::LastAutoincFieldNotFound,
                                           "Field '%s' not found", FieldName);
        }
        FieldType = Def->DataType;
        // The name comes from the definition, so later reads use its spelling and not the
        // caller's.
        Field = Def->Name;
    }
    ~TTableLastAutoinc() override {
        // An exception leaving a destructor would end the program, so a failing close is only
        // logged.
        LogIfRaises([this] { Table.Close(); });
    }

    uint8_t GetFieldType() const override { return FieldType; }
    int64_t GetLastAutoincValue() override { return Table.GetLastAutoincValue(Field); }

private:
    TVDBTable Table;
    uint8_t FieldType = 0;
    std::string Field;
};

class TTableLastAutoincService : public TVDBLastAutoincService {
public:
    std::unique_ptr<TVDBLastAutoincTable> OpenTable(const std::string& DatabaseName,
                                                    const std::string& TableName, bool InMemory,
                                                    const std::string& FieldName) override {
        return std::make_unique<TTableLastAutoinc>(DatabaseName, TableName, InMemory, FieldName);
    }
};

}  // namespace

void InstallTableLastAutoincService() {
    static TTableLastAutoincService Service;
    InstallLastAutoincService(&Service);
}
