// Shared BLOB pages and the stored BLOB header and address.
#include "db/storage/records/blob_page.h"

#include <algorithm>
#include <bitset>
#include <cstring>

#include "db/foundation/errors/exception.h"
#include "db/foundation/streams/endian.h"
#include "db/storage/records/records_errors.h"

// Fields go out one by one at fixed offsets, so the padding of the struct in memory does not reach
// the page. The widths 2 + 4 + 8 + 8 make up BlobHeaderSize, and Dest needs room for all 22 bytes.
void StoreBlobHeader(const TVDBBlobHeader& Header, void* Dest) {
    auto* At = static_cast<uint8_t*>(Dest);
    StoreUInt16(At, Header.BlobID);
    StoreInt32(At + 2, Header.BlockCount);
    StoreInt64(At + 6, Header.StoredSize);
    StoreInt64(At + 14, Header.UncompressedSize);
}

TVDBBlobHeader LoadBlobHeader(const void* Source) {
    const auto* At = static_cast<const uint8_t*>(Source);
    return {.BlobID = LoadUInt16(At),
            .BlockCount = LoadInt32(At + 2),
            .StoredSize = LoadInt64(At + 6),
            .UncompressedSize = LoadInt64(At + 14)};
}

// The slot is a signed 16-bit value: LargeBlobSlot (-1) has the same bits as 65535, an ID that
// NewBlobID does not hand out.
void StoreBlobAddress(const TVDBBlobAddress& Address, void* Dest) {
    StoreInt32(Dest, Address.PageNo);
    StoreInt16(static_cast<uint8_t*>(Dest) + 4, Address.Slot);
}

TVDBBlobAddress LoadBlobAddress(const void* Source) {
    return {LoadInt32(Source), LoadInt16(static_cast<const uint8_t*>(Source) + 4)};
}

int32_t TVDBSmallBlobPage::GetBlobCount() const {
    return LoadUInt16(Page->GetPageData());
}

// Changes only the 16-bit count; the caller sets the page's Dirty flag, as AddBlobWithIDAt and
// DeleteBlob do.
void TVDBSmallBlobPage::SetBlobCount(int32_t Count) {
    StoreUInt16(Page->GetPageData(), static_cast<uint16_t>(Count));
}

TVDBSmallBlobPage::TWalk TVDBSmallBlobPage::Walk() const {
    return {Page->GetPageData(), Page->GetPageDataSize(), Page->PageNo};
}

void TVDBSmallBlobPage::TWalk::RaiseOffPage(int32_t Index) const {
    throw EVDBException::CreateFmt(VDBError::BlobDamaged,
                                   "Invalid blob page %d: entry %d does not fit the page", PageNo,
                                   Index);
}

// Entries have no offset table, so the walk adds up sizes from the first one. With stored sizes 10
// and 5 the results are 2, 34 and, for Index 2, the end at 61. Entries before Index are checked,
// entry Index itself is not.
int32_t TVDBSmallBlobPage::GetEntry(int32_t Index) const {
    const TWalk W = Walk();
    int32_t Offset = BlobCountSize;
    for (int32_t I = 0; I < Index; ++I) Offset = W.After(Offset, I);
    return Offset;
}

int32_t TVDBSmallBlobPage::FindBlob(uint16_t BlobID, int32_t& Offset) const {
    return FindBlobFrom(BlobID, 0, BlobCountSize, Offset);
}

int32_t TVDBSmallBlobPage::FindBlobFrom(uint16_t BlobID, int32_t From, int32_t FromOffset,
                                        int32_t& Offset) const {
    const TWalk W = Walk();
    const int32_t Count = GetBlobCount();
    // A start outside the entries becomes Count: the first loop then does nothing and the second
    // searches the whole page, without using FromOffset.
    if (From < 0 || From > Count) From = Count;
    Offset = FromOffset;
    for (int32_t I = From; I < Count; ++I) {
        // The check comes before the ID is read, so a match is returned only for an entry that
        // lies wholly within the page.
        const int32_t Next = W.After(Offset, I);
        if (W.IDAt(Offset) == BlobID) return I;
        Offset = Next;
    }
    Offset = BlobCountSize;
    for (int32_t I = 0; I < From; ++I) {
        const int32_t Next = W.After(Offset, I);
        if (W.IDAt(Offset) == BlobID) return I;
        Offset = Next;
    }
    return -1;
}

uint16_t TVDBSmallBlobPage::NewBlobID() const {
    int32_t EntriesEnd = 0;
    return NewBlobID(EntriesEnd);
}

uint16_t TVDBSmallBlobPage::NewBlobID(int32_t& EntriesEnd) const {
    int32_t MaxID = 0;
    return NewBlobID(EntriesEnd, MaxID);
}

uint16_t TVDBSmallBlobPage::NewBlobID(int32_t& EntriesEnd, int32_t& MaxID) const {
    const int32_t Count = GetBlobCount();
    // IDs are mostly handed out in order, so the count itself is usually
    // free: one walk over the entries settles it without the full map.
    const TWalk W = Walk();
    bool Taken = false;
    int32_t End = BlobCountSize;
    MaxID = -1;
    for (int32_t I = 0; I < Count; ++I) {
        const int32_t ID = W.IDAt(End);
        Taken = Taken || ID == Count;
        MaxID = std::max(MaxID, ID);
        End = W.After(End, I);
    }
    EntriesEnd = End;
    // 65535 is ruled out because its bits equal LargeBlobSlot. With IDs 0, 1 and 2 on the page the
    // result is 3.
    if (Count < 65535 && Count != AmbiguousBlobID && !Taken) return static_cast<uint16_t>(Count);
    std::bitset<65536> Used;
    int32_t Offset = BlobCountSize;
    for (int32_t I = 0; I < Count; ++I) {
        Used.set(W.IDAt(Offset));
        Offset = W.After(Offset, I);
    }
    // With IDs 0, 1 and 3 the count 3 is taken, so the search starts at 3 and returns 4. The 65535
    // tries visit each value from 0 to 65534 once.
    uint32_t Candidate = static_cast<uint32_t>(Count);
    for (int32_t Tries = 0; Tries < 65535; ++Tries) {
        if (Candidate >= 65535) Candidate = 0;
        if (!Used.test(Candidate) && Candidate != AmbiguousBlobID) {
            return static_cast<uint16_t>(Candidate);
        }
        Candidate = Candidate == 65534 ? 0 : Candidate + 1;
    }
    throw EVDBException(VDBError::BlobInvalidID, "Invalid blob field ID");
}

// Walks the entries once for the ID and again for their end; a caller that has both from NewBlobID
// saves the second walk with AddBlobWithIDAt.
uint16_t TVDBSmallBlobPage::AddBlob(int32_t BlockCount, int64_t UncompressedSize, const void* Data,
                                    int64_t StoredSize) {
    const uint16_t ID = NewBlobID();
    AddBlobWithID(ID, BlockCount, UncompressedSize, Data, StoredSize);
    return ID;
}

void TVDBSmallBlobPage::AddBlobWithID(uint16_t BlobID, int32_t BlockCount, int64_t UncompressedSize,
                                      const void* Data, int64_t StoredSize) {
    AddBlobWithIDAt(GetEntriesEnd(), BlobID, BlockCount, UncompressedSize, Data, StoredSize);
}

void TVDBSmallBlobPage::AddBlobWithIDAt(int32_t End, uint16_t BlobID, int32_t BlockCount,
                                        int64_t UncompressedSize, const void* Data,
                                        int64_t StoredSize) {
    // Only the range of End is checked. A wrong value inside the page would overwrite entries or
    // leave a gap that later walks read as a header.
    if (End < BlobCountSize || End > Page->GetPageDataSize()) {
        throw EVDBException::CreateFmt(VDBError::BlobDamaged,
                                       "Invalid blob page %d: entry %d does not fit the page",
                                       Page->PageNo, GetBlobCount());
    }
    // Subtracting in 64 bits keeps a huge StoredSize from overflowing the test. With 4096 data
    // bytes and End 34, at most 4040 stored bytes fit.
    if (StoredSize < 0 || StoredSize > int64_t{Page->GetPageDataSize()} - End - BlobHeaderSize) {
        throw EVDBException::CreateFmt(VDBError::BlobDamaged,
                                       "Invalid blob page %d: entry %d does not fit the page",
                                       Page->PageNo, GetBlobCount());
    }
    uint8_t* At = Page->GetPageData() + End;
    StoreBlobHeader({BlobID, BlockCount, StoredSize, UncompressedSize}, At);
    // Data may be null when StoredSize is 0.
    if (StoredSize > 0) std::memcpy(At + BlobHeaderSize, Data, static_cast<size_t>(StoredSize));
    SetBlobCount(GetBlobCount() + 1);
    Page->Dirty = true;
}

// Every check that can throw runs before the first byte moves, so a failed delete leaves the page
// unchanged. Remaining entries keep their IDs but may change offset, so offsets from earlier walks
// no longer hold.
void TVDBSmallBlobPage::DeleteBlob(uint16_t BlobID, int32_t& FreedSize) {
    int32_t Start = 0;
    const int32_t Index = FindBlob(BlobID, Start);
    if (Index < 0) throw EVDBException(VDBError::BlobNotOnPage, "Cannot find blob field");
    const int32_t Count = GetBlobCount();
    const int32_t Next = Walk().After(Start, Index);
    const int32_t End = GetEntriesEnd();
    uint8_t* Data = Page->GetPageData();
    // The ranges may overlap, hence memmove. With entries at 2 and 34 ending at 61, deleting the
    // first moves 27 bytes down and frees 32; deleting the last moves none.
    std::memmove(Data + Start, Data + Next, static_cast<size_t>(End - Next));
    SetBlobCount(Count - 1);
    Page->Dirty = true;
    FreedSize = Next - Start;
}

// Data points into the page, so it holds only while the page stays in memory and unchanged. The
// search has checked StoredSize against the page, but not BlockCount or UncompressedSize. When the
// ID is missing, Header and Data keep their old values.
bool TVDBSmallBlobPage::ReadBlob(uint16_t BlobID, TVDBBlobHeader& Header,
                                 const uint8_t*& Data) const {
    int32_t At = 0;
    if (FindBlob(BlobID, At) < 0) return false;
    Header = LoadBlobHeader(Page->GetPageData() + At);
    Data = Page->GetPageData() + At + BlobHeaderSize;
    return true;
}
