// BLOB streams opened through a local cursor on a memory table.
#include <gtest/gtest.h>

#include "db/components/local/local_blob_stream.h"
#include "db/components/testing/local_cursor_test_bed.h"
#include "db/foundation/testing/error_code_of_test_util.h"

namespace {

// Zero-based number of the memo field, the last of the three fields ID, Name and Memo.
constexpr int32_t Memo = 2;

// Counts the notices, so that a test can tell one close from none or two.
class TOwner : public TVDBBlobStreamOwner {
public:
    void EngineStreamClosed() override { ++Closed; }
    int Closed = 0;
};

class LocalCursorBlobsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Bed = std::make_unique<TLocalCursorBed>("MEMORY");
        C = &Bed->NewCursor();
        TLocalCursorBed::CreatePeople(*C);
        ASSERT_EQ(TLocalCursorBed::Insert(*C, 1, "Ann"), 0);
        ASSERT_TRUE(C->Seek(1));
    }
    // The bed and its cursors go before the engine is stopped; C must not be used after the reset.
    void TearDown() override {
        Bed.reset();
        StopLocalEngine();
    }
    // KeepBeforeEdit comes before the write, because posting an update compares the stored record
    // with the copy from before the edit. The stream is not closed here: the post saves and closes
    // it, which the empty list at the end confirms.
    void WriteMemo(const std::string& Text) {
        C->BeginEdit();
        C->KeepBeforeEdit();
        TVDBLocalBLOBStream* Stream = C->OpenBlob(false, true, false, BlobModeWrite, Memo);
        ASSERT_NE(Stream, nullptr);
        Stream->Write(Text.data(), static_cast<int64_t>(Text.size()));
        C->PostRecord(false);
        ASSERT_EQ(C->LastErrorCode, 0);
        EXPECT_TRUE(C->BlobStreams.empty());
    }
    // Needs the cursor on a record; the buffer is sized from the stream before the read.
    std::string ReadMemo() {
        TVDBStream* Stream = C->OpenBlob(Memo, BlobModeRead);
        std::string Text(static_cast<size_t>(Stream->GetSize()), '\0');
        Stream->Read(Text.data(), static_cast<int64_t>(Text.size()));
        C->CloseBlob(Stream);
        return Text;
    }

    std::unique_ptr<TLocalCursorBed> Bed;
    TBufferedCursor* C = nullptr;
};

TEST_F(LocalCursorBlobsTest, AValueWrittenInAnEditIsReadBackAfterThePost) {
    WriteMemo("hello, memo");
    ASSERT_TRUE(C->Seek(1));
    EXPECT_EQ(ReadMemo(), "hello, memo");
    EXPECT_TRUE(C->BlobStreams.empty());
}

TEST_F(LocalCursorBlobsTest, OneWritableStreamPerFieldAndReadersBesideIt) {
    C->BeginEdit();
    TVDBLocalBLOBStream* Writer = C->OpenBlob(false, true, false, BlobModeReadWrite, Memo);
    ASSERT_NE(Writer, nullptr);
    EXPECT_EQ(NativeErrorOf([&] { C->OpenBlob(false, true, false, BlobModeWrite, Memo); }), 10115);
    EXPECT_NE(C->OpenBlob(false, true, false, BlobModeRead, Memo), nullptr);
    // Field 3 is the first number out of range, and is refused even for reading.
    EXPECT_EQ(NativeErrorOf([&] { C->OpenBlob(false, true, false, BlobModeRead, 3); }), 10110);
    EXPECT_EQ(NativeErrorOf([&] { C->CloseBlob(7); }), 10118);
    // One call by field number closes both the writer and the reader opened above.
    C->CloseBlob(Memo);
    EXPECT_TRUE(C->BlobStreams.empty());
    C->CancelEdit(false);
}

TEST_F(LocalCursorBlobsTest, AReadStreamRefusesEveryChange) {
    WriteMemo("abc");
    ASSERT_TRUE(C->Seek(1));
    auto* Stream = static_cast<TVDBLocalBLOBStream*>(C->OpenBlob(Memo, BlobModeRead));
    const char Byte = 'x';
    EXPECT_EQ(NativeErrorOf([&] { Stream->Write(&Byte, 1); }), 10115);
    // Writing no bytes and setting the present size would change nothing, yet both are refused:
    // the open mode decides, not the effect.
    EXPECT_EQ(NativeErrorOf([&] { Stream->Write(&Byte, 0); }), 10115);
    EXPECT_EQ(NativeErrorOf([&] { Stream->SetSize(Stream->GetSize()); }), 10116);
    char Read[3] = {};
    EXPECT_EQ(Stream->Read(Read, 3), 3);
    EXPECT_EQ(std::string(Read, 3), "abc");
}

TEST_F(LocalCursorBlobsTest, OwnersHearWhenTheCursorClosesTheirStreams) {
    // The streams keep plain pointers to these owners, so both streams must close before the test
    // ends.
    TOwner Writer, Reader;
    C->BeginEdit();
    C->OpenBlob(false, true, false, BlobModeWrite, Memo)->Owner = &Writer;
    C->OpenBlob(false, true, false, BlobModeRead, Memo)->Owner = &Reader;
    C->CancelEdit(false);  // writable streams only
    EXPECT_EQ(Writer.Closed, 1);
    EXPECT_EQ(Reader.Closed, 0);
    EXPECT_EQ(C->BlobStreams.size(), 1u);
    // Closing the cursor also closes the reader that the cancel left open, and its owner is told
    // once.
    C->Close();
    EXPECT_EQ(Reader.Closed, 1);
    EXPECT_TRUE(C->BlobStreams.empty());
}

}  // namespace
