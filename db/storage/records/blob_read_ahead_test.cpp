// Large values read back from a cache that holds none of their pages, as
// after opening the file, where a value's pages are read ahead in runs:
// every read, whole or through a stream, gives the stored bytes, in any
// order, plain and enciphered, with more pages than the cache holds, and
// through a bounded random sequence of writes, replacements, deletes,
// commits and rollbacks that leaves freed pages and stale bytes in the file
// to be read ahead by mistake.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "db/storage/records/disk_blob_manager.h"
#include "db/storage/table/blob_value_sink.h"
#include "db/storage/testing/records_test_util.h"

namespace {

class BlobReadAheadTest : public TDiskBlobTableTest, public ::testing::WithParamInterface<bool> {
protected:
    TVDBPassword FilePassword() const override {
        return GetParam() ? TVDBPassword{"pw", 0} : TVDBPassword{};
    }

    // Field B of a new buffer holds Bytes, stored in the session's
    // transaction as a new record's value is.
    std::vector<uint8_t> Stored(const std::vector<uint8_t>& Bytes,
                                int32_t SessionID = TestSession) {
        std::vector<uint8_t> Buffer = NewBuffer();
        const auto Size = static_cast<int64_t>(Bytes.size());
        Blobs->SetFieldData(Buffer.data(), Bytes.data(), {0, Size, Size}, 1);
        TVDBRecordBlobsStore Store(*Blobs, SessionID, Buffer.data(), true);
        Store.Commit();
        return Buffer;
    }
    // Field B's value replaced by Bytes as an update of the session stores it.
    void Replace(std::vector<uint8_t>& Buffer, const std::vector<uint8_t>& Bytes,
                 int32_t SessionID = TestSession) {
        const auto Size = static_cast<int64_t>(Bytes.size());
        Blobs->SetFieldData(Buffer.data(), Bytes.data(), {0, Size, Size}, 1);
        TVDBRecordBlobsStore Store(*Blobs, SessionID, Buffer.data(), false);
        Store.Commit();
    }
    // Field B's value, whole where that reads it, else through a stream.
    std::string Read(std::vector<uint8_t>& Buffer, bool ByStream) {
        std::string Into;
        TVDBBlobValueInto<std::string> Sink(Into);
        if (!ByStream && Blobs->ReadFieldWhole(TestSession, Buffer.data(), 1, Sink)) return Into;
        auto Stream =
            Blobs->OpenFieldBlob(TestSession, nullptr, Buffer.data(), BlobModeRead, 1, true);
        Into.assign(static_cast<size_t>(Stream->GetSize()), '\0');
        EXPECT_EQ(Stream->Read(Into.data(), static_cast<int64_t>(Into.size())),
                  static_cast<int64_t>(Into.size()));
        Stream.reset();
        Blobs->FreeRecordBlobs(Buffer.data(), true);
        return Into;
    }
    // The cache forgets every page, as a file opened anew has none.
    void ForgetCachedPages() {
        ASSERT_FALSE(Pages->HasPendingChanges(TestSession));
        Pages->DropAllPages();
    }
    // The first page of field B's stored value, taken into the cache as a
    // look-up takes it.
    void CacheFirstPage(const std::vector<uint8_t>& Buffer) {
        Pages->ReleasePage(
            Pages->GetPage(TestSession, AddressOf(Buffer).PageNo, true, ptTableBlob));
    }
    TVDBBlobAddress AddressOf(const std::vector<uint8_t>& Buffer) const {
        return LoadBlobAddress(Buffer.data() + Fields->FieldDefs.GetFieldDef(1).BufferOffset);
    }
    // The numbers of the pages the shared cache holds, ascending.
    std::vector<int32_t> CachedPageNumbers() const {
        std::vector<int32_t> Numbers;
        for (const TVDBPage* Page = Pages->SharedCache.GetOldest(); Page != nullptr;
             Page = TVDBPageList::Newer(Page)) {
            Numbers.push_back(Page->PageNo);
        }
        std::sort(Numbers.begin(), Numbers.end());
        return Numbers;
    }
    // Values written, replaced and deleted in transactions that commit or
    // roll back, each live value read after every step.
    void RandomSequenceOfChanges(unsigned RandomSeed);
    static std::string AsString(const std::vector<uint8_t>& Bytes) {
        return std::string(Bytes.begin(), Bytes.end());
    }
};

TEST_P(BlobReadAheadTest, EveryValueReadsItsBytesInAnyOrder) {
    // Around the small/large threshold (4031/4032 stored bytes at page size
    // 4096), a last page filled exactly (the page list then starts on a page
    // of its own), the whole read's limit of eight pages, and values of more
    // pages than one read ahead takes.
    const int64_t P = Pages->PageDataSize;
    const int64_t OnFirst = P - LargeBlobDataOffset;
    const std::vector<int64_t> Sizes = {0,
                                        100,
                                        4031,
                                        4032,
                                        4033,
                                        4096,
                                        OnFirst + P,
                                        OnFirst + P + 1,
                                        OnFirst + 7 * P,
                                        OnFirst + 7 * P + 1,
                                        70000,
                                        300000};
    std::vector<std::vector<uint8_t>> Buffers;
    std::vector<std::string> Expected;
    for (size_t I = 0; I < Sizes.size(); ++I) {
        const std::vector<uint8_t> Bytes = Value(Sizes[I], static_cast<uint8_t>(I));
        Buffers.push_back(Stored(Bytes));
        Expected.push_back(AsString(Bytes));
    }
    Pages->Commit(TestSession);
    std::vector<size_t> Order(Sizes.size());
    for (size_t I = 0; I < Order.size(); ++I) Order[I] = I;
    std::vector<size_t> Reversed(Order.rbegin(), Order.rend());
    std::vector<size_t> Skipping;
    for (size_t I = 0; I < Order.size(); I += 2) Skipping.push_back(I);
    for (size_t I = 1; I < Order.size(); I += 2) Skipping.push_back(I);
    for (const bool ByStream : {false, true}) {
        for (const std::vector<size_t>* Walk : {&Order, &Reversed, &Skipping}) {
            ForgetCachedPages();
            for (const size_t I : *Walk) {
                SCOPED_TRACE(Sizes[I]);
                EXPECT_EQ(Read(Buffers[I], ByStream), Expected[I]);
            }
            EXPECT_EQ(Blobs->GetCache().GetCount(), 0);
        }
    }
}

// 600 values of two pages each: the reads ahead fill the cache past what it
// holds, and its eviction keeps it to its size while every value still
// reads right.
TEST_P(BlobReadAheadTest, MorePagesThanTheCacheHolds) {
    std::vector<std::vector<uint8_t>> Buffers;
    for (int I = 0; I < 600; ++I) Buffers.push_back(Stored(Value(4096, static_cast<uint8_t>(I))));
    Pages->Commit(TestSession);
    ForgetCachedPages();
    for (int Pass = 0; Pass < 2; ++Pass) {
        for (size_t I = 0; I < Buffers.size(); ++I) {
            ASSERT_EQ(Read(Buffers[I], Pass == 1), AsString(Value(4096, static_cast<uint8_t>(I))))
                << "value " << I;
        }
        EXPECT_LE(Pages->SharedCache.GetCount(), Pages->MaxCachedPages);
    }
}

// Values read through a full cache or one with room, whole and by stream,
// in any order, give their stored bytes and leave the cached pages where
// they were: a value's pages are read for the read alone.
TEST_P(BlobReadAheadTest, ValuesReadThroughTheCacheKeepItsPages) {
    const int64_t P = Pages->PageDataSize;
    const int64_t OnFirst = P - LargeBlobDataOffset;
    const std::vector<int64_t> Sizes = {4032,
                                        4096,
                                        OnFirst + P,
                                        OnFirst + P + 1,
                                        OnFirst + 7 * P,
                                        OnFirst + 7 * P + 1,
                                        OnFirst + 64 * P,
                                        OnFirst + 130 * P + 1,
                                        300000,
                                        100};
    std::vector<std::vector<uint8_t>> Buffers;
    std::vector<std::string> Expected;
    for (size_t I = 0; I < Sizes.size(); ++I) {
        const std::vector<uint8_t> Bytes = Value(Sizes[I], static_cast<uint8_t>(I + 3));
        Buffers.push_back(Stored(Bytes));
        Expected.push_back(AsString(Bytes));
    }
    // Two-page values to fill the cache with.
    std::vector<std::vector<uint8_t>> Fillers;
    for (int I = 0; I < 6; ++I) Fillers.push_back(Stored(Value(4096, static_cast<uint8_t>(I))));
    Pages->Commit(TestSession);
    for (const bool Full : {true, false}) {
        for (const bool ByStream : {false, true}) {
            for (const bool Reversed : {false, true}) {
                SCOPED_TRACE(Full ? "a full cache" : "a cache with room");
                SCOPED_TRACE(ByStream ? "by stream" : "whole");
                SCOPED_TRACE(Reversed ? "last first" : "first first");
                ForgetCachedPages();
                Pages->MaxCachedPages = MaxSharedCachePages;
                for (size_t I = 0; I < Fillers.size(); ++I) CacheFirstPage(Fillers[I]);
                ASSERT_EQ(Pages->SharedCache.GetCount(), static_cast<int32_t>(Fillers.size()));
                if (Full) Pages->MaxCachedPages = Pages->SharedCache.GetCount();
                std::vector<int32_t> CachedBefore = CachedPageNumbers();
                for (size_t K = 0; K < Sizes.size(); ++K) {
                    const size_t I = Reversed ? Sizes.size() - 1 - K : K;
                    SCOPED_TRACE(Sizes[I]);
                    EXPECT_EQ(Read(Buffers[I], ByStream), Expected[I]);
                    const std::vector<int32_t> CachedAfter = CachedPageNumbers();
                    // A small value's shared page is a look-up's, as always.
                    if (Sizes[I] >= 4032) {
                        EXPECT_EQ(CachedAfter, CachedBefore);
                    }
                    CachedBefore = CachedAfter;
                }
                EXPECT_LE(Pages->SharedCache.GetCount(), Pages->MaxCachedPages);
            }
        }
    }
    Pages->MaxCachedPages = MaxSharedCachePages;
}

// Values read in the order they were written take the values after them
// along. Every size about the small/large edge, values of one, two and
// three pages among small ones read right, whole and by stream, through a
// cache with room and a full one; so do values
// another session replaced and committed between two reads, and a value
// the reading session changed, read back, then rolled back.
TEST_P(BlobReadAheadTest, ValuesReadInFileOrderReadAsStored) {
    const int64_t P = Pages->PageDataSize;
    const int64_t OnFirst = P - LargeBlobDataOffset;
    const int64_t Sizes[] = {4031, 4032,        4033, 4096, OnFirst + P, OnFirst + P + 1,
                             100,  OnFirst + 1, 8113, 4095, 2 * P};
    constexpr int32_t Other = TestSession + 1;
    std::vector<std::vector<uint8_t>> Buffers;
    std::vector<std::string> Expected;
    for (size_t I = 0; I < 70; ++I) {
        const std::vector<uint8_t> Bytes =
            Value(Sizes[I % std::size(Sizes)], static_cast<uint8_t>(I));
        Buffers.push_back(Stored(Bytes));
        Expected.push_back(AsString(Bytes));
    }
    Pages->Commit(TestSession);
    auto ReadInOrder = [&](bool ByStream) {
        for (size_t I = 0; I < Buffers.size(); ++I) {
            ASSERT_EQ(Read(Buffers[I], ByStream), Expected[I]) << "value " << I;
        }
    };
    uint8_t Seed = 100;
    for (const bool Full : {false, true}) {
        SCOPED_TRACE(Full ? "a full cache" : "a cache with room");
        ForgetCachedPages();
        Pages->MaxCachedPages = Full ? 3 : MaxSharedCachePages;
        for (const bool ByStream : {false, true}) {
            SCOPED_TRACE(ByStream ? "by stream" : "whole");
            ReadInOrder(ByStream);
            ReadInOrder(ByStream);
            EXPECT_LE(Pages->SharedCache.GetCount(), Pages->MaxCachedPages);
        }
        for (size_t I = 3; I < Buffers.size(); I += 5) {
            const std::vector<uint8_t> Bytes = Value(Sizes[(I + 1) % std::size(Sizes)], ++Seed);
            Replace(Buffers[I], Bytes, Other);
            Expected[I] = AsString(Bytes);
        }
        Pages->Commit(Other);
        ReadInOrder(false);
        ReadInOrder(true);
        const std::vector<uint8_t> Kept = Buffers[8];
        const std::string KeptBytes = Expected[8];
        const std::vector<uint8_t> Changed = Value(4096, ++Seed);
        Replace(Buffers[8], Changed);
        Expected[8] = AsString(Changed);
        ReadInOrder(false);
        ReadInOrder(true);
        Pages->Rollback(TestSession);
        Buffers[8] = Kept;
        Expected[8] = KeptBytes;
        ReadInOrder(false);
        ReadInOrder(true);
    }
    Pages->MaxCachedPages = MaxSharedCachePages;
}

// The pages a read in file order took along are forgotten once the file
// changes: a value another session deleted, and a new value it stored on
// the freed pages, read after a look that took the old value's pages along,
// gives the new value's bytes.
TEST_P(BlobReadAheadTest, ANewValueOnPagesTakenAlongBeforeReadsItsOwnBytes) {
    constexpr int32_t Other = TestSession + 1;
    std::vector<std::vector<uint8_t>> Buffers;
    for (int I = 0; I < 8; ++I) Buffers.push_back(Stored(Value(4096, static_cast<uint8_t>(I))));
    Pages->Commit(TestSession);
    ForgetCachedPages();
    // In order: the second read takes the third value's pages along.
    EXPECT_EQ(Read(Buffers[0], false), AsString(Value(4096, 0)));
    EXPECT_EQ(Read(Buffers[1], false), AsString(Value(4096, 1)));
    const int32_t FreedPage = AddressOf(Buffers[2]).PageNo;
    Blobs->DeleteFieldBlob(Other, Buffers[2].data(), 1);
    Pages->Commit(Other);
    std::vector<uint8_t> New = Stored(Value(4096, 77), Other);
    Pages->Commit(Other);
    ASSERT_EQ(AddressOf(New).PageNo, FreedPage) << "the test needs the freed pages taken again";
    for (const bool ByStream : {false, true}) {
        EXPECT_EQ(Read(New, ByStream), AsString(Value(4096, 77)));
    }
    for (size_t I = 3; I < Buffers.size(); ++I) {
        EXPECT_EQ(Read(Buffers[I], false), AsString(Value(4096, static_cast<uint8_t>(I))));
    }
}

// Deleting values whose pages no cache holds checks each of their pages
// as before: their pages are freed (the file holds only the values kept)
// and new values taking those pages read back right, as do the rest.
TEST_P(BlobReadAheadTest, DeletesFromAnEmptyCacheFreeExactlyTheValuesPages) {
    const int64_t Sizes[] = {4032, 4096, 9000, 40000, 300000, 100};
    std::vector<std::vector<uint8_t>> Buffers;
    for (size_t I = 0; I < std::size(Sizes); ++I) {
        Buffers.push_back(Stored(Value(Sizes[I], static_cast<uint8_t>(I))));
    }
    Pages->Commit(TestSession);
    const int32_t PagesBefore = BlobPagesInUse();
    ForgetCachedPages();
    for (size_t I = 0; I < std::size(Sizes); I += 2) {
        Blobs->DeleteFieldBlob(TestSession, Buffers[I].data(), 1);
    }
    Pages->Commit(TestSession);
    // The kept values' pages only: 2 + 10 + 1 for 4096, 40000 and 100 bytes.
    const int32_t PagesKept = BlobPagesInUse();
    EXPECT_LT(PagesKept, PagesBefore);
    EXPECT_EQ(PagesKept, 2 + 10 + 1);
    std::vector<std::vector<uint8_t>> Again;
    for (size_t I = 0; I < std::size(Sizes); I += 2) {
        Again.push_back(Stored(Value(Sizes[I], static_cast<uint8_t>(I + 50))));
    }
    Pages->Commit(TestSession);
    EXPECT_EQ(BlobPagesInUse(), PagesBefore);
    ForgetCachedPages();
    for (size_t I = 1; I < std::size(Sizes); I += 2) {
        SCOPED_TRACE(Sizes[I]);
        EXPECT_EQ(Read(Buffers[I], false), AsString(Value(Sizes[I], static_cast<uint8_t>(I))));
    }
    for (size_t I = 0; I < Again.size(); ++I) {
        SCOPED_TRACE(Sizes[2 * I]);
        EXPECT_EQ(Read(Again[I], I % 2 == 0),
                  AsString(Value(Sizes[2 * I], static_cast<uint8_t>(2 * I + 50))));
    }
}

// Values written, replaced and deleted in transactions that commit or roll
// back, with the cache forgotten now and then: freed pages of old values
// hold stale BLOB pages that a read ahead may meet, and new values take
// freed pages in any order. After every step each live value reads as the
// model says.
TEST_P(BlobReadAheadTest, ARandomSequenceOfChangesReadsAsTheModelSays) {
    RandomSequenceOfChanges(GetParam() ? 7 : 11);
}

// The same through a cache of a few pages, always full: the values' pages
// are read for each read alone, around the session's changed pages.
TEST_P(BlobReadAheadTest, ARandomSequenceThroughAFullCacheReadsAsTheModelSays) {
    Pages->MaxCachedPages = 6;
    RandomSequenceOfChanges(GetParam() ? 17 : 19);
}

void BlobReadAheadTest::RandomSequenceOfChanges(unsigned RandomSeed) {
    std::mt19937 Random(RandomSeed);
    struct TLive {
        std::vector<uint8_t> Buffer;
        std::string Bytes;
    };
    std::vector<std::optional<TLive>> Live, Committed;
    const int64_t Choices[] = {100, 4032, 4096, 5000, 8113, 12000, 40000};
    uint8_t Seed = 0;
    auto NewBytes = [&] {
        const int64_t Size = Choices[Random() % std::size(Choices)];
        return Value(Size, ++Seed);
    };
    for (int Step = 0; Step < 120; ++Step) {
        SCOPED_TRACE(Step);
        const unsigned Action = Random() % 10;
        if (Action < 4 || Live.empty()) {
            const std::vector<uint8_t> Bytes = NewBytes();
            Live.push_back(TLive{Stored(Bytes), AsString(Bytes)});
        } else if (Action < 6) {
            std::optional<TLive>& Value = Live[Random() % Live.size()];
            if (Value) {
                const std::vector<uint8_t> Bytes = NewBytes();
                Replace(Value->Buffer, Bytes);
                Value->Bytes = AsString(Bytes);
            }
        } else if (Action < 7) {
            std::optional<TLive>& Value = Live[Random() % Live.size()];
            if (Value) {
                Blobs->DeleteFieldBlob(TestSession, Value->Buffer.data(), 1);
                Value.reset();
            }
        } else if (Action < 9) {
            Pages->Commit(TestSession);
            Committed = Live;
            if (Random() % 2 == 0) ForgetCachedPages();
        } else {
            Pages->Rollback(TestSession);
            Live = Committed;
            if (Random() % 2 == 0) ForgetCachedPages();
        }
        for (size_t I = 0; I < Live.size(); ++I) {
            if (!Live[I]) continue;
            ASSERT_EQ(Read(Live[I]->Buffer, (Step + I) % 3 == 0), Live[I]->Bytes) << "value " << I;
        }
    }
    Pages->Rollback(TestSession);
}

INSTANTIATE_TEST_SUITE_P(PlainAndEnciphered, BlobReadAheadTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& Info) {
                             return Info.param ? std::string("Enciphered") : std::string("Plain");
                         });

}  // namespace
