// TVDBTable: the engine dataset over one stored table.
//
// It opens a local cursor on TableName, keeps the current index (by name or
// by its field list), searches keys (FindKey, FindNearest), limits the rows
// to key ranges (SetRange, CancelRange) and follows a master dataset through
// MasterSource / MasterFields. The maintenance operations (create, delete,
// empty, rename, indexes, repair, import, copy, restructure) change the
// stored table itself.
//
//   TVDBTable Table(Form);
//   Table.SetDatabaseName("QLVDB");
//   Table.SetTableName("Anlagen");
//   Table.SetIndexFieldNames("KndNr");
//   Table.Open();
//   if (Table.FindKey({TVariant(42)})) ...
//
// Key buffers: lookup, range start and end, the range start and end applied
// to the cursor, and a save copy (TVDBKeyIndex); each is a record image with
// the key values, then Modified (byte), Exclusive (byte) and the number of
// key fields given (int32, 0 for all). Nothing sets a key's Exclusive byte,
// so ranges include both ends and FindNearest finds keys at or after the
// values.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/components/datasets/export_to_sql_options.h"
#include "db/components/datasets/vdb_dataset.h"
#include "db/components/ui/user_interface.h"
#include "db/foundation/containers/lookaside_blocks.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/params.h"

class TVDBLocalCursor;

namespace VDBError {
inline constexpr int32_t SetKeyBufferNoCursor = 10286;
inline constexpr int32_t PostKeyBufferNoCursor = 10288;
inline constexpr int32_t SetKeyFieldsNoCursor = 10289;
inline constexpr int32_t GotoKeyNoCursor = 10290;
inline constexpr int32_t GotoNearestNoCursor = 10291;
inline constexpr int32_t SetCursorRangeNoCursor = 10296;
inline constexpr int32_t SetLinkRangesNoCursor = 10299;
inline constexpr int32_t SortNoCursor = 10319;
}  // namespace VDBError

// Progress of a copy, import or restructure; clearing Continue stops it.
using TVDBProgressEvent = std::function<void(TComponent& Sender, int PercentDone, bool& Continue)>;
using TVDBDataSetNotifyEvent = std::function<void(TDataSet& DataSet)>;

// A statement makes two tables (the one it reads and its result) and frees
// both: blocks this large go through the allocator's slow path, which first
// merges every small freed block, so a few are kept for the next statement.
class TVDBTable : public TVDBDataSet, public TLookasideAllocated<TVDBTable, 8> {
public:
    explicit TVDBTable(TComponent* Owner = nullptr);
    ~TVDBTable() override;

    // --- the table and its index
    const std::string& GetTableName() const { return TableName; }
    // The table must be closed to change it.
    void SetTableName(const std::string& Value);
    bool GetExclusive() const { return Exclusive; }
    void SetExclusive(bool Value);
    bool GetTemporary() const { return Temporary; }
    // True also makes the table live in the "TEMP" database.
    void SetTemporary(bool Value);
    bool GetStoreDefs() const { return StoreDefs; }
    void SetStoreDefs(bool Value) { StoreDefs = Value; }
    // Copies the given definitions.
    void SetIndexDefs(const TIndexDefs& Value);
    // The value last given to IndexFieldNames, empty after IndexName was set.
    std::string GetIndexFieldNames() const { return FieldsIndex ? IndexString : std::string(); }
    void SetIndexFieldNames(const std::string& Value);
    // The value last given to IndexName, empty after IndexFieldNames was set.
    std::string GetIndexName() const { return FieldsIndex ? std::string() : IndexString; }
    void SetIndexName(const std::string& Value);
    // Whether the stored table exists; never raises (false on any error and
    // for a blank DatabaseName).
    bool GetExists();
    // The last value the AUTOINC field FieldName gave out in this session.
    int64_t GetLastAutoincValue(const std::string& FieldName);
    // Makes an index over the fields (found or created by the cursor)
    // current and remembers the number of sort fields.
    void SortByFields(const TVDBFieldOrder& Order);
    // Takes the other table's current index and sort field count.
    void CopySortFrom(TVDBTable& OtherTable);

    // --- keys and ranges
    // Equal search on the first key fields of the current index; the table
    // stays where it was when no record has the key.
    bool FindKey(const std::vector<TVariant>& KeyValues);
    // The first record at or after the key, the last record when none is.
    void FindNearest(const std::vector<TVariant>& KeyValues);
    // Only the records whose key lies between the two (both included).
    void SetRange(const std::vector<TVariant>& StartValues, const std::vector<TVariant>& EndValues);
    void CancelRange();
    // Put the table in dsSetKey to fill a range end through the fields;
    // Post keeps the key, Cancel restores it (PostKeyBuffer), ApplyRange
    // applies it.
    void SetRangeStart();
    void SetRangeEnd();
    void ApplyRange();

    // --- master-detail
    TDataSource* GetMasterSource() const { return MasterLink ? MasterLink->DataSource() : nullptr; }
    // A source that is linked to this table already is refused.
    void SetMasterSource(TDataSource* Value);
    const std::string& GetMasterFields() const;
    void SetMasterFields(const std::string& Value) { MadeMasterLink().SetFieldNames(Value); }
    TMasterDataLink& GetMasterLink() { return MadeMasterLink(); }
    TDataSource* GetDataSource() const override { return GetMasterSource(); }

    // --- provider answers
    std::string PSGetTableName() const { return TableName; }
    // A non-empty value becomes TableName.
    void PSSetCommandText(const std::string& Value);
    // The index that orders the records (a fresh copy), or null.
    std::unique_ptr<TIndexDef> PSGetDefaultOrder();
    // The fields of the first usable unique index, else every field.
    std::string PSGetKeyFields();
    // The index definitions whose options share any of IndexTypes (0: all).
    std::vector<TIndexDef> PSGetIndexDefs(TIndexOptions IndexTypes);
    // The table is reset (an open one reopened); with parameters it then
    // shows the range they give (each one to the field of its name, an
    // unnamed one to the key field of its position), without any an open
    // table shows every record.
    void PSSetParams(const TParams& Params);

    // --- a statement's temporary result
    // Opens a new temporary table of these definitions (the engine's
    // lists, taken), which the opening's cursor makes as CreateTable would.
    void OpenNewTable(TVDBFieldDefs& Fields, TVDBIndexDefs& Indexes,
                      TVDBConstraintDefs& Constraints);
    // Closes the table, and its cursor deletes the temporary table as it
    // leaves it; true when the table went (not when another cursor had it
    // open, nor for a table that is not temporary, which only closes).
    bool CloseDeletingTable();

    // --- maintenance of the stored table
    void CreateTable();
    // Closes an open table first.
    void DeleteTable();
    void EmptyTable();
    void RenameTable(const std::string& NewName);
    void RenameField(const std::string& OldName, const std::string& NewName);
    // Field lists separated by ";"; Options: ixPrimary, ixUnique,
    // ixDescending (all columns), ixCaseInsensitive (all columns).
    void AddIndex(const std::string& Name, const std::string& Fields,
                  const std::string& CaseInsFields, const std::string& DescFields,
                  TIndexOptions Options);
    void DeleteIndex(const std::string& Name);
    void RepairTable();
    // Creates this table with Source's structure and copies its records;
    // true when nothing was logged.
    bool ImportTable(TDataSet& Source, std::string& Log, const TIndexDefs* SourceIndexDefs = nullptr);
    // Copies structure and records into NewTableName (of another database
    // file, of "MEMORY", or of this database when DestinationFileName is
    // empty); true when the copy was made.
    bool CopyTable(const std::string& NewTableName, std::string& Log, bool& Continue,
                   const std::string& DestinationFileName = std::string(),
                   const std::string& DestinationPassword = std::string(),
                   bool IgnoreErrors = false, bool Overwrite = false, bool CopyIndexes = true,
                   int MinPercent = 0, int MaxPercent = 100);
    // Gives the table the structure in RestructureFieldDefs and
    // RestructureIndexDefs, keeping its records.
    bool RestructureTable(std::string& Log);
    // Copies every record of Source into Destination (both open); true when
    // no error occurred and OnProgress did not stop it.
    static bool CopyDataSetRecords(TComponent* Sender, TDataSet& Source, TDataSet& Destination,
                                   std::string& Log, bool& Continue, bool IgnoreErrors,
                                   bool MatchByFieldID, const TVDBProgressEvent& OnProgress,
                                   int MinPercent, int MaxPercent);

    TVDBExportToSqlOptions& GetExportToSqlOptions() { return ExportToSqlOptions; }
    void SetExportToSqlOptions(const TVDBExportToSqlOptions& Value) {
        ExportToSqlOptions.Assign(Value);
    }

    // The cursor keeps its temporary data without temporary files; read only
    // when the session made the table's database.
    bool DisableTempFiles = false;

    TVDBDataSetNotifyEvent BeforeCopy, AfterCopy;
    TVDBProgressEvent OnCopyProgress;
    TVDBDataSetNotifyEvent BeforeImport, AfterImport;
    TVDBProgressEvent OnImportProgress;
    TVDBDataSetNotifyEvent BeforeExport, AfterExport;
    TVDBProgressEvent OnExportProgress;
    TVDBDataSetNotifyEvent BeforeRestructure, AfterRestructure;
    TVDBProgressEvent OnRestructureProgress;
    TVDBDataSetNotifyEvent BeforeBatchMove, AfterBatchMove;
    TVDBProgressEvent OnBatchMoveProgress;

    void DataEvent(TDataEvent Event, const void* Info = nullptr) override;
    void UpdateIndexDefs() override;

protected:
    TVDBCursor* CreateHandle() override;
    void DestroyHandle() override;
    void PrepareCursor() override { CheckMasterRange(); }
    void InitFieldDefs() override;
    void DoOnNewRecord() override;
    void PostKeyBuffer(bool Commit) override;
    // Field or index definitions changed: they are to be stored.
    void DefChanged() { StoreDefs = true; }

    // Makes and opens a local cursor on the table; freed again on failure.
    TVDBLocalCursor* CreateLocalCursor();
    void CheckTableName() const;
    // The name of the index that Value names (FieldsIndex: whose leading
    // fields Value lists); empty for an empty Value.
    std::string ResolveIndexName(const std::string& Value, bool IsFieldList);
    void SetIndex(const std::string& Value, bool IsFieldList);

    // --- key buffers
    TField* GetIndexField(int Index);
    void SetKeyFields(TVDBKeyIndex Index, const std::vector<TVariant>& Values);
    void SetKeyBuffer(TVDBKeyIndex Index, bool Clear);
    bool GotoKey();
    void GotoNearest();
    // True when the range differs from the one applied and was applied.
    bool SetCursorRange();
    // Runs Step under the cursor's shared table lock when it can be had.
    void WithTableLock(const std::function<void()>& Step);
    // The Modified and Exclusive bytes behind a key's record image.
    uint8_t* KeyFlags(TVDBKeyIndex Index);
    int32_t GetKeyFieldCount(TVDBKeyIndex Index);
    void SetKeyFieldCount(TVDBKeyIndex Index, int32_t Count);

    // --- master-detail
    void SetLinkRanges(const std::vector<TField*>& MasterFields);
    void UpdateRange() { SetLinkRanges(MasterLink->Fields()); }
    void CheckMasterRange();
    void MasterChanged();
    void MasterDisabled();

    // --- the wait window and events of copy, import and restructure
    void DoBeforeCopy();
    void DoCopyProgress(TComponent& Sender, int Percent, bool& Continue);
    void DoAfterCopy();
    void DoBeforeImport();
    void DoImportProgress(TComponent& Sender, int Percent, bool& Continue);
    void DoAfterImport();
    void DoBeforeRestructure();
    void DoRestructureProgress(TComponent& Sender, int Percent, bool& Continue);
    void DoAfterRestructure();

    std::string TableName;
    bool Exclusive = false;
    bool Temporary = false;
    std::string IndexString;
    bool FieldsIndex = false;
    bool StoreDefs = false;
    // True only while RepairTable opens the table.
    bool RepairOpen = false;
    // Made when the table is first made a detail or asked for its link: a
    // statement's tables never are, and make none.
    std::unique_ptr<TMasterDataLink> MasterLink;
    // The wait window of a copy, import or restructure without events.
    std::unique_ptr<TVDBWaitWindow> WaitForm;
    TVDBExportToSqlOptions ExportToSqlOptions;

private:
    TMasterDataLink& MadeMasterLink();
    void ResyncUnderLock(TResyncMode Mode);
    // The lookup key made the cursor's search key.
    void PrepareSearchKey();

    // The definitions OpenNewTable gives the cursor it makes; null otherwise.
    struct TNewTable {
        TVDBFieldDefs& Fields;
        TVDBIndexDefs& Indexes;
        TVDBConstraintDefs& Constraints;
    };
    TNewTable* NewTable = nullptr;
    bool TableDeletedAtClose = false;

    // The cursor reads the search key through these.
    unsigned char* SearchKey = nullptr;
    int32_t SearchFieldCount = 0;
};
