// Internal files: byte streams kept in a chain of pages of one page type,
// linked through the page header's next-page field.
//
// The chain's data is the concatenation of the data areas of its pages. It
// starts with a 10-byte header (header size, stored size, full size,
// compression algorithm); the file's bytes follow.
//
// A transacted file goes through the page cache and the caller's session
// like any page, and is read and rewritten whole, optionally compressed.
// A direct-access file is read and written in place in the database file,
// never enciphered and outside every transaction, because its bytes are the
// targets of byte-range locks that other processes test and set at any time.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "db/storage/pages/kept_page.h"

class TVDBPageManager;
class TVDBDiskPageManager;

inline constexpr int32_t InternalFileHeaderSize = 10;

namespace InternalFileHeader {
inline constexpr int HeaderSize = 0;
inline constexpr int StoredSize = 1;
inline constexpr int FullSize = 5;
inline constexpr int Algorithm = 9;
}  // namespace InternalFileHeader

// Pages a file of Size bytes needs (at least one: the header lives there).
int32_t InternalFilePageCount(int64_t Size, int32_t PageDataSize);

// A transacted file's bytes as its pages hold them (still compressed when
// the file is) with the header's size and algorithm: two images are equal
// exactly when the file's contents are, and decoding one needs no page.
struct TVDBStoredFileImage {
    int32_t StoredSize = 0;
    int32_t FullSize = 0;
    uint8_t Algorithm = 0;
    std::vector<uint8_t> Bytes;
    bool operator==(const TVDBStoredFileImage&) const = default;
};

class TVDBInternalDBTransactedAccessFile {
public:
    TVDBInternalDBTransactedAccessFile(TVDBPageManager* PageManager, uint16_t PageType);

    void CreateFile(int32_t SessionID);
    void OpenFile(int32_t NewFirstPageNo);
    void DeleteFile(int32_t SessionID, int32_t NewFirstPageNo);
    void GetSize(int32_t SessionID, int32_t& StoredSize, bool CheckVersion, bool& JustRead,
                 uint8_t& Algorithm, int32_t& FullSize);
    int32_t GetFullSize(int32_t SessionID);
    void SetSize(int32_t SessionID, int32_t NewStoredSize, uint8_t Algorithm, int32_t FullSize);
    void ReadFile(int32_t SessionID, void* Buffer, bool CheckVersion, int32_t Size);
    // The whole file into Buffer, its sizes read once: the size read, or
    // -1 (nothing read) when the file is empty or larger than Capacity.
    int32_t ReadWholeFile(int32_t SessionID, void* Buffer, bool CheckVersion, int32_t Capacity);
    // The whole stored image, read without decoding it.
    void ReadStoredImage(int32_t SessionID, bool CheckVersion, TVDBStoredFileImage& Image);
    // The first Size bytes of the file an image holds (what ReadFile gives).
    static void DecodeStoredImage(const TVDBStoredFileImage& Image, void* Buffer, int32_t Size);
    void WriteFile(int32_t SessionID, const void* Buffer, uint8_t CompressionMode,
                   uint8_t Algorithm, int32_t Size);
    int32_t GetChainPageNo(int32_t SessionID, int32_t Index);

    bool IsOpen() const { return FirstPageNo != -1; }
    int32_t GetFirstPageNo() const { return FirstPageNo; }

    TVDBPageManager* PageManager;
    int32_t FirstPageNo = -1;
    const uint16_t PageType;

private:
    // The first page as the last one-page write left it: the next write
    // (a table header is written on every change of its table) borrows it
    // without the look-up while it is one of the session's changes
    // (TVDBPageManager::BorrowKeptChange).
    TVDBKeptPage WrittenFirst;

    void CheckOpen(const char* Operation) const;
    // The sizes and algorithm into Image, for a read (its bytes untouched).
    void ReadSizes(int32_t SessionID, bool CheckVersion, TVDBStoredFileImage& Image);
    // ReadFile after the sizes were read into Image (its bytes unused).
    void ReadWithSizes(int32_t SessionID, void* Buffer, bool CheckVersion, int32_t Size,
                       TVDBStoredFileImage& Image);
    // The sizes and algorithm into the header at the start of the first
    // page's data.
    static void PutSizes(uint8_t* Data, int32_t StoredSize, uint8_t Algorithm, int32_t FullSize);
    // Hands every page from PageNo to the end of its chain to RemovePage.
    void RemoveChainFrom(int32_t SessionID, int32_t PageNo);
    // Copies up to Limit stored bytes from the chain into Buffer, or when
    // Buffer is nil into Grown, which grows with the pages actually read;
    // the count copied (less when the chain ends early).
    int32_t ReadChain(int32_t SessionID, bool CheckVersion, int32_t Limit, uint8_t* Buffer,
                      std::vector<uint8_t>& Grown);
};

class TVDBInternalDBDirectAccessFile {
public:
    TVDBInternalDBDirectAccessFile(TVDBDiskPageManager* PageManager, uint16_t PageType);

    // Adds the pages in the system session and answers the first page; the
    // object stays closed until OpenFile (the pages reach the file when the
    // system session commits).
    int32_t CreateFile(int32_t Size);
    void OpenFile(int32_t NewFirstPageNo);
    void CloseFile();
    void DeleteFile(int32_t NewFirstPageNo);
    int32_t GetSize();
    void Seek(int32_t Position, int32_t& PageNo, int32_t& Offset);
    int32_t DirectReadBuffer(void* Buffer, int32_t Count, int32_t Position);
    int32_t DirectWriteBuffer(const void* Buffer, int32_t Count, int32_t Position);

    // Single attempts; callers retry.
    bool LockFile();
    bool UnlockFile();
    bool LockByte(int32_t Position);
    bool UnlockByte(int32_t Position);
    bool IsByteLocked(int32_t Position);
    bool IsRegionLocked(int32_t Position, int32_t Count);

    bool IsOpen() const { return FirstPageNo != -1; }
    int32_t GetFirstPageNo() const { return FirstPageNo; }
    int32_t GetFileSize() const { return FileSize; }

    TVDBDiskPageManager* PageManager;
    int32_t FirstPageNo = -1;
    const uint16_t PageType;
    int32_t FileSize = 0;
    std::vector<int32_t> PageList;

private:
    void CheckOpen(const char* Operation) const;
    // The sizes and algorithm into Image, for a read (its bytes untouched).
    void ReadSizes(int32_t SessionID, bool CheckVersion, TVDBStoredFileImage& Image);
    // ReadFile after the sizes were read into Image (its bytes unused).
    void ReadWithSizes(int32_t SessionID, void* Buffer, bool CheckVersion, int32_t Size,
                       TVDBStoredFileImage& Image);
    void LoadPageList();
    // Reads header bytes 1..39 of a page (byte 0 is the file lock byte of a
    // first page), checks the page type and answers the next-page link.
    int32_t CheckedNextPage(int32_t PageNo);
    int32_t RawTransfer(uint8_t* Read, const uint8_t* Write, int32_t Count, int32_t Position);
};
