// ALTER TABLE target ADD (...) | DROP (...) | MODIFY (...) | RENAME [COLUMN]
// old TO new | RENAME TO new, and RENAME [TABLE] old TO new: change a
// stored table through the table component. ADD, DROP and MODIFY rebuild
// the table with its records (RestructureTable), which leaves the table as
// it was when the rebuild fails.
#pragma once

#include <string>
#include <vector>

#include "db/sql/statements/table_definition_statement.h"

class TVDBDDLAlterTable : public TVDBDDLTableManipulation {
public:
    using TVDBDDLTableManipulation::TVDBDDLTableManipulation;

    enum : uint8_t { actAdd = 0, actDrop = 1, actModify = 2, actRenameColumn = 3, actRenameTo = 4 };

    void Parse() override;
    void Execute(TVDBDataSet* Query, bool IsTopLevel, bool RequestLive, bool& ResultReadOnly,
                 TVDBAO* OuterOperator, TVDBCursor* OuterCursor) override;

    uint8_t Action = actAdd;
    std::vector<std::string> FieldsToDrop;
    std::vector<std::string> OldNames;
    std::vector<std::string> NewNames;
    std::string NewTableName;

protected:
    // The name after TO, the cursor on TO.
    void ReadNewTableName();

private:
    void Alter(TVDBTable& Table);
};

class TVDBDDLRenameTable : public TVDBDDLAlterTable {
public:
    using TVDBDDLAlterTable::TVDBDDLAlterTable;

    void Parse() override;
};
