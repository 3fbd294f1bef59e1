// A BLOB field's value read whole into the caller's buffer: the same bytes
// and the same errors as a read through a stream, no cache entry left
// behind, and a caller's buffer that a failing read leaves as it was.
#include <gtest/gtest.h>

#include <string>

#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/storage/records/disk_blob_manager.h"
#include "db/storage/records/record_page.h"
#include "db/storage/records/records_errors.h"
#include "db/storage/table/blob_value_sink.h"
#include "db/storage/testing/records_test_util.h"

namespace {

using WholeBlobRead = TDiskBlobTableTest;

// What a caller held before the read.
const std::string Before = "the caller's bytes";

std::string AsString(const std::vector<uint8_t>& Bytes) {
    return std::string(Bytes.begin(), Bytes.end());
}

// Field B's value the long way: a read stream, read whole.
std::string StreamRead(TVDBDiskBlobManager& Blobs, std::vector<uint8_t>& Buffer) {
    auto Stream = Blobs.OpenFieldBlob(TestSession, nullptr, Buffer.data(), BlobModeRead, 1, true);
    std::string Bytes(static_cast<size_t>(Stream->GetSize()), '\0');
    EXPECT_EQ(Stream->Read(Bytes.data(), static_cast<int64_t>(Bytes.size())),
              static_cast<int64_t>(Bytes.size()));
    Stream.reset();
    Blobs.FreeRecordBlobs(Buffer.data(), true);
    return Bytes;
}

class WholeBlobReadTest : public WholeBlobRead {
protected:
    // Field B of a new committed record holds Bytes as a stream without
    // compression stores them; the record's buffer as read back.
    std::vector<uint8_t> StoredRecord(const std::vector<uint8_t>& Bytes) {
        std::vector<uint8_t> Buffer = NewBuffer();
        const auto Size = static_cast<int64_t>(Bytes.size());
        // An empty value makes the field Null.
        Blobs->SetFieldData(Buffer.data(), Bytes.data(), {0, Size, Size}, 1);
        const TVDBRecordID ID = InsertRecord(Buffer);
        Pages->Commit(TestSession);
        return ReadRecord(ID);
    }
    // The whole read's answer; Into starts as the caller's old bytes.
    bool ReadWhole(std::vector<uint8_t>& Buffer, std::string& Into) {
        Into = Before;
        TVDBBlobValueInto<std::string> Sink(Into);
        return Blobs->ReadFieldWhole(TestSession, Buffer.data(), 1, Sink);
    }
    // Data pages of a large value of Size stored bytes.
    int64_t LargePages(int64_t Size) const {
        const int64_t P = Pages->PageDataSize;
        const int64_t OnFirst = P - LargeBlobDataOffset;
        return Size <= OnFirst ? 1 : 1 + (Size - OnFirst + P - 1) / P;
    }
    // The largest value of MaxWholeReadPages pages.
    int64_t LargestWholeRead() const {
        return Pages->PageDataSize - LargeBlobDataOffset +
               int64_t{Pages->PageDataSize} * (TVDBDiskBlobManager::MaxWholeReadPages - 1);
    }
};

TEST_F(WholeBlobReadTest, EverySizeReadsAsThroughAStreamAndLeavesNoEntry) {
    const int64_t Largest = LargestWholeRead();
    ASSERT_EQ(LargePages(Largest), TVDBDiskBlobManager::MaxWholeReadPages);
    ASSERT_EQ(LargePages(Largest + 1), TVDBDiskBlobManager::MaxWholeReadPages + 1);
    struct TCase {
        int64_t Size;
        bool Whole;  // read whole, not left to a stream
    };
    const TCase Cases[] = {
        {1, true},    {100, true},     {4030, true},         {4031, true},
        {4032, true}, {4033, true},    {4064, true},         {4065, true},
        {8000, true}, {Largest, true}, {Largest + 1, false}, {70000, false},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Size);
        const std::vector<uint8_t> Bytes = Value(Case.Size, static_cast<uint8_t>(Case.Size));
        std::vector<uint8_t> Buffer = StoredRecord(Bytes);
        EXPECT_EQ(AddressOf(Buffer).Slot == LargeBlobSlot, !Blobs->IsSmall(Case.Size));
        std::string Into;
        EXPECT_EQ(ReadWhole(Buffer, Into), Case.Whole);
        EXPECT_EQ(Into, Case.Whole ? AsString(Bytes) : Before);
        EXPECT_EQ(Blobs->GetCache().GetCount(), 0) << "a whole read makes no entry";
        EXPECT_EQ(StreamRead(*Blobs, Buffer), AsString(Bytes));
        // Read again, now after the stream's read.
        EXPECT_EQ(ReadWhole(Buffer, Into), Case.Whole);
        EXPECT_EQ(Into, Case.Whole ? AsString(Bytes) : Before);
    }
}

// A scan reads the values of a shared page one after another, from the
// place the last read kept; out of order and again they read the same.
TEST_F(WholeBlobReadTest, ValuesOfASharedPageReadInAnyOrder) {
    std::vector<std::vector<uint8_t>> Buffers;
    for (int I = 0; I < 12; ++I)
        Buffers.push_back(StoredRecord(Value(90 + I, static_cast<uint8_t>(I))));
    ASSERT_EQ(AddressOf(Buffers[0]).PageNo, AddressOf(Buffers[11]).PageNo);
    for (const int I : {0, 1, 2, 5, 4, 11, 0, 3, 3, 10}) {
        SCOPED_TRACE(I);
        std::string Into;
        ASSERT_TRUE(ReadWhole(Buffers[static_cast<size_t>(I)], Into));
        EXPECT_EQ(Into, AsString(Value(90 + I, static_cast<uint8_t>(I))));
    }
}

TEST_F(WholeBlobReadTest, AnEmptyValueIsANullFieldAndReadsEmpty) {
    std::vector<uint8_t> Buffer = StoredRecord({});
    ASSERT_TRUE(IsFieldNull(Buffer.data(), 1));
    std::string Into;
    EXPECT_TRUE(ReadWhole(Buffer, Into));
    EXPECT_EQ(Into, "");
    EXPECT_EQ(StreamRead(*Blobs, Buffer), "");
}

// What only a stream can read is left to it, the caller's bytes untouched:
// a compressed field's value, and stored bytes short of the plain size.
TEST_F(WholeBlobReadTest, WhatOnlyAStreamReadsIsLeftToIt) {
    std::vector<uint8_t> Plain = StoredRecord(Value(300, 1));
    std::vector<uint8_t> Short = NewBuffer();
    SetValue(Short, Value(300, 2));  // plain size twice the stored size
    const TVDBRecordID ID = InsertRecord(Short);
    Pages->Commit(TestSession);
    Short = ReadRecord(ID);
    std::string Into;
    EXPECT_FALSE(ReadWhole(Short, Into));
    EXPECT_EQ(Into, Before);
    Fields->FieldDefs.GetFieldDef(1).BlobCompressionAlgorithm = 1;
    EXPECT_FALSE(ReadWhole(Plain, Into));
    EXPECT_EQ(Into, Before);
    EXPECT_EQ(Blobs->GetCache().GetCount(), 0);
}

// A value set through the cursor and not yet stored is the field's value;
// stored inside a transaction it reads from the transaction's pages, and
// after the rollback the old value is read again, also from the page a
// read kept.
TEST_F(WholeBlobReadTest, AValueChangedInTheTransactionReadsBackUntilItsRollback) {
    for (const int64_t Size : {200, 4031, 4032, 9000}) {
        SCOPED_TRACE(Size);
        const std::vector<uint8_t> Old = Value(Size, 1), New = Value(Size + 5, 2);
        std::vector<uint8_t> Buffer = StoredRecord(Old);
        std::string Into;
        ASSERT_TRUE(ReadWhole(Buffer, Into));
        EXPECT_EQ(Into, AsString(Old));
        const auto NewSize = static_cast<int64_t>(New.size());
        Blobs->SetFieldData(Buffer.data(), New.data(), {0, NewSize, NewSize}, 1);
        ASSERT_TRUE(ReadWhole(Buffer, Into));
        EXPECT_EQ(Into, AsString(New)) << "from the modified entry";
        const TVDBBlobAddress OldAddress = AddressOf(Buffer);
        {
            TVDBRecordBlobsStore Store(*Blobs, TestSession, Buffer.data(), false);
            Store.Commit();
        }
        EXPECT_FALSE(AddressOf(Buffer).PageNo == OldAddress.PageNo &&
                     AddressOf(Buffer).Slot == OldAddress.Slot);
        EXPECT_EQ(Blobs->GetCache().GetCount(), 0);
        ASSERT_TRUE(ReadWhole(Buffer, Into));
        EXPECT_EQ(Into, AsString(New)) << "from the transaction's pages";
        Pages->Rollback(TestSession);
        std::vector<uint8_t> OldBuffer = NewBuffer();
        std::memcpy(OldBuffer.data(), Buffer.data(), Buffer.size());
        StoreBlobAddress(OldAddress,
                         OldBuffer.data() + Fields->FieldDefs.GetFieldDef(1).BufferOffset);
        ASSERT_TRUE(ReadWhole(OldBuffer, Into));
        EXPECT_EQ(Into, AsString(Old)) << "after the rollback";
        EXPECT_EQ(StreamRead(*Blobs, OldBuffer), AsString(Old));
    }
}

// A copied buffer's handle whose entry went names nothing: the stored value
// is read, not the value another buffer set.
TEST_F(WholeBlobReadTest, AStaleHandleReadsTheStoredValue) {
    std::vector<uint8_t> Buffer = StoredRecord(Value(120, 1));
    Blobs->SetFieldData(Buffer.data(), Value(130, 2).data(), {0, 130, 130}, 1);
    std::vector<uint8_t> Copy = Buffer;
    std::string Into;
    ASSERT_TRUE(ReadWhole(Copy, Into));
    EXPECT_EQ(Into, AsString(Value(130, 2))) << "while the entry lives, copies share it";
    Blobs->FreeRecordBlobs(Buffer.data(), true);
    // Another value takes the freed slot.
    std::vector<uint8_t> Other = NewBuffer();
    Blobs->SetFieldData(Other.data(), Value(140, 3).data(), {0, 140, 140}, 1);
    ASSERT_TRUE(ReadWhole(Copy, Into));
    EXPECT_EQ(Into, AsString(Value(120, 1)));
    Blobs->FreeRecordBlobs(Other.data(), true);
    EXPECT_EQ(Blobs->GetCache().GetCount(), 0);
}

// Damage anywhere in a value raises what the stream's open raises, before
// the caller's buffer changes: also when the first page was read and a later
// data page turns out not to be a BLOB page.
TEST_F(WholeBlobReadTest, AReadFailingHalfWayLeavesTheCallersBytes) {
    std::vector<uint8_t> Small = StoredRecord(Value(30, 1));
    std::vector<uint8_t> Header = StoredRecord(Value(9000, 2));
    std::vector<uint8_t> Later = NewBuffer();
    const auto LaterValue = Value(9000, 3);
    Blobs->SetFieldData(Later.data(), LaterValue.data(), {0, 9000, 9000}, 1);
    const TVDBRecordID LaterID = InsertRecord(Later);
    Pages->Commit(TestSession);
    Later = ReadRecord(LaterID);
    const int32_t P = Pages->PageDataSize;
    {
        TBorrowedPage Page(Pages.get(),
                           Pages->GetPage(TestSession, AddressOf(Small).PageNo, true, ptTableBlob));
        StoreInt64(Page->GetPageData() + 2 + 6, 100000);  // claims more than the page
        Page->Dirty = true;
    }
    {
        TBorrowedPage Page(
            Pages.get(), Pages->GetPage(TestSession, AddressOf(Header).PageNo, true, ptTableBlob));
        StoreInt32(Page->GetPageData() + 28, 40);  // a page list of the wrong length
        Page->Dirty = true;
    }
    {
        // The list follows the value's last byte on its third page; its
        // second entry is made to name a page of the record store.
        const int32_t First = AddressOf(Later).PageNo;
        int32_t ListPageNo = 0;
        int32_t Offset = 0;
        {
            TBorrowedPage Page(Pages.get(), Pages->GetPage(TestSession, First, true, ptTableBlob));
            ListPageNo = LoadInt32(Page->GetPageData() + BlobHeaderSize);
            Offset = LoadUInt16(Page->GetPageData() + BlobHeaderSize + 4);
        }
        ASSERT_LE(Offset + 8, P);
        TBorrowedPage List(Pages.get(), Pages->GetPage(TestSession, ListPageNo, true, ptTableBlob));
        StoreInt32(List->GetPageData() + Offset + 4, RecordIDPageNo(LaterID));
        List->Dirty = true;
    }
    for (std::vector<uint8_t>* Buffer : {&Small, &Header, &Later}) {
        std::string Into;
        const int32_t Whole = NativeErrorOf([&] { ReadWhole(*Buffer, Into); });
        EXPECT_EQ(Whole, VDBError::BlobDamaged);
        EXPECT_EQ(Into, Before);
        EXPECT_EQ(Whole, NativeErrorOf([&] {
                      Blobs->OpenFieldBlob(TestSession, nullptr, Buffer->data(), BlobModeRead, 1,
                                           true);
                  }));
        EXPECT_EQ(Blobs->GetCache().GetCount(), 0);
    }
    Pages->Rollback(TestSession);
}

TEST_F(WholeBlobReadTest, AFieldTheStreamRefusesIsRefusedTheSameWay) {
    std::vector<uint8_t> Buffer = StoredRecord(Value(50, 1));
    std::string Into = Before;
    TVDBBlobValueInto<std::string> Sink(Into);
    for (const int32_t FieldNo : {-1, 0, 3}) {
        SCOPED_TRACE(FieldNo);
        const int32_t Whole = NativeErrorOf(
            [&] { Blobs->ReadFieldWhole(TestSession, Buffer.data(), FieldNo, Sink); });
        EXPECT_NE(Whole, 0);
        EXPECT_EQ(Whole, NativeErrorOf([&] {
                      Blobs->OpenFieldBlob(TestSession, nullptr, Buffer.data(), BlobModeRead,
                                           FieldNo, true);
                  }));
    }
    Fields->FieldDefs.GetFieldDef(1).BlobBlockSize = 0;
    EXPECT_EQ(NativeErrorOf([&] { Blobs->ReadFieldWhole(TestSession, Buffer.data(), 1, Sink); }),
              VDBError::BlobStreamBlockSizeZero);
    EXPECT_EQ(Into, Before);
}

}  // namespace
