// TVDBPage: one fixed-size page of a page store, with its 40-byte header.
//
// Every table, index, BLOB and system structure lives in pages. A page object
// holds the bytes of one page number while it sits in the shared cache (a
// clean copy) or in one session's dirty list (a changed or new copy); the
// page manager owns it, callers borrow it between GetPage/AddNewPage and
// ReleasePage. Stores without page headers (memory, temporary) use a header
// size of 0 and never touch the header fields.
//
// Header layout (little-endian):
//   0 "VDBP"  4 version  8 page type  10 next page  14 data CRC
//   20 cipher type  22 owner object  26 reserved (-1)  30..39 reserved
#pragma once

#include <cstdint>
#include <vector>

#include "db/storage/pages/page_buffer_pool.h"

class TVDBPageManager;
class TVDBPageList;

inline constexpr int DiskPageHeaderSize = 40;

namespace PageHeader {
inline constexpr int Magic = 0;
inline constexpr int Version = 4;
inline constexpr int PageType = 8;
inline constexpr int NextPage = 10;
inline constexpr int DataCRC = 14;
inline constexpr int CipherType = 20;
inline constexpr int OwnerObject = 22;
inline constexpr int Reserved26 = 26;
}  // namespace PageHeader

// The stored version that stands for "unknown": freed pages carry it, and a
// failed read reports it.
inline constexpr int32_t UnknownPageVersion = 2147483647;
// Stored versions wrap to 0 before reaching this value.
inline constexpr int32_t PageVersionWrap = 2147483645;
// The version a page of a shared file carries on the file from its
// allocation to its session's commit, its owner session in Reserved26: the
// pages of a session that died before its commit are found so.
inline constexpr int32_t PendingPageVersion = 2147483646;
// New pages start at a random version below this bound.
inline constexpr int32_t NewPageVersionBound = 1073741823;

enum TVDBPageType : uint16_t {
    ptUnknown = 0,
    ptEmpty = 1,
    ptEAM = 2,
    ptPFS = 3,
    ptFileSystemDirectory = 4,
    ptActiveSessionList = 5,
    ptTableList = 6,
    ptTableLocks = 7,
    ptTableMetaData = 8,
    ptTableMostUpdated = 9,
    ptTableRecord = 10,
    ptTableBlob = 11,
    ptTableIndex = 12,
};
// GetPage accepts any stored type when asked for this one.
inline constexpr uint16_t AnyPageType = 255;

// The name of a page type; 30382 for a number outside 0..12.
const char* GetCheckedPageTypeName(uint16_t PageType);
// Raises ErrorCode naming both types when Found differs from Wanted.
void CheckPageType(uint16_t Found, uint16_t Wanted, int32_t ErrorCode);

// The geometry of a page store. Every access to a page's data reads it, so
// a page reaches it without a call.
struct TVDBPageGeometry {
    uint16_t PageSize = 0;
    uint16_t PageHeaderSize = 0;
    uint16_t PageDataSize = 0;
};

class TVDBPage {
public:
    explicit TVDBPage(TVDBPageManager* Manager);
    ~TVDBPage();
    TVDBPage(const TVDBPage&) = delete;
    TVDBPage& operator=(const TVDBPage&) = delete;

    // A buffer of PageSize bytes with a fresh header, zero-filled unless the
    // caller writes every byte of it before the page is used or stored.
    void AllocPageBuffer(bool ZeroFill = true);
    void FreePageBuffer();
    void InitPageHeader();

    uint8_t* GetPageBuffer() { return Buffer; }
    const uint8_t* GetPageBuffer() const { return Buffer; }
    int32_t GetPageHeaderSize() const { return Geometry->PageHeaderSize; }
    int32_t GetPageSize() const { return Geometry->PageSize; }
    uint8_t* GetPageData() { return Buffer + GetPageHeaderSize(); }
    const uint8_t* GetPageData() const { return Buffer + GetPageHeaderSize(); }
    int32_t GetPageDataSize() const { return Geometry->PageSize - Geometry->PageHeaderSize; }
    // Grows the buffer to NewSize (>= PageSize); only PageSize bytes are stored.
    void ExpandBuffer(int32_t NewSize);
    // Whether the object, in no list, holds a pooled buffer of PageSize
    // bytes that a page read can fill as it is (see Recycle).
    bool CanBeRecycled() const {
        return Container == nullptr && UseCount == 0 && OwnsBuffer && Buffer != nullptr &&
               BufferSlab != nullptr;
    }
    // Makes the object what a new one is, keeping its buffer (with the
    // bytes of the page it held last) for the next page read into it.
    void Recycle();

    // Header fields.
    int32_t GetVersion() const;
    void SetVersion(int32_t Version);
    uint16_t GetPageType() const;
    void SetPageType(uint16_t Type);
    int32_t GetNextPage() const;
    void SetNextPage(int32_t PageNo);
    uint32_t GetDataCRC() const;
    void SetDataCRC(uint32_t CRC);
    uint8_t GetCipherType() const;
    void SetCipherType(uint8_t Type);
    int32_t GetOwnerObject() const;
    void SetOwnerObject(int32_t ObjectID);

    // Per-session table versions under which this cached copy was validated
    // (multi-user cache validation), indexed by SessionID + 2.
    bool GetSessionVersion(int32_t SessionID, int32_t& Version) const;
    void SetSessionVersion(int32_t SessionID, int32_t Version);
    // Re-reads the page when another process changed it on disk.
    void RefreshIfChangedOnDisk();

    TVDBPageManager* PageManager;
    int32_t PageNo = -1;
    uint8_t* Buffer = nullptr;
    bool OwnsBuffer = true;
    // The slab of the manager's pool an owned buffer was cut from; nullptr
    // for a memory-manager block of its own.
    TVDBPageBufferPool::TSlab* BufferSlab = nullptr;
    bool Dirty = false;
    int32_t UseCount = 0;
    TVDBPageList* OwnerList = nullptr;
    int32_t SessionID = -1;
    bool JustRead = false;
    bool Encipherable = true;
    // Whether the store zero-fills the buffer of this new page (AllocatePage).
    // Cleared only by a creator that writes every data byte itself (a large
    // BLOB's pages): filling 4 KB that is overwritten at once was a large
    // part of writing big values.
    bool ZeroFill = true;
    // Where the marks at the front of the page end (a record page's slot
    // bitmap, whose bits say which slots after it hold records), when a mark
    // was set since the page was last stored; 0 otherwise. The disk store
    // then puts the bytes behind the marks on the file before the marks
    // (see TVDBDiskPageManager::WritePageRun).
    uint16_t NewMarksEnd = 0;
    // Of an index page in the shared cache: the look-ups that found it
    // there, up to MaxSpareCredit, less the times the cache's eviction
    // spared it for them (see TVDBPageManager::EvictFromSharedCache).
    uint8_t SpareCredit = 0;
    struct TSessionVersion {
        int32_t Version = 0;
        bool Known = false;
    };
    std::vector<TSessionVersion> SessionVersions;

    // Moves on whenever the object enters or leaves a page list, is made
    // new for another page (Recycle), is lent to another session than the
    // one before, or has other bytes written over it from outside (a
    // commit's copy, a re-read): a page kept with its generation
    // (TVDBKeptPage) stayed where it was, as it was checked, and with the
    // session that kept it, while this and TVDBPageList::KeptPagesStamp
    // stand still.
    uint64_t GetGeneration() const { return Generation; }
    void MoveGeneration() { ++Generation; }

private:
    friend class TVDBPageList;
    // The manager's geometry (nullptr without a manager).
    const TVDBPageGeometry* Geometry;
    // The page list this page is in, and its links there: the list's use
    // order (least recently used first) and its hash chain.
    TVDBPageList* Container = nullptr;
    TVDBPage* LruPrev = nullptr;
    TVDBPage* LruNext = nullptr;
    TVDBPage* HashNext = nullptr;
    uint64_t Generation = 0;
};

// Gives B-tree page classes the page they wrap.
class TVDBPageController {
public:
    explicit TVDBPageController(TVDBPage* Page = nullptr) : Page(Page) {}
    virtual ~TVDBPageController() = default;

    void SetPageNo(int32_t PageNo) { Page->PageNo = PageNo; }
    int32_t GetPageNo() const { return Page->PageNo; }
    int32_t GetPageSize() const { return Page->GetPageSize(); }
    void SetDirty(bool Dirty) { Page->Dirty = Dirty; }
    uint8_t* GetPageData() { return Page->GetPageData(); }
    int32_t GetPageDataSize() const { return Page->GetPageDataSize(); }
    void ExpandBuffer(int32_t NewSize) { Page->ExpandBuffer(NewSize); }

    TVDBPage* Page;
};
