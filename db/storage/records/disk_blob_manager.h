// TVDBDiskBlobManager: the BLOB store of one table in a database file, and
// the keeper of the BLOB cache of its record buffers.
//
// A record holds a 6-byte address per BLOB field (blob_page.h); the value
// lives in pages of type 11. A value is small when its stored size + 24 is
// below the page data size P: it is then packed with others into a shared
// page found through the BLOB-page index (page -> bytes used). A larger
// value gets pages of its own: the first page holds the header, a locator
// of the page list and the first stored bytes; the bytes run on over further
// pages; the page list (every data page number in order) follows the last
// byte and runs on over pages linked through the page header's next page.
//   first page: 0 header (22)  22 i32 list page  26 u16 list offset
//               28 i32 list entries  32 stored bytes ...
// The stored bytes are the compressed block form of the value; this class
// only keeps them and their three numbers (block count, stored size,
// uncompressed size).
//
// In a cursor's record buffer a BLOB field is the 6-byte address followed by
// a 4-byte handle of the field's cache entry (blob_cache.h): an entry is
// made when the value is read or set, and freed when the record is stored
// or the buffer released. A stale handle counts as "none".
//
// How the disk table data uses it: one per open table, created with the
// database's page manager, the table's field manager and record manager;
// LoadIndexRoot / SaveIndexRoot with the metadata stream (CreatePageIndex for
// a new table with BLOB fields). Under the table data lock:
//   - insert and update: a TVDBRecordBlobsStore around the record write
//     (Commit after the record manager succeeded; otherwise the new values
//     go again and the buffer is as before, so nothing is half-done);
//   - delete: delete the record first, then DeleteRecordBlobs on a copy of
//     its buffer, so a failed delete never leaves a record without values;
//   - the BLOB slots: OpenFieldBlob, SaveFieldStream, WriteFieldWhole,
//     FreeFieldCache, GetFieldData, SetFieldData, FreeCacheEntry; releasing a buffer
//     FreeRecordBlobs(Buffer, false), ClearRecordBlobs FreeRecordBlobs(Buffer,
//     true); emptying DeleteAllBlobs, deleting the table
//     DeleteAllBlobsAndIndex;
//   - CheckCacheReleased before it destroys the manager.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "db/foundation/streams/temporary_stream.h"
#include "db/storage/btree/page_index.h"
#include "db/storage/pages/kept_page.h"
#include "db/storage/pages/page_manager.h"
#include "db/storage/records/blob_cache.h"
#include "db/storage/records/blob_page.h"
#include "db/storage/table/blob_stream.h"
#include "db/storage/table/blob_value_sink.h"

class TVDBBaseFieldManager;
class TVDBDiskRecordManager;
class TVDBCursor;
class TVDBFieldDef;
class TVDBStream;

// The locator of a large value's page list, at offset 22 of its first page.
inline constexpr int32_t LargeBlobLocatorSize = 10;
inline constexpr int32_t LargeBlobDataOffset = BlobHeaderSize + LargeBlobLocatorSize;
// A value is small when its stored size + this is below the page data size.
inline constexpr int32_t SmallBlobMargin = 24;

class TVDBDiskBlobManager {
public:
    TVDBDiskBlobManager(TVDBPageManager* PageManager, TVDBBaseFieldManager* FieldManager,
                        TVDBDiskRecordManager* RecordManager);
    // Entries still cached are logged (20150) and freed.
    ~TVDBDiskBlobManager();
    TVDBDiskBlobManager(const TVDBDiskBlobManager&) = delete;
    TVDBDiskBlobManager& operator=(const TVDBDiskBlobManager&) = delete;

    // 20150 when cache entries are still listed.
    void CheckCacheReleased() const;

    // --- Record-buffer side -------------------------------------------
    // The field's address and live cache entry (nullptr for none or stale).
    void GetFieldBlob(const void* RecordBuffer, int32_t FieldNo, TVDBBlobCacheEntry*& Entry,
                      TVDBBlobAddress& Address) const;
    void SetFieldBlobAddress(void* RecordBuffer, int32_t FieldNo, const TVDBBlobAddress& Address);
    // A new entry (no data, not modified) referenced from the buffer.
    TVDBBlobCacheEntry* NewCacheEntry(void* RecordBuffer, int32_t FieldNo);
    // Frees the field's entry and clears the reference; a modified entry
    // stays unless Force.
    void FreeCacheEntry(void* RecordBuffer, int32_t FieldNo, bool Force);
    void FreeFieldCache(void* RecordBuffer, int32_t FieldNo) {
        FreeCacheEntry(RecordBuffer, FieldNo, false);
    }
    // FreeCacheEntry for every BLOB field of the buffer.
    void FreeRecordBlobs(void* RecordBuffer, bool Force);
    // Reads the stored value into a new entry when the field has none and
    // its address names one.
    void LoadFieldBlob(int32_t SessionID, void* RecordBuffer, int32_t FieldNo);
    // Stores the modified values of the buffer at once: the old values are
    // deleted and the entries freed. Use TVDBRecordBlobsStore around a
    // record write instead, which can still take the change back.
    void StoreFieldBlob(int32_t SessionID, void* RecordBuffer, int32_t FieldNo);
    void StoreRecordBlobs(int32_t SessionID, void* RecordBuffer);
    // Deletes the stored values of the record's non-null BLOB fields (the
    // addresses become {-1, -1}); cached entries lose their mark.
    void DeleteFieldBlob(int32_t SessionID, void* RecordBuffer, int32_t FieldNo);
    void DeleteRecordBlobs(int32_t SessionID, void* RecordBuffer);
    // Every record's values, then the index's entries (its root stays) /
    // its pages too.
    void DeleteAllBlobs(int32_t SessionID);
    void DeleteAllBlobsAndIndex(int32_t SessionID);

    // A modified BLOB stream becomes the field's new, modified entry; the
    // field is null when the stream is empty.
    void SaveFieldStream(void* RecordBuffer, int32_t FieldNo, TVDBTableBlobStream& BlobStream);
    // A null field: zero descriptor, nullptr. Otherwise the entry's own data
    // (still owned by the cache); 20291 when it cannot be read.
    void GetFieldData(int32_t SessionID, void* RecordBuffer, const void*& Data,
                      TVDBBlobDescriptor& Descriptor, int32_t FieldNo);
    // A copy of Data becomes the field's new, modified entry.
    void SetFieldData(void* RecordBuffer, const void* Data, const TVDBBlobDescriptor& Descriptor,
                      int32_t FieldNo);
    // A BLOB stream over the field: Mode 0 starts empty, 1 reads, 2 reads
    // and writes. 20149 for a block size of 0, 20248 for a negative size.
    std::unique_ptr<TVDBTableBlobStream> OpenFieldBlob(int32_t SessionID, TVDBCursor* Cursor,
                                                       void* RecordBuffer, uint8_t Mode,
                                                       int32_t FieldNo, bool DisableTempFiles);

    // The field's whole value copied into Into, with no stream and no cache
    // entry, when it is stored without compression on a shared page or on
    // a few pages of its own (or is Null, or has an entry already); false,
    // Into untouched, where OpenFieldBlob is to read it. Raises what a read
    // through OpenFieldBlob raises, before Into is asked for room.
    bool ReadFieldWhole(int32_t SessionID, void* RecordBuffer, int32_t FieldNo,
                        TVDBBlobValueSink& Into);
    // A large value of up to this many data pages is read whole: its pages
    // are all held until the copy, so a page that cannot be read stops the
    // read before the caller's buffer changes.
    static constexpr int32_t MaxWholeReadPages = 8;
    // Size plain bytes at Data become the field's new, modified entry with
    // no stream: what a stream opened to write the field, given those bytes
    // in one write and saved, leaves (the field Null when Size is 0). False,
    // nothing changed, where such a stream would store other bytes or keep
    // them elsewhere: a compressed field, a value past MaxWholeWriteSize (a
    // stream moves it to a temporary file), no record buffer. Raises what
    // opening the field for writing raises.
    bool WriteFieldWhole(void* RecordBuffer, int32_t FieldNo, const void* Data, int64_t Size);
    static constexpr int64_t MaxWholeWriteSize = TemporaryStreamThreshold;

    // --- Metadata -----------------------------------------------------
    void LoadIndexRoot(TVDBStream& Stream);
    void SaveIndexRoot(TVDBStream& Stream) const;
    void CreatePageIndex(int32_t SessionID = SystemSessionID);

    // --- Page side ----------------------------------------------------
    bool IsSmall(int64_t StoredSize) const {
        return StoredSize + SmallBlobMargin < PageManager->PageDataSize;
    }
    // Writes the entry's value, small or large; all or nothing.
    TVDBBlobAddress WriteBlob(int32_t SessionID, const TVDBBlobCacheEntry& Entry);
    TVDBBlobAddress WriteSmallBlob(int32_t SessionID, const TVDBBlobCacheEntry& Entry);
    TVDBBlobAddress WriteLargeBlob(int32_t SessionID, const TVDBBlobCacheEntry& Entry);
    // Fills the entry (not modified) from the stored value. Slot value 255
    // is read both ways (files that gave it to small values too).
    void ReadBlob(int32_t SessionID, TVDBBlobCacheEntry& Entry, const TVDBBlobAddress& Address);
    // False when the small value's ID is not on its page.
    bool ReadSmallBlob(int32_t SessionID, TVDBBlobCacheEntry& Entry,
                       const TVDBBlobAddress& Address);
    void ReadLargeBlob(int32_t SessionID, TVDBBlobCacheEntry& Entry,
                       const TVDBBlobAddress& Address);
    // The stored value whole into Into when its stored size is at least its
    // plain size (a value without compression); false otherwise, or for a
    // large value of more than MaxWholeReadPages pages.
    bool ReadSmallBlobWhole(int32_t SessionID, const TVDBBlobAddress& Address,
                            TVDBBlobValueSink& Into);
    bool ReadLargeBlobWhole(int32_t SessionID, const TVDBBlobAddress& Address,
                            TVDBBlobValueSink& Into);
    bool LooksLikeLargeBlob(int32_t SessionID, const TVDBBlobAddress& Address);
    // Frees the value's room (pages at commit); the address becomes {-1, -1}.
    void DeleteBlob(int32_t SessionID, TVDBBlobAddress& Address);
    void DeleteSmallBlob(int32_t SessionID, const TVDBBlobAddress& Address);
    void DeleteLargeBlob(int32_t SessionID, const TVDBBlobAddress& Address);

    TVDBBTreeBlobPageIndex& GetPageIndex() { return PageIndex; }
    TVDBBlobCache& GetCache() { return Cache; }
    TVDBBaseFieldManager* GetFieldManager() const { return FieldManager; }

private:
    // The field's entry goes (modified or not) and a new, modified one takes
    // Size of Bytes with the descriptor's block count and plain size; the
    // field is Null when Size is 0. Whatever can fail before the old entry
    // goes (taking the bytes) the caller did first.
    void PutModifiedEntry(void* RecordBuffer, int32_t FieldNo, const TVDBBlobDescriptor& Descriptor,
                          TVDBSharedBlobBytes Bytes, int64_t Size, int32_t Capacity = 0);
    // The same for the BLOB field at At of a record buffer.
    void PutModifiedEntryAt(uint8_t* At, const TVDBBlobDescriptor& Descriptor,
                            TVDBSharedBlobBytes Bytes, int64_t Size, int32_t Capacity);
    // A large value's data pages and list pages, read and checked.
    struct TLargeBlobPages {
        TVDBBlobHeader Header;
        std::vector<int32_t> DataPages;
        std::vector<int32_t> ListPages;
    };
    TLargeBlobPages ReadLargeBlobPages(int32_t SessionID, const TVDBBlobAddress& Address);
    // Whether PageNo can name a page of the file. The file's page count (a
    // header read) is asked again only for a number past the count last
    // asked, so the reads of values that lie inside it ask nothing.
    bool IsPageInFile(int32_t PageNo);
    // A large value's first page and the one after it read with one call
    // where the page manager can (TVDBPageManager::ReadAhead).
    void ReadFirstPagesAhead(int32_t SessionID, int32_t FirstPageNo);
    // The run of consecutive numbers in Pages from From on (up to the page
    // manager's read-ahead limit) read with one call where it can; answers
    // where the run ends.
    size_t ReadListedPagesAhead(int32_t SessionID, const std::vector<int32_t>& Pages, size_t From);
    // A page of type 11, also when it comes from the cache (30680 else).
    TVDBPage* GetBlobPage(int32_t SessionID, int32_t PageNo);
    // The same page for a look that only reads it: the copy a read ahead
    // left in the page manager's passing pages (see
    // TVDBPageManager::ReadAhead), else the one GetBlobPage lends, then put
    // into Lent for the caller to give back.
    const TVDBPage* LookAtBlobPage(int32_t SessionID, int32_t PageNo, TVDBPage*& Lent) {
        // Passing pages are read only where no list holds the number, and
        // the look never asks GetPage for one of them: the copy is the page.
        if (const TVDBPage* Page = PageManager->PassingPages.Find(PageNo)) return Page;
        return LookAtBlobPageApart(SessionID, PageNo, Lent);
    }
    // LookAtBlobPage for a page no run read ahead holds.
    const TVDBPage* LookAtBlobPageApart(int32_t SessionID, int32_t PageNo, TVDBPage*& Lent);
    const TVDBFieldDef& BlobField(int32_t FieldNo) const;
    uint8_t* FieldAt(const void* RecordBuffer, int32_t FieldNo) const;
    // FreeCacheEntry for the BLOB field at At of a record buffer.
    void FreeCacheEntryAt(uint8_t* At, bool Force);
    // The field's entry, read in when it has none and its address names a
    // stored value; nullptr when none results.
    TVDBBlobCacheEntry* LoadFieldEntry(int32_t SessionID, void* RecordBuffer, int32_t FieldNo);
    // The field's entry, read in when needed; ErrorCode when none results.
    TVDBBlobCacheEntry& LoadedEntry(int32_t SessionID, void* RecordBuffer, int32_t FieldNo,
                                    int32_t ErrorCode);
    // Finds the small value on its shared page, starting where the last
    // read ended, checks its header and hands header and stored bytes to
    // Use; false when the ID is not on the page.
    template <class TUse>
    bool FindSmallBlob(int32_t SessionID, const TVDBBlobAddress& Address, TUse Use);
    // Slot-255 values: the likelier form first, then the other.
    template <class TAction>
    void EitherForm(int32_t SessionID, const TVDBBlobAddress& Address, TAction Action);

    // A change to a shared page goes through here: the place a read kept
    // on it may name another entry now, or none.
    void ForgetReadPlace() { ReadPlace.Page.Forget(); }
    // A free ID for a new value on the borrowed shared page, and where its
    // entries end, from what the last write there left (WritePlace); false
    // when that does not hold for the page any more or does not settle it.
    bool IDFromWritePlace(int32_t SessionID, TVDBPage* Page, uint16_t& ID, int32_t& End) const;

    TVDBPageManager* PageManager;
    TVDBBaseFieldManager* FieldManager;
    TVDBDiskRecordManager* RecordManager;
    TVDBBlobCache Cache;
    TVDBBTreeBlobPageIndex PageIndex;
    // The shared page the last small value was read from and the entry after
    // that value: a scan reads the values of one page in the order they were
    // added, and each read walked the entries from the first. The page is
    // used without a look-up while it is the object a look-up would answer
    // (TVDBKeptPage: it stayed where it was since) and this manager changed no
    // shared page; the walk then starts at the entry kept.
    struct TReadPlace {
        TVDBKeptPage Page;
        int32_t Index = 0;
        int32_t Offset = BlobCountSize;
    };
    TReadPlace ReadPlace;
    // The shared page the last small value went to, with its entry count,
    // where the entries end and their largest ID after that write: values
    // written one after another go to the same page, and each walked all
    // its entries for a free ID and their end. While the page is the object
    // a look-up answers and no value was deleted through here since, the
    // count is free when every ID is below it (IDs are mostly handed out in
    // order), with no walk. A delete forgets it.
    struct TWritePlace {
        TVDBKeptPage Page;
        int32_t Count = 0;
        int32_t End = 0;
        int32_t MaxID = 0;
    };
    TWritePlace WritePlace;
    // The pages a large value's write took and its data pages, kept from one
    // value to the next: two heap blocks per value, grown twice for a value
    // of a few pages, were a twentieth of writing a 4 KB value.
    struct TLargeWritePages {
        std::vector<int32_t> Allocated;
        std::vector<int32_t> DataPages;
    };
    TLargeWritePages LargeWrite;
    // The page count IsPageInFile last asked for.
    int32_t KnownPageCount = 0;
};

// The modified BLOB values of one record buffer, stored around one insert
// or update. The constructor writes every new value (all or none) and puts
// the new addresses into the buffer; the old values stay until Commit,
// which the caller runs once the record itself was written. Without Commit
// (the record write answered false or raised) the destructor deletes the new
// values and gives the buffer its old addresses back, the cache entries
// still modified, so the next commit sees nothing of the attempt.
//
// For a new record (NewRecord) no old value is ever deleted: addresses in
// its buffer belong to the record it was copied from, and unchanged ones
// are copied into values of its own.
class TVDBRecordBlobsStore {
public:
    TVDBRecordBlobsStore(TVDBDiskBlobManager& Manager, int32_t SessionID, void* RecordBuffer,
                         bool NewRecord);
    ~TVDBRecordBlobsStore();
    TVDBRecordBlobsStore(const TVDBRecordBlobsStore&) = delete;
    TVDBRecordBlobsStore& operator=(const TVDBRecordBlobsStore&) = delete;

    void Commit();
    void Rollback();

private:
    struct TStored {
        int32_t FieldNo = 0;
        TVDBBlobAddress OldAddress;
        TVDBBlobAddress NewAddress;
        bool Copied = false;  // an unchanged value copied for a new record
    };
    // The values written, in field order. A record has a BLOB field or a
    // few: they stay inside the store, and a record write takes no heap
    // block for them (it took one per record, a tenth of a small value's
    // BLOB work); a table of more moves them all into More.
    class TStoredList {
    public:
        void Add(const TStored& Value) {
            if (More.empty() && Count < Inline.size()) {
                Inline[Count++] = Value;
                return;
            }
            if (More.empty()) More.assign(Inline.begin(), Inline.begin() + Count);
            More.push_back(Value);
        }
        std::span<const TStored> All() const {
            return More.empty() ? std::span<const TStored>(Inline.data(), Count)
                                : std::span<const TStored>(More);
        }

    private:
        std::array<TStored, 4> Inline{};
        size_t Count = 0;
        std::vector<TStored> More;
    };
    TVDBDiskBlobManager& Manager;
    int32_t SessionID;
    void* RecordBuffer;
    bool NewRecord;
    bool Done = false;
    TStoredList Stored;
};
