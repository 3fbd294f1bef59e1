// TVDBBaseIndexManager: a table's index definitions and open index
// objects, and every index operation the table data needs: building,
// opening, dropping and emptying indexes, keeping them in step with record
// inserts, updates and deletes, temporary indexes for orderings by field
// names, and navigation in index order.
//
// Index objects come from a factory given at construction (the B-tree
// layer's record index), so this layer never names the implementation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/storage/table/cursor.h"
#include "db/storage/table/index.h"
#include "db/storage/table/index_defs.h"

class TVDBPageManager;
class TVDBStream;
class TVDBTableData;
struct TVDBRecordNavigation;

class TVDBBaseIndexManager {
public:
    using TIndexFactory = std::function<std::unique_ptr<TVDBIndex>(TVDBBaseIndexManager*)>;

    // TemporaryPageManager holds the pages of temporary indexes.
    TVDBBaseIndexManager(TVDBTableData* TableData, TVDBPageManager* TemporaryPageManager,
                         TIndexFactory IndexFactory);
    ~TVDBBaseIndexManager();
    TVDBBaseIndexManager(const TVDBBaseIndexManager&) = delete;
    TVDBBaseIndexManager& operator=(const TVDBBaseIndexManager&) = delete;

    void LoadIndexDefs(TVDBStream& Stream);
    void SaveIndexDefs(TVDBStream& Stream) const;
    void AssignIndexDefs(const TVDBIndexDefs& Defs);

    TVDBPageManager* GetPageManagerForIndex(const TVDBIndex& Index) const;
    bool IndexExistsForFields(const TVDBFieldOrder& Order, const TVDBFieldDefs& FieldDefs,
                              int32_t SessionID) const;
    int32_t FindIndexForFields(const TVDBFieldOrder& Order, const TVDBFieldDefs& FieldDefs,
                               int32_t SessionID) const;
    // An index serving Order, or a new temporary one (Created).
    int32_t FindOrCreateIndex(TVDBCursor* Cursor, const TVDBFieldOrder& Order, bool& Created);
    int32_t CreateTemporaryIndex(TVDBCursor* Cursor, const TVDBFieldOrder& Order);
    // A new object ID for IndexDef, a stored copy, the index built.
    int32_t AddIndex(TVDBCursor* Cursor, TVDBIndexDef& IndexDef);
    void CreateAllIndexes(TVDBCursor* Cursor);
    // Builds the index; the stored definition takes its root page. When
    // the build fails the stored definition goes and the error passes on.
    void CreateIndexFromDef(TVDBCursor* Cursor, TVDBIndexDef& IndexDef);

    TVDBIndex& GetIndex(int32_t ObjectID);
    // 20018 when no definition has ObjectID.
    TVDBIndex& OpenIndex(int32_t ObjectID);
    TVDBIndex* FindOpenIndex(int32_t ObjectID) const;
    void CloseIndex(int32_t ObjectID);
    void DropIndex(int32_t SessionID, int32_t ObjectID);
    void EmptyIndex(int32_t SessionID, int32_t ObjectID);
    void EmptyAllIndexes(int32_t SessionID);
    void RenameFieldInIndexes(const std::string& OldName, const std::string& NewName);

    void NavigateByIndex(int32_t SessionID, TVDBRecordNavigation& Navigation, int32_t ChangeStamp,
                         TVDBIndexPositionCache* PositionCache);
    // After the record is stored.
    void InsertKeys(TVDBCursor* Cursor);
    void UpdateKeys(TVDBCursor* Cursor, bool BeforeWrite);
    // Before the record is removed.
    void DeleteKeys(TVDBCursor* Cursor);
    // Rebuilds the temporary indexes whose stamp differs from the record
    // manager's change counter (another process changed the table).
    void RebuildTemporaryIndexes(TVDBCursor* Cursor, bool& Rebuilt);

    TVDBTableData* TableData;
    TVDBIndexDefs IndexDefs;
    std::vector<std::unique_ptr<TVDBIndex>> OpenIndexes;
    TVDBPageManager* PageManager;
    TVDBPageManager* TemporaryPageManager;

private:
    int32_t ChangeCounter() const;
    // Takes the root page an index object now has into the stored
    // definition.
    void TakeRootPage(TVDBIndex& Index, TVDBIndexDef& Stored);

    TIndexFactory IndexFactory;
    bool Rebuilding = false;
};
