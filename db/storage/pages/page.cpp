// Page objects: buffer, header fields and per-session cache versions.
#include "db/storage/pages/page.h"

#include <cstring>

#include "db/foundation/containers/memory_manager.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/streams/endian.h"
#include "db/foundation/text/page_type_names.h"
#include "db/storage/pages/page_manager.h"
#include "db/storage/storage_errors.h"

// ptTableIndex, 12, is the highest type, so 13 is the first number refused; the argument is
// unsigned and needs no lower check.
const char* GetCheckedPageTypeName(uint16_t PageType) {
    if (PageType > ptTableIndex) {
        throw EVDBException::CreateFmt(VDBError::UnknownPageType, "Unknown Page Type: (%d)",
                                       PageType);
    }
    return GetPageTypeName(PageType);
}

void CheckPageType(uint16_t Found, uint16_t Wanted, int32_t ErrorCode) {
    if (Found == Wanted) return;
    // A damaged page may carry any number: name it without a second failure.
    throw EVDBException::CreateFmt(ErrorCode, "Wrong page type. Found '%s', but wanted: '%s'",
                                   GetPageTypeName(Found), GetPageTypeName(Wanted));
}

// Geometry points into the manager itself, so the page reads its current sizes and keeps no copy
// of them.
TVDBPage::TVDBPage(TVDBPageManager* Manager) : PageManager(Manager), Geometry(Manager) {}

TVDBPage::~TVDBPage() {
    // A list never keeps a pointer to a page that is gone.
    if (Container != nullptr) Container->Remove(this);
    // A borrowed buffer is left to the store that lent it. A pooled one goes back through
    // PageManager, so the manager must still exist when its pages are destroyed.
    if (OwnsBuffer) FreePageBuffer();
    // A page kept by address must not be read through once it is gone.
    TVDBPageList::PageObjectGone();
}

// A buffer the page already owns is not released here: the caller frees it first, or it is lost
// when Buffer is overwritten.
void TVDBPage::AllocPageBuffer(bool ZeroFill) {
    Buffer = PageManager != nullptr ? PageManager->BufferPool.Take(GetPageSize(), BufferSlab)
                                    : nullptr;
    if (Buffer == nullptr) {
        // A null slab is what later tells FreePageBuffer and ExpandBuffer that this is a block of
        // its own and not a pooled one.
        BufferSlab = nullptr;
        Buffer = static_cast<uint8_t*>(MemoryManager.GetMem(GetPageSize()));
    }
    OwnsBuffer = true;
    // A pooled buffer holds another page's bytes.
    if (ZeroFill) std::memset(Buffer, 0, static_cast<size_t>(GetPageSize()));
    // The header is written even when the fill was skipped; the data bytes are then whatever the
    // buffer held.
    InitPageHeader();
}

// OwnsBuffer is not looked at, so callers must test it first: on a borrowed buffer this would
// release the store's memory. A null buffer is ignored.
void TVDBPage::FreePageBuffer() {
    if (Buffer == nullptr) return;
    if (BufferSlab != nullptr) {
        PageManager->BufferPool.Give(Buffer, BufferSlab);
        BufferSlab = nullptr;
        Buffer = nullptr;
        return;
    }
    MemoryManager.FreeAndNillMem(Buffer);
}

void TVDBPage::InitPageHeader() {
    // In a store without headers these 40 bytes would be page data.
    if (GetPageHeaderSize() < DiskPageHeaderSize) return;
    std::memset(Buffer, 0, DiskPageHeaderSize);
    std::memcpy(Buffer + PageHeader::Magic, "VDBP", 4);
    // Page and object number 0 could be real, so "none" is written as -1 over the zeros. Version,
    // type, CRC and cipher type stay 0.
    SetNextPage(-1);
    SetOwnerObject(-1);
    StoreInt32(Buffer + PageHeader::Reserved26, -1);
}

// Generation moves on, never back to 0, so whoever kept this object with its old generation can
// see that it changed. Buffer, OwnsBuffer and BufferSlab are left alone, and so are the list
// links, because CanBeRecycled requires a page that is in no list.
void TVDBPage::Recycle() {
    ++Generation;
    PageNo = -1;
    Dirty = false;
    UseCount = 0;
    OwnerList = nullptr;
    SessionID = -1;
    JustRead = false;
    Encipherable = true;
    ZeroFill = true;
    NewMarksEnd = 0;
    SpareCredit = 0;
    SessionVersions.clear();
}

// Buffer may move, so pointers taken earlier from GetPageData must be fetched again after this
// call.
void TVDBPage::ExpandBuffer(int32_t NewSize) {
    if (Buffer == nullptr) {
        throw EVDBException(VDBError::PageBufferNil, "Invalid page buffer. Buffer is Nil");
    }
    // Writing a page back copies PageSize bytes, so a buffer must never be shorter than that.
    if (NewSize < GetPageSize()) {
        throw EVDBException(VDBError::InvalidPageModification, "Invalid page modification");
    }
    if (OwnsBuffer && BufferSlab == nullptr) {
        MemoryManager.ReallocMem(Buffer, NewSize, true);
        return;
    }
    // A borrowed or pooled buffer cannot grow in place: the page takes a
    // block of its own.
    auto* Fresh = static_cast<uint8_t*>(MemoryManager.AllocMem(NewSize));
    // The old buffer holds just PageSize bytes, so no more may be copied: for 4196 wanted, 4096
    // are copied. It is also the source, so it can be released only afterwards.
    std::memcpy(Fresh, Buffer, static_cast<size_t>(GetPageSize()));
    // For a pooled buffer this also clears BufferSlab, which marks the new block as the page's
    // own.
    if (OwnsBuffer) FreePageBuffer();
    Buffer = Fresh;
    OwnsBuffer = true;
}

// This and the header accessors below go straight to the buffer, without checking for a null one
// or for a store without headers, where offset 4 is page data.
int32_t TVDBPage::GetVersion() const {
    return LoadInt32(Buffer + PageHeader::Version);
}
void TVDBPage::SetVersion(int32_t Version) {
    StoreInt32(Buffer + PageHeader::Version, Version);
}
uint16_t TVDBPage::GetPageType() const {
    return LoadUInt16(Buffer + PageHeader::PageType);
}
void TVDBPage::SetPageType(uint16_t Type) {
    StoreUInt16(Buffer + PageHeader::PageType, Type);
}
// Offset 10 is not a multiple of 4, so the value is loaded through the helper and not through an
// int32 pointer.
int32_t TVDBPage::GetNextPage() const {
    return LoadInt32(Buffer + PageHeader::NextPage);
}
void TVDBPage::SetNextPage(int32_t PageNo) {
    StoreInt32(Buffer + PageHeader::NextPage, PageNo);
}
uint32_t TVDBPage::GetDataCRC() const {
    return LoadUInt32(Buffer + PageHeader::DataCRC);
}
void TVDBPage::SetDataCRC(uint32_t CRC) {
    StoreUInt32(Buffer + PageHeader::DataCRC, CRC);
}
uint8_t TVDBPage::GetCipherType() const {
    return Buffer[PageHeader::CipherType];
}
void TVDBPage::SetCipherType(uint8_t Type) {
    Buffer[PageHeader::CipherType] = Type;
}
int32_t TVDBPage::GetOwnerObject() const {
    return LoadInt32(Buffer + PageHeader::OwnerObject);
}
void TVDBPage::SetOwnerObject(int32_t ObjectID) {
    StoreInt32(Buffer + PageHeader::OwnerObject, ObjectID);
}

bool TVDBPage::GetSessionVersion(int32_t Session, int32_t& Version) const {
    // Sessions from -2 up get a slot: -2 is slot 0, -1 slot 1, 5 slot 7. The sum is done in 64
    // bits, so the largest session number cannot overflow.
    const int64_t Index = int64_t{Session} + 2;
    if (Index < 0 || Index >= static_cast<int64_t>(SessionVersions.size())) return false;
    // Version is set even for a slot never filled, where it becomes 0, so only the result tells
    // whether it counts.
    Version = SessionVersions[static_cast<size_t>(Index)].Version;
    return SessionVersions[static_cast<size_t>(Index)].Known;
}

void TVDBPage::SetSessionVersion(int32_t Session, int32_t Version) {
    const int64_t Index = int64_t{Session} + 2;
    // A session below -2 has no slot and is silently ignored.
    if (Index < 0) return;
    if (Index >= static_cast<int64_t>(SessionVersions.size())) {
        // The slots added in between start as not known. Session 5 on an empty list makes 8 slots,
        // and only slot 7 is then filled.
        SessionVersions.resize(static_cast<size_t>(Index) + 1);
    }
    SessionVersions[static_cast<size_t>(Index)] = TSessionVersion{Version, true};
}

void TVDBPage::RefreshIfChangedOnDisk() {
    PageManager->RefreshPageIfChangedOnDisk(this);
}
