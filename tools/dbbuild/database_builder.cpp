// Building a database file: the tables with their indexes, then the rows.
#include "tools/dbbuild/database_builder.h"

#include <filesystem>
#include <stdexcept>

#include "db/components/local/local_cursor.h"
#include "db/components/local/local_engine.h"
#include "db/components/local/local_session.h"
#include "db/foundation/values/vdb_variant.h"
#include "db/storage/table/constraint_manager.h"

namespace {

// Only fills the cursor's definition lists; WriteFile calls CreateTable on the same cursor
// afterwards, and that call makes the table from them.
void DefineTable(const TSchemaTable& Table, TVDBLocalCursor& Cursor) {
    Cursor.TableFieldDefs.Clear();
    Cursor.IndexDefs.Clear();
    Cursor.ConstraintDefs.Clear();
    for (const TSchemaField& Field : Table.Fields) {
        TVDBFieldDef& Def = Cursor.TableFieldDefs.Add();
        Def.Name = Field.Name;
        Def.SetDataType(Field.AdvancedType, Field.Size);
    }
    for (const TSchemaIndex& Index : Table.Indexes) {
        TVDBIndexDef& Def = Cursor.IndexDefs.Add();
        Def.Name = Index.Name;
        Def.Primary = Index.Primary;
        Def.Unique = Index.Unique;
        // The column count is set first, so that GetColumn below has a column for each I.
        Def.SetColumnCount(static_cast<int32_t>(Index.Fields.size()));
        for (std::size_t I = 0; I < Index.Fields.size(); ++I) {
            TVDBIndexColumn& Column = Def.GetColumn(static_cast<int32_t>(I));
            Column.FieldName = Index.Fields[I];
            // The schema keeps one case flag per index, so all columns of an index get the same
            // one.
            Column.CaseInsensitive = Index.CaseInsensitive;
        }
        // Comes last, when Def already has its name, flags and columns.
        IndexDefToKeyConstraint(Def, Cursor.ConstraintDefs);
    }
}

// The table field number of each column; raises for a column the table
// does not have.
std::vector<int32_t> ColumnFieldNumbers(const TSchemaTable& Table, const TTableRows& Fill) {
    // Numbers follow the order of Fill.Columns, not of the table: fields ID, Name and columns
    // Name, ID give 1, 0.
    std::vector<int32_t> Numbers;
    for (const std::string& Column : Fill.Columns) {
        // 0 is a valid field number, so -1 stands for not found.
        int32_t Found = -1;
        for (std::size_t I = 0; I < Table.Fields.size(); ++I) {
            if (Table.Fields[I].Name == Column) Found = static_cast<int32_t>(I);
        }
        if (Found < 0) {
            throw std::runtime_error("table " + Table.Name + " has no field " + Column);
        }
        Numbers.push_back(Found);
    }
    return Numbers;
}

// Needs a transaction opened by the caller, and raises at the first bad row; the rows already
// posted are left for the caller to roll back.
void InsertRows(const TSchemaTable& Table, const TTableRows& Fill, TVDBLocalSession& Session) {
    const std::vector<int32_t> Numbers = ColumnFieldNumbers(Table, Fill);
    TVDBLocalCursor Cursor;
    Cursor.Session = &Session;
    Cursor.TableName = Table.Name;
    Cursor.Open();
    Cursor.InitFieldDefs();
    // The cursor gets bare pointers into these two vectors, so they must not be resized while it
    // is in use.
    std::vector<unsigned char> Buffer(static_cast<std::size_t>(Cursor.RecordBufferSize));
    std::vector<unsigned char> OldBuffer(Buffer.size());
    Cursor.RecordBuffer = Buffer.data();
    Cursor.OldRecordBuffer = OldBuffer.data();
    std::size_t RowNumber = 0;
    for (const std::vector<std::string>& Row : Fill.Rows) {
        // Counted before any check, so messages call the first row 1.
        ++RowNumber;
        if (Row.size() != Numbers.size()) {
            throw std::runtime_error("row " + std::to_string(RowNumber) + " of table " +
                                     Table.Name + " has " + std::to_string(Row.size()) +
                                     " values for " + std::to_string(Numbers.size()) + " columns");
        }
        Cursor.BeginInsert();
        // One buffer serves all rows, so it is initialized anew for each; fields that Fill.Columns
        // leaves out are not set below.
        Cursor.InitRecordBuffer(Cursor.RecordBuffer, true);
        for (std::size_t I = 0; I < Row.size(); ++I) {
            TVDBVariant Value;
            // Every value goes in as text, an empty one too; nothing here turns it into NULL.
            Value.SetAsString(Row[I]);
            try {
                Cursor.SetFieldValue(Value, Numbers[I], nullptr, true);
            } catch (const std::exception& Error) {
                // Raised again with the row and field added, which the inner error need not name.
                throw std::runtime_error("row " + std::to_string(RowNumber) + " of table " +
                                         Table.Name + ", field " + Fill.Columns[I] + ": " +
                                         Error.what());
            }
        }
        Cursor.PostRecord(true);
        // A refusal can show in the error code alone, without an exception; unchecked, the row
        // would be missing with no message.
        if (Cursor.LastErrorCode != 0) {
            throw std::runtime_error(
                "row " + std::to_string(RowNumber) + " of table " + Table.Name + " was refused (" +
                std::to_string(Cursor.LastErrorCode) + ") " + Cursor.LastErrorText);
        }
    }
    Cursor.Close();
}

// Creates all tables before the first row, then gives each fill its own transaction, in the order
// given. A later fill that fails leaves earlier ones committed, which is harmless only because
// BuildDatabase deletes the whole file.
void WriteFile(const TDatabaseSchema& Schema, const std::vector<TTableRows>& Fills,
               const std::string& FileName) {
    TVDBLocalSession Session;
    Session.DatabaseName = "dbbuild";
    Session.DatabaseFileName = FileName;
    Session.PageSize = kBuildPageSize;
    Session.PagesPerExtent = kBuildPagesPerExtent;
    Session.MaxConnections = kBuildMaxConnections;
    Session.CreateDatabase();
    Session.SetConnected(true);
    for (const TSchemaTable& Table : Schema.Tables) {
        TVDBLocalCursor Cursor;
        Cursor.Session = &Session;
        Cursor.TableName = Table.Name;
        DefineTable(Table, Cursor);
        Cursor.CreateTable();
    }
    for (const TTableRows& Fill : Fills) {
        const TSchemaTable* Table = Schema.FindTable(Fill.Table);
        // Checked before the transaction starts, so there is nothing to roll back.
        if (Table == nullptr) throw std::runtime_error("the schema has no table " + Fill.Table);
        Session.StartTransaction();
        try {
            InsertRows(*Table, Fill, Session);
        } catch (...) {
            Session.Rollback();
            throw;
        }
        Session.Commit(true);
    }
    // Disconnects before returning, because the caller renames the file next.
    Session.SetConnected(false);
}

}  // namespace

void BuildDatabase(const TDatabaseSchema& Schema, const std::vector<TTableRows>& Fills,
                   const std::string& Path) {
    // Built under a side name, "a.vdb.build" for "a.vdb", so a failed build leaves a file already
    // at Path untouched. Being in the same folder, it can be renamed without copying.
    const std::string Building = Path + ".build";
    std::error_code Ignored;
    // Clears what an interrupted build may have left; the error code overload keeps a failed
    // removal from raising.
    std::filesystem::remove(Building, Ignored);
    StartLocalEngine();
    try {
        WriteFile(Schema, Fills, Building);
    } catch (...) {
        // Here the error code form also keeps a failed removal from replacing the build's own
        // exception.
        std::filesystem::remove(Building, Ignored);
        throw;
    }
    std::filesystem::rename(Building, Path);
}
