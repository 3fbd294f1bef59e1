// BLOB values on pages of type 11: the 22-byte stored header, the BLOB
// address a record holds, and TVDBSmallBlobPage, a short-lived view over a
// shared page that packs small values one after the other.
//
// Shared BLOB page, data area:
//   0  u16  entry count
//   2  ...  entries, packed: a 22-byte header, then its stored bytes
// Header (TVDBBlobHeader):
//   0  u16  BLOB ID (small values; unused in a large value's first page)
//   2  i32  block count of the compressed form
//   6  i64  stored size (bytes that follow)
//   14 i64  uncompressed size
// Every entry is checked against the page before it is used, so a damaged
// or hostile page raises one clear error instead of reading past its end.
#pragma once

#include <cstdint>

#include "db/foundation/streams/endian.h"
#include "db/storage/pages/page.h"

inline constexpr int32_t BlobHeaderSize = 22;
inline constexpr int32_t BlobCountSize = 2;
// The slot value of a large value's address; never a small value's ID.
inline constexpr int16_t LargeBlobSlot = -1;
// An ID older files gave out to small values too; read both ways.
inline constexpr uint16_t AmbiguousBlobID = 255;

struct TVDBBlobHeader {
    uint16_t BlobID = 0;
    int32_t BlockCount = 0;
    int64_t StoredSize = 0;
    int64_t UncompressedSize = 0;
};

void StoreBlobHeader(const TVDBBlobHeader& Header, void* Dest);
TVDBBlobHeader LoadBlobHeader(const void* Source);

// Where a value is stored: int32 page number, int16 slot value (6 bytes in
// a record). Page 0 or -1: no stored value.
struct TVDBBlobAddress {
    int32_t PageNo = -1;
    int16_t Slot = -1;
    bool IsStored() const { return PageNo != 0 && PageNo != -1; }
    bool operator==(const TVDBBlobAddress&) const = default;
};
inline constexpr int32_t BlobAddressSize = 6;

void StoreBlobAddress(const TVDBBlobAddress& Address, void* Dest);
TVDBBlobAddress LoadBlobAddress(const void* Source);

class TVDBSmallBlobPage {
public:
    explicit TVDBSmallBlobPage(TVDBPage* Page) : Page(Page) {}

    int32_t GetBlobCount() const;
    void SetBlobCount(int32_t Count);
    // The page data offset of entry Index's header, and of its stored bytes
    // (header + 22). 30680 when the entries do not fit the page.
    int32_t GetEntry(int32_t Index) const;
    int32_t GetEntryData(int32_t Index) const { return GetEntry(Index) + BlobHeaderSize; }
    // The offset where the entries end (2 + their sizes).
    int32_t GetEntriesEnd() const { return GetEntry(GetBlobCount()); }
    // The entry carrying ID and the offset of its header; -1 when none.
    int32_t FindBlob(uint16_t BlobID, int32_t& Offset) const;
    // The same, the walk starting at entry From whose header is at
    // FromOffset (a place an earlier walk over the unchanged page passed)
    // and going on from the first entry when ID is not after it.
    int32_t FindBlobFrom(uint16_t BlobID, int32_t From, int32_t FromOffset, int32_t& Offset) const;

    // A free ID: from the entry count upwards, past used ones, 65534
    // wrapping to 0; 255 is never given out (readers may take it for a
    // large value). 20172 when none is free.
    uint16_t NewBlobID() const;
    // The same, and where the entries end (GetEntriesEnd), from the one
    // walk over the entries that finding the ID takes anyway.
    uint16_t NewBlobID(int32_t& EntriesEnd) const;
    // The same, and the largest ID on the page (-1 for none).
    uint16_t NewBlobID(int32_t& EntriesEnd, int32_t& MaxID) const;
    // Appends an entry with a new ID; the caller has checked the room.
    // Returns the ID.
    uint16_t AddBlob(int32_t BlockCount, int64_t UncompressedSize, const void* Data,
                     int64_t StoredSize);
    // The same with an ID NewBlobID gave.
    void AddBlobWithID(uint16_t BlobID, int32_t BlockCount, int64_t UncompressedSize,
                       const void* Data, int64_t StoredSize);
    // The same where the caller knows where the entries end (NewBlobID
    // told it, and the page has not changed since).
    void AddBlobWithIDAt(int32_t EntriesEnd, uint16_t BlobID, int32_t BlockCount,
                         int64_t UncompressedSize, const void* Data, int64_t StoredSize);
    // 20171 when the ID is not on the page. Later entries move down over
    // it; FreedSize = 22 + its stored size.
    void DeleteBlob(uint16_t BlobID, int32_t& FreedSize);
    // The entry's header and a pointer to its stored bytes in the page;
    // false when the ID is not on the page.
    bool ReadBlob(uint16_t BlobID, TVDBBlobHeader& Header, const uint8_t*& Data) const;
    // The offset of entry Index's header (FindBlob) and its header.
    TVDBBlobHeader HeaderAt(int32_t Offset) const {
        return LoadBlobHeader(Page->GetPageData() + Offset);
    }

    TVDBPage* Page;

private:
    // A walk over the entries, with the page data's place and size taken
    // once: a lookup or an append passes every entry before it.
    struct TWalk {
        const uint8_t* Data;
        int32_t Size;
        int32_t PageNo;
        // The offset after entry Index at Offset, checked against the page.
        int32_t After(int32_t Offset, int32_t Index) const {
            const int64_t Stored =
                Offset + BlobHeaderSize <= Size ? LoadInt64(Data + Offset + 6) : -1;
            if (Stored < 0 || Stored > Size - Offset - BlobHeaderSize) RaiseOffPage(Index);
            return static_cast<int32_t>(Offset + BlobHeaderSize + Stored);
        }
        uint16_t IDAt(int32_t Offset) const { return LoadUInt16(Data + Offset); }
        [[noreturn]] void RaiseOffPage(int32_t Index) const;
    };
    TWalk Walk() const;
};
