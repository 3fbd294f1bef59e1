/*
 * Checks the in-memory page store through the calls its users make: adding, getting and removing
 * pages, committing, and saving to and loading from a stream. A small helper stamps the first byte
 * of each new page, and later checks recognise a page by that byte. Every test builds its own
 * stores and commits its additions before it reads them back or saves them. Refusals are compared
 * by native error code, so a test also shows which check did the refusing.
 */
#include "db/storage/pages/memory_page_manager.h"

#include <gtest/gtest.h>

#include <cstring>

#include "db/foundation/streams/endian.h"
#include "db/foundation/streams/memory_stream.h"
#include "db/foundation/testing/error_code_of_test_util.h"

namespace {

// The number is read while the page is still borrowed; the borrow ends when the function returns.
int32_t AddPage(TVDBMemoryPageManager& M, uint8_t FirstByte) {
    TBorrowedPage Page(&M, M.AddNewPage(0, ptTableIndex));
    Page->GetPageData()[0] = FirstByte;
    return Page->PageNo;
}

TEST(MemoryPageManager, PagesHaveNoHeaderAndNumbersGrowInSteps) {
    TVDBMemoryPageManager M;
    EXPECT_EQ(M.PageDataSize, 4096);
    EXPECT_EQ(M.PageHeaderSize, 0);
    // 51 pages are one more than a growth step: 0 to 49 fill the first 50 numbers, and page 50
    // makes the capacity 100.
    for (int32_t I = 0; I < 51; ++I) EXPECT_EQ(AddPage(M, static_cast<uint8_t>(I)), I);
    EXPECT_EQ(M.GetCapacity(), 100);
    EXPECT_EQ(M.GetTotalPageCount(), 51);
    M.Commit(0);
    TBorrowedPage Page(&M, M.GetPage(0, 50, true, ptTableIndex));
    EXPECT_EQ(Page->GetPageData()[0], 50);
}

TEST(MemoryPageManager, FreedNumberIsReusedWithItsBuffer) {
    TVDBMemoryPageManager M;
    // Pages 0, 1 and 2 get the bytes 10, 11 and 12.
    for (int32_t I = 0; I < 3; ++I) AddPage(M, static_cast<uint8_t>(10 + I));
    M.Commit(0);
    M.RemovePage(0, 1);
    M.Commit(0);
    EXPECT_FALSE(M.IsPageAllocated(1));
    EXPECT_EQ(M.GetTotalPageCount(), 2);
    M.FreePage(1);  // a second free counts nothing
    EXPECT_EQ(M.GetTotalPageCount(), 2);
    TBorrowedPage Page(&M, M.AddNewPage(0, ptTableIndex));
    // Number 1 is the lowest clear bit, so it goes before 3, and its 11 is still there because
    // neither freeing nor taking a page clears the buffer.
    EXPECT_EQ(Page->PageNo, 1);
    EXPECT_EQ(Page->GetPageData()[0], 11);
}

TEST(MemoryPageManager, UnallocatedPagesAreRefused) {
    TVDBMemoryPageManager M;
    // The capacity of an empty store is 0, so even page 0 is out of range.
    EXPECT_EQ(NativeErrorOf([&] { M.GetPage(0, 0, true, ptTableIndex); }),
              VDBError::MemoryPageNotAllocatedRead);
    AddPage(M, 1);
    M.Commit(0);
    // Page 7 lies below the capacity of 50, so here the clear bit refuses it and not the range.
    EXPECT_EQ(NativeErrorOf([&] { M.GetPage(0, 7, true, ptTableIndex); }),
              VDBError::MemoryPageNotAllocatedRead);
    EXPECT_EQ(NativeErrorOf([&] { M.GetPage(0, -3, true, ptTableIndex); }),
              VDBError::MemoryPageNotAllocatedRead);
}

TEST(MemoryPageManager, EnlargedPageIsCopiedBackAtCommit) {
    TVDBMemoryPageManager M;
    const int32_t PageNo = AddPage(M, 1);
    M.Commit(0);
    {
        TBorrowedPage Page(&M, M.GetPage(0, PageNo, true, ptTableIndex));
        // The page had borrowed the store's buffer, so growing it gives it a block of its own. The
        // writes below do not reach the store until the commit copies the page back.
        Page->ExpandBuffer(4096 + 100);
        // 4095 is the last index inside the 4096 bytes that are copied back.
        Page->GetPageData()[4095] = 9;
        Page->GetPageData()[4100] = 7;  // beyond the page: never stored
        Page->Dirty = true;
    }
    M.Commit(0);
    TBorrowedPage Page(&M, M.GetPage(0, PageNo, true, ptTableIndex));
    EXPECT_EQ(Page->GetPageData()[4095], 9);
}

TEST(MemoryPageManager, StreamRoundTrip) {
    TVDBMemoryPageManager M;
    for (int32_t I = 0; I < 4; ++I) AddPage(M, static_cast<uint8_t>(20 + I));
    M.Commit(0);
    // This leaves a hole below the highest page: three pages in use, while MaxPageNo stays 3.
    M.RemovePage(0, 2);
    M.Commit(0);
    TVDBMemoryStream Stream;
    M.SaveToStream(Stream);
    // Saving left the position at the end of the stream, so it must be rewound before loading.
    Stream.Seek(0, TSeekOrigin::soBeginning);
    TVDBMemoryPageManager Copy;
    Copy.LoadFromStream(Stream);
    EXPECT_EQ(Copy.GetCapacity(), 50);
    EXPECT_EQ(Copy.GetMaxPageNo(), 3);
    EXPECT_EQ(Copy.GetTotalPageCount(), 3);
    EXPECT_FALSE(Copy.IsPageAllocated(2));
    TBorrowedPage Page(&Copy, Copy.GetPage(0, 3, true, ptTableIndex));
    EXPECT_EQ(Page->GetPageData()[0], 23);
    // Every one of the 50 page numbers is in the stream, those never taken
    // (no buffer yet in the first store, one each in the copy) as zeros:
    // the copy saves the same bytes.
    EXPECT_GT(Stream.GetSize(), 50 * 4096);
    TVDBMemoryStream Again;
    Copy.SaveToStream(Again);
    ASSERT_EQ(Again.GetSize(), Stream.GetSize());
    EXPECT_EQ(std::memcmp(Again.GetMemory(), Stream.GetMemory(), static_cast<size_t>(Stream.GetSize())), 0);
    // A page number first taken later gets a buffer of zeros.
    TBorrowedPage Fresh(&M, M.AddNewPage(0, ptTableIndex));
    // The hole left by the removed page is filled first, then comes 4, the first number never
    // taken. M is used and not Copy, because loading gave Copy a buffer for every number.
    EXPECT_EQ(Fresh->PageNo, 2);
    TBorrowedPage Later(&M, M.AddNewPage(0, ptTableIndex));
    EXPECT_EQ(Later->PageNo, 4);
    for (int32_t I = 0; I < 4096; ++I) ASSERT_EQ(Later->GetPageData()[I], 0) << I;
}

TEST(MemoryPageManager, DamagedStreamIsRefusedAndStoreKept) {
    TVDBMemoryPageManager M;
    AddPage(M, 5);
    M.Commit(0);
    TVDBMemoryStream Saved;
    M.SaveToStream(Saved);
    struct TCase {
        int Offset;
        int32_t Value;
        int32_t Code;
    };
    // Each case overwrites one int32 of a good stream at a byte offset. The capacity is 50, so 50
    // is the first highest page that is too large; an in-use count of 2 disagrees with the single
    // bit set in the map.
    const TCase Cases[] = {
        {0, -1, VDBError::MemoryPagesReadCapacity},
        {0, 0x7fffffff, VDBError::MemoryPagesReadCapacity},
        {4, 50, VDBError::MemoryPagesReadMaxPageNo},
        {8, 0, VDBError::MemoryPagesReadGrowBy},
        {16, 2, VDBError::MemoryPagesReadInUse},
    };
    for (const TCase& C : Cases) {
        // The bytes are read afresh for each case, so every stream carries just one damaged field.
        std::vector<uint8_t> Bytes(static_cast<size_t>(Saved.GetSize()));
        Saved.Seek(0, TSeekOrigin::soBeginning);
        Saved.Read(Bytes.data(), static_cast<int64_t>(Bytes.size()));
        StoreInt32(Bytes.data() + C.Offset, C.Value);
        TVDBMemoryStream Damaged;
        Damaged.Write(Bytes.data(), static_cast<int64_t>(Bytes.size()));
        Damaged.Seek(0, TSeekOrigin::soBeginning);
        TVDBMemoryPageManager Target;
        // The target holds a page beforehand, so the count checked after the refusal would show a
        // store that had been emptied.
        AddPage(Target, 9);
        Target.Commit(0);
        EXPECT_EQ(NativeErrorOf([&] { Target.LoadFromStream(Damaged); }), C.Code) << C.Offset;
        EXPECT_EQ(Target.GetTotalPageCount(), 1);
    }
    // A stream cut short inside the pages.
    TVDBMemoryStream Short;
    // Ten bytes less ends the stream inside the last of the 50 page buffers. All fields and the
    // bitmap still pass, and only the read of page 49 fails.
    std::vector<uint8_t> Bytes(static_cast<size_t>(Saved.GetSize()) - 10);
    Saved.Seek(0, TSeekOrigin::soBeginning);
    Saved.Read(Bytes.data(), static_cast<int64_t>(Bytes.size()));
    Short.Write(Bytes.data(), static_cast<int64_t>(Bytes.size()));
    Short.Seek(0, TSeekOrigin::soBeginning);
    TVDBMemoryPageManager Target;
    EXPECT_EQ(NativeErrorOf([&] { Target.LoadFromStream(Short); }), VDBError::MemoryPagesReadPage);
}

}  // namespace
