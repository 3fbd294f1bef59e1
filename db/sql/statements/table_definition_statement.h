// TVDBDDLTableManipulation: what the table statements (CREATE, DROP,
// TRUNCATE, ALTER and RENAME TABLE) share: the target reference, the
// column list with its column definitions and index clauses, and the
// table component the statement's execution works through.
//
// A column definition records, for each setting, whether the statement gave
// it, so that ALTER TABLE ... MODIFY changes only the settings written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/foundation/values/vdb_variant.h"
#include "db/sql/statements/sql_command.h"

class TVDBAdvFieldDef;
class TVDBTable;

// One column definition of a statement; each Has... says that it was given.
class TSQLFieldDef {
public:
    std::string Name;
    bool IfNotExists = false;
    bool HasDataType = false;
    uint8_t DataType = 0;  // advanced type
    bool HasSize = false;
    int32_t Size = 0;
    bool HasRequired = false;
    bool Required = false;
    bool HasIncrement = false;
    int64_t Increment = 0;
    bool HasInitialValue = false;
    int64_t InitialValue = 0;
    bool HasAutoincMinValue = false;
    int64_t AutoincMinValue = 0;
    bool HasAutoincMaxValue = false;
    int64_t AutoincMaxValue = 0;
    bool HasCycled = false;
    bool Cycled = false;
    bool HasBlobBlockSize = false;
    int32_t BlobBlockSize = 0;
    bool HasBlobCompressionAlgorithm = false;
    uint8_t BlobCompressionAlgorithm = 0;
    bool HasBlobCompressionMode = false;
    uint8_t BlobCompressionMode = 0;
    bool HasDefaultValue = false;
    TVDBVariant DefaultValue;
    bool HasMinValue = false;
    TVDBVariant MinValue;
    bool HasMaxValue = false;
    TVDBVariant MaxValue;
};

class TSQLFieldDefs {
public:
    TSQLFieldDef& Add() {
        Items.push_back(std::make_unique<TSQLFieldDef>());
        return *Items.back();
    }
    int32_t Count() const { return static_cast<int32_t>(Items.size()); }
    TSQLFieldDef& operator[](int32_t Index) const { return *Items.at(static_cast<size_t>(Index)); }

private:
    std::vector<std::unique_ptr<TSQLFieldDef>> Items;
};

// One column of an index.
struct TVDBIndexField {
    std::string FieldName;
    bool Descending = false;
    bool CaseInsensitive = false;
};

// One index clause of a column list.
struct DDLIndexEntry {
    std::string IndexName;  // empty when none was written
    bool Unique = false;
    bool Primary = false;
    std::vector<TVDBIndexField> Fields;
};

// Appends Item to a ";"-separated list of index fields.
void AppendIndexListItem(std::string& List, const std::string& Item);

// How many columns and index clauses one statement may give; a longer
// list is refused before anything is built.
inline constexpr int32_t MaxDefinitionEntries = 4096;

class TVDBDDLTableManipulation : public TVDBSQLCommand {
public:
    using TVDBSQLCommand::TVDBSQLCommand;

    std::string Password;
    std::string DatabaseFileName;
    std::string TableName;
    TSQLFieldDefs FieldDefs;
    std::vector<DDLIndexEntry> IndexEntries;

protected:
    // The end check every table statement makes last: 30246 for a token
    // after the statement.
    void CheckEnd();
    // The target reference. An alias means nothing to a definition, so a
    // word after the table name is refused as an unexpected token (30246)
    // instead of being taken silently.
    void ReadTarget();
    // ( element [, element ...] ), the cursor on the "("; it ends past ")".
    void ParseColumnList();

    // The table (and the component of another database file) that the
    // execution works through, not opened; with BuildFieldDefs its
    // extended field definitions are the statement's columns.
    TVDBTargetTable PrepareTable(TVDBDataSet* Query, bool BuildFieldDefs);
    static void CopyFieldDef(TVDBAdvFieldDef& Target, const TSQLFieldDef& Source);
    void BuildIndexDefs(TVDBTable& Table) const;

private:
    void ParseIndexClause(bool Primary);
    // "(" column [ASC|DESC|CASE|NOCASE ...] [, ...] ")"; the cursor on "(".
    void ParseIndexColumns(DDLIndexEntry& Entry);
    void ParseColumnDefinition();
    void ParseType(TSQLFieldDef& Def);
    void ParseAutoincOptions(TSQLFieldDef& Def);
    void ParseColumnOptions(TSQLFieldDef& Def);
    void ParseDefault(TSQLFieldDef& Def);
    // An integer literal (an optional "-" before it) as 64 bits; the cursor
    // stays on it.
    int64_t ParseInteger();
    // After an option: the token must be a name, keyword, "," or ")".
    void CheckOptionEnd();
    // After a list entry: true past a closing ")", false on a ",";
    // anything else is refused.
    bool AtListEnd();
    void CheckEntryCount() const;
};
