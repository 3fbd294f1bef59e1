#include "db/sql/statements/alter_table_statement.h"

#include "db/components/datasets/vdb_table.h"
#include "db/components/local/adv_defs.h"
#include "db/foundation/errors/exception.h"
#include "db/sql/statements/definition_statement_errors.h"
#include "db/sql/statements/sql_keywords.h"
#include "db/sql/statements/sql_statement_errors.h"

void TVDBDDLAlterTable::ReadNewTableName() {
    ExpectNextToken(KindsNameKeywordOrParameter, VDBError::SQLTableName, VDBMsg::TableNameExpected);
    NewTableName = TokenValueText(*Token);
    NextToken();
}

void TVDBDDLAlterTable::Parse() {
    // The processor leaves the cursor on TABLE.
    if (!NextToken()) throw EVDBException(VDBError::DDLAlterBlank, VDBMsg::BlankSQLCommand);
    ReadTarget();
    if (Token->TokenType != tktReservedWord || AtEnd()) {
        RaiseAtToken(VDBError::DDLAlterActionKeyword, VDBDDLMsg::ActionExpected);
    }
    if (IsKeyword(kwAdd) || IsKeyword(kwModify)) {
        Action = IsKeyword(kwAdd) ? actAdd : actModify;
        NextToken();
        ParseColumnList();
    } else if (IsKeyword(kwDrop)) {
        Action = actDrop;
        ExpectNextToken(0, -1, nullptr);
        // The list is written in parentheses; without them the first name
        // is still a name to drop, not a token to pass over.
        const bool Parenthesized = Token->TokenType == tktLeftParenthesis;
        if (Parenthesized) ExpectNextToken(0, -1, nullptr);
        ReadNameList(FieldsToDrop);
        if (Parenthesized && Token->TokenType != tktRightParenthesis) {
            RaiseAtToken(VDBError::DDLColumnOptionEnd, VDBDDLMsg::ParenthesisOrCommaExpected);
        }
    } else if (IsKeyword(kwRename)) {
        ExpectNextToken(0, -1, nullptr);
        if (IsKeyword(kwTo)) {
            Action = actRenameTo;
            ReadNewTableName();
            return;
        }
        Action = actRenameColumn;
        if (IsKeyword(kwColumn)) ExpectNextToken(0, -1, nullptr);
        if (!IsOfKind(*Token, KindsNameOrKeyword)) {
            RaiseAtToken(VDBError::DDLColumnName, VDBMsg::FieldNameExpected);
        }
        OldNames.push_back(Token->Text);
        ExpectNextToken(0, -1, nullptr);
        if (!IsKeyword(kwTo)) RaiseTokenExpected(VDBError::DDLRenameColumnTo, "TO");
        ExpectNextToken(KindsNameOrKeyword, VDBError::DDLColumnName, VDBMsg::FieldNameExpected);
        NewNames.push_back(Token->Text);
        NextToken();
    } else {
        RaiseAtToken(VDBError::DDLAlterAction, VDBDDLMsg::ActionExpected);
    }
}

void TVDBDDLRenameTable::Parse() {
    // The processor leaves the cursor on the token after RENAME [TABLE].
    if (!RefreshToken()) throw EVDBException(VDBError::DDLRenameBlank, VDBMsg::BlankSQLCommand);
    ReadTarget();
    if (!IsKeyword(kwTo)) RaiseTokenExpected(VDBError::DDLRenameTo, "TO");
    Action = actRenameTo;
    ReadNewTableName();
}

void TVDBDDLAlterTable::Execute(TVDBDataSet* AQuery, bool, bool, bool&, TVDBAO*, TVDBCursor*) {
    RowsAffected = 0;
    try {
        TVDBTargetTable Target = PrepareTable(AQuery, false);
        Alter(*Target.Table);
    } catch (const std::exception& E) {
        throw EVDBException::CreateFmt(VDBError::DDLAlterFailed, "Error altering table: '%s'",
                                       std::string(E.what()));
    }
}

void TVDBDDLAlterTable::Alter(TVDBTable& Table) {
    // Opening loads the table's current structure into the restructure
    // definitions, which the actions then change.
    Table.Open();
    Table.UpdateIndexDefs();
    Table.Close();
    bool Changed = !IndexEntries.empty();
    switch (Action) {
        case actAdd:
            for (int32_t I = 0; I < FieldDefs.Count(); ++I) {
                const TSQLFieldDef& Def = FieldDefs[I];
                if (Table.RestructureFieldDefs.FindByName(Def.Name) != nullptr) {
                    if (Def.IfNotExists) continue;
                    throw EVDBException::CreateFmt(VDBError::DDLFieldExists,
                                                   "Field by name '%s' already exists", Def.Name);
                }
                CopyFieldDef(Table.RestructureFieldDefs.AddFieldDef(), Def);
                Changed = true;
            }
            BuildIndexDefs(Table);
            break;
        case actDrop:
            for (const std::string& Name : FieldsToDrop) Table.RestructureFieldDefs.DeleteByName(Name);
            Changed = true;
            break;
        case actModify:
            for (int32_t I = 0; I < FieldDefs.Count(); ++I) {
                const TSQLFieldDef& Def = FieldDefs[I];
                TVDBAdvFieldDef* Existing = Table.RestructureFieldDefs.FindByName(Def.Name);
                if (Existing == nullptr) {
                    throw EVDBException::CreateFmt(VDBError::DDLModifyFieldNotFound,
                                                   VDBMsg::FieldNotFound, Def.Name);
                }
                CopyFieldDef(*Existing, Def);
                Changed = true;
            }
            BuildIndexDefs(Table);
            break;
        case actRenameColumn:
            for (size_t I = 0; I < OldNames.size(); ++I) Table.RenameField(OldNames[I], NewNames[I]);
            return;
        case actRenameTo:
            Table.RenameTable(NewTableName);
            return;
        default:
            return;
    }
    if (!Changed) return;
    std::string Log;
    if (!Table.RestructureTable(Log)) {
        throw EVDBException::CreateFmt(VDBError::DDLRestructureFailed,
                                       "Restructure table error: '%s'", Log);
    }
}
