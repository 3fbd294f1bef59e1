/*
 * Implements two ways of keeping a byte stream in a linked chain of pages. The transacted class
 * borrows pages under a session: a write compresses if asked, fits the chain to the stored size,
 * then copies page by page, and a read takes the sizes from the first page, walks the chain and
 * decompresses. The direct class builds a page list when opened, and its transfers and byte locks
 * turn a position into a page and an offset through that list. Both hold -1 in FirstPageNo while
 * closed. The transacted CreateFile leaves its object open, the direct one needs OpenFile
 * afterwards.
 */
#include "db/storage/system/internal_file.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

#include "db/foundation/compression/block_compression.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/streams/endian.h"
#include "db/storage/pages/disk_page_manager.h"
#include "db/storage/pages/page_manager.h"
#include "db/storage/system/system_file_errors.h"
#include "platform/scope/scope_exit.h"

namespace {

// Remembers the pages a chain walk has visited: a link back into the chain
// would otherwise make the walk endless. Most chains (a table's header, its
// metadata) are a page or two long and are read at every opening: their
// pages are held in place, and only a longer chain builds a hash set.
class TChainWalk {
public:
    // An empty Many means the walk still fits in Few. The 17th distinct page finds Count at 16,
    // moves those 16 into Many and is then inserted there itself; from then on Few is no longer
    // consulted.
    void Visit(int32_t PageNo) {
        if (Many.empty()) {
            for (size_t I = 0; I < Count; ++I) {
                if (Few[I] == PageNo) RaiseLoop(PageNo);
            }
            if (Count < Few.size()) {
                Few[Count++] = PageNo;
                return;
            }
            Many.insert(Few.begin(), Few.end());
        }
        // The insert reports false when the page was already present, which is the loop. The page
        // that triggered the move to Many passes here too, so it is recorded as well.
        if (!Many.insert(PageNo).second) RaiseLoop(PageNo);
    }

private:
    [[noreturn]] static void RaiseLoop(int32_t PageNo) {
        throw EVDBException::CreateFmt(VDBError::InternalFileChainBroken,
                                       "Internal file chain loops at page %d", PageNo);
    }

    std::array<int32_t, 16> Few{};
    size_t Count = 0;
    std::unordered_set<int32_t> Many;
};

// Reports the bad link itself where a chain ends too early, or the first page's number where the
// header holds a negative size.
[[noreturn]] void RaiseBrokenChain(int32_t PageNo) {
    throw EVDBException::CreateFmt(VDBError::InternalFileChainBroken, "Invalid PageNo = %d",
                                   PageNo);
}

// The compression routines hand back plain heap blocks that this code must release with free, so
// the owning pointer needs its own deleter.
struct TFreeDeleter {
    void operator()(void* P) const { std::free(P); }
};
using THeapBytes = std::unique_ptr<void, TFreeDeleter>;

}  // namespace

// Rounds header plus bytes up to whole pages. With 4056 data bytes a page, a size of 4046 makes
// 4056 and needs one page, while 4047 needs two. The sum is 64-bit so that a size near the 32-bit
// limit cannot overflow when the header is added.
int32_t InternalFilePageCount(int64_t Size, int32_t PageDataSize) {
    if (Size < 0) Size = 0;
    const int64_t Chain = Size + InternalFileHeaderSize;
    return static_cast<int32_t>((Chain + PageDataSize - 1) / PageDataSize);
}

// ---------------------------------------------------------------------------
// Transacted access

TVDBInternalDBTransactedAccessFile::TVDBInternalDBTransactedAccessFile(TVDBPageManager* Manager,
                                                                       uint16_t Type)
    : PageManager(Manager), PageType(Type) {}

void TVDBInternalDBTransactedAccessFile::CheckOpen(const char* Operation) const {
    if (FirstPageNo == -1) {
        throw EVDBException::CreateFmt(VDBError::TransactedFileClosed,
                                       "Cannot perform this operation (%s) on closed internal file",
                                       Operation);
    }
}

void TVDBInternalDBTransactedAccessFile::CreateFile(int32_t SessionID) {
    if (FirstPageNo != -1) {
        throw EVDBException::CreateFmt(
            VDBError::TransactedFileExists,
            "Cannot create Internal file. File already exists. StartPageNo=%d", FirstPageNo);
    }
    TBorrowedPage Page(PageManager, PageManager->AddNewPage(SessionID, PageType));
    uint8_t* Data = Page->GetPageData();
    Data[InternalFileHeader::HeaderSize] = InternalFileHeaderSize;
    StoreInt32(Data + InternalFileHeader::StoredSize, 0);
    StoreInt32(Data + InternalFileHeader::FullSize, 0);
    Data[InternalFileHeader::Algorithm] = 0;
    Page->Dirty = true;
    // Set last, so that a failure while adding the page leaves the object closed.
    FirstPageNo = Page->PageNo;
}

// Reads no page: a wrong number shows up at the first access. Passing -1 keeps the page number
// already held.
void TVDBInternalDBTransactedAccessFile::OpenFile(int32_t NewFirstPageNo) {
    if (NewFirstPageNo != -1) FirstPageNo = NewFirstPageNo;
}

// Each page's link has to be read before the page is removed. A loop raises an error partway
// through, when the earlier pages have already been handed to RemovePage.
void TVDBInternalDBTransactedAccessFile::RemoveChainFrom(int32_t SessionID, int32_t PageNo) {
    TChainWalk Walk;
    while (PageNo >= 0) {
        Walk.Visit(PageNo);
        int32_t Next = -1;
        {
            // The inner block ends the borrow before RemovePage is called on the same page.
            TBorrowedPage Page(PageManager,
                               PageManager->GetPage(SessionID, PageNo, true, PageType));
            Next = Page->GetNextPage();
        }
        PageManager->RemovePage(SessionID, PageNo);
        PageNo = Next;
    }
}

// Takes a page number so that a file can be deleted without a separate OpenFile. With -1 given and
// no file open it does nothing. FirstPageNo is cleared after the whole chain is gone, so an error
// on the way leaves the object open.
void TVDBInternalDBTransactedAccessFile::DeleteFile(int32_t SessionID, int32_t NewFirstPageNo) {
    if (NewFirstPageNo != -1) FirstPageNo = NewFirstPageNo;
    if (FirstPageNo == -1) return;
    RemoveChainFrom(SessionID, FirstPageNo);
    FirstPageNo = -1;
}

// Hands out the header fields as stored, without checking them: the sizes can be negative in a
// damaged file, and callers have to test for that.
void TVDBInternalDBTransactedAccessFile::GetSize(int32_t SessionID, int32_t& StoredSize,
                                                 bool CheckVersion, bool& JustRead,
                                                 uint8_t& Algorithm, int32_t& FullSize) {
    CheckOpen("GetSize");
    TBorrowedPage Page(PageManager,
                       PageManager->GetPage(SessionID, FirstPageNo, CheckVersion, PageType));
    const uint8_t* Data = Page->GetPageData();
    StoredSize = LoadInt32(Data + InternalFileHeader::StoredSize);
    FullSize = LoadInt32(Data + InternalFileHeader::FullSize);
    Algorithm = Data[InternalFileHeader::Algorithm];
    JustRead = Page->JustRead;
}

int32_t TVDBInternalDBTransactedAccessFile::GetFullSize(int32_t SessionID) {
    int32_t Stored = 0, Full = 0;
    bool JustRead = false;
    uint8_t Algorithm = 0;
    GetSize(SessionID, Stored, true, JustRead, Algorithm, Full);
    return Full;
}

// Follows Index links from the first page; index 0 returns FirstPageNo without touching a page.
// The walk needs no loop check because Index bounds it, but a chain shorter than Index raises an
// error.
int32_t TVDBInternalDBTransactedAccessFile::GetChainPageNo(int32_t SessionID, int32_t Index) {
    int32_t PageNo = FirstPageNo;
    for (int32_t I = 0; I < Index; ++I) {
        TBorrowedPage Page(PageManager, PageManager->GetPage(SessionID, PageNo, true, PageType));
        const int32_t Next = Page->GetNextPage();
        if (Next < 0) RaiseBrokenChain(Next);
        PageNo = Next;
    }
    return PageNo;
}

// Compares the page counts of the old and new stored sizes, then extends or cuts the chain, and
// writes the header last. The file's bytes are not touched. With 4056 data bytes a page, going
// from 5000 stored bytes to 100 means two pages become one: the link of page index 0 is cleared
// and the rest removed.
void TVDBInternalDBTransactedAccessFile::SetSize(int32_t SessionID, int32_t NewStoredSize,
                                                 uint8_t Algorithm, int32_t FullSize) {
    CheckOpen("SetSize");
    const int32_t DataSize = PageManager->PageDataSize;
    // A negative stored size says nothing about the chain's length. Starting from the new size
    // makes both counts equal in that case, so the chain is left alone and the header is simply
    // rewritten.
    int32_t OldSize = NewStoredSize;
    {
        TBorrowedPage First(PageManager,
                            PageManager->GetPage(SessionID, FirstPageNo, true, PageType));
        const int32_t Stored = LoadInt32(First->GetPageData() + InternalFileHeader::StoredSize);
        if (Stored >= 0) OldSize = Stored;
    }
    const int32_t OldCount = InternalFilePageCount(OldSize, DataSize);
    const int32_t NewCount = InternalFilePageCount(NewStoredSize, DataSize);

    if (NewCount > OldCount) {
        // The old count is at least one, so this index is valid and names the last page the old
        // size used.
        int32_t PageNo = GetChainPageNo(SessionID, OldCount - 1);
        TBorrowedPage Last(PageManager, PageManager->GetPage(SessionID, PageNo, true, PageType));
        TVDBPage* Previous = Last.Get();
        // Holds the borrow of the newest page, which keeps the raw pointer in Previous valid. For
        // the first added page that role belongs to Last.
        std::unique_ptr<TBorrowedPage> Added;
        for (int32_t I = OldCount; I < NewCount; ++I) {
            auto Next = std::make_unique<TBorrowedPage>(
                PageManager, PageManager->AddNewPage(SessionID, PageType));
            Previous->SetNextPage((*Next)->PageNo);
            Previous->Dirty = true;
            // This assignment gives up the borrow of the page before, so it must come after that
            // page's link was set and it was marked dirty.
            Added = std::move(Next);
            Previous = Added->Get();
        }
    } else if (NewCount < OldCount) {
        const int32_t PageNo = GetChainPageNo(SessionID, NewCount - 1);
        int32_t Cut = -1;
        {
            TBorrowedPage Last(PageManager,
                               PageManager->GetPage(SessionID, PageNo, true, PageType));
            // The link is saved before it is cleared; otherwise the pages behind the cut could no
            // longer be found for removal.
            Cut = Last->GetNextPage();
            Last->SetNextPage(-1);
            Last->Dirty = true;
        }
        // Pages cut off the chain would otherwise stay allocated for good:
        // nothing refers to them any more.
        if (Cut >= 0) RemoveChainFrom(SessionID, Cut);
    }

    TBorrowedPage First(PageManager, PageManager->GetPage(SessionID, FirstPageNo, true, PageType));
    PutSizes(First->GetPageData(), NewStoredSize, Algorithm, FullSize);
    First->Dirty = true;
}

// Writes into the page's memory and nothing more; the caller has to mark the page dirty.
void TVDBInternalDBTransactedAccessFile::PutSizes(uint8_t* Data, int32_t StoredSize,
                                                  uint8_t Algorithm, int32_t FullSize) {
    Data[InternalFileHeader::HeaderSize] = InternalFileHeaderSize;
    StoreInt32(Data + InternalFileHeader::StoredSize, StoredSize);
    StoreInt32(Data + InternalFileHeader::FullSize, FullSize);
    Data[InternalFileHeader::Algorithm] = Algorithm;
}

// Replaces the whole content. Bytes are compressed first, because the length of the result decides
// how many pages the chain needs. The header then records that length as the stored size and the
// caller's Size as the full size.
void TVDBInternalDBTransactedAccessFile::WriteFile(int32_t SessionID, const void* Buffer,
                                                   uint8_t CompressionMode, uint8_t Algorithm,
                                                   int32_t Size) {
    CheckOpen("WriteFile");
    if (Size < 0) Size = 0;
    // An empty file has nothing to compress (the coders refuse empty input).
    if (Size == 0) Algorithm = 0;
    const uint8_t* Stored = static_cast<const uint8_t*>(Buffer);
    int32_t StoredSize = Size;
    // Owns the compressed block until the method returns, since Stored points into it during the
    // page copies below.
    THeapBytes Compressed;
    if (Algorithm != 0) {
        void* Out = nullptr;
        // StoredSize goes in as the plain size; after success it is taken as the length of the
        // compressed bytes.
        if (!CompressBuffer(Algorithm, CompressionMode, Buffer, StoredSize, Out, Size)) {
            // Ownership has not passed to Compressed yet, so a block left by a failed call is
            // freed by hand; freeing null does nothing.
            std::free(Out);
            throw EVDBException(VDBError::InternalFileCompression, "Table file compression error");
        }
        Compressed.reset(Out);
        Stored = static_cast<const uint8_t*>(Out);
    }
    const int32_t DataSize = PageManager->PageDataSize;
    // A file that fits its first page before and after (a table header is
    // written on every change of its table) is sized and written in one
    // visit of that page; its chain stays as it is, as SetSize leaves it.
    if (FirstPageNo >= 0 && InternalFilePageCount(StoredSize, DataSize) == 1) {
        // The page kept from the last one-page write is tried first. When it cannot be borrowed,
        // the null result leads to the ordinary look-up.
        TVDBPage* const Kept =
            PageManager->BorrowKeptChange(SessionID, WrittenFirst.Find(SessionID, FirstPageNo));
        TBorrowedPage First(
            PageManager,
            Kept != nullptr ? Kept : PageManager->GetPage(SessionID, FirstPageNo, true, PageType));
        uint8_t* Data = First->GetPageData();
        const int32_t Old = LoadInt32(Data + InternalFileHeader::StoredSize);
        // A negative old size counts as fitting, which matches how SetSize leaves the chain alone
        // then. If the old content spans several pages, nothing has been changed yet and control
        // falls through to SetSize, which cuts the chain.
        if (Old < 0 || InternalFilePageCount(Old, DataSize) == 1) {
            PutSizes(Data, StoredSize, Algorithm, Size);
            // An empty write may come with a null Buffer, and memcpy does not accept null even for
            // zero bytes.
            if (StoredSize > 0) {
                std::memcpy(Data + InternalFileHeaderSize, Stored, static_cast<size_t>(StoredSize));
            }
            First->Dirty = true;
            WrittenFirst.Keep(*PageManager, SessionID, First.Get());
            return;
        }
    }
    // The chain must have its final length before the copy, because the loop below follows links
    // and adds no pages.
    SetSize(SessionID, StoredSize, Algorithm, Size);

    int32_t PageNo = FirstPageNo;
    int32_t Offset = InternalFileHeaderSize;
    int32_t Done = 0;
    const int32_t Pages = InternalFilePageCount(StoredSize, DataSize);
    // The first page takes fewer bytes because the file header sits in front of them. With 4056
    // data bytes a page, 9000 stored bytes need three pages and are copied as 4046, 4056 and 898.
    for (int32_t I = 0; I < Pages && Done < StoredSize; ++I) {
        if (PageNo < 0) RaiseBrokenChain(PageNo);
        TBorrowedPage Page(PageManager, PageManager->GetPage(SessionID, PageNo, true, PageType));
        const int32_t Part = std::min(DataSize - Offset, StoredSize - Done);
        std::memcpy(Page->GetPageData() + Offset, Stored + Done, static_cast<size_t>(Part));
        Page->Dirty = true;
        Done += Part;
        Offset = 0;
        PageNo = Page->GetNextPage();
    }
}

// A chain that ends early is not an error here: the count comes back short and the callers compare
// it with what they need. A Limit of zero reads no page and leaves Grown as it was.
int32_t TVDBInternalDBTransactedAccessFile::ReadChain(int32_t SessionID, bool CheckVersion,
                                                      int32_t Limit, uint8_t* Buffer,
                                                      std::vector<uint8_t>& Grown) {
    const int32_t DataSize = PageManager->PageDataSize;
    int32_t PageNo = FirstPageNo;
    int32_t Offset = InternalFileHeaderSize;
    int32_t Done = 0;
    const int32_t Pages = InternalFilePageCount(Limit, DataSize);
    TChainWalk Walk;
    for (int32_t I = 0; I < Pages && Done < Limit && PageNo >= 0; ++I) {
        Walk.Visit(PageNo);
        TBorrowedPage Page(PageManager,
                           PageManager->GetPage(SessionID, PageNo, CheckVersion, PageType));
        const int32_t Part = std::min(DataSize - Offset, Limit - Done);
        uint8_t* Target = Buffer;
        if (Target == nullptr) {
            // Resizing may move the vector's storage, so the target pointer is fetched again for
            // each page.
            Grown.resize(static_cast<size_t>(Done + Part));
            Target = Grown.data();
        }
        std::memcpy(Target + Done, Page->GetPageData() + Offset, static_cast<size_t>(Part));
        Done += Part;
        Offset = 0;
        PageNo = Page->GetNextPage();
    }
    return Done;
}

void TVDBInternalDBTransactedAccessFile::ReadSizes(int32_t SessionID, bool CheckVersion,
                                                   TVDBStoredFileImage& Image) {
    // Checked here as well as in GetSize so that the error names the read the caller asked for.
    CheckOpen("ReadFile");
    bool JustRead = false;
    GetSize(SessionID, Image.StoredSize, CheckVersion, JustRead, Image.Algorithm,
            Image.FullSize);
}

// Size may be smaller than the file, which then gives its first Size bytes; a larger Size raises
// an error.
void TVDBInternalDBTransactedAccessFile::ReadFile(int32_t SessionID, void* Buffer,
                                                  bool CheckVersion, int32_t Size) {
    TVDBStoredFileImage Image;
    ReadSizes(SessionID, CheckVersion, Image);
    ReadWithSizes(SessionID, Buffer, CheckVersion, Size, Image);
}

int32_t TVDBInternalDBTransactedAccessFile::ReadWholeFile(int32_t SessionID, void* Buffer,
                                                         bool CheckVersion, int32_t Capacity) {
    TVDBStoredFileImage Image;
    ReadSizes(SessionID, CheckVersion, Image);
    // Decided from the header before any content is copied, so Buffer is untouched on this path. A
    // negative full size ends here too.
    if (Image.FullSize <= 0 || Image.FullSize > Capacity) return -1;
    ReadWithSizes(SessionID, Buffer, CheckVersion, Image.FullSize, Image);
    return Image.FullSize;
}

// Plain files are copied from the pages straight into Buffer. Compressed ones are collected in
// Image.Bytes first and decoded from there, since a part of the output cannot be had without all
// the compressed input.
void TVDBInternalDBTransactedAccessFile::ReadWithSizes(int32_t SessionID, void* Buffer,
                                                       bool CheckVersion, int32_t Size,
                                                       TVDBStoredFileImage& Image) {
    if (Size < 0 || Image.FullSize < Size) {
        throw EVDBException::CreateFmt(VDBError::TransactedFileReadSize,
                                       "Cannot Read internal file. FileSize=%d. ReadSize=%d",
                                       Image.FullSize, Size);
    }
    const bool Compressed = Image.Algorithm != 0;
    // With 300 stored bytes, a full size of 1000 and a Size of 100, a compressed file needs all
    // 300 bytes read, while a plain file needs just the bytes asked for.
    const int32_t Expected = Compressed ? Image.StoredSize : Size;
    if (Compressed && Expected < 0) RaiseBrokenChain(FirstPageNo);
    // The stored bytes bound the read: bytes past them are not the file's.
    // Compressed bytes grow with the pages actually read, never to a size a
    // damaged header claims.
    const int32_t Limit = std::min(Expected, std::max(Image.StoredSize, 0));
    const int32_t Done =
        ReadChain(SessionID, CheckVersion, Limit,
                  Compressed ? nullptr : static_cast<uint8_t*>(Buffer), Image.Bytes);
    // Catches a chain that ends early and also a header whose sizes disagree. A plain file with
    // stored size 50 and full size 100, asked for 80, has its limit cut to 50 and fails here.
    if (Done < Expected) {
        throw EVDBException::CreateFmt(
            VDBError::TransactedFileReadShort,
            "Cannot Read % bytes from internal file. FileSize=%d. ReadSize=%d, Count=%d", Expected,
            Done, Expected);
    }
    if (Compressed) DecodeStoredImage(Image, Buffer, Size);
}

void TVDBInternalDBTransactedAccessFile::ReadStoredImage(int32_t SessionID, bool CheckVersion,
                                                         TVDBStoredFileImage& Image) {
    ReadSizes(SessionID, CheckVersion, Image);
    // ReadChain does not touch the vector when the stored size is zero, so a reused image would
    // otherwise keep its former bytes.
    Image.Bytes.clear();
    if (Image.StoredSize < 0 || Image.FullSize < 0) RaiseBrokenChain(FirstPageNo);
    const int32_t Done = ReadChain(SessionID, CheckVersion, Image.StoredSize, nullptr, Image.Bytes);
    if (Done < Image.StoredSize) {
        throw EVDBException::CreateFmt(
            VDBError::TransactedFileReadShort,
            "Cannot Read % bytes from internal file. FileSize=%d. ReadSize=%d, Count=%d",
            Image.StoredSize, Done, Image.StoredSize);
    }
}

// Works from the image alone, so a caller can hold an image and decode it later, as often as
// needed. An algorithm of 0 means the bytes are plain and are copied directly.
void TVDBInternalDBTransactedAccessFile::DecodeStoredImage(const TVDBStoredFileImage& Image,
                                                           void* Buffer, int32_t Size) {
    const int32_t Held = static_cast<int32_t>(Image.Bytes.size());
    // Plain bytes must cover Size already. For compressed ones that can be told only after
    // decoding, so the check on OutSize further down does it.
    if (Size < 0 || Image.FullSize < Size || (Image.Algorithm == 0 && Held < Size)) {
        throw EVDBException::CreateFmt(VDBError::TransactedFileReadSize,
                                       "Cannot Read internal file. FileSize=%d. ReadSize=%d",
                                       Image.FullSize, Size);
    }
    if (Image.Algorithm == 0) {
        if (Size > 0) std::memcpy(Buffer, Image.Bytes.data(), static_cast<size_t>(Size));
        return;
    }
    // Goes in as the size the header promises; after the call it is taken as the length actually
    // decoded.
    int32_t OutSize = Image.FullSize;
    void* Out = nullptr;
    const bool Decoded =
        DecompressBuffer(Image.Algorithm, Image.Bytes.data(), Held, OutSize, Out);
    // Ownership is taken before the result is tested, so the block is freed when the error below
    // is thrown too.
    THeapBytes Plain(Out);
    if (!Decoded || OutSize < Size) {
        throw EVDBException(VDBError::InternalFileDecompression,
                            "Table file decompression error. Probably table is corrupted");
    }
    if (Size > 0) std::memcpy(Buffer, Plain.get(), static_cast<size_t>(Size));
}

// ---------------------------------------------------------------------------
// Direct access

TVDBInternalDBDirectAccessFile::TVDBInternalDBDirectAccessFile(TVDBDiskPageManager* Manager,
                                                               uint16_t Type)
    : PageManager(Manager), PageType(Type) {}

void TVDBInternalDBDirectAccessFile::CheckOpen(const char* Operation) const {
    if (FirstPageNo == -1) {
        throw EVDBException::CreateFmt(VDBError::DirectFileClosed,
                                       "Cannot perform this operation (%s) on closed internal file",
                                       Operation);
    }
}

// Builds the chain front to back. Each page is linked once its successor exists, so Previous keeps
// the last page borrowed until then.
int32_t TVDBInternalDBDirectAccessFile::CreateFile(int32_t Size) {
    if (FirstPageNo != -1) {
        throw EVDBException::CreateFmt(
            VDBError::DirectFileExists,
            "Cannot create Internal file. File already exists. StartPageNo=%d", FirstPageNo);
    }
    if (Size < 0) Size = 0;
    const int32_t Count = InternalFilePageCount(Size, PageManager->PageDataSize);
    int32_t First = -1;
    std::unique_ptr<TBorrowedPage> Previous;
    for (int32_t I = 0; I < Count; ++I) {
        auto Page = std::make_unique<TBorrowedPage>(
            PageManager, PageManager->AddNewPage(SystemSessionID, PageType));
        // Other processes lock these bytes in the file: they must stay plain.
        (*Page)->Encipherable = false;
        if (Previous) {
            (*Previous)->SetNextPage((*Page)->PageNo);
        } else {
            // The header goes into the first page alone. The full size and algorithm are not set,
            // as this class uses just the stored size.
            First = (*Page)->PageNo;
            uint8_t* Data = (*Page)->GetPageData();
            Data[InternalFileHeader::HeaderSize] = InternalFileHeaderSize;
            StoreInt32(Data + InternalFileHeader::StoredSize, Size);
        }
        Previous = std::move(Page);
    }
    return First;
}

int32_t TVDBInternalDBDirectAccessFile::CheckedNextPage(int32_t PageNo) {
    uint8_t Header[DiskPageHeaderSize - 1];
    PageManager->ReadPageBytes(Header, PageNo, DiskPageHeaderSize - 1, 1);
    // The buffer begins at page byte 1, so a field at page offset N is found at N - 1.
    const uint16_t Found = LoadUInt16(Header + PageHeader::PageType - 1);
    if (Found != PageType) {
        throw EVDBException::CreateFmt(VDBError::DirectFileWrongPageType,
                                       "Invalid PageType found: %d but wanted: %d", Found,
                                       PageType);
    }
    return LoadInt32(Header + PageHeader::NextPage - 1);
}

void TVDBInternalDBDirectAccessFile::OpenFile(int32_t NewFirstPageNo) {
    if (NewFirstPageNo != -1) FirstPageNo = NewFirstPageNo;
    // If loading fails, the object goes back to closed and does not keep a page number with a
    // partial page list.
    TScopeFail Close([this] { CloseFile(); });
    LoadPageList();
}

// Forgets the file in memory; no page and no byte lock is touched.
void TVDBInternalDBDirectAccessFile::CloseFile() {
    FirstPageNo = -1;
    FileSize = 0;
    PageList.clear();
}

// Takes the page count from the stored size and collects that many links, so PageList[I] is the
// page at chain index I, which Seek depends on. Each page's type is checked on the way. The link
// of the last needed page is read but not followed.
void TVDBInternalDBDirectAccessFile::LoadPageList() {
    FileSize = GetSize();
    PageList.clear();
    if (FileSize < 0) {
        throw EVDBException::CreateFmt(VDBError::InternalFileChainBroken,
                                       "Invalid internal file size %d", FileSize);
    }
    const int32_t Capacity = PageManager->PageDataSize - InternalFileHeaderSize;
    const int32_t Count = InternalFilePageCount(FileSize, PageManager->PageDataSize);
    int32_t PageNo = FirstPageNo;
    // A link back into the chain would list the same lock bytes twice.
    TChainWalk Walk;
    for (int32_t I = 0; I < Count; ++I) {
        if (PageNo < 0) RaiseBrokenChain(PageNo);
        Walk.Visit(PageNo);
        const int32_t Next = CheckedNextPage(PageNo);
        PageList.push_back(PageNo);
        // With 4056 data bytes a page and a stored size of 9000, a first page without a successor
        // gives a FileSize of 4046 and a list of one page. A file that fits one page passes here
        // too, its size unchanged. A chain that ends later but too soon raises the broken-chain
        // error instead.
        if (I == 0 && Next < 0) {
            // A chain cut after its first page holds no more than that page;
            // the size never grows past what the stored header claims.
            FileSize = std::min(FileSize, Capacity);
            break;
        }
        PageNo = Next;
    }
}

// Follows the links on disk and not PageList, so it works on a file that was never opened. The
// link is read first, which also stops the removal at a page of another type.
void TVDBInternalDBDirectAccessFile::DeleteFile(int32_t NewFirstPageNo) {
    if (NewFirstPageNo != -1) FirstPageNo = NewFirstPageNo;
    TChainWalk Walk;
    int32_t PageNo = FirstPageNo;
    while (PageNo >= 0) {
        Walk.Visit(PageNo);
        const int32_t Next = CheckedNextPage(PageNo);
        PageManager->RemovePage(SystemSessionID, PageNo);
        PageNo = Next;
    }
    CloseFile();
}

// Reads the size from the page each time and does not use FileSize, which LoadPageList may have
// lowered.
int32_t TVDBInternalDBDirectAccessFile::GetSize() {
    CheckOpen("GetSize");
    uint8_t Header[InternalFileHeaderSize];
    PageManager->ReadPageBytes(Header, FirstPageNo, InternalFileHeaderSize, DiskPageHeaderSize);
    return LoadInt32(Header + InternalFileHeader::StoredSize);
}

// Turns a file position into a page number and an offset counted from the start of the page, page
// header included. With 4056 data bytes and a 40-byte page header, position 5000 becomes 5010 in
// the chain: page index 1, offset 40 + 954 = 994. The position just past the last byte is accepted
// if it falls on a listed page; with a FileSize of 4046 it would fall on a second page and is
// refused.
void TVDBInternalDBDirectAccessFile::Seek(int32_t Position, int32_t& PageNo, int32_t& Offset) {
    const int64_t Index = (int64_t{Position} + InternalFileHeaderSize) / PageManager->PageDataSize;
    if (Position < 0 || Position > FileSize || Index >= static_cast<int64_t>(PageList.size())) {
        throw EVDBException::CreateFmt(
            VDBError::DirectFileSeekAfterEnd,
            "Seek position bigger then file size. FileSize=%d. Position=%d", FileSize, Position);
    }
    PageNo = PageList[static_cast<size_t>(Index)];
    Offset =
        DiskPageHeaderSize + static_cast<int32_t>((int64_t{Position} + InternalFileHeaderSize) %
                                                  PageManager->PageDataSize);
}

// Exactly one of Read and Write is expected to be set, and a null Read selects writing. The loop
// ends with the page list, so the returned count can be less than Count.
int32_t TVDBInternalDBDirectAccessFile::RawTransfer(uint8_t* Read, const uint8_t* Write,
                                                    int32_t Count, int32_t Position) {
    if (Count <= 0) return 0;
    int32_t PageNo = 0, Offset = 0;
    Seek(Position, PageNo, Offset);
    // Seek gives the page number but not its place in PageList, which is needed to move on to the
    // next page.
    size_t Index = static_cast<size_t>((int64_t{Position} + InternalFileHeaderSize) /
                                       PageManager->PageDataSize);
    int32_t Done = 0;
    while (Done < Count && Index < PageList.size()) {
        PageNo = PageList[Index];
        // Called for its page type check, so that no bytes are moved to or from a page that
        // belongs to something else; the link it returns is not needed.
        CheckedNextPage(PageNo);
        // Offset includes the page header, so the room left is measured against PageSize and not
        // PageDataSize.
        const int32_t Part = std::min(PageManager->PageSize - Offset, Count - Done);
        if (Read != nullptr) {
            PageManager->ReadPageBytes(Read + Done, PageNo, Part, Offset);
        } else {
            PageManager->WritePageBytes(Write + Done, PageNo, Part, Offset);
        }
        Done += Part;
        Offset = DiskPageHeaderSize;
        ++Index;
    }
    return Done;
}

int32_t TVDBInternalDBDirectAccessFile::DirectReadBuffer(void* Buffer, int32_t Count,
                                                         int32_t Position) {
    CheckOpen("DirectReadBuffer");
    return RawTransfer(static_cast<uint8_t*>(Buffer), nullptr, Count, Position);
}

int32_t TVDBInternalDBDirectAccessFile::DirectWriteBuffer(const void* Buffer, int32_t Count,
                                                          int32_t Position) {
    CheckOpen("DirectWriteBuffer");
    const int32_t Size = GetSize();
    // The whole range is checked against the size on disk before the first byte is written, so a
    // write that is too long changes nothing and the file never grows here. The 64-bit sum keeps a
    // large Position plus Count from wrapping.
    if (Position < 0 || Count < 0 || int64_t{Position} + Count > Size) {
        throw EVDBException::CreateFmt(
            VDBError::DirectFileWriteAfterEnd,
            "Cannot write after end of file. FileSize=%d. Position=%d, Count=%d", Size, Position,
            Count);
    }
    return RawTransfer(nullptr, static_cast<const uint8_t*>(Buffer), Count, Position);
}

// Locks byte 0 of the first page, which lies in the page header. Positions used by LockByte start
// behind both headers, at offset 50 for position 0, so the file lock and the byte locks cannot
// collide.
bool TVDBInternalDBDirectAccessFile::LockFile() {
    CheckOpen("LockFile");
    return PageManager->LockPageByte(FirstPageNo, 0);
}

bool TVDBInternalDBDirectAccessFile::UnlockFile() {
    CheckOpen("UnlockFile");
    return PageManager->UnlockPageByte(FirstPageNo, 0);
}

// The lock sits on the file's own byte, at the place Seek finds for it. UnlockByte and
// IsByteLocked use the same mapping and so reach the same byte for the same position.
bool TVDBInternalDBDirectAccessFile::LockByte(int32_t Position) {
    CheckOpen("LockByte");
    int32_t PageNo = 0, Offset = 0;
    Seek(Position, PageNo, Offset);
    return PageManager->LockPageByte(PageNo, Offset);
}

bool TVDBInternalDBDirectAccessFile::UnlockByte(int32_t Position) {
    CheckOpen("UnlockByte");
    int32_t PageNo = 0, Offset = 0;
    Seek(Position, PageNo, Offset);
    return PageManager->UnlockPageByte(PageNo, Offset);
}

bool TVDBInternalDBDirectAccessFile::IsByteLocked(int32_t Position) {
    CheckOpen("IsByteLocked");
    int32_t PageNo = 0, Offset = 0;
    Seek(Position, PageNo, Offset);
    return PageManager->IsPageByteLocked(PageNo, Offset);
}

// Pages of a chain need not be neighbours in the database file, so a range over several pages is
// tested piece by piece. With 4056 data bytes in a 4096-byte page, position 4000 and count 5000
// give 46 bytes at the end of the first page, 4056 in the middle one and 898 in the last.
bool TVDBInternalDBDirectAccessFile::IsRegionLocked(int32_t Position, int32_t Count) {
    CheckOpen("IsRegionLocked");
    if (Count <= 0) return false;
    int32_t FirstPage = 0, FirstOffset = 0, LastPage = 0, LastOffset = 0;
    Seek(Position, FirstPage, FirstOffset);
    // Seeks the last byte of the range, not the one after it, so a range ending exactly at a
    // page's end does not reach into the next page.
    Seek(Position + Count - 1, LastPage, LastOffset);
    if (FirstPage == LastPage)
        return PageManager->IsPageRegionLocked(FirstPage, FirstOffset, Count);
    const int32_t PageSize = PageManager->PageSize;
    size_t Index = static_cast<size_t>((int64_t{Position} + InternalFileHeaderSize) /
                                       PageManager->PageDataSize);
    const size_t LastIndex = static_cast<size_t>(
        (int64_t{Position} + Count - 1 + InternalFileHeaderSize) / PageManager->PageDataSize);
    if (PageManager->IsPageRegionLocked(FirstPage, FirstOffset, PageSize - FirstOffset))
        return true;
    // Covers the pages strictly between the two ends; for two adjacent pages the loop does not
    // run.
    for (++Index; Index < LastIndex; ++Index) {
        if (PageManager->IsPageRegionLocked(PageList[Index], DiskPageHeaderSize,
                                            PageSize - DiskPageHeaderSize)) {
            return true;
        }
    }
    // LastOffset is the last byte itself, hence the added one. With LastOffset at 937 and a
    // 40-byte page header the count is 898.
    return PageManager->IsPageRegionLocked(LastPage, DiskPageHeaderSize,
                                           LastOffset - DiskPageHeaderSize + 1);
}
