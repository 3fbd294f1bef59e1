// TVDBDiskRecordManager: the record store of one table in a database file.
//
// Records live in record pages (page type 10, see record_page.h) owned by
// the table's object ID. A B-tree, the record-page index, maps every record
// page to its record count: inserts find a page with a free slot through
// it, physical order walks it (page number order, then slot order), and
// record numbers are summed over it.
//
// How the disk table data uses it: it creates one per open table with the
// database's page manager, the table ID and its field manager, calls
// InitLayout at once, then LoadIndexRoot from the table metadata stream (or
// CreatePageIndex for a new table) and LoadState from the table header image
// (SaveState when it writes the header back). All calls run under the table
// data lock; no page stays held between calls.
//
// Every change is all-or-nothing on the record's side: InsertRecord,
// UpdateRecord and DeleteRecord either make their whole change (slot, index,
// counters) or, answering false or raising, leave pages and counters as
// they were. ChangeCounter only ever grows, emptying included, so a stamp
// taken before an empty can never match the table after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "db/storage/btree/page_index.h"
#include "db/storage/pages/kept_page.h"
#include "db/storage/pages/page_manager.h"
#include "db/storage/records/record_page.h"
#include "db/storage/table/record_manager.h"

class TVDBBaseFieldManager;
class TVDBDiskPageManager;
class TVDBStream;

class TVDBDiskRecordManager : public TVDBBaseRecordManager {
public:
    // No layout yet: InitLayout follows. TableID owns the record pages.
    TVDBDiskRecordManager(TVDBPageManager* PageManager, int32_t TableID,
                          TVDBBaseFieldManager* FieldManager);
    ~TVDBDiskRecordManager() override;
    TVDBDiskRecordManager(const TVDBDiskRecordManager&) = delete;
    TVDBDiskRecordManager& operator=(const TVDBDiskRecordManager&) = delete;

    // Records per page from the page data size; 20174 when no record fits.
    // RecordCount and ChangeCounter start at 0.
    void InitLayout(int32_t RecordBufferSize, int32_t StoredRecordSize, int32_t FieldCount);

    // ChangeCounter (i32) and RecordCount (i32, its low 32 bits) at Offset in
    // the table header image; Offset advances by 8. An image too short for
    // them, or a negative count, raises 30686 before anything changes.
    void LoadState(const void* Buffer, int32_t BufferSize, int32_t& Offset);
    void SaveState(void* Buffer, int32_t BufferSize, int32_t& Offset) const;
    static constexpr int32_t StateSize = 8;

    // The record-page index's root page number (4 bytes) in the table
    // metadata stream.
    void LoadIndexRoot(TVDBStream& Stream);
    void SaveIndexRoot(TVDBStream& Stream) const;
    // A new, empty record-page index for a new table.
    void CreatePageIndex(int32_t SessionID = SystemSessionID);
    // Every record page and the index's own pages go (at the session's
    // commit): the table is being deleted.
    void DeleteAllPages(int32_t SessionID);

    void DeleteAllRecords(int32_t SessionID) override;
    // False, with nothing changed, on any failure.
    bool InsertRecord(int32_t SessionID, const void* RecordBuffer, TVDBRecordID& RecordID) override;
    // False when the slot holds no record of this table.
    bool UpdateRecord(int32_t SessionID, const void* RecordBuffer,
                      const TVDBRecordID& RecordID) override;
    bool DeleteRecord(int32_t SessionID, const TVDBRecordID& RecordID) override;
    void GetRecord(int32_t SessionID, TVDBRecordNavigation& Navigation) override;
    int32_t ReadImageSize() const override;
    // Prefetches the page object and the record's bitmap byte and bytes of
    // a page kept for reads (a walk by another index knows its next record
    // a step ahead); nothing for a page not kept.
    void PrefetchRecord(const TVDBRecordID& RecordID) const override {
        const int32_t PageNo = RecordIDPageNo(RecordID);
        const TKeptRecordPage& Kept = ReadPages[ReadSlotOf(PageNo)];
        const TVDBPage* Page = Kept.Page.KeptFor(PageNo);
        const int32_t Slot = RecordIDSlot(RecordID);
        if (Page == nullptr || Kept.Data == nullptr || Slot >= RecordsPerPage) return;
        __builtin_prefetch(Page);
        __builtin_prefetch(reinterpret_cast<const uint8_t*>(Page) + 64);
        __builtin_prefetch(Kept.Data + (Slot >> 3));
        const uint8_t* Record =
            Kept.Data + (RecordsPerPage + 7) / 8 + static_cast<int64_t>(Slot) * StoredRecordSize;
        __builtin_prefetch(Record);
        __builtin_prefetch(Record + StoredRecordSize - 1);
    }
    int32_t CompareRecordIDs(const TVDBRecordID& RecordID1, const TVDBRecordID& RecordID2) override;
    // Half the record count, whatever the record (a cost estimate).
    int64_t GetApproximateRecNo(int32_t SessionID, const TVDBRecordID& RecordID) override;

    // 1-based positions in physical order. GoToOrdinal raises 20113 past
    // the last record; GetOrdinal 20114 for a page not in the index.
    void GoToOrdinal(int32_t SessionID, TVDBRecordID& RecordID, int64_t RecNo);
    void GetOrdinal(int32_t SessionID, const TVDBRecordID& RecordID, int64_t& Position);

    // Repair: a new index from every allocated record page the table owns;
    // RecordCount becomes their sum. Answers the pages left out that claim
    // to be the table's (their type and owner) but fail the other checks.
    int64_t RebuildPageIndex(int32_t SessionID);
    // 20292 when the index's counts do not add up to RecordCount.
    void CheckPageIndex(int32_t SessionID);
    // Repair: whether every page the index lists is one of the table's
    // record pages holding as many records as the index says. Each listed
    // page that is not the table's (or cannot be read) counts in
    // DroppedRecordPages; an index whose page numbers do not grow raises
    // 30686, one whose tree is out of shape (btree_shape.h) 30702.
    bool CheckListedPages(int32_t SessionID);
    // Whether a tree page may be read at all: within the file's Pages, not
    // a map page, in use.
    bool IsUsableTreePage(int32_t PageNo, int32_t Pages);
    // The owner a readable record page's header names (its type and owner
    // alone, whatever its contents); false for a page that cannot be read
    // as a record page at all.
    bool RecordPageOwner(int32_t SessionID, int32_t PageNo, int32_t& Owner);
    // Repair: the pages of the tree under RootPageNo (reached through the
    // table's own checked definitions) when it proves to be the table's: a
    // sound shape (btree_shape.h), no leaf entry naming a record page of
    // another table, and at least one naming a page of this table (listed,
    // by IsListed, or by its header: also a page the repair drops). An
    // entry naming a damaged page proves nothing either way. A tree of one
    // empty leaf is its root alone. None when the tree proves nothing.
    // EntryPage gives the record page a leaf entry names.
    using TTreeProof =
        std::function<bool(const TVDBTreeShapeCheck& Check, std::vector<int32_t>& Pages)>;
    std::vector<int32_t> ProveOwnTree(
        int32_t SessionID, const TTreeProof& ProveShape,
        const std::function<int32_t(TVDBBTreePage& Leaf, int32_t Entry)>& EntryPage,
        const std::function<bool(int32_t PageNo)>& IsListed);
    // The pages of the record-page index tree the last RebuildPageIndex
    // replaced, when that tree proved to be the table's: still allocated,
    // for the repair to give back once every new tree stands (a page given
    // back earlier could be taken by a new tree that a damaged old one
    // still names).
    std::vector<int32_t> ReplacedTreePages;
    // Repair, once the index is proven or rebuilt: the pages it lists, in
    // ascending order.
    std::vector<int32_t> GetListedPages(int32_t SessionID);
    // Listed pages a repair could not prove to be the table's record pages
    // (their records are not taken), counted by CheckListedPages. The table
    // data resets and reports it around a repair.
    int64_t DroppedRecordPages = 0;

    // Whether a page may be read as one of this table's record pages: its
    // type, a slot bitmap with no bit past the last slot, and in files of
    // the current format its owner and a version a stored page can have.
    bool IsValidRecordPage(const TVDBPage* Page) const;
    // The stored image of a record straight from its page into Image
    // (StoredRecordSize bytes); false when the record does not exist.
    bool ReadStoredRecord(int32_t SessionID, const TVDBRecordID& RecordID, void* Image);
    // The last record page (for the table's physical record numbers);
    // false when the table has none.
    bool GetLastRecordPage(int32_t SessionID, int32_t& PageNo);

    TVDBBTreeRecordPageIndex& GetPageIndex() { return PageIndex; }
    int32_t GetRecordsPerPage() const { return RecordsPerPage; }
    int32_t GetStoredRecordSize() const { return StoredRecordSize; }
    int32_t GetTableID() const { return TableID; }
    void SetTableID(int32_t ID) {
        TableID = ID;
        ForgetPages();
    }
    TVDBPageManager* GetPageManager() const { return PageManager; }

private:
    // ChangeCounter + 1; it never goes back (wrapping past the int32 range
    // restarts at 1).
    void BumpChangeCounter();
    // The page as a record page of this table, or nullptr when it is not
    // one (a freed, reused or foreign page holds no record of the table).
    TVDBPage* GetRecordPage(int32_t SessionID, int32_t PageNo, uint16_t PageType);
    // GetRecordPage for a page the index lists, where a position must be:
    // 30701 when it is not one of the table's record pages.
    TVDBPage* GetListedRecordPage(int32_t SessionID, int32_t PageNo);
    // Whether the database is being repaired: a listed page that cannot be
    // read is then passed over like one that is not the table's.
    bool InRepair() const;
    // CheckListedPages for one entry: the page is the table's and holds
    // Count records. Pages counts the file's pages.
    bool ListedPageHolds(int32_t SessionID, int32_t PageNo, int32_t Count, int32_t Pages);
    // GetRecordPage for a cursor's position, whose page may be gone from the
    // file altogether: nullptr then too.
    TVDBPage* GetPositionPage(int32_t SessionID, int32_t PageNo);
    // Moves to the first (Forward) or last record of the first valid page
    // found from StartPageNo on in the index's order; StartPageNo -1 means
    // the index's first (Forward) or last page.
    bool FirstRecordFromPage(int32_t SessionID, int32_t StartPageNo, bool Forward,
                             TVDBRecordNavigation& Navigation);
    void CopyOut(const uint8_t* Stored, TVDBRecordNavigation& Navigation) const;
    // A forward walk in physical order arrives at PageNo: while it goes on
    // to the page after the last one it arrived at, or after the run read
    // ahead for it, the next pages are read ahead with one read of the file
    // (TVDBPageManager::ReadAhead), twice as many each time up to
    // MaxReadAheadPages. Reading a large table page by page cost a system
    // call a page, a quarter of a scan's time; a walk that jumps reads
    // nothing ahead.
    void WalkArrivesAt(int32_t SessionID, int32_t PageNo);

    // Forgets what inserts remembered about free room and the page reads
    // kept (the pages, the counters or the checks a page passed may have
    // changed behind this object).
    void ForgetPages() {
        InsertPageNo = -1;
        InsertPage.Forget();
        IndexKnownFull = false;
        // Every statement reads the table's header again and forgets: the
        // slots are dropped by their generation, not one by one, but for
        // the once in four thousand million times that it wraps.
        if (++ReadGeneration == 0) {
            for (TKeptRecordPage& Kept : ReadPages) Kept.Page.Forget();
            ReadGeneration = 1;
        }
    }
    // Record pages reads found, checked as this table's: the next row of a
    // walk in physical order mostly lies on the page before, and a walk in
    // the order of an index comes back to the pages of a table often. One
    // is kept per slot, the slot chosen by the page number; the slots grow
    // with the table (about two per record page) up to MaxKeptReadPages,
    // enough for a table whose record pages fill the shared cache, so a
    // walk by another index over a large table finds its pages kept.
    struct TKeptRecordPage {
        TVDBKeptPage Page;
        // The kept page's data as it was kept: only ever prefetched, never
        // read through (the page may have moved on since).
        const uint8_t* Data = nullptr;
        // The kept page counts only while this is the manager's
        // ReadGeneration.
        uint32_t Generation = 0;
    };
    static constexpr int MinKeptReadPageBits = 6;
    static constexpr int MaxKeptReadPageBits = 10;
    static constexpr size_t MaxKeptReadPages = size_t{1} << MaxKeptReadPageBits;
    size_t ReadSlotOf(int32_t PageNo) const {
        return (static_cast<uint32_t>(PageNo) * 2654435761u) >> (32 - ReadPageBits);
    }
    TVDBPage* KeptRecordPage(int32_t SessionID, int32_t PageNo) const {
        const TKeptRecordPage& Kept = ReadPages[ReadSlotOf(PageNo)];
        return Kept.Generation == ReadGeneration ? Kept.Page.Find(SessionID, PageNo) : nullptr;
    }
    // Page (nullptr when the page holds no record of the table) was looked
    // up for PageNo.
    void KeepRecordPage(int32_t SessionID, int32_t PageNo, TVDBPage* Page) {
        if (RecordCount >= GrowReadSlotsAt) GrowReadSlots();
        TKeptRecordPage& Slot = ReadPages[ReadSlotOf(PageNo)];
        Slot.Page.Keep(*PageManager, SessionID, Page);
        Slot.Data = Page != nullptr ? Page->GetPageData() : nullptr;
        Slot.Generation = ReadGeneration;
    }
    // More slots, about two per record page, within the bound.
    void GrowReadSlots();
    // The page a new record goes to: the last insert's page while it has a
    // free slot, else one the index offers, else a new page. Nullptr when
    // the index offers a page that is not ours.
    TVDBPage* PageForInsert(int32_t SessionID, bool& NewPage);

    TVDBBTreeRecordPageIndex PageIndex;
    TVDBPageManager* PageManager;
    TVDBDiskPageManager* DiskPages;  // nullptr for stores without a file
    TVDBBaseFieldManager* FieldManager;
    int32_t TableID;
    int32_t RecordsPerPage = 0;
    int32_t StoredRecordSize = 0;
    // The bitmap byte holding the last slot's bit, and the bits in it past
    // that slot (0 when the last slot ends a byte): no record page of the
    // table sets one.
    int32_t LastBitmapByte = 0;
    uint8_t PastLastSlotBits = 0;
    uint8_t* Image = nullptr;  // StoredRecordSize bytes from the memory manager
    // The page the last insert used (-1 none): appends go on filling it
    // without asking the index for room.
    int32_t InsertPageNo = -1;
    // That page, borrowed again without a look-up while it is one of the
    // session's changes (TVDBPageManager::BorrowKeptChange).
    TVDBKeptPage InsertPage;
    // The index's first and last leaves had no page with room at the last
    // look, and no record was deleted since: a full insert page then takes a
    // new page at once instead of searching the same leaves again.
    bool IndexKnownFull = false;
    // WalkArrivesAt's state: the page a forward walk last arrived at, and
    // the run last read ahead, [AheadFrom, AheadFrom + AheadRun).
    int32_t WalkPageNo = -2;
    int32_t AheadFrom = -1;
    int32_t AheadRun = 0;
    int ReadPageBits = MinKeptReadPageBits;
    // Moved by ForgetPages; never 0, which new slots hold.
    uint32_t ReadGeneration = 1;
    // The record count from which the table asks for more slots (0: not
    // worked out yet).
    int64_t GrowReadSlotsAt = 0;
    std::vector<TKeptRecordPage> ReadPages =
        std::vector<TKeptRecordPage>(size_t{1} << MinKeptReadPageBits);
};
