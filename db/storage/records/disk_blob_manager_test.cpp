// The disk BLOB store: page layouts, the small/large threshold, values of
// every size through the record buffer, the cache handles, the read rule
// for old files and the all-or-nothing store around a record write.
#include "db/storage/records/disk_blob_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "db/foundation/containers/memory_manager.h"
#include "db/foundation/streams/endian.h"
#include "db/storage/records/blob_page.h"
#include "db/storage/records/records_errors.h"
#include "db/storage/testing/records_test_util.h"

namespace {

using DiskBlobs = TDiskBlobTableTest;

TVDBBlobCacheEntry EntryOf(const std::vector<uint8_t>& Bytes) {
    TVDBBlobCacheEntry Entry;
    TVDBBlobCache::SetData(Entry, Bytes.data(), static_cast<int64_t>(Bytes.size()));
    Entry.BlockCount = 3;
    Entry.UncompressedSize = 1000;
    return Entry;
}

struct TOwnedEntry {
    explicit TOwnedEntry(const std::vector<uint8_t>& Bytes) : Entry(EntryOf(Bytes)) {}
    ~TOwnedEntry() { TVDBBlobCache::FreeData(Entry); }
    TVDBBlobCacheEntry Entry;
};

std::vector<uint8_t> BytesOf(const TVDBBlobCacheEntry& Entry) {
    return std::vector<uint8_t>(Entry.Data, Entry.Data + Entry.StoredSize);
}

TEST_F(DiskBlobs, AValueIsSmallWhileItsSizePlus24IsBelowThePageData) {
    EXPECT_TRUE(Blobs->IsSmall(0));
    EXPECT_TRUE(Blobs->IsSmall(4031));
    EXPECT_FALSE(Blobs->IsSmall(4032));
    TOwnedEntry Small(Value(4031, 1)), Large(Value(4032, 2));
    EXPECT_NE(Blobs->WriteBlob(TestSession, Small.Entry).Slot, LargeBlobSlot);
    EXPECT_EQ(Blobs->WriteBlob(TestSession, Large.Entry).Slot, LargeBlobSlot);
}

TEST_F(DiskBlobs, SharedPageIsByteExact) {
    TOwnedEntry A(Value(10, 1)), B(Value(5, 2));
    const TVDBBlobAddress First = Blobs->WriteBlob(TestSession, A.Entry);
    const TVDBBlobAddress Second = Blobs->WriteBlob(TestSession, B.Entry);
    EXPECT_EQ(First.PageNo, Second.PageNo);
    EXPECT_EQ(First.Slot, 0);
    EXPECT_EQ(Second.Slot, 1);
    EXPECT_EQ(Blobs->GetPageIndex().GetUsedBytes(TestSession, First.PageNo), 22 + 10 + 22 + 5);
    Pages->Commit(TestSession);

    const std::vector<uint8_t> Bytes = FileBytes(Path);
    const uint8_t* Page = Bytes.data() + 380 + static_cast<size_t>(First.PageNo) * 4096;
    EXPECT_EQ(LoadUInt16(Page + 8), ptTableBlob);
    const uint8_t* Data = Page + 40;
    EXPECT_EQ(LoadUInt16(Data), 2);
    const uint8_t Header[22] = {0, 0, 3, 0,    0, 0, 10, 0, 0, 0, 0,
                                0, 0, 0, 0xE8, 3, 0, 0,  0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(Data + 2, Header, 22), 0);
    EXPECT_EQ(std::vector<uint8_t>(Data + 24, Data + 34), Value(10, 1));
    EXPECT_EQ(LoadUInt16(Data + 34), 1);
    EXPECT_EQ(LoadInt64(Data + 34 + 6), 5);
    EXPECT_EQ(std::vector<uint8_t>(Data + 56, Data + 61), Value(5, 2));
    for (int I = 61; I < 4056; ++I) ASSERT_EQ(Data[I], 0) << I;
}

TEST_F(DiskBlobs, LargeValueIsByteExact) {
    // 4024 bytes on the first page, 4056 on the second, 1920 on the third;
    // the page list of three entries follows on the third at offset 1920.
    const std::vector<uint8_t> Bytes = Value(10000, 9);
    TOwnedEntry E(Bytes);
    const TVDBBlobAddress Address = Blobs->WriteBlob(TestSession, E.Entry);
    Pages->Commit(TestSession);
    const std::vector<uint8_t> File = FileBytes(Path);
    auto PageData = [&](int32_t PageNo) { return File.data() + 380 + PageNo * 4096 + 40; };
    const uint8_t* First = PageData(Address.PageNo);
    EXPECT_EQ(LoadInt32(First + 2), 3);
    EXPECT_EQ(LoadInt64(First + 6), 10000);
    EXPECT_EQ(LoadInt64(First + 14), 1000);
    const int32_t ListPage = LoadInt32(First + 22);
    EXPECT_EQ(LoadUInt16(First + 26), 1920);
    EXPECT_EQ(LoadInt32(First + 28), 3);
    EXPECT_EQ(std::vector<uint8_t>(First + 32, First + 4056),
              std::vector<uint8_t>(Bytes.begin(), Bytes.begin() + 4024));
    const uint8_t* List = PageData(ListPage) + 1920;
    EXPECT_EQ(LoadInt32(List), Address.PageNo);
    const uint8_t* Second = PageData(LoadInt32(List + 4));
    EXPECT_EQ(std::vector<uint8_t>(Second, Second + 4056),
              std::vector<uint8_t>(Bytes.begin() + 4024, Bytes.begin() + 8080));
    EXPECT_EQ(LoadInt32(List + 8), ListPage);
    EXPECT_EQ(std::vector<uint8_t>(PageData(ListPage), PageData(ListPage) + 1920),
              std::vector<uint8_t>(Bytes.begin() + 8080, Bytes.end()));
}

// A large value's new pages come without zeroing, from page buffers kept
// for reuse that still hold other pages' bytes. The value, its locator, its
// page list and zeros must cover every data byte the file gets: with the
// kept buffers full of a marker byte that neither the value nor the numbers
// around it contain, no blob page may show the marker. The sizes put the
// list right after the value, into a page's last bytes, past a page left
// with too little room for an entry, and onto a page of its own.
TEST_F(DiskBlobs, NewLargeValuePagesCarryNoStaleBytes) {
    constexpr uint8_t Marker = 0xAB;
    for (const int64_t Size : {int64_t{4032}, int64_t{4024 + 4056 - 8}, int64_t{4024 + 4056 - 2},
                               int64_t{4024 + 4056}, int64_t{10000}}) {
        {
            // Sixteen buffers marked and given back to the pool, which hands
            // them out again before any fresh one.
            std::vector<std::unique_ptr<TVDBPage>> Stale;
            for (int I = 0; I < 16; ++I) {
                Stale.push_back(std::make_unique<TVDBPage>(Pages.get()));
                Stale.back()->AllocPageBuffer(false);
                std::memset(Stale.back()->GetPageBuffer(), Marker, Pages->PageSize);
            }
        }
        std::vector<uint8_t> Bytes(static_cast<size_t>(Size));
        for (size_t I = 0; I < Bytes.size(); ++I) Bytes[I] = static_cast<uint8_t>(I % Marker);
        TOwnedEntry E(Bytes);
        TVDBBlobAddress Address = Blobs->WriteBlob(TestSession, E.Entry);
        Pages->Commit(TestSession);

        const std::vector<uint8_t> File = FileBytes(Path);
        int32_t Seen = 0;
        for (size_t At = 380; At + 4096 <= File.size(); At += 4096) {
            if (LoadUInt16(File.data() + At + 8) != ptTableBlob) continue;
            ++Seen;
            const uint8_t* Data = File.data() + At + 40;
            EXPECT_EQ(std::find(Data, Data + 4056, Marker), Data + 4056)
                << Size << " page " << (At - 380) / 4096;
        }
        EXPECT_GE(Seen, 2) << Size;
        TVDBBlobCacheEntry Read;
        Blobs->ReadBlob(TestSession, Read, Address);
        EXPECT_EQ(BytesOf(Read), Bytes) << Size;
        TVDBBlobCache::FreeData(Read);
        Blobs->DeleteBlob(TestSession, Address);
        Pages->Commit(TestSession);
    }
}

TEST_F(DiskBlobs, ALargeValueEndingOnAFullPageKeepsItsListOnANewPage) {
    TOwnedEntry E(Value(4024 + 4056, 3));
    TVDBBlobAddress Address = Blobs->WriteBlob(TestSession, E.Entry);
    Pages->Commit(TestSession);
    EXPECT_EQ(BlobPagesInUse(), 3);
    TVDBBlobCacheEntry Read;
    Blobs->ReadBlob(TestSession, Read, Address);
    EXPECT_EQ(BytesOf(Read), Value(4024 + 4056, 3));
    TVDBBlobCache::FreeData(Read);
    Blobs->DeleteBlob(TestSession, Address);
    EXPECT_EQ(Address, (TVDBBlobAddress{-1, -1}));
    Pages->Commit(TestSession);
    EXPECT_EQ(BlobPagesInUse(), 0);
}

TEST_F(DiskBlobs, ALongPageListRunsOverLinkedPages) {
    // 1101 data pages, the last with 2 bytes to spare: the list starts
    // there without room for an entry and runs on over two linked pages.
    const int64_t Size = 4024 + 4056 * 1100 - 2;
    TOwnedEntry E(Value(Size, 4));
    TVDBBlobAddress Address = Blobs->WriteBlob(TestSession, E.Entry);
    Pages->Commit(TestSession);
    TVDBBlobCacheEntry Read;
    Blobs->ReadBlob(TestSession, Read, Address);
    EXPECT_EQ(BytesOf(Read), Value(Size, 4));
    EXPECT_EQ(Read.BlockCount, 3);
    TVDBBlobCache::FreeData(Read);
    EXPECT_EQ(BlobPagesInUse(), 1103);
    Blobs->DeleteBlob(TestSession, Address);
    Pages->Commit(TestSession);
    EXPECT_EQ(BlobPagesInUse(), 0);
}

TEST_F(DiskBlobs, ValuesOfEverySizeWriteReadReplaceAndDelete) {
    const int64_t Sizes[] = {0, 1, 4031, 4032, 100 * 1024, 1024 * 1024};
    for (const int64_t Size : Sizes) {
        SCOPED_TRACE(Size);
        std::vector<uint8_t> Buffer = NewBuffer();
        SetValue(Buffer, Value(Size, 5));
        EXPECT_EQ(IsFieldNull(Buffer.data(), 1), Size == 0);
        const TVDBRecordID ID = InsertRecord(Buffer);
        Pages->Commit(TestSession);
        EXPECT_EQ(Blobs->GetCache().GetCount(), 0);
        EXPECT_EQ(AddressOf(Buffer).IsStored(), Size > 0);

        std::vector<uint8_t> Stored = ReadRecord(ID);
        EXPECT_EQ(ReadValue(Stored), Value(Size, 5));

        // Replace with another size, as an update does.
        SetValue(Stored, Value(Size / 2 + 1, 6));
        {
            TVDBRecordBlobsStore Store(*Blobs, TestSession, Stored.data(), false);
            ASSERT_TRUE(Records->UpdateRecord(TestSession, Stored.data(), ID));
            Store.Commit();
        }
        Pages->Commit(TestSession);
        std::vector<uint8_t> Updated = ReadRecord(ID);
        EXPECT_EQ(ReadValue(Updated), Value(Size / 2 + 1, 6));

        Blobs->DeleteRecordBlobs(TestSession, Updated.data());
        ASSERT_TRUE(Records->DeleteRecord(TestSession, ID));
        Pages->Commit(TestSession);
        EXPECT_EQ(BlobPagesInUse(), 0);
        EXPECT_EQ(Blobs->GetCache().GetCount(), 0);
    }
}

TEST_F(DiskBlobs, AnEmptyValueDeletesTheOldOneAndLeavesNoAddress) {
    std::vector<uint8_t> Buffer = NewBuffer();
    SetValue(Buffer, Value(300, 1));
    const TVDBRecordID ID = InsertRecord(Buffer);
    Pages->Commit(TestSession);
    std::vector<uint8_t> Stored = ReadRecord(ID);
    SetValue(Stored, {});
    {
        TVDBRecordBlobsStore Store(*Blobs, TestSession, Stored.data(), false);
        ASSERT_TRUE(Records->UpdateRecord(TestSession, Stored.data(), ID));
        Store.Commit();
    }
    Pages->Commit(TestSession);
    EXPECT_EQ(AddressOf(Stored), (TVDBBlobAddress{-1, -1}));
    EXPECT_TRUE(IsFieldNull(Stored.data(), 1));
    EXPECT_EQ(BlobPagesInUse(), 0);
    EXPECT_TRUE(ReadValue(Stored).empty());
}

TEST_F(DiskBlobs, TwoSmallValuesShareAPageUntilBothAreGone) {
    TOwnedEntry A(Value(100, 1)), B(Value(200, 2));
    TVDBBlobAddress First = Blobs->WriteBlob(TestSession, A.Entry);
    TVDBBlobAddress Second = Blobs->WriteBlob(TestSession, B.Entry);
    ASSERT_EQ(First.PageNo, Second.PageNo);
    EXPECT_NE(First.Slot, Second.Slot);
    const int32_t PageNo = First.PageNo;
    Blobs->DeleteBlob(TestSession, First);
    {
        TBorrowedPage Page(Pages.get(), Pages->GetPage(TestSession, PageNo, true, ptTableBlob));
        TVDBSmallBlobPage View(Page.Get());
        EXPECT_EQ(View.GetBlobCount(), 1);
        EXPECT_EQ(View.GetEntry(0), 2) << "the second entry moved down";
    }
    TVDBBlobCacheEntry Read;
    Blobs->ReadBlob(TestSession, Read, Second);
    EXPECT_EQ(BytesOf(Read), Value(200, 2));
    TVDBBlobCache::FreeData(Read);
    EXPECT_EQ(Blobs->GetPageIndex().GetUsedBytes(TestSession, PageNo), 222);
    Blobs->DeleteBlob(TestSession, Second);
    EXPECT_EQ(Blobs->GetPageIndex().GetUsedBytes(TestSession, PageNo), -1);
    Pages->Commit(TestSession);
    EXPECT_FALSE(Pages->GetFreeSpaceManager()->IsPageUsed(PageNo));
}

// ID 255 is what readers of older files take for a large value: a page
// never gives it to a small one, even when it is the next free ID.
TEST_F(DiskBlobs, ID255IsNeverHandedOut) {
    TBorrowedPage Page(Pages.get(), Pages->AddNewPage(TestSession, ptTableBlob));
    TVDBSmallBlobPage View(Page.Get());
    View.AddBlobWithID(0, 0, 0, nullptr, 0);
    for (uint16_t ID = 128; ID < 255; ++ID) View.AddBlobWithID(ID, 0, 0, nullptr, 0);
    ASSERT_EQ(View.GetBlobCount(), 128);
    EXPECT_EQ(View.NewBlobID(), 256);
}

// A new ID is the page's count when no entry has it, else the next free ID
// after it (past the end it starts again at 0).
TEST_F(DiskBlobs, NewIDIsTheCountWhenFreeElseTheNextFreeAfterIt) {
    struct TCase {
        std::vector<uint16_t> IDs;
        uint16_t Expected;
    };
    const std::vector<TCase> Cases{
        {{}, 0}, {{0, 1, 2}, 3}, {{5, 9}, 2}, {{2, 0}, 3}, {{1, 2}, 3}, {{3, 4, 0}, 5},
    };
    for (const TCase& C : Cases) {
        TBorrowedPage Page(Pages.get(), Pages->AddNewPage(TestSession, ptTableBlob));
        TVDBSmallBlobPage View(Page.Get());
        static const uint8_t Bytes[8] = {};
        for (const uint16_t ID : C.IDs) View.AddBlobWithID(ID, 0, 0, Bytes, ID % 7);
        EXPECT_EQ(View.NewBlobID(), C.Expected) << testing::PrintToString(C.IDs);
        // The walk that finds the ID also tells where the entries end.
        int32_t End = -1;
        EXPECT_EQ(View.NewBlobID(End), C.Expected);
        EXPECT_EQ(End, View.GetEntriesEnd()) << testing::PrintToString(C.IDs);
    }
}

// An end of the entries that is not on the page is refused before anything
// is written.
TEST_F(DiskBlobs, AnEntryEndOffThePageIsRefused) {
    TBorrowedPage Page(Pages.get(), Pages->AddNewPage(TestSession, ptTableBlob));
    TVDBSmallBlobPage View(Page.Get());
    const uint8_t Byte = 7;
    for (const int32_t End : {-1, 0, 1, Page->GetPageDataSize() + 1}) {
        EXPECT_EQ(NativeErrorOf([&] { View.AddBlobWithIDAt(End, 0, 0, 1, &Byte, 1); }),
                  VDBError::BlobDamaged)
            << End;
    }
    EXPECT_EQ(View.GetBlobCount(), 0);
}

TEST_F(DiskBlobs, SlotValue255IsReadBothWays) {
    // An older file's small value with ID 255.
    TBorrowedPage Page(Pages.get(), Pages->AddNewPage(TestSession, ptTableBlob));
    const std::vector<uint8_t> Old = Value(40, 8);
    TVDBSmallBlobPage(Page.Get()).AddBlobWithID(255, 1, 40, Old.data(), 40);
    const int32_t SmallPage = Page->PageNo;
    Pages->ReleasePage(Page.Release());
    TVDBBlobCacheEntry Read;
    Blobs->ReadBlob(TestSession, Read, {SmallPage, 255});
    EXPECT_EQ(BytesOf(Read), Old);
    // And a large value addressed with 255.
    TOwnedEntry Large(Value(9000, 7));
    const TVDBBlobAddress Address = Blobs->WriteBlob(TestSession, Large.Entry);
    Blobs->ReadBlob(TestSession, Read, {Address.PageNo, 255});
    EXPECT_EQ(BytesOf(Read), Value(9000, 7));
    TVDBBlobCache::FreeData(Read);
}

TEST_F(DiskBlobs, ACopiedBuffersHandleGoesStaleWithTheEntry) {
    std::vector<uint8_t> Buffer = NewBuffer();
    SetValue(Buffer, Value(50, 1));
    std::vector<uint8_t> Copy = Buffer;
    TVDBBlobCacheEntry* Entry = nullptr;
    TVDBBlobAddress Address;
    Blobs->GetFieldBlob(Copy.data(), 1, Entry, Address);
    EXPECT_NE(Entry, nullptr) << "while the entry lives, copies share it";
    Blobs->FreeRecordBlobs(Buffer.data(), true);
    Blobs->GetFieldBlob(Copy.data(), 1, Entry, Address);
    EXPECT_EQ(Entry, nullptr);
    // A new entry in the same slot does not revive the old handle.
    std::vector<uint8_t> Other = NewBuffer();
    SetValue(Other, Value(60, 2));
    Blobs->GetFieldBlob(Copy.data(), 1, Entry, Address);
    EXPECT_EQ(Entry, nullptr);
    Blobs->FreeCacheEntry(Copy.data(), 1, true);  // a stale handle: nothing to free
    EXPECT_EQ(Blobs->GetCache().GetCount(), 1);
    EXPECT_EQ(NativeErrorOf([&] { Blobs->CheckCacheReleased(); }), VDBError::BlobCacheNotReleased);
    Blobs->FreeRecordBlobs(Other.data(), true);
    Blobs->CheckCacheReleased();
}

TEST_F(DiskBlobs, ReleasingABufferFreesWhatItsHandlesNameAndClearsStaleOnes) {
    const auto HandleOf = [&](const std::vector<uint8_t>& Buffer, int32_t FieldNo) {
        return LoadUInt32(Buffer.data() + Fields->FieldDefs.GetFieldDef(FieldNo).BufferOffset +
                          BlobAddressSize);
    };
    std::vector<uint8_t> Held = NewBuffer();
    SetValue(Held, Value(40, 3), 2);  // M has an entry, B none
    ASSERT_EQ(HandleOf(Held, 1), NoBlobHandle);
    std::vector<uint8_t> Copy = Held;
    std::vector<uint8_t> Untouched = NewBuffer();
    Blobs->FreeRecordBlobs(Untouched.data(), true);
    EXPECT_EQ(Blobs->GetCache().GetCount(), 1) << "a buffer without handles frees nothing";
    Blobs->FreeRecordBlobs(Held.data(), true);
    EXPECT_EQ(Blobs->GetCache().GetCount(), 0);
    EXPECT_EQ(HandleOf(Held, 2), NoBlobHandle);
    // The copy's handle went stale with the entry; giving the copy back
    // forgets it without touching the slot's next entry.
    std::vector<uint8_t> Next = NewBuffer();
    SetValue(Next, Value(30, 4), 2);
    ASSERT_NE(HandleOf(Copy, 2), NoBlobHandle);
    Blobs->FreeRecordBlobs(Copy.data(), true);
    EXPECT_EQ(HandleOf(Copy, 2), NoBlobHandle);
    EXPECT_EQ(Blobs->GetCache().GetCount(), 1);
    EXPECT_EQ(ReadValue(Next, 2), Value(30, 4));
    Blobs->FreeRecordBlobs(Next.data(), true);
    Blobs->CheckCacheReleased();
}

TEST_F(DiskBlobs, ModifiedEntriesStayUnlessForced) {
    std::vector<uint8_t> Buffer = NewBuffer();
    SetValue(Buffer, Value(50, 1));
    Blobs->FreeFieldCache(Buffer.data(), 1);
    EXPECT_EQ(Blobs->GetCache().GetCount(), 1);
    Blobs->FreeCacheEntry(Buffer.data(), 1, true);
    EXPECT_EQ(Blobs->GetCache().GetCount(), 0);
}

// An update whose record write fails: the new values go again, the buffer
// gets its old addresses back and the old values are untouched.
TEST_F(DiskBlobs, AStoreWithoutCommitTakesItsValuesBack) {
    std::vector<uint8_t> Buffer = NewBuffer();
    SetValue(Buffer, Value(100, 1));
    SetValue(Buffer, Value(20000, 2), 2);
    const TVDBRecordID ID = InsertRecord(Buffer);
    Pages->Commit(TestSession);
    const int32_t PagesBefore = BlobPagesInUse();

    std::vector<uint8_t> Stored = ReadRecord(ID);
    const TVDBBlobAddress OldB = AddressOf(Stored, 1);
    const TVDBBlobAddress OldM = AddressOf(Stored, 2);
    SetValue(Stored, Value(300, 3), 1);
    SetValue(Stored, Value(9000, 4), 2);
    {
        TVDBRecordBlobsStore Store(*Blobs, TestSession, Stored.data(), false);
        EXPECT_NE(AddressOf(Stored, 1), OldB);
        // The record write fails here: no Commit.
    }
    EXPECT_EQ(AddressOf(Stored, 1), OldB);
    EXPECT_EQ(AddressOf(Stored, 2), OldM);
    Pages->Commit(TestSession);
    EXPECT_EQ(BlobPagesInUse(), PagesBefore);
    std::vector<uint8_t> Again = ReadRecord(ID);
    EXPECT_EQ(ReadValue(Again, 1), Value(100, 1));
    EXPECT_EQ(ReadValue(Again, 2), Value(20000, 2));
    // The edit is still pending and can be stored on the next try.
    EXPECT_EQ(ReadValue(Stored, 1), Value(300, 3));
    {
        TVDBRecordBlobsStore Store(*Blobs, TestSession, Stored.data(), false);
        ASSERT_TRUE(Records->UpdateRecord(TestSession, Stored.data(), ID));
        Store.Commit();
    }
    Pages->Commit(TestSession);
    std::vector<uint8_t> After = ReadRecord(ID);
    EXPECT_EQ(ReadValue(After, 1), Value(300, 3));
    EXPECT_EQ(ReadValue(After, 2), Value(9000, 4));
    EXPECT_EQ(Blobs->GetCache().GetCount(), 0);
}

// A record of more BLOB fields than a store keeps inside itself: a store
// without commit takes every new value back, and one committed stores
// every value.
TEST_F(DiskBlobs, ARecordOfManyBlobFieldsStoresOrTakesBackEveryValue) {
    constexpr int32_t BlobFields = 6;
    TVDBBaseFieldManager ManyFields(nullptr);
    AddTestField(ManyFields.FieldDefs, "ID", adtInteger);
    for (int32_t F = 1; F <= BlobFields; ++F) {
        AddTestField(ManyFields.FieldDefs, ("B" + std::to_string(F)).c_str(), adtBlob);
    }
    ManyFields.CalculateOffsets();
    const int32_t Size = ManyFields.FieldDefs.GetRecordBufferSize() + RecordBufferExtraSize;
    TVDBDiskRecordManager ManyRecords(Pages.get(), TestTableID + 1, &ManyFields);
    ManyRecords.InitLayout(Size, ManyFields.FieldDefs.GetStoredRecordSize(),
                           ManyFields.FieldDefs.GetCount());
    ManyRecords.CreatePageIndex(TestSession);
    TVDBDiskBlobManager Many(Pages.get(), &ManyFields, &ManyRecords);
    Many.CreatePageIndex(TestSession);
    Pages->Commit(TestSession);
    const int32_t PagesBefore = BlobPagesInUse();
    // Small and large values in turn.
    const auto ValueOf = [](int32_t F) {
        return Value(F % 2 == 0 ? 150 * F : 5000 + F, static_cast<uint8_t>(F));
    };
    const auto AddressIn = [&](const std::vector<uint8_t>& Buffer, int32_t F) {
        TVDBBlobCacheEntry* Entry = nullptr;
        TVDBBlobAddress Address;
        Many.GetFieldBlob(Buffer.data(), F, Entry, Address);
        return Address;
    };
    std::vector<uint8_t> Buffer(static_cast<size_t>(Size), 0);
    for (int32_t F = 1; F <= BlobFields; ++F) {
        const std::vector<uint8_t> Bytes = ValueOf(F);
        ASSERT_TRUE(Many.WriteFieldWhole(Buffer.data(), F, Bytes.data(),
                                         static_cast<int64_t>(Bytes.size())));
    }
    {
        TVDBRecordBlobsStore Store(Many, TestSession, Buffer.data(), true);
        for (int32_t F = 1; F <= BlobFields; ++F) EXPECT_TRUE(AddressIn(Buffer, F).IsStored()) << F;
        // The record write fails here: no Commit.
    }
    for (int32_t F = 1; F <= BlobFields; ++F) EXPECT_FALSE(AddressIn(Buffer, F).IsStored()) << F;
    Pages->Commit(TestSession);
    EXPECT_EQ(BlobPagesInUse(), PagesBefore);

    TVDBRecordID ID{};
    {
        TVDBRecordBlobsStore Store(Many, TestSession, Buffer.data(), true);
        ASSERT_TRUE(ManyRecords.InsertRecord(TestSession, Buffer.data(), ID));
        Store.Commit();
    }
    Pages->Commit(TestSession);
    EXPECT_EQ(Many.GetCache().GetCount(), 0);
    std::vector<uint8_t> Read(static_cast<size_t>(Size), 0);
    TVDBRecordNavigation Nav;
    Nav.GetMode = GetModeCurrent;
    Nav.RecordID = ID;
    Nav.RecordBuffer = Read.data();
    ManyRecords.GetRecord(TestSession, Nav);
    ASSERT_EQ(Nav.Result, GetResultOK);
    for (int32_t F = 1; F <= BlobFields; ++F) {
        const void* Data = nullptr;
        TVDBBlobDescriptor Descriptor;
        Many.GetFieldData(TestSession, Read.data(), Data, Descriptor, F);
        const auto* Bytes = static_cast<const uint8_t*>(Data);
        EXPECT_EQ(std::vector<uint8_t>(Bytes, Bytes + Descriptor.StoredSize), ValueOf(F)) << F;
    }
    Many.FreeRecordBlobs(Read.data(), true);
}

// A record inserted from a copy of another record's buffer gets values of
// its own: deleting the first record's values leaves the copy's intact.
TEST_F(DiskBlobs, ARecordInsertedFromACopyOwnsItsValues) {
    std::vector<uint8_t> Buffer = NewBuffer();
    SetValue(Buffer, Value(500, 1));
    const TVDBRecordID First = InsertRecord(Buffer);
    std::vector<uint8_t> Copy = ReadRecord(First);
    const TVDBRecordID Second = InsertRecord(Copy);
    EXPECT_NE(AddressOf(Copy), AddressOf(Buffer));
    std::vector<uint8_t> Original = ReadRecord(First);
    Blobs->DeleteRecordBlobs(TestSession, Original.data());
    ASSERT_TRUE(Records->DeleteRecord(TestSession, First));
    Pages->Commit(TestSession);
    std::vector<uint8_t> Kept = ReadRecord(Second);
    EXPECT_EQ(ReadValue(Kept), Value(500, 1));
}

// A page store that refuses its Nth allocation from now on.
class TFailingAllocation : public TVDBDiskPageManager {
public:
    void AllocatePage(TVDBPage* Page) override {
        if (FailIn > 0 && --FailIn == 0) throw EVDBException(1, "injected");
        TVDBDiskPageManager::AllocatePage(Page);
    }
    int32_t FailIn = 0;
};

// A value whose pages run out half-way: every page it took goes again, and
// the next commit writes nothing of it.
TEST_F(DiskBlobs, AWriteThatFailsHalfWayLeavesNoPages) {
    Blobs.reset();
    Records.reset();
    auto Failing = std::make_unique<TFailingAllocation>();
    Failing->CreateDatabase(PathOf("failing.vdb"), TVDBPassword{}, 8, 4096);
    TFailingAllocation* Store = Failing.get();
    Pages = std::move(Failing);
    Records = std::make_unique<TVDBDiskRecordManager>(Pages.get(), TestTableID, Fields.get());
    Records->InitLayout(static_cast<int32_t>(BufferSize), Fields->FieldDefs.GetStoredRecordSize(),
                        3);
    Records->CreatePageIndex(TestSession);
    Blobs = std::make_unique<TVDBDiskBlobManager>(Pages.get(), Fields.get(), Records.get());
    Blobs->CreatePageIndex(TestSession);
    Pages->Commit(TestSession);

    for (const int32_t FailAt : {1, 2, 5}) {
        TOwnedEntry Large(Value(20000, 1));
        Store->FailIn = FailAt;
        EXPECT_EQ(NativeErrorOf([&] { Blobs->WriteBlob(TestSession, Large.Entry); }), 1) << FailAt;
        Store->FailIn = 0;
        Pages->Commit(TestSession);
        EXPECT_EQ(BlobPagesInUse(), 0) << FailAt;
    }
}

TEST_F(DiskBlobs, DamagedPagesAreRefusedBeforeAnyByteIsCopied) {
    TOwnedEntry Small(Value(30, 1)), Large(Value(9000, 2));
    const TVDBBlobAddress S = Blobs->WriteBlob(TestSession, Small.Entry);
    const TVDBBlobAddress L = Blobs->WriteBlob(TestSession, Large.Entry);
    {
        TBorrowedPage Page(Pages.get(), Pages->GetPage(TestSession, S.PageNo, true, ptTableBlob));
        StoreInt64(Page->GetPageData() + 2 + 6, 100000);  // claims more than the page
        Page->Dirty = true;
    }
    {
        TBorrowedPage Page(Pages.get(), Pages->GetPage(TestSession, L.PageNo, true, ptTableBlob));
        StoreInt32(Page->GetPageData() + 28, 40);  // a page list of the wrong length
        Page->Dirty = true;
    }
    TVDBBlobCacheEntry Read;
    EXPECT_EQ(NativeErrorOf([&] { Blobs->ReadBlob(TestSession, Read, S); }), VDBError::BlobDamaged);
    EXPECT_EQ(NativeErrorOf([&] { Blobs->ReadBlob(TestSession, Read, L); }), VDBError::BlobDamaged);
    EXPECT_EQ(Read.Data, nullptr);
    TVDBBlobAddress Gone = L;
    EXPECT_EQ(NativeErrorOf([&] { Blobs->DeleteBlob(TestSession, Gone); }), VDBError::BlobDamaged);
    Pages->Rollback(TestSession);
}

// A large value's header and page count that agree on more pages than the
// file has (its page list running round one list page that names real
// pages): the read is refused before it takes a block of that size, where
// it used to read the value whole, the size a damaged file claims.
TEST_F(DiskBlobs, AValueClaimingMorePagesThanTheFileIsRefused) {
    TOwnedEntry Large(Value(9000, 2));
    const TVDBBlobAddress L = Blobs->WriteBlob(TestSession, Large.Entry);
    const int32_t P = Pages->PageDataSize;
    const int32_t Count = Pages->GetTotalPageCount() + 8;
    const int64_t Claimed = int64_t{P - LargeBlobDataOffset} + int64_t{Count - 1} * P;
    int32_t ListPageNo = 0;
    {
        TBorrowedPage Page(Pages.get(), Pages->GetPage(TestSession, L.PageNo, true, ptTableBlob));
        uint8_t* Data = Page->GetPageData();
        StoreInt64(Data + 6, Claimed);
        ListPageNo = LoadInt32(Data + BlobHeaderSize);
        StoreInt32(Data + BlobHeaderSize + 6, Count);
        Page->Dirty = true;
    }
    {
        TBorrowedPage Page(Pages.get(), Pages->GetPage(TestSession, ListPageNo, true, ptTableBlob));
        for (int32_t At = 0; At + 4 <= P; At += 4) StoreInt32(Page->GetPageData() + At, L.PageNo);
        Page->SetNextPage(ListPageNo);
        Page->Dirty = true;
    }
    TVDBBlobCacheEntry Read;
    EXPECT_EQ(NativeErrorOf([&] { Blobs->ReadBlob(TestSession, Read, L); }), VDBError::BlobDamaged);
    EXPECT_EQ(Read.Data, nullptr);
    Pages->Rollback(TestSession);
}

// An index that names a large value's first page as a shared page with
// room: the small value is refused instead of written over the large one.
TEST_F(DiskBlobs, ASmallValueIsNeverWrittenOverAPageTheIndexMiscounts) {
    TOwnedEntry Large(Value(9000, 1)), Small(Value(10, 2));
    const TVDBBlobAddress L = Blobs->WriteBlob(TestSession, Large.Entry);
    Blobs->GetPageIndex().AddBytes(TestSession, 100, L.PageNo);
    EXPECT_EQ(NativeErrorOf([&] { Blobs->WriteBlob(TestSession, Small.Entry); }),
              VDBError::BlobDamaged);
    EXPECT_EQ(Blobs->GetPageIndex().GetUsedBytes(TestSession, L.PageNo), 100)
        << "the refused write left the index as it was";
    TVDBBlobCacheEntry Read;
    Blobs->ReadBlob(TestSession, Read, L);
    EXPECT_EQ(BytesOf(Read), Value(9000, 1));
    TVDBBlobCache::FreeData(Read);
}

TEST_F(DiskBlobs, EmptyingDeletesEveryRecordsValues) {
    for (int I = 0; I < 30; ++I) {
        std::vector<uint8_t> Buffer = NewBuffer();
        SetValue(Buffer, Value(I % 3 == 0 ? 5000 : 200, static_cast<uint8_t>(I)));
        InsertRecord(Buffer);
    }
    Pages->Commit(TestSession);
    EXPECT_GT(BlobPagesInUse(), 0);
    Blobs->DeleteAllBlobs(TestSession);
    Records->DeleteAllRecords(TestSession);
    Pages->Commit(TestSession);
    EXPECT_EQ(BlobPagesInUse(), 0);
    int32_t PageNo = 0;
    EXPECT_FALSE(Blobs->GetPageIndex().FindPageWithSpace(TestSession, 10, PageNo));
}

TEST_F(DiskBlobs, StreamsWriteAndReadTheFieldsValue) {
    std::vector<uint8_t> Buffer = NewBuffer();
    const std::vector<uint8_t> Text = Value(70000, 3);
    {
        auto Write = Blobs->OpenFieldBlob(TestSession, nullptr, Buffer.data(), 0, 1, true);
        Write->Write(Text.data(), static_cast<int64_t>(Text.size()));
        Blobs->SaveFieldStream(Buffer.data(), 1, *Write);
    }
    EXPECT_FALSE(IsFieldNull(Buffer.data(), 1));
    const TVDBRecordID ID = InsertRecord(Buffer);
    Pages->Commit(TestSession);
    std::vector<uint8_t> Stored = ReadRecord(ID);
    {
        auto Read = Blobs->OpenFieldBlob(TestSession, nullptr, Stored.data(), 1, 1, true);
        std::vector<uint8_t> Back(Text.size());
        EXPECT_EQ(Read->GetSize(), static_cast<int64_t>(Text.size()));
        EXPECT_EQ(Read->Read(Back.data(), static_cast<int64_t>(Back.size())),
                  static_cast<int64_t>(Back.size()));
        EXPECT_EQ(Back, Text);
        // Mode 0 on a field with a value starts empty.
        auto Fresh = Blobs->OpenFieldBlob(TestSession, nullptr, Stored.data(), 0, 1, true);
        EXPECT_EQ(Fresh->GetSize(), 0);
    }
    Blobs->FreeRecordBlobs(Stored.data(), true);
    Fields->FieldDefs.GetFieldDef(1).BlobBlockSize = 0;
    EXPECT_EQ(NativeErrorOf(
                  [&] { Blobs->OpenFieldBlob(TestSession, nullptr, Stored.data(), 1, 1, true); }),
              VDBError::BlobStreamBlockSizeZero);
}

std::vector<uint8_t> ReadInChunks(TVDBStream& Stream) {
    std::vector<uint8_t> All;
    uint8_t Chunk[4096];
    Stream.SetPosition(0);
    for (int64_t N = Stream.Read(Chunk, sizeof Chunk); N > 0;
         N = Stream.Read(Chunk, sizeof Chunk)) {
        All.insert(All.end(), Chunk, Chunk + N);
    }
    return All;
}

void Append(TVDBStream& Stream, const std::vector<uint8_t>& Bytes) {
    Stream.Seek(0, TSeekOrigin::soEnd);
    ASSERT_EQ(Stream.Write(Bytes.data(), static_cast<int64_t>(Bytes.size())),
              static_cast<int64_t>(Bytes.size()));
}

// Field B of Buffer becomes Bytes as a stream saves a value it keeps as it
// is (no blocks, the plain size is the stored size).
void SetPlainValue(TVDBDiskBlobManager& Blobs, std::vector<uint8_t>& Buffer,
                   const std::vector<uint8_t>& Bytes) {
    const int64_t Size = static_cast<int64_t>(Bytes.size());
    Blobs.SetFieldData(Buffer.data(), Bytes.data(), {0, Size, Size}, 1);
}

std::vector<uint8_t> Joined(std::vector<uint8_t> A, const std::vector<uint8_t>& B) {
    A.insert(A.end(), B.begin(), B.end());
    return A;
}

// A read stream reads the cached bytes themselves. It keeps its value when
// the buffer's cache entry goes (a stale handle), when the record gets
// another value and when the old value's room is used again.
TEST_F(DiskBlobs, AnOpenStreamKeepsItsValueWhenTheEntryAndTheStoredValueGo) {
    for (const int64_t Size : {100, 4031, 4032, 70000}) {
        SCOPED_TRACE(Size);
        std::vector<uint8_t> Buffer = NewBuffer();
        SetPlainValue(*Blobs, Buffer, Value(Size, 1));
        const TVDBRecordID ID = InsertRecord(Buffer);
        Pages->Commit(TestSession);

        std::vector<uint8_t> Stored = ReadRecord(ID);
        auto Read = Blobs->OpenFieldBlob(TestSession, nullptr, Stored.data(), 1, 1, true);
        Blobs->FreeRecordBlobs(Stored.data(), true);
        EXPECT_EQ(Blobs->GetCache().GetCount(), 0);

        std::vector<uint8_t> Edit = ReadRecord(ID);
        SetPlainValue(*Blobs, Edit, Value(Size, 2));
        {
            TVDBRecordBlobsStore Store(*Blobs, TestSession, Edit.data(), false);
            ASSERT_TRUE(Records->UpdateRecord(TestSession, Edit.data(), ID));
            Store.Commit();
        }
        Pages->Commit(TestSession);
        std::vector<uint8_t> Other = NewBuffer();
        SetPlainValue(*Blobs, Other, Value(Size, 3));
        InsertRecord(Other);
        Pages->Commit(TestSession);

        EXPECT_EQ(ReadInChunks(*Read), Value(Size, 1));
        std::vector<uint8_t> Again = ReadRecord(ID);
        EXPECT_EQ(ReadValue(Again), Value(Size, 2));
    }
    EXPECT_EQ(Blobs->GetCache().GetCount(), 0);
}

// A scan reads each record's value into one buffer, the entry of the
// record before going as the next is read. Blocks of freed entries serve
// the next values, but never one a stream opened earlier still reads, and
// a value read again after a change by another buffer is the new one.
TEST_F(DiskBlobs, StreamsOverAScansValuesKeepTheirOwn) {
    // Small and large values (from 4032 bytes on), some large ones in a
    // block a freed entry left.
    const int64_t Sizes[] = {100, 4090, 4000, 4096, 130, 64, 4033, 5000, 100, 3};
    std::vector<TVDBRecordID> IDs;
    uint8_t Seed = 0;
    for (const int64_t Size : Sizes) {
        std::vector<uint8_t> Buffer = NewBuffer();
        SetPlainValue(*Blobs, Buffer, Value(Size, ++Seed));
        IDs.push_back(InsertRecord(Buffer));
    }
    Pages->Commit(TestSession);

    std::vector<uint8_t> Scan = NewBuffer();
    std::vector<std::unique_ptr<TVDBTableBlobStream>> Kept;
    for (size_t Pass = 0; Pass < 2; ++Pass) {
        for (size_t I = 0; I < IDs.size(); ++I) {
            SCOPED_TRACE(I);
            Blobs->FreeRecordBlobs(Scan.data(), false);
            Scan = ReadRecord(IDs[I]);
            auto Read = Blobs->OpenFieldBlob(TestSession, nullptr, Scan.data(), 1, 1, true);
            const uint8_t Expected = static_cast<uint8_t>(I + 1 + (Pass == 1 && I == 3 ? 50 : 0));
            EXPECT_EQ(ReadInChunks(*Read), Value(Sizes[I], Expected));
            if (I % 3 == 0) Kept.push_back(std::move(Read));
        }
        // Another buffer changes record 3 between the two passes.
        std::vector<uint8_t> Edit = ReadRecord(IDs[3]);
        SetPlainValue(*Blobs, Edit, Value(Sizes[3], 4 + 50));
        TVDBRecordBlobsStore Store(*Blobs, TestSession, Edit.data(), false);
        ASSERT_TRUE(Records->UpdateRecord(TestSession, Edit.data(), IDs[3]));
        Store.Commit();
    }
    Blobs->FreeRecordBlobs(Scan.data(), false);
    for (size_t K = 0; K < Kept.size(); ++K) {
        SCOPED_TRACE(K);
        const size_t I = K % 4 * 3;
        const uint8_t Expected = static_cast<uint8_t>(I + 1 + (K >= 4 && I == 3 ? 50 : 0));
        EXPECT_EQ(ReadInChunks(*Kept[K]), Value(Sizes[I], Expected));
    }
    EXPECT_EQ(Blobs->GetCache().GetCount(), 0);
}

// The case the random sequence below reaches now and then, spelled out:
// on a page this session has changed already (so it stays the same page
// object), a value before the one read last goes and the later entries move
// down over it; the next read must not start where the last one ended.
TEST_F(DiskBlobs, AReadAfterADeleteOnTheSamePageFindsTheMovedEntry) {
    TOwnedEntry A(Value(100, 1)), B(Value(200, 2)), C(Value(300, 3)), D(Value(50, 4));
    TVDBBlobAddress First = Blobs->WriteBlob(TestSession, A.Entry);
    const TVDBBlobAddress Second = Blobs->WriteBlob(TestSession, B.Entry);
    const TVDBBlobAddress Third = Blobs->WriteBlob(TestSession, C.Entry);
    Pages->Commit(TestSession);
    Blobs->WriteBlob(TestSession, D.Entry);
    auto ReadAt = [&](const TVDBBlobAddress& Address) {
        TVDBBlobCacheEntry Read;
        Blobs->ReadBlob(TestSession, Read, Address);
        std::vector<uint8_t> Bytes = BytesOf(Read);
        TVDBBlobCache::FreeData(Read);
        return Bytes;
    };
    EXPECT_EQ(ReadAt(Second), Value(200, 2));
    Blobs->DeleteBlob(TestSession, First);
    EXPECT_EQ(ReadAt(Third), Value(300, 3));
    EXPECT_EQ(ReadAt(Second), Value(200, 2));
}

// Values written one after another on a page take the count as their ID
// without a walk while the last write there holds; a delete moves the
// entries down and frees an ID below the count, so the next write must
// walk again: the count (2) is then taken, and the entries end earlier.
TEST_F(DiskBlobs, AWriteAfterADeleteOnTheSamePageTakesAFreeID) {
    TOwnedEntry A(Value(100, 1)), B(Value(200, 2)), C(Value(300, 3)), D(Value(50, 4)),
        E(Value(70, 5));
    TVDBBlobAddress First = Blobs->WriteBlob(TestSession, A.Entry);
    const TVDBBlobAddress Second = Blobs->WriteBlob(TestSession, B.Entry);
    const TVDBBlobAddress Third = Blobs->WriteBlob(TestSession, C.Entry);
    EXPECT_EQ(Third.Slot, 2);
    Blobs->DeleteBlob(TestSession, First);
    const TVDBBlobAddress Fourth = Blobs->WriteBlob(TestSession, D.Entry);
    const TVDBBlobAddress Fifth = Blobs->WriteBlob(TestSession, E.Entry);
    EXPECT_EQ(Fourth.PageNo, Third.PageNo);
    EXPECT_EQ(Fourth.Slot, 3);
    EXPECT_EQ(Fifth.Slot, 4);
    const std::pair<TVDBBlobAddress, const TOwnedEntry*> Expected[] = {
        {Second, &B}, {Third, &C}, {Fourth, &D}, {Fifth, &E}};
    for (const auto& [Address, Owned] : Expected) {
        TVDBBlobCacheEntry Read;
        Blobs->ReadBlob(TestSession, Read, Address);
        EXPECT_EQ(BytesOf(Read), BytesOf(Owned->Entry));
        TVDBBlobCache::FreeData(Read);
    }
}

// A read starts its walk over a shared page where the read before it
// ended, while the page is the one a look-up answers and no value was
// written or deleted since. Bounded random reads in stored order, changes
// by this session (entries moving down over a deleted one), commits,
// rollbacks and another session's committed changes between them: every
// read answers the model's value.
TEST_F(DiskBlobs, ReadsAfterChangesBetweenThemAnswerTheStoredValues) {
    constexpr int32_t Other = TestSession + 1;
    std::mt19937 Random(7);
    std::vector<std::pair<TVDBBlobAddress, std::vector<uint8_t>>> Live, Committed;
    uint8_t Seed = 0;
    auto Write = [&](int32_t Session) {
        const int64_t Size = 20 + static_cast<int64_t>(Random() % 600);
        TOwnedEntry Entry(Value(Size, ++Seed));
        Live.emplace_back(Blobs->WriteBlob(Session, Entry.Entry), BytesOf(Entry.Entry));
    };
    auto Delete = [&](int32_t Session) {
        if (Live.empty()) return;
        const size_t At = Random() % Live.size();
        TVDBBlobAddress Address = Live[At].first;
        Blobs->DeleteBlob(Session, Address);
        Live.erase(Live.begin() + static_cast<std::ptrdiff_t>(At));
    };
    for (int I = 0; I < 30; ++I) Write(TestSession);
    Pages->Commit(TestSession);
    Committed = Live;
    size_t Next = 0;
    for (int Step = 0; Step < 1000; ++Step) {
        SCOPED_TRACE(Step);
        const uint32_t Op = Random() % 40;
        if (Op < 28 && !Live.empty()) {
            // Mostly the value after the last one read, as a scan reads.
            Next = Op < 26 ? (Next + 1) % Live.size() : Random() % Live.size();
            const int32_t Session = Op == 27 ? Other : TestSession;
            if (Session == Other) {
                Pages->Commit(TestSession);
                Committed = Live;
            }
            TVDBBlobCacheEntry Read;
            Blobs->ReadBlob(Session, Read, Live[Next].first);
            EXPECT_EQ(BytesOf(Read), Live[Next].second);
            TVDBBlobCache::FreeData(Read);
        } else if (Op < 33) {
            Delete(TestSession);
        } else if (Op < 38) {
            Write(TestSession);
        } else if (Op == 38) {
            Pages->Commit(TestSession);
            Committed = Live;
        } else if (Random() % 2 == 0) {
            Pages->Rollback(TestSession);
            Live = Committed;
        } else {
            // Another session's change, committed: ours are committed first.
            Pages->Commit(TestSession);
            Delete(Other);
            Write(Other);
            Pages->Commit(Other);
            Committed = Live;
        }
    }
    for (const auto& [Address, Bytes] : Live) {
        TVDBBlobCacheEntry Read;
        Blobs->ReadBlob(TestSession, Read, Address);
        EXPECT_EQ(BytesOf(Read), Bytes);
        TVDBBlobCache::FreeData(Read);
    }
}

// Writing through a stream changes neither the cached value nor another
// stream's until it is saved, and writing on after a save leaves the saved
// value as it was saved.
TEST_F(DiskBlobs, AChangeThroughAStreamLeavesTheCachedValueAlone) {
    const std::vector<uint8_t> First = Value(5000, 1);
    const std::vector<uint8_t> Extra = Value(300, 9);
    std::vector<uint8_t> Buffer = NewBuffer();
    SetPlainValue(*Blobs, Buffer, First);
    const TVDBRecordID ID = InsertRecord(Buffer);
    Pages->Commit(TestSession);

    std::vector<uint8_t> Stored = ReadRecord(ID);
    auto Reader = Blobs->OpenFieldBlob(TestSession, nullptr, Stored.data(), 1, 1, true);
    auto Writer = Blobs->OpenFieldBlob(TestSession, nullptr, Stored.data(), 2, 1, true);
    Append(*Writer, Extra);
    auto Cached = [&] {
        const void* Data = nullptr;
        TVDBBlobDescriptor Descriptor;
        Blobs->GetFieldData(TestSession, Stored.data(), Data, Descriptor, 1);
        const auto* Bytes = static_cast<const uint8_t*>(Data);
        return std::vector<uint8_t>(Bytes, Bytes + Descriptor.StoredSize);
    };
    EXPECT_EQ(Cached(), First);
    EXPECT_EQ(ReadInChunks(*Reader), First);

    Blobs->SaveFieldStream(Stored.data(), 1, *Writer);
    EXPECT_EQ(Cached(), Joined(First, Extra));
    EXPECT_EQ(ReadInChunks(*Reader), First);
    Append(*Writer, Extra);
    EXPECT_EQ(Cached(), Joined(First, Extra));
    EXPECT_EQ(ReadInChunks(*Writer), Joined(Joined(First, Extra), Extra));

    Blobs->SaveFieldStream(Stored.data(), 1, *Writer);
    {
        TVDBRecordBlobsStore Store(*Blobs, TestSession, Stored.data(), false);
        ASSERT_TRUE(Records->UpdateRecord(TestSession, Stored.data(), ID));
        Store.Commit();
    }
    Pages->Commit(TestSession);
    std::vector<uint8_t> After = ReadRecord(ID);
    EXPECT_EQ(ReadValue(After), Joined(Joined(First, Extra), Extra));
    EXPECT_EQ(Blobs->GetCache().GetCount(), 0);
}

// Values saved from a stream on both sides of the small/large edge: a store
// that fails first leaves the saved value pending, the next one stores it.
TEST_F(DiskBlobs, StreamValuesAtTheSmallLargeEdgeSurviveAFailedStore) {
    for (const int64_t Size : {4031, 4032}) {
        SCOPED_TRACE(Size);
        std::vector<uint8_t> Buffer = NewBuffer();
        auto Write = Blobs->OpenFieldBlob(TestSession, nullptr, Buffer.data(), 0, 1, true);
        Append(*Write, Value(Size, 4));
        Blobs->SaveFieldStream(Buffer.data(), 1, *Write);
        {
            TVDBRecordBlobsStore Store(*Blobs, TestSession, Buffer.data(), true);
            // The record write fails here: no Commit.
        }
        EXPECT_FALSE(AddressOf(Buffer).IsStored());
        const TVDBRecordID ID = InsertRecord(Buffer);
        Write.reset();
        Pages->Commit(TestSession);
        EXPECT_EQ(AddressOf(Buffer).Slot == LargeBlobSlot, Size == 4032);
        std::vector<uint8_t> Stored = ReadRecord(ID);
        auto Read = Blobs->OpenFieldBlob(TestSession, nullptr, Stored.data(), 1, 1, true);
        EXPECT_EQ(ReadInChunks(*Read), Value(Size, 4));
        Blobs->FreeRecordBlobs(Stored.data(), true);
    }
    EXPECT_EQ(Blobs->GetCache().GetCount(), 0);
}

}  // namespace
