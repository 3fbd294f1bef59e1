// The page side of a disk table's BLOB store: small values packed into
// shared pages, large ones in page chains with a page list.
#include "db/storage/records/disk_blob_manager.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "db/foundation/containers/memory_manager.h"
#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/streams/endian.h"
#include "db/storage/records/disk_record_manager.h"
#include "db/storage/records/records_errors.h"
#include "db/storage/table/definition_stream.h"
#include "platform/scope/scope_exit.h"

namespace {

// The largest stored value a cache entry can hold (one memory block).
constexpr int64_t MaxStoredBlobSize = INT32_MAX - 64;

[[noreturn]] void RaiseDamaged(int32_t PageNo, const char* What) {
    throw EVDBException::CreateFmt(VDBError::BlobDamaged, "Invalid blob at page %d: %s", PageNo,
                                   What);
}

bool IsPlausibleHeader(const TVDBBlobHeader& Header) {
    return Header.StoredSize >= 0 && Header.StoredSize <= MaxStoredBlobSize &&
           Header.BlockCount >= 0 && Header.UncompressedSize >= 0;
}

// Where a large value's page list starts on its first list page: right
// after the last stored byte on the last data page, or at 0 of a page of
// its own when that page is full.
int32_t ListStartFor(int64_t Stored, int32_t P) {
    const int64_t OnFirst = P - LargeBlobDataOffset;
    const int64_t End =
        Stored <= OnFirst ? LargeBlobDataOffset + Stored : (Stored - OnFirst - 1) % P + 1;
    return End >= P ? 0 : static_cast<int32_t>(End);
}

// What both reads of a large value check of its locator and page list
// before a data page is read: the list starting where the stored bytes
// end, every page inside the file and named once (a list page read from
// its start is no data page and no earlier list page), the first list page
// the last data page when the list starts inside it. A damaged length or
// link would otherwise have a read take list entries for bytes of the
// value, or bytes of the value for its pages, and hand out a wrong value
// as right.
template <class TInFile>
void CheckLargeBlobPages(int32_t FirstPageNo, int64_t Stored, int32_t ListOffset, int32_t P,
                         TInFile InFile, std::span<const int32_t> DataPages,
                         std::span<const int32_t> ListPages) {
    if (ListOffset != ListStartFor(Stored, P) || DataPages.empty() || ListPages.empty() ||
        DataPages.front() != FirstPageNo ||
        (ListOffset > 0 && ListPages.front() != DataPages.back())) {
        RaiseDamaged(FirstPageNo, "invalid page list");
    }
    // The pages of a value read whole fit on the stack: that read takes no
    // heap block.
    const std::span<const int32_t> OwnListPages = ListPages.subspan(ListOffset > 0 ? 1 : 0);
    const size_t Size = DataPages.size() + OwnListPages.size();
    std::array<int32_t, 2 * TVDBDiskBlobManager::MaxWholeReadPages + 2> Few;
    std::vector<int32_t> Many;
    if (Size > Few.size()) Many.resize(Size);
    int32_t* const Pages = Size > Few.size() ? Many.data() : Few.data();
    std::copy(OwnListPages.begin(), OwnListPages.end(),
              std::copy(DataPages.begin(), DataPages.end(), Pages));
    for (size_t I = 0; I < Size; ++I) {
        if (!InFile(Pages[I])) RaiseDamaged(FirstPageNo, "invalid page list");
    }
    std::sort(Pages, Pages + Size);
    if (std::adjacent_find(Pages, Pages + Size) != Pages + Size) {
        RaiseDamaged(FirstPageNo, "a page is listed twice");
    }
}

}  // namespace

TVDBDiskBlobManager::TVDBDiskBlobManager(TVDBPageManager* PageManager,
                                         TVDBBaseFieldManager* FieldManager,
                                         TVDBDiskRecordManager* RecordManager)
    : PageManager(PageManager),
      FieldManager(FieldManager),
      RecordManager(RecordManager),
      PageIndex(PageManager) {}

TVDBDiskBlobManager::~TVDBDiskBlobManager() {
    LogIfRaises([this] { CheckCacheReleased(); });
}

void TVDBDiskBlobManager::CheckCacheReleased() const {
    if (Cache.GetCount() > 0) {
        throw EVDBException(VDBError::BlobCacheNotReleased, "Blob cache not released");
    }
}

void TVDBDiskBlobManager::LoadIndexRoot(TVDBStream& Stream) {
    PageIndex.SetRootPageNo(LoadI32(Stream, VDBError::BlobIndexRootRead));
}

void TVDBDiskBlobManager::SaveIndexRoot(TVDBStream& Stream) const {
    SaveI32(Stream, PageIndex.GetRootPageNo(), VDBError::BlobIndexRootWrite);
}

void TVDBDiskBlobManager::CreatePageIndex(int32_t SessionID) {
    PageIndex.CreateRoot(SessionID);
}

TVDBPage* TVDBDiskBlobManager::GetBlobPage(int32_t SessionID, int32_t PageNo) {
    TBorrowedPage Page(PageManager, PageManager->GetPage(SessionID, PageNo, true, ptTableBlob));
    // A cached copy is handed out without the type check a read makes: a
    // damaged address or list must not make another structure's page ours.
    if (PageManager->PageHeaderSize > 0 && Page->GetPageType() != ptTableBlob) {
        RaiseDamaged(PageNo, "not a blob page");
    }
    return Page.Release();
}

const TVDBPage* TVDBDiskBlobManager::LookAtBlobPageApart(int32_t SessionID, int32_t PageNo,
                                                         TVDBPage*& Lent) {
    TVDBPassingPages& Passing = PageManager->PassingPages;
    // A page off the runs read ahead (a list page, a value's pages apart);
    // a cached one is the look-up's.
    if (Passing.IsOpen() && PageManager->SharedCache.Find(PageNo) == nullptr) {
        PageManager->ReadAhead(SessionID, PageNo, 1, ptTableBlob);
        if (const TVDBPage* Page = Passing.Find(PageNo)) return Page;
    }
    Lent = GetBlobPage(SessionID, PageNo);
    return Lent;
}

// --- Writing --------------------------------------------------------------

TVDBBlobAddress TVDBDiskBlobManager::WriteBlob(int32_t SessionID, const TVDBBlobCacheEntry& Entry) {
    if (Entry.StoredSize < 0 || Entry.StoredSize > MaxStoredBlobSize ||
        (Entry.StoredSize > 0 && Entry.Data == nullptr)) {
        throw EVDBException(VDBError::BlobInvalidSize, "Invalid blob field size");
    }
    return IsSmall(Entry.StoredSize) ? WriteSmallBlob(SessionID, Entry)
                                     : WriteLargeBlob(SessionID, Entry);
}

TVDBBlobAddress TVDBDiskBlobManager::WriteSmallBlob(int32_t SessionID,
                                                    const TVDBBlobCacheEntry& Entry) {
    ForgetReadPlace();
    const int32_t P = PageManager->PageDataSize;
    const int32_t Needed = static_cast<int32_t>(Entry.StoredSize) + BlobHeaderSize;
    std::optional<TBorrowedPage> Page;
    uint16_t ID = 0;
    int32_t End = 0;
    int32_t MaxID = -1;
    // One walk over the entries, unless the last write here settles it: a
    // free ID and where they end.
    auto CheckRoom = [&](int32_t PageNo) {
        TVDBSmallBlobPage View(Page->Get());
        if (IDFromWritePlace(SessionID, Page->Get(), ID, End)) {
            MaxID = WritePlace.MaxID;
        } else {
            ID = View.NewBlobID(End, MaxID);
        }
        if (int64_t{End} + Needed > P) {
            throw EVDBException::CreateFmt(
                VDBError::BlobPageFull,
                "Cannot add blob. Page is full: BlobCount=%d, BlobOffset=%d, BlobSize=%d, "
                "PageDataSize=%d, SizeInBlobPageIndex=%d",
                View.GetBlobCount(), End, Needed, P, PageIndex.GetUsedBytes(SessionID, PageNo));
        }
    };
    // Every step that can fail comes before the page changes: the index
    // takes the bytes only once the page offered is checked.
    const bool Shared = PageIndex.TakeSpace(SessionID, Needed, [&](const TVDBPageIndexSpot& Spot) {
        Page.emplace(PageManager, GetBlobPage(SessionID, Spot.PageNo));
        CheckRoom(Spot.PageNo);
        // A page the index offers must be the shared page it counts: a
        // damaged index naming a large value's first page would have the
        // new entry written over that value.
        if (Spot.Value != End - BlobCountSize) {
            RaiseDamaged(Spot.PageNo, "the page does not hold what the index counts");
        }
    });
    // What the next write to the page can start from.
    auto KeepWritePlace = [&] {
        WritePlace.Page.Keep(*PageManager, SessionID, Page->Get());
        WritePlace.Count = TVDBSmallBlobPage(Page->Get()).GetBlobCount();
        WritePlace.End = End + Needed;
        WritePlace.MaxID = std::max<int32_t>(MaxID, ID);
    };
    if (Shared) {
        TVDBSmallBlobPage(Page->Get())
            .AddBlobWithIDAt(End, ID, Entry.BlockCount, Entry.UncompressedSize, Entry.Data,
                             Entry.StoredSize);
        KeepWritePlace();
        return {(*Page)->PageNo, static_cast<int16_t>(ID)};
    }
    Page.emplace(PageManager, PageManager->AddNewPage(SessionID, ptTableBlob));
    const int32_t PageNo = (*Page)->PageNo;
    TScopeFail GiveBack([&] { LogIfRaises([&] { PageManager->RemovePage(SessionID, PageNo); }); });
    CheckRoom(PageNo);
    PageIndex.AddBytes(SessionID, Needed, PageNo);
    TVDBSmallBlobPage(Page->Get())
        .AddBlobWithIDAt(End, ID, Entry.BlockCount, Entry.UncompressedSize, Entry.Data,
                         Entry.StoredSize);
    KeepWritePlace();
    return {PageNo, static_cast<int16_t>(ID)};
}

bool TVDBDiskBlobManager::IDFromWritePlace(int32_t SessionID, TVDBPage* Page, uint16_t& ID,
                                           int32_t& End) const {
    const int32_t Count = TVDBSmallBlobPage(Page).GetBlobCount();
    if (WritePlace.Page.Find(SessionID, Page->PageNo) != Page || Count != WritePlace.Count ||
        WritePlace.MaxID >= Count || Count == AmbiguousBlobID || Count >= 65535) {
        return false;
    }
    ID = static_cast<uint16_t>(Count);
    End = WritePlace.End;
    return true;
}

TVDBBlobAddress TVDBDiskBlobManager::WriteLargeBlob(int32_t SessionID,
                                                    const TVDBBlobCacheEntry& Entry) {
    ForgetReadPlace();
    const int32_t P = PageManager->PageDataSize;
    std::vector<int32_t>& Allocated = LargeWrite.Allocated;
    std::vector<int32_t>& DataPages = LargeWrite.DataPages;
    Allocated.clear();
    DataPages.clear();
    {
        // The new pages are referenced from nowhere yet: they all go again.
        TScopeFail GiveBack([&] {
            for (const int32_t PageNo : Allocated) {
                LogIfRaises([&] { PageManager->RemovePage(SessionID, PageNo); });
            }
        });
        // The pages come unzeroed: the bytes, the list and the zeroed tail
        // of each list page (FinishListPage) cover every data byte.
        auto NewPage = [&] {
            TVDBPage* Page = PageManager->AddNewPage(SessionID, ptTableBlob, false);
            Allocated.push_back(Page->PageNo);
            return Page;
        };
        auto FinishListPage = [P](TVDBPage* Page, int32_t End) {
            std::memset(Page->GetPageData() + End, 0, static_cast<size_t>(P - End));
        };
        TBorrowedPage First(PageManager, NewPage());
        uint8_t* FirstData = First->GetPageData();
        StoreBlobHeader({0, Entry.BlockCount, Entry.StoredSize, Entry.UncompressedSize}, FirstData);
        // The stored bytes: after the locator on the first page, then whole
        // pages.
        const int64_t Total = Entry.StoredSize;
        int64_t Written = std::min<int64_t>(Total, P - LargeBlobDataOffset);
        std::memcpy(FirstData + LargeBlobDataOffset, Entry.Data, static_cast<size_t>(Written));
        DataPages.push_back(First->PageNo);
        std::optional<TBorrowedPage> Last;
        int32_t End = LargeBlobDataOffset + static_cast<int32_t>(Written);
        while (Written < Total) {
            Last.reset();
            Last.emplace(PageManager, NewPage());
            const int64_t Chunk = std::min<int64_t>(P, Total - Written);
            std::memcpy((*Last)->GetPageData(), Entry.Data + Written, static_cast<size_t>(Chunk));
            Written += Chunk;
            End = static_cast<int32_t>(Chunk);
            DataPages.push_back((*Last)->PageNo);
        }
        // The page list starts after the last byte, or on a new page when
        // the last data page is exactly full.
        std::optional<TBorrowedPage> List;
        if (End >= P) {
            Last.reset();
            List.emplace(PageManager, NewPage());
            End = 0;
        } else if (Last) {
            List.emplace(std::move(*Last));
            Last.reset();
        }
        TVDBPage* ListPage = List ? List->Get() : First.Get();
        const int32_t ListStart = ListPage->PageNo;
        const int32_t ListOffset = End;
        int32_t Offset = End;
        for (const int32_t PageNo : DataPages) {
            if (Offset + 4 > P) {
                FinishListPage(ListPage, Offset);
                TVDBPage* Next = NewPage();
                ListPage->SetNextPage(Next->PageNo);
                ListPage->Dirty = true;
                List.reset();
                List.emplace(PageManager, Next);
                ListPage = Next;
                Offset = 0;
            }
            StoreInt32(ListPage->GetPageData() + Offset, PageNo);
            ListPage->Dirty = true;
            Offset += 4;
        }
        FinishListPage(ListPage, Offset);
        StoreInt32(FirstData + BlobHeaderSize, ListStart);
        StoreUInt16(FirstData + BlobHeaderSize + 4, static_cast<uint16_t>(ListOffset));
        StoreInt32(FirstData + BlobHeaderSize + 6, static_cast<int32_t>(DataPages.size()));
        First->Dirty = true;
        return {First->PageNo, LargeBlobSlot};
    }
}

// --- Reading --------------------------------------------------------------

void TVDBDiskBlobManager::ReadFirstPagesAhead(int32_t SessionID, int32_t FirstPageNo) {
    // A large value has two pages at least, written one after the other:
    // a 4 KB value is those two, its list on the second. A value read again
    // finds its first page cached, and then nothing is read ahead.
    if (PageManager->SharedCache.Find(FirstPageNo) != nullptr) return;
    // Values read in the order they were written find their pages in the
    // run an earlier value's read took along.
    TVDBPassingPages& Passing = PageManager->PassingPages;
    if (FirstPageNo < INT32_MAX && Passing.Find(FirstPageNo) != nullptr &&
        Passing.Find(FirstPageNo + 1) != nullptr) {
        return;
    }
    Passing.ForgetEarlierLooks();
    PageManager->ReadAhead(SessionID, FirstPageNo,
                           Passing.RunFor(FirstPageNo, TVDBPageManager::MaxReadAheadPages),
                           ptTableBlob);
}

size_t TVDBDiskBlobManager::ReadListedPagesAhead(int32_t SessionID,
                                                 const std::vector<int32_t>& Pages, size_t From) {
    size_t End = From + 1;
    while (End < Pages.size() &&
           End - From < static_cast<size_t>(TVDBPageManager::MaxReadAheadPages) &&
           Pages[End] == Pages[End - 1] + 1) {
        ++End;
    }
    PageManager->ReadAhead(SessionID, Pages[From], static_cast<int32_t>(End - From), ptTableBlob);
    return End;
}

bool TVDBDiskBlobManager::IsPageInFile(int32_t PageNo) {
    if (PageNo <= 0) return false;
    if (PageNo < KnownPageCount) return true;
    KnownPageCount = PageManager->GetTotalPageCount();
    return PageNo < KnownPageCount;
}

TVDBDiskBlobManager::TLargeBlobPages TVDBDiskBlobManager::ReadLargeBlobPages(
    int32_t SessionID, const TVDBBlobAddress& Address) {
    const int32_t P = PageManager->PageDataSize;
    TLargeBlobPages Result;
    int32_t ListPageNo = 0;
    int32_t Offset = 0;
    int32_t Count = 0;
    ReadFirstPagesAhead(SessionID, Address.PageNo);
    {
        TVDBPage* Lent = nullptr;
        const TVDBPage* First = LookAtBlobPage(SessionID, Address.PageNo, Lent);
        const TBorrowedPage Hold(PageManager, Lent);
        const uint8_t* Data = First->GetPageData();
        Result.Header = LoadBlobHeader(Data);
        ListPageNo = LoadInt32(Data + BlobHeaderSize);
        Offset = LoadUInt16(Data + BlobHeaderSize + 4);
        Count = LoadInt32(Data + BlobHeaderSize + 6);
    }
    if (!IsPlausibleHeader(Result.Header)) RaiseDamaged(Address.PageNo, "invalid header");
    const int64_t Stored = Result.Header.StoredSize;
    const int64_t OnFirst = P - LargeBlobDataOffset;
    const int64_t Expected = Stored <= OnFirst ? 1 : 1 + (Stored - OnFirst + P - 1) / P;
    if (Count != Expected || Offset > P) RaiseDamaged(Address.PageNo, "invalid page list");
    // A value never has more pages than the file: a header and count that
    // agree on more (a damaged pair) would have the read take a block of
    // their size before a page of it is found missing.
    if (Count > PageManager->GetTotalPageCount()) {
        RaiseDamaged(Address.PageNo, "invalid page list");
    }
    const int32_t ListOffset = Offset;
    Result.DataPages.reserve(static_cast<size_t>(Count));
    int32_t PageNo = ListPageNo;
    while (static_cast<int32_t>(Result.DataPages.size()) < Count) {
        // A chain longer than the entries need is a loop or garbage; a link
        // past the file is no page to read.
        if (!IsPageInFile(PageNo) || Result.ListPages.size() > static_cast<size_t>(Count) + 1) {
            RaiseDamaged(Address.PageNo, "invalid page list");
        }
        TVDBPage* Lent = nullptr;
        const TVDBPage* List = LookAtBlobPage(SessionID, PageNo, Lent);
        const TBorrowedPage Hold(PageManager, Lent);
        Result.ListPages.push_back(PageNo);
        const uint8_t* Data = List->GetPageData();
        for (int32_t At = Offset;
             At + 4 <= P && static_cast<int32_t>(Result.DataPages.size()) < Count; At += 4) {
            Result.DataPages.push_back(LoadInt32(Data + At));
        }
        PageNo = List->GetNextPage();
        Offset = 0;
    }
    CheckLargeBlobPages(
        Address.PageNo, Stored, ListOffset, P, [this](int32_t No) { return IsPageInFile(No); },
        Result.DataPages, Result.ListPages);
    return Result;
}

void TVDBDiskBlobManager::ReadLargeBlob(int32_t SessionID, TVDBBlobCacheEntry& Entry,
                                        const TVDBBlobAddress& Address) {
    const int32_t P = PageManager->PageDataSize;
    const TVDBPassingLook Look(PageManager->PassingPages, PageManager->PassingStamp(SessionID));
    const TLargeBlobPages Pages = ReadLargeBlobPages(SessionID, Address);
    const int64_t Total = Pages.Header.StoredSize;
    // A value of a few pages goes into a block a freed entry left, as a
    // small one does.
    TVDBBlobCache::TBlock Block = Cache.TakeBlock(Total);
    uint8_t* Into = Block.Data();
    int64_t Read = 0;
    size_t ReadAheadTo = 0;
    for (size_t I = 0; I < Pages.DataPages.size() && Read < Total; ++I) {
        if (I >= ReadAheadTo) {
            // The pages read before are copied: the next run takes their room.
            if (I > 0) PageManager->PassingPages.Forget();
            ReadAheadTo = ReadListedPagesAhead(SessionID, Pages.DataPages, I);
        }
        const int32_t From = I == 0 ? LargeBlobDataOffset : 0;
        const int64_t Chunk = std::min<int64_t>(P - From, Total - Read);
        TVDBPage* Lent = nullptr;
        const TVDBPage* Page = LookAtBlobPage(SessionID, Pages.DataPages[I], Lent);
        const TBorrowedPage Hold(PageManager, Lent);
        std::memcpy(Into + Read, Page->GetPageData() + From, static_cast<size_t>(Chunk));
        Read += Chunk;
    }
    TVDBBlobCache::PutBlock(Entry, std::move(Block), Total);
    Entry.BlockCount = Pages.Header.BlockCount;
    Entry.UncompressedSize = Pages.Header.UncompressedSize;
    Entry.Modified = false;
}

template <class TUse>
bool TVDBDiskBlobManager::FindSmallBlob(int32_t SessionID, const TVDBBlobAddress& Address,
                                        TUse Use) {
    TVDBPage* Kept = ReadPlace.Page.Find(SessionID, Address.PageNo);
    std::optional<TBorrowedPage> Borrowed;
    if (Kept == nullptr) {
        Borrowed.emplace(PageManager, GetBlobPage(SessionID, Address.PageNo));
        ReadPlace.Page.Keep(*PageManager, SessionID, Borrowed->Get());
        ReadPlace.Index = 0;
        ReadPlace.Offset = BlobCountSize;
    }
    const TVDBSmallBlobPage View(Kept != nullptr ? Kept : Borrowed->Get());
    int32_t At = 0;
    const int32_t Index = View.FindBlobFrom(static_cast<uint16_t>(Address.Slot), ReadPlace.Index,
                                            ReadPlace.Offset, At);
    if (Index < 0) return false;
    const TVDBBlobHeader Header = View.HeaderAt(At);
    if (!IsPlausibleHeader(Header)) RaiseDamaged(Address.PageNo, "invalid header");
    Use(Header, View.Page->GetPageData() + At + BlobHeaderSize);
    // The walk checked the entry against the page.
    ReadPlace.Index = Index + 1;
    ReadPlace.Offset = At + BlobHeaderSize + static_cast<int32_t>(Header.StoredSize);
    return true;
}

bool TVDBDiskBlobManager::ReadSmallBlob(int32_t SessionID, TVDBBlobCacheEntry& Entry,
                                        const TVDBBlobAddress& Address) {
    return FindSmallBlob(SessionID, Address,
                         [&](const TVDBBlobHeader& Header, const uint8_t* Data) {
                             Cache.CopyData(Entry, Data, Header.StoredSize);
                             Entry.BlockCount = Header.BlockCount;
                             Entry.UncompressedSize = Header.UncompressedSize;
                             Entry.Modified = false;
                         });
}

bool TVDBDiskBlobManager::ReadSmallBlobWhole(int32_t SessionID, const TVDBBlobAddress& Address,
                                             TVDBBlobValueSink& Into) {
    bool Whole = false;
    const bool Found =
        FindSmallBlob(SessionID, Address, [&](const TVDBBlobHeader& Header, const uint8_t* Data) {
            // Stored bytes short of the plain size are the stream's to refuse.
            if (Header.StoredSize < Header.UncompressedSize) return;
            uint8_t* To = Into.Room(Header.StoredSize);
            if (Header.StoredSize > 0) {
                std::memcpy(To, Data, static_cast<size_t>(Header.StoredSize));
            }
            Whole = true;
        });
    if (!Found) throw EVDBException(VDBError::BlobNotOnPage, "Cannot find blob field");
    return Whole;
}

namespace {

// The pages one whole read holds, those lent given back however it ends.
class THeldBlobPages {
public:
    explicit THeldBlobPages(TVDBPageManager* Manager) : Manager(Manager) {}
    ~THeldBlobPages() {
        for (int32_t I = 0; I < Count; ++I) Manager->ReleasePage(Lent[static_cast<size_t>(I)]);
    }
    THeldBlobPages(const THeldBlobPages&) = delete;
    THeldBlobPages& operator=(const THeldBlobPages&) = delete;
    // Lent is nullptr for a passing page (LookAtBlobPage).
    void Add(const TVDBPage* Page, TVDBPage* LentPage) {
        Pages[static_cast<size_t>(Count)] = Page;
        Lent[static_cast<size_t>(Count++)] = LentPage;
    }
    const TVDBPage* operator[](int32_t I) const { return Pages[static_cast<size_t>(I)]; }

private:
    TVDBPageManager* Manager;
    std::array<const TVDBPage*, TVDBDiskBlobManager::MaxWholeReadPages> Pages{};
    std::array<TVDBPage*, TVDBDiskBlobManager::MaxWholeReadPages> Lent{};
    int32_t Count = 0;
};

}  // namespace

bool TVDBDiskBlobManager::ReadLargeBlobWhole(int32_t SessionID, const TVDBBlobAddress& Address,
                                             TVDBBlobValueSink& Into) {
    // The checks, the pages read and their order are ReadLargeBlobPages' and
    // ReadLargeBlob's, so a damaged value raises here what it raises there.
    const int32_t P = PageManager->PageDataSize;
    const TVDBPassingLook Look(PageManager->PassingPages, PageManager->PassingStamp(SessionID));
    THeldBlobPages Held(PageManager);
    ReadFirstPagesAhead(SessionID, Address.PageNo);
    // Each page as LookAtBlobPage answers it, held until the copy.
    auto Hold = [&](int32_t PageNo) {
        TVDBPage* Lent = nullptr;
        const TVDBPage* Page = LookAtBlobPage(SessionID, PageNo, Lent);
        Held.Add(Page, Lent);
    };
    Hold(Address.PageNo);
    const uint8_t* First = Held[0]->GetPageData();
    const TVDBBlobHeader Header = LoadBlobHeader(First);
    int32_t PageNo = LoadInt32(First + BlobHeaderSize);
    int32_t Offset = LoadUInt16(First + BlobHeaderSize + 4);
    const int32_t Count = LoadInt32(First + BlobHeaderSize + 6);
    if (!IsPlausibleHeader(Header)) RaiseDamaged(Address.PageNo, "invalid header");
    const int64_t Total = Header.StoredSize;
    const int64_t OnFirst = P - LargeBlobDataOffset;
    const int64_t Expected = Total <= OnFirst ? 1 : 1 + (Total - OnFirst + P - 1) / P;
    if (Count != Expected || Offset > P) RaiseDamaged(Address.PageNo, "invalid page list");
    if (Count > MaxWholeReadPages) return false;
    const int32_t ListOffset = Offset;
    // The rest of a value written in one go most often follows its first
    // page, its list on the last of them.
    if (Count > 2) PageManager->ReadAhead(SessionID, Address.PageNo, Count, ptTableBlob);
    std::array<int32_t, MaxWholeReadPages> DataPages{};
    // A chain longer than the entries need (Count + 1 pages) is a loop.
    std::array<int32_t, MaxWholeReadPages + 2> ListPages{};
    int32_t Listed = 0;
    int32_t ListPageCount = 0;
    while (Listed < Count) {
        if (!IsPageInFile(PageNo) || ListPageCount > Count + 1) {
            RaiseDamaged(Address.PageNo, "invalid page list");
        }
        TVDBPage* Lent = nullptr;
        const TVDBPage* List = LookAtBlobPage(SessionID, PageNo, Lent);
        const TBorrowedPage HoldList(PageManager, Lent);
        ListPages[static_cast<size_t>(ListPageCount++)] = PageNo;
        const uint8_t* Data = List->GetPageData();
        for (int32_t At = Offset; At + 4 <= P && Listed < Count; At += 4) {
            DataPages[static_cast<size_t>(Listed++)] = LoadInt32(Data + At);
        }
        PageNo = List->GetNextPage();
        Offset = 0;
    }
    CheckLargeBlobPages(
        Address.PageNo, Total, ListOffset, P, [this](int32_t No) { return IsPageInFile(No); },
        std::span<const int32_t>(DataPages.data(), static_cast<size_t>(Count)),
        std::span<const int32_t>(ListPages.data(), static_cast<size_t>(ListPageCount)));
    int64_t Covered = std::min<int64_t>(OnFirst, Total);
    for (int32_t I = 1; I < Count && Covered < Total; ++I) {
        Hold(DataPages[static_cast<size_t>(I)]);
        Covered += P;
    }
    if (Total < Header.UncompressedSize) return false;
    uint8_t* To = Into.Room(Total);
    int64_t Copied = 0;
    for (int32_t I = 0; Copied < Total; ++I) {
        const int32_t From = I == 0 ? LargeBlobDataOffset : 0;
        const int64_t Chunk = std::min<int64_t>(P - From, Total - Copied);
        std::memcpy(To + Copied, Held[I]->GetPageData() + From, static_cast<size_t>(Chunk));
        Copied += Chunk;
    }
    return true;
}

bool TVDBDiskBlobManager::LooksLikeLargeBlob(int32_t SessionID, const TVDBBlobAddress& Address) {
    try {
        const int64_t P = PageManager->PageDataSize;
        TBorrowedPage Page(PageManager, GetBlobPage(SessionID, Address.PageNo));
        const TVDBBlobHeader Header = LoadBlobHeader(Page->GetPageData());
        const int64_t Count = LoadInt32(Page->GetPageData() + BlobHeaderSize + 6);
        return (Count - 2) * P < Header.StoredSize && Header.StoredSize < Count * P;
    } catch (const EVDBException&) {
        return false;
    }
}

template <class TAction>
void TVDBDiskBlobManager::EitherForm(int32_t SessionID, const TVDBBlobAddress& Address,
                                     TAction Action) {
    const bool LargeFirst = LooksLikeLargeBlob(SessionID, Address);
    try {
        Action(LargeFirst);
    } catch (const EVDBException&) {
        Action(!LargeFirst);
    }
}

void TVDBDiskBlobManager::ReadBlob(int32_t SessionID, TVDBBlobCacheEntry& Entry,
                                   const TVDBBlobAddress& Address) {
    auto Read = [&](bool Large) {
        if (Large) return ReadLargeBlob(SessionID, Entry, Address);
        if (!ReadSmallBlob(SessionID, Entry, Address)) {
            throw EVDBException(VDBError::BlobNotOnPage, "Cannot find blob field");
        }
    };
    if (Address.Slot == LargeBlobSlot) return Read(true);
    if (static_cast<uint16_t>(Address.Slot) != AmbiguousBlobID) return Read(false);
    EitherForm(SessionID, Address, Read);
}

// --- Deleting -------------------------------------------------------------

void TVDBDiskBlobManager::DeleteSmallBlob(int32_t SessionID, const TVDBBlobAddress& Address) {
    ForgetReadPlace();
    WritePlace.Page.Forget();
    TBorrowedPage Page(PageManager, GetBlobPage(SessionID, Address.PageNo));
    TVDBSmallBlobPage View(Page.Get());
    TVDBBlobHeader Header;
    const uint8_t* Data = nullptr;
    if (!View.ReadBlob(static_cast<uint16_t>(Address.Slot), Header, Data)) {
        throw EVDBException(VDBError::BlobNotOnPage, "Cannot find blob field");
    }
    // The index first: when it refuses, the page still holds the value.
    PageIndex.RemoveBytes(SessionID, BlobHeaderSize + static_cast<int32_t>(Header.StoredSize),
                          Address.PageNo);
    int32_t Freed = 0;
    View.DeleteBlob(static_cast<uint16_t>(Address.Slot), Freed);
    if (View.GetBlobCount() == 0) {
        LogIfRaises([&] { PageManager->RemovePage(SessionID, Address.PageNo); });
    }
}

void TVDBDiskBlobManager::DeleteLargeBlob(int32_t SessionID, const TVDBBlobAddress& Address) {
    ForgetReadPlace();
    WritePlace.Page.Forget();
    // Everything is read and checked before the first page is handed back:
    // a damaged list must not free another structure's page, or one page
    // twice, and a refusal half-way would free pages the value still uses.
    // The read checks that no page is named twice.
    const TLargeBlobPages Pages = ReadLargeBlobPages(SessionID, Address);
    std::vector<int32_t> Freed = Pages.DataPages;
    for (size_t I = 0; I < Pages.ListPages.size(); ++I) {
        if (I == 0 && Pages.ListPages[0] == Pages.DataPages.back()) continue;
        Freed.push_back(Pages.ListPages[I]);
    }
    // Each data page is checked to be a BLOB page; runs of them come in
    // with one read each, as a read of the value takes them.
    size_t ReadAheadTo = 1;
    for (size_t I = 1; I < Pages.DataPages.size(); ++I) {
        if (I >= ReadAheadTo) ReadAheadTo = ReadListedPagesAhead(SessionID, Pages.DataPages, I);
        TBorrowedPage Page(PageManager, GetBlobPage(SessionID, Pages.DataPages[I]));
    }
    for (const int32_t PageNo : Freed) PageManager->RemovePage(SessionID, PageNo);
}

void TVDBDiskBlobManager::DeleteBlob(int32_t SessionID, TVDBBlobAddress& Address) {
    auto Delete = [&](bool Large) {
        if (Large) return DeleteLargeBlob(SessionID, Address);
        DeleteSmallBlob(SessionID, Address);
    };
    if (Address.IsStored()) {
        if (Address.Slot == LargeBlobSlot) {
            Delete(true);
        } else if (static_cast<uint16_t>(Address.Slot) != AmbiguousBlobID) {
            Delete(false);
        } else {
            EitherForm(SessionID, Address, Delete);
        }
    }
    Address = {-1, -1};
}
