// A BLOB field's new value taken whole from the caller's bytes: the same
// entry, the same stored value and the same errors as a stream opened to
// write, given the bytes and saved; nothing changed where it declines or
// fails.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "db/foundation/containers/memory_manager.h"
#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/storage/records/disk_blob_manager.h"
#include "db/storage/records/records_errors.h"
#include "db/storage/testing/records_test_util.h"

namespace {

using WholeBlobWrite = TDiskBlobTableTest;

// What a field's entry says about its value.
struct TEntryState {
    bool Present = false;
    bool Modified = false;
    int32_t BlockCount = 0;
    int64_t UncompressedSize = 0;
    std::vector<uint8_t> Bytes;
    bool Null = false;

    bool operator==(const TEntryState&) const = default;
};

class WholeBlobWriteTest : public WholeBlobWrite {
protected:
    // The stream's way: opened to write, given the bytes in one write, saved.
    void StreamWrite(std::vector<uint8_t>& Buffer, const std::vector<uint8_t>& Bytes,
                     int32_t FieldNo = 1) {
        auto Stream =
            Blobs->OpenFieldBlob(TestSession, nullptr, Buffer.data(), BlobModeWrite, FieldNo, true);
        const auto Size = static_cast<int64_t>(Bytes.size());
        Stream->SetSize(0);
        if (Size > 0) {
            ASSERT_EQ(Stream->Write(Bytes.data(), Size), Size);
        }
        Blobs->SaveFieldStream(Buffer.data(), FieldNo, *Stream);
    }
    bool WholeWrite(std::vector<uint8_t>& Buffer, const std::vector<uint8_t>& Bytes,
                    int32_t FieldNo = 1) {
        return Blobs->WriteFieldWhole(Buffer.data(), FieldNo, Bytes.data(),
                                      static_cast<int64_t>(Bytes.size()));
    }
    TEntryState EntryOf(const std::vector<uint8_t>& Buffer, int32_t FieldNo = 1) {
        TVDBBlobCacheEntry* Entry = nullptr;
        TVDBBlobAddress Address;
        Blobs->GetFieldBlob(Buffer.data(), FieldNo, Entry, Address);
        TEntryState State;
        State.Null = IsFieldNull(Buffer.data(), FieldNo);
        if (Entry == nullptr) return State;
        State.Present = true;
        State.Modified = Entry->Modified;
        State.BlockCount = Entry->BlockCount;
        State.UncompressedSize = Entry->UncompressedSize;
        State.Bytes.assign(Entry->Data, Entry->Data + Entry->StoredSize);
        return State;
    }
    // The committed record's value as a read stream of the field gives it.
    std::vector<uint8_t> StoredValue(const TVDBRecordID& ID, int32_t FieldNo = 1) {
        std::vector<uint8_t> Buffer = ReadRecord(ID);
        if (IsFieldNull(Buffer.data(), FieldNo)) return {};
        auto Stream =
            Blobs->OpenFieldBlob(TestSession, nullptr, Buffer.data(), BlobModeRead, FieldNo, true);
        std::vector<uint8_t> Bytes(static_cast<size_t>(Stream->GetSize()));
        if (!Bytes.empty()) {
            EXPECT_EQ(Stream->Read(Bytes.data(), static_cast<int64_t>(Bytes.size())),
                      static_cast<int64_t>(Bytes.size()));
        }
        Stream.reset();
        Blobs->FreeRecordBlobs(Buffer.data(), true);
        return Bytes;
    }
    // The stored header of a committed record's value (block count, stored
    // and plain size) as the table hands it out.
    TVDBBlobDescriptor StoredDescriptor(const TVDBRecordID& ID, int32_t FieldNo = 1) {
        std::vector<uint8_t> Buffer = ReadRecord(ID);
        const void* Data = nullptr;
        TVDBBlobDescriptor Descriptor;
        Blobs->GetFieldData(TestSession, Buffer.data(), Data, Descriptor, FieldNo);
        Blobs->FreeRecordBlobs(Buffer.data(), true);
        return Descriptor;
    }
    int64_t P() const { return Pages->PageDataSize; }
};

// Every size around the shared page's limit and the edges of a large value's
// page list: the entry, the stored value and its header are the stream's.
TEST_F(WholeBlobWriteTest, EverySizeStoresWhatTheStreamStores) {
    const int64_t OnFirst = P() - LargeBlobDataOffset;
    // Data pages of a large value of Size stored bytes, and where the last
    // one's bytes end (the page list starts there, or on a page of its own
    // when that one is full).
    const auto PagesOf = [&](int64_t Size) { return 1 + (Size - OnFirst + P() - 1) / P(); };
    const int64_t TwoPagesFull = OnFirst + P();
    const int64_t ListFitsExactly = TwoPagesFull - 2 * 4;
    ASSERT_EQ(PagesOf(TwoPagesFull), 2);
    const int64_t Sizes[] = {0, 1, 100, P() - SmallBlobMargin - 1, P() - SmallBlobMargin,
                             P() - SmallBlobMargin + 1, OnFirst, OnFirst + 1, 4096, ListFitsExactly,
                             ListFitsExactly + 1, TwoPagesFull - 1, TwoPagesFull, TwoPagesFull + 1,
                             // the largest, its list on its last data page
                             TVDBDiskBlobManager::MaxWholeWriteSize};
    for (const int64_t Size : Sizes) {
        SCOPED_TRACE(Size);
        const std::vector<uint8_t> Bytes = Value(Size, static_cast<uint8_t>(Size % 251));
        std::vector<uint8_t> Whole = NewBuffer(), Streamed = NewBuffer();
        ASSERT_TRUE(WholeWrite(Whole, Bytes));
        StreamWrite(Streamed, Bytes);
        const TEntryState Entry = EntryOf(Whole);
        EXPECT_TRUE(Entry.Present && Entry.Modified);
        EXPECT_EQ(Entry.Null, Size == 0);
        EXPECT_EQ(Entry, EntryOf(Streamed));
        const TVDBRecordID WholeID = InsertRecord(Whole);
        const TVDBRecordID StreamedID = InsertRecord(Streamed);
        EXPECT_EQ(Blobs->GetCache().GetCount(), 0) << "a stored value leaves no entry";
        EXPECT_EQ(AddressOf(Whole).IsStored(), Size > 0);
        if (Size > 0) {
            EXPECT_EQ(AddressOf(Whole).Slot == LargeBlobSlot, !Blobs->IsSmall(Size));
        }
        Pages->Commit(TestSession);
        EXPECT_EQ(StoredValue(WholeID), Bytes);
        EXPECT_EQ(StoredValue(StreamedID), Bytes);
        const TVDBBlobDescriptor A = StoredDescriptor(WholeID), B = StoredDescriptor(StreamedID);
        EXPECT_EQ(A.BlockCount, B.BlockCount);
        EXPECT_EQ(A.UncompressedSize, B.UncompressedSize);
        EXPECT_EQ(A.StoredSize, B.StoredSize);
    }
}

// What only a stream writes the way it stores it is left to it, the field
// as it was: a compressed field's value, one a stream keeps in a temporary
// file, no record buffer.
TEST_F(WholeBlobWriteTest, WhatOnlyAStreamWritesIsLeftToIt) {
    std::vector<uint8_t> Buffer = NewBuffer();
    ASSERT_TRUE(WholeWrite(Buffer, Value(70, 1)));
    const std::vector<uint8_t> Image = Buffer;
    const TEntryState Before = EntryOf(Buffer);
    EXPECT_FALSE(WholeWrite(Buffer, Value(TVDBDiskBlobManager::MaxWholeWriteSize + 1, 2)));
    EXPECT_FALSE(Blobs->WriteFieldWhole(Buffer.data(), 1, nullptr, 10));
    EXPECT_FALSE(Blobs->WriteFieldWhole(nullptr, 1, Value(10, 3).data(), 10));
    Fields->FieldDefs.GetFieldDef(1).BlobCompressionAlgorithm = 1;
    EXPECT_FALSE(WholeWrite(Buffer, Value(80, 4)));
    EXPECT_EQ(Buffer, Image);
    EXPECT_EQ(EntryOf(Buffer), Before);
    Blobs->FreeRecordBlobs(Buffer.data(), true);
    EXPECT_EQ(Blobs->GetCache().GetCount(), 0);
}

TEST_F(WholeBlobWriteTest, AFieldTheStreamRefusesIsRefusedTheSameWay) {
    std::vector<uint8_t> Buffer = NewBuffer();
    const std::vector<uint8_t> Bytes = Value(50, 1);
    for (const int32_t FieldNo : {-1, 0, 3}) {
        SCOPED_TRACE(FieldNo);
        const int32_t Whole = NativeErrorOf([&] { WholeWrite(Buffer, Bytes, FieldNo); });
        EXPECT_NE(Whole, 0);
        EXPECT_EQ(Whole, NativeErrorOf([&] {
                      Blobs->OpenFieldBlob(TestSession, nullptr, Buffer.data(), BlobModeWrite,
                                           FieldNo, true);
                  }));
    }
    Fields->FieldDefs.GetFieldDef(1).BlobBlockSize = 0;
    EXPECT_EQ(NativeErrorOf([&] { WholeWrite(Buffer, Bytes); }), VDBError::BlobStreamBlockSizeZero);
    EXPECT_EQ(Buffer, NewBuffer());
    EXPECT_EQ(Blobs->GetCache().GetCount(), 0);
}

// A copy the memory limit refuses leaves the field's earlier value, entry
// and handle, and raises what the stream's write raises.
TEST_F(WholeBlobWriteTest, ACopyThatFailsLeavesTheFieldAsItWas) {
    for (const int64_t Size : {int64_t{300}, int64_t{5000}}) {
        SCOPED_TRACE(Size);
        std::vector<uint8_t> Buffer = NewBuffer();
        ASSERT_TRUE(WholeWrite(Buffer, Value(60, 1)));
        const std::vector<uint8_t> Image = Buffer;
        const TEntryState Before = EntryOf(Buffer);
        const std::vector<uint8_t> Bytes = Value(Size, 2);
        const int64_t OldLimit = MemoryManager.Limit;
        MemoryManager.Limit = MemoryManager.InUse + 16;
        const int32_t Whole = NativeErrorOf([&] { WholeWrite(Buffer, Bytes); });
        const int32_t Streamed = NativeErrorOf([&] { StreamWrite(Buffer, Bytes); });
        MemoryManager.Limit = OldLimit;
        EXPECT_NE(Whole, 0);
        EXPECT_EQ(Whole, Streamed);
        EXPECT_EQ(Buffer, Image);
        EXPECT_EQ(EntryOf(Buffer), Before);
        Blobs->FreeRecordBlobs(Buffer.data(), true);
    }
    EXPECT_EQ(Blobs->GetCache().GetCount(), 0);
}

// A new value replaces the field's entry: a copy of the buffer made before
// holds a handle that names nothing any more, and the stored value it
// replaces stays until the record is written.
TEST_F(WholeBlobWriteTest, ANewValueReplacesTheEntryAndStaleHandlesNameNothing) {
    std::vector<uint8_t> Buffer = NewBuffer();
    ASSERT_TRUE(WholeWrite(Buffer, Value(40, 1)));
    const std::vector<uint8_t> Copy = Buffer;
    ASSERT_TRUE(WholeWrite(Buffer, Value(45, 2)));
    EXPECT_FALSE(EntryOf(Copy).Present);
    EXPECT_EQ(EntryOf(Buffer).Bytes, Value(45, 2));
    EXPECT_EQ(Blobs->GetCache().GetCount(), 1);
    ASSERT_TRUE(WholeWrite(Buffer, {}));
    EXPECT_TRUE(EntryOf(Buffer).Null);
    const TVDBRecordID ID = InsertRecord(Buffer);
    Pages->Commit(TestSession);
    EXPECT_TRUE(IsFieldNull(ReadRecord(ID).data(), 1));
    EXPECT_EQ(Blobs->GetCache().GetCount(), 0);
}

// A stored value's block serves the next value written whole; a stream
// still reading the value it held keeps its bytes.
TEST_F(WholeBlobWriteTest, AStreamReadingAStoredValueKeepsItsBytes) {
    for (const int64_t Size : {int64_t{100}, int64_t{4032}}) {
        SCOPED_TRACE(Size);
        std::vector<uint8_t> First = NewBuffer();
        ASSERT_TRUE(WholeWrite(First, Value(Size, 1)));
        auto Reader =
            Blobs->OpenFieldBlob(TestSession, nullptr, First.data(), BlobModeRead, 1, true);
        InsertRecord(First);
        for (uint8_t Seed = 2; Seed < 12; ++Seed) {
            std::vector<uint8_t> Next = NewBuffer();
            ASSERT_TRUE(WholeWrite(Next, Value(Size, Seed)));
            InsertRecord(Next);
        }
        std::vector<uint8_t> Read(static_cast<size_t>(Size));
        ASSERT_EQ(Reader->Read(Read.data(), Size), Size);
        EXPECT_EQ(Read, Value(Size, 1));
        Pages->Commit(TestSession);
    }
}

// Inside a transaction the new value is stored and the old one goes; the
// rollback brings the old one back. A record write that fails leaves the
// old address and the new value's entry, so the next try stores it.
TEST_F(WholeBlobWriteTest, AValueWrittenAndRolledBackLeavesTheOldOne) {
    for (const int64_t Size : {int64_t{200}, int64_t{4031}, int64_t{4032}, int64_t{9000}}) {
        SCOPED_TRACE(Size);
        std::vector<uint8_t> Buffer = NewBuffer();
        ASSERT_TRUE(WholeWrite(Buffer, Value(Size, 1)));
        const TVDBRecordID ID = InsertRecord(Buffer);
        Pages->Commit(TestSession);
        const int32_t PagesBefore = BlobPagesInUse();

        Buffer = ReadRecord(ID);
        const TVDBBlobAddress OldAddress = AddressOf(Buffer);
        ASSERT_TRUE(WholeWrite(Buffer, Value(Size + 7, 2)));
        {
            TVDBRecordBlobsStore Store(*Blobs, TestSession, Buffer.data(), false);
            // The record write failed: nothing of the attempt stays.
        }
        EXPECT_EQ(AddressOf(Buffer).PageNo, OldAddress.PageNo);
        EXPECT_EQ(AddressOf(Buffer).Slot, OldAddress.Slot);
        EXPECT_TRUE(EntryOf(Buffer).Modified);
        {
            TVDBRecordBlobsStore Store(*Blobs, TestSession, Buffer.data(), false);
            ASSERT_TRUE(Records->UpdateRecord(TestSession, Buffer.data(), ID));
            Store.Commit();
        }
        EXPECT_EQ(StoredValue(ID), Value(Size + 7, 2));
        Pages->Rollback(TestSession);
        EXPECT_EQ(StoredValue(ID), Value(Size, 1));
        EXPECT_EQ(BlobPagesInUse(), PagesBefore);
        EXPECT_EQ(Blobs->GetCache().GetCount(), 0);
    }
}

}  // namespace
