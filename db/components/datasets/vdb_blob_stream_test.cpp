// BLOB, memo, wide-memo and graphic values through the engine dataset's BLOB
// stream, on a memory table and on a database file.
#include "db/components/datasets/vdb_blob_stream.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "db/components/database/database_component.h"
#include "db/components/datasets/vdb_dataset.h"
#include "db/components/local/local_cursor.h"
#include "db/components/testing/local_cursor_test_bed.h"
#include "db/components/testing/test_dataset.h"
#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/foundation/values/data_types.h"
#include "db/foundation/values/vdb_variant.h"
#include "db/storage/testing/storage_test_util.h"
#include "platform/dataset/database_error.h"
#include "platform/dataset/fields.h"
#include "platform/dataset/stream.h"

namespace {

// Docs: ID (primary key), Data BLOB, Notes memo, Wide wide memo, Picture
// graphic; one record per ID, all BLOBs empty.
void CreateDocs(TLocalCursorBed& Bed, std::initializer_list<int32_t> Ids) {
    TBufferedCursor& C = Bed.NewCursor("Docs");
    // The definitions are emptied first, so that the table gets just the five fields and the one
    // index added below.
    C.TableFieldDefs.Clear();
    C.IndexDefs.Clear();
    C.ConstraintDefs.Clear();
    TLocalCursorBed::AddField(C, "ID", adtInteger, 0);
    TLocalCursorBed::AddField(C, "Data", adtBlob, 0);
    TLocalCursorBed::AddField(C, "Notes", adtMemo, 0);
    TLocalCursorBed::AddField(C, "Wide", adtWideMemo, 0);
    TLocalCursorBed::AddField(C, "Picture", adtGraphic, 0);
    TLocalCursorBed::AddPrimaryIndex(C, "ID");
    C.CreateTable();
    C.OpenWithBuffers();
    // A failed ASSERT returns from this helper only; the SetUp that called it goes on.
    for (int32_t Id : Ids) ASSERT_EQ(TLocalCursorBed::Insert(C, Id, ""), 0);
}

// Bytes 0..255 over and over with a twist, so that neither compression nor a
// shifted copy passes for the value.
std::string Pattern(size_t Size) {
    std::string Bytes(Size, '\0');
    // The term I / 251 breaks the period of 256 that I * 7 alone would have: byte 0 is 0, byte 251
    // is 1758 & 255 = 222, and byte 256 is 1793 & 255 = 1 instead of 0 again.
    for (size_t I = 0; I < Size; ++I) Bytes[I] = static_cast<char>((I * 7 + I / 251) & 0xFF);
    return Bytes;
}

// Runs each test once on a memory table and once on a file. Table does the work under test, and
// Other is a second dataset on the same records that shows what was really stored. Errors that
// reach the application's handler gather in Shown and fail the test in TearDown.
class VDBBlobStreamTest : public TScratchFolderTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        TScratchFolderTest::SetUp();
        // A stream reports what fails while it closes here; no test expects any.
        SetApplicationExceptionHandler([this](std::exception_ptr Error) {
            try {
                // An exception pointer gives no access to its message, so it is thrown again and
                // caught to read the text.
                std::rethrow_exception(Error);
            } catch (const std::exception& E) {
                Shown.push_back(E.what());
            }
        });
        StartSessionLayer();
        std::string Name = "MEMORY";
        if (OnDisk()) {
            Name = "Main";
            Db = std::make_unique<TVDBDatabase>();
            Db->SetName("MainComponent");
            Db->SetDatabaseName(Name);
            Db->SetDatabaseFileName(PathOf("main.vdb"));
            Db->CreateDatabase();
            Bed = std::make_unique<TLocalCursorBed>(Name, PathOf("main.vdb"));
        } else {
            Bed = std::make_unique<TLocalCursorBed>(Name);
        }
        CreateDocs(*Bed, {1, 2});
        // On disk the bed only creates the table and is gone before the datasets open the file. In
        // memory it stays until TearDown.
        if (OnDisk()) Bed.reset();
        for (TTestDataSet* T : {&Table, &Other}) {
            T->TableName = "Docs";
            T->SetDatabaseName(Name);
            T->Open();
        }
    }
    void TearDown() override {
        // The layers go down from the top: the datasets, the bed, the database, then the session
        // layer. Shown is tested after them, so that errors raised by this closing count too.
        Table.Close();
        Other.Close();
        Bed.reset();
        Db.reset();
        StopSessionLayer();
        SetApplicationExceptionHandler(nullptr);
        // The message is evaluated only when the check fails, so front is not called on an empty
        // list.
        EXPECT_TRUE(Shown.empty()) << Shown.front();
        TScratchFolderTest::TearDown();
    }
    bool OnDisk() const { return GetParam(); }

    // The value of a field of the record with ID Id, read by the other
    // dataset after a refresh.
    std::string Stored(int32_t Id, const std::string& Field = "Data") {
        Other.Refresh();
        // Other stays on this record after the call, and several tests go on to read more of its
        // fields without another Locate.
        EXPECT_TRUE(Other.Locate("ID", TVariant(Id), 0));
        return Other.FieldByName(Field)->AsString();
    }
    void EditFirst() {
        // The first record is ID 1, which is why the tests check their edits with Stored(1).
        Table.First();
        Table.Edit();
    }

    std::unique_ptr<TVDBDatabase> Db;
    // Held for the whole test in the memory runs, but only during the set-up in the disk runs.
    std::unique_ptr<TLocalCursorBed> Bed;
    TTestDataSet Table;
    TTestDataSet Other;
    std::vector<std::string> Shown;
};

TEST_P(VDBBlobStreamTest, AValueWrittenInAnEditIsStoredByThePost) {
    EditFirst();
    {
        // The inner scope destroys the stream before the checks that follow, because the field's
        // modified mark is set only in the stream's destructor.
        auto Stream = Table.CreateBlobStream(Table.FieldByName("Data"), bmWrite);
        EXPECT_EQ(Stream->Write("hello", 5), 5);
        EXPECT_EQ(Stream->Position(), 5);
        EXPECT_EQ(Stream->Size(), 5);
    }
    EXPECT_TRUE(Table.FieldByName("Data")->Modified);
    EXPECT_TRUE(Table.Modified());
    Table.Post();
    EXPECT_EQ(Stored(1), "hello");
    // This call also moves Other to ID 2, so the Null check after it looks at the record that was
    // never written.
    EXPECT_EQ(Stored(2), "");
    EXPECT_TRUE(Other.FieldByName("Data")->IsNull());
}

TEST_P(VDBBlobStreamTest, ReadWriteStreamsSeekOverwriteAndTruncate) {
    EditFirst();
    Table.FieldByName("Data")->SetAsString("abcdefghij");
    {
        auto Stream = Table.CreateBlobStream(Table.FieldByName("Data"), bmReadWrite);
        EXPECT_EQ(Stream->Size(), 10);
        // Writing XY over de gives abcXYfghij and position 5. One step back is 4, and the two
        // bytes read there are Yf, which leaves the position at 6.
        EXPECT_EQ(Stream->Seek(3, soBeginning), 3);
        EXPECT_EQ(Stream->Write("XY", 2), 2);
        EXPECT_EQ(Stream->Seek(-1, soCurrent), 4);
        char Got[3] = {};
        EXPECT_EQ(Stream->Read(Got, 2), 2);
        EXPECT_EQ(std::string(Got, 2), "Yf");
        // Cutting to 7 bytes drops hij. Position 6 still lies inside the value, so it stays, and
        // of the three bytes asked for next only the g is left.
        Stream->SetSize(7);
        EXPECT_EQ(Stream->Size(), 7);
        EXPECT_EQ(Stream->Position(), 6);
        EXPECT_EQ(Stream->Read(Got, 3), 1);
        EXPECT_EQ(Got[0], 'g');
    }
    Table.Post();
    EXPECT_EQ(Stored(1), "abcXYfg");
}

TEST_P(VDBBlobStreamTest, SeeksOutsideTheValueAreClamped) {
    EditFirst();
    Table.FieldByName("Data")->SetAsString("0123456789");
    auto Stream = Table.CreateBlobStream(Table.FieldByName("Data"), bmRead);
    struct TCase {
        int64_t Offset;
        TStreamOrigin Origin;
        int64_t Expected;
    };
    // All cases share one stream, so those from the current position start where the case before
    // ended: INT64_MAX starts at 4 and stops at 10, INT64_MIN starts at 10 and stops at 0, and the
    // final -1 starts at 10 and gives 9.
    const TCase Cases[] = {
        {-5, soBeginning, 0},       {100, soBeginning, 10},    {4, soBeginning, 4},
        {INT64_MAX, soCurrent, 10}, {INT64_MIN, soCurrent, 0}, {-3, soEnd, 7},
        {INT64_MIN, soEnd, 0},      {INT64_MAX, soEnd, 10},    {-1, soCurrent, 9},
    };
    for (const TCase& Case : Cases) {
        EXPECT_EQ(Stream->Seek(Case.Offset, Case.Origin), Case.Expected)
            << Case.Offset << " from " << Case.Origin;
    }
    // Reading a byte proves that the last answer was the stream's real position: the digit at
    // offset 9 comes back.
    char Byte = 0;
    EXPECT_EQ(Stream->Read(&Byte, 1), 1);
    EXPECT_EQ(Byte, '9');
}

TEST_P(VDBBlobStreamTest, AValueOverAMegabyteComesBackWhole) {
    // These are 1572881 bytes. The loop writes them as 22 pieces of 70001 bytes and a last one of
    // 32859, so neither the total nor the pieces fall on round boundaries.
    const std::string Big = Pattern(1536 * 1024 + 17);
    EditFirst();
    {
        auto Stream = Table.CreateBlobStream(Table.FieldByName("Data"), bmWrite);
        // In pieces of odd sizes, as a control writes a file.
        size_t At = 0;
        while (At < Big.size()) {
            const size_t Piece = std::min<size_t>(70001, Big.size() - At);
            // An ASSERT, because after a short write the following pieces would land at the wrong
            // offsets.
            ASSERT_EQ(Stream->Write(Big.data() + At, static_cast<int64_t>(Piece)),
                      static_cast<int64_t>(Piece));
            At += Piece;
        }
    }
    Table.Post();
    const std::string Back = Stored(1);
    EXPECT_EQ(Back.size(), Big.size());
    // Compared as a bool, so that a failure does not print two values of over a megabyte.
    EXPECT_TRUE(Back == Big);
    EXPECT_EQ(static_cast<TBlobField*>(Other.FieldByName("Data"))->BlobSize(),
              static_cast<int64_t>(Big.size()));
}

TEST_P(VDBBlobStreamTest, MemoWideMemoAndGraphicFieldsKeepTheirValues) {
    EXPECT_NE(dynamic_cast<TMemoField*>(Table.FieldByName("Notes")), nullptr);
    // The engine's type table shows a wide memo as a BLOB field.
    EXPECT_NE(dynamic_cast<TBlobField*>(Table.FieldByName("Wide")), nullptr);
    EXPECT_NE(dynamic_cast<TGraphicField*>(Table.FieldByName("Picture")), nullptr);
    const std::string Text = "Flue gas 12.3 %\r\nCO 45 ppm\r\n";
    // The length is given because the text holds zero bytes; built from the pointer alone, the
    // string would end after the W.
    const std::string Wide("W\0i\0d\0e\0", 8);
    const std::string Picture = Pattern(3000);
    EditFirst();
    Table.FieldByName("Notes")->SetAsString(Text);
    Table.FieldByName("Wide")->SetAsString(Wide);
    TMemoryStream Source(Picture);
    static_cast<TBlobField*>(Table.FieldByName("Picture"))->LoadFromStream(Source);
    Table.Post();

    EXPECT_EQ(Stored(1, "Notes"), Text);
    EXPECT_EQ(Stored(1, "Wide"), Wide);
    TMemoryStream Saved;
    // The calls of Stored above left Other on record 1, so its picture can be saved without
    // another Locate.
    static_cast<TBlobField*>(Other.FieldByName("Picture"))->SaveToStream(Saved);
    EXPECT_TRUE(Saved.Bytes() == Picture);
    // The display text of a memo is only a marker, in capitals when the field holds a value and in
    // small letters when it is Null, as on the next record. Text gives the value itself.
    EXPECT_EQ(Other.FieldByName("Notes")->DisplayText(), "(MEMO)");
    EXPECT_EQ(Other.FieldByName("Notes")->Text(), Text);
    Other.Next();
    EXPECT_EQ(Other.FieldByName("Notes")->DisplayText(), "(memo)");
}

TEST_P(VDBBlobStreamTest, WritingNeedsAnEditAndAWritableDataset) {
    Table.First();
    TField* Data = Table.FieldByName("Data");
    // Outside an edit both writing modes are refused, while a read stream opens and shows the
    // empty value.
    EXPECT_EQ(NativeErrorOf([&] { Table.CreateBlobStream(Data, bmWrite); }), 10111);
    EXPECT_EQ(NativeErrorOf([&] { Table.CreateBlobStream(Data, bmReadWrite); }), 10111);
    EXPECT_EQ(Table.CreateBlobStream(Data, bmRead)->Size(), 0);
    Table.ReadOnly = true;
    EXPECT_EQ(NativeErrorOf([&] { Table.CreateBlobStream(Data, bmWrite); }), 10107);
    // Built directly, the stream meets the read-only check of its own constructor and raises
    // 10106. Through CreateBlobStream, as one line above, the refusal is 10107.
    EXPECT_EQ(NativeErrorOf([&] { TVDBBLOBStream Stream(Data, bmReadWrite); }), 10106);
    Table.ReadOnly = false;
    // A read stream refuses writing also while editing.
    EditFirst();
    auto Reader = Table.CreateBlobStream(Data, bmRead);
    EXPECT_EQ(NativeErrorOf([&] { Reader->Write("x", 1); }), 10115);
    Reader.reset();
    Table.Cancel();
    EXPECT_EQ(Stored(1), "");
}

TEST_P(VDBBlobStreamTest, AWriterThatWritesNothingEmptiesTheValue) {
    EditFirst();
    Table.FieldByName("Notes")->SetAsString("old text");
    Table.Post();
    int Changes = 0;
    // The handler is set after the first post, so that storing the old text is not counted.
    Table.FieldByName("Notes")->OnChange = [&](TField&) { ++Changes; };
    Table.Edit();
    // Any mark left by the old text is removed, so a mark found below can only come from the
    // writer.
    Table.FieldByName("Notes")->Modified = false;
    // The returned stream is a temporary and dies at the end of this statement. In that time it
    // truncates the value, closes and reports the change, without a single byte written.
    Table.CreateBlobStream(Table.FieldByName("Notes"), bmWrite);
    EXPECT_TRUE(Table.FieldByName("Notes")->Modified);
    EXPECT_EQ(Changes, 1);
    Table.Post();
    EXPECT_EQ(Stored(1, "Notes"), "");
    EXPECT_TRUE(Other.FieldByName("Notes")->IsNull());
}

TEST_P(VDBBlobStreamTest, AStreamThatOnlyReadsChangesNothing) {
    EditFirst();
    Table.FieldByName("Notes")->SetAsString("text");
    Table.Post();
    int Changes = 0;
    Table.FieldByName("Notes")->OnChange = [&](TField&) { ++Changes; };
    Table.Edit();
    Table.FieldByName("Notes")->Modified = false;
    // The read-write mode is the telling one: it could write, but opening it does not truncate, so
    // without a write the value stays unmodified.
    for (TBlobStreamMode Mode : {bmRead, bmReadWrite}) {
        auto Stream = Table.CreateBlobStream(Table.FieldByName("Notes"), Mode);
        EXPECT_EQ(Stream->ReadAll(), "text");
        EXPECT_EQ(static_cast<TVDBBLOBStream*>(Stream.get())->GetModified(), false);
    }
    // Both streams are destroyed by now, so a change wrongly reported by their destructors would
    // show in these checks.
    EXPECT_FALSE(Table.FieldByName("Notes")->Modified);
    EXPECT_EQ(Changes, 0);
    EXPECT_FALSE(Table.Modified());
    Table.Cancel();
}

TEST_P(VDBBlobStreamTest, AReaderClosedBesideAWriterLeavesTheWriterOpen) {
    EditFirst();
    TField* Data = Table.FieldByName("Data");
    auto Writer = Table.CreateBlobStream(Data, bmWrite);
    EXPECT_EQ(Writer->Write("first ", 6), 6);
    // The field's own reading opens and closes a second stream.
    EXPECT_EQ(Data->AsString(), "");
    // The reader saw the value without the writer's unfinished text, and its closing did not end
    // the writer, which carries on at position 6.
    EXPECT_EQ(Writer->Write("second", 6), 6);
    Writer.reset();
    EXPECT_EQ(Data->AsString(), "first second");
    Table.Post();
    EXPECT_EQ(Stored(1), "first second");
}

TEST_P(VDBBlobStreamTest, ACancelledEditKeepsTheOldValue) {
    EditFirst();
    Table.FieldByName("Data")->SetAsString("kept");
    Table.Post();
    Table.Edit();
    Table.FieldByName("Data")->SetAsString("dropped");
    // Within the edit the field already answers with the new value; the cancel below brings the
    // posted one back.
    EXPECT_EQ(Table.FieldByName("Data")->AsString(), "dropped");
    Table.Cancel();
    EXPECT_EQ(Table.FieldByName("Data")->AsString(), "kept");
    EXPECT_EQ(Stored(1), "kept");
}

TEST_P(VDBBlobStreamTest, AWriterStillOpenAtThePostIsSavedAndThenTakesNoMore) {
    EditFirst();
    auto Writer = Table.CreateBlobStream(Table.FieldByName("Data"), bmWrite);
    EXPECT_EQ(Writer->Write("posted", 6), 6);
    Table.Post();
    // The post saved the value and ended the cursor's stream, which cleared InnerStream through
    // EngineStreamClosed. The write therefore takes 0 bytes and raises no error.
    EXPECT_EQ(Writer->Write("late", 4), 0);
    EXPECT_EQ(Writer->Size(), 0);
    // The destructor finds no inner stream and returns at once, so it neither closes anything
    // twice nor touches the posted value.
    Writer.reset();
    EXPECT_EQ(Stored(1), "posted");
}

TEST_P(VDBBlobStreamTest, InsertedRecordsTakeBlobValues) {
    Table.Append();
    Table.FieldByName("ID")->SetAsInteger(3);
    Table.FieldByName("Notes")->SetAsString("new");
    // The value starts with a zero byte and so needs its length. It shows that the bytes are not
    // cut like text that ends at a zero.
    Table.FieldByName("Data")->SetAsString(std::string("\0\1\2", 3));
    Table.Post();
    EXPECT_EQ(Stored(3, "Notes"), "new");
    EXPECT_EQ(Stored(3), std::string("\0\1\2", 3));
}

TEST_P(VDBBlobStreamTest, ClearingABlobFieldStoresNull) {
    EditFirst();
    Table.FieldByName("Data")->SetAsString("gone soon");
    Table.Post();
    Table.Edit();
    Table.FieldByName("Data")->Clear();
    // The field is Null already within the edit, before the post stores it.
    EXPECT_TRUE(Table.FieldByName("Data")->IsNull());
    Table.Post();
    EXPECT_EQ(Stored(1), "");
    EXPECT_TRUE(Other.FieldByName("Data")->IsNull());
}

TEST_P(VDBBlobStreamTest, BlobBytesThroughTheRecordBufferAreRefused) {
    EditFirst();
    char Bytes[64] = "not a reference";
    // The refusal leaves the edit open, and the value set by the steps below is still posted.
    EXPECT_EQ(NativeErrorOf([&] { Table.FieldByName("Data")->SetData(Bytes); }), 30622);
    // Asking for a value copies nothing into the caller's buffer.
    Table.FieldByName("Data")->SetAsString("value");
    char Probe[8] = "probe";
    EXPECT_TRUE(Table.FieldByName("Data")->GetData(Probe));
    EXPECT_STREQ(Probe, "probe");
    Table.Post();
    EXPECT_EQ(Stored(1), "value");
}

TEST_P(VDBBlobStreamTest, AnEmptyDatasetGivesAnEmptyReadStream) {
    Table.First();
    while (!Table.IsEmpty()) Table.Delete();
    // With no record left, a read stream still opens but holds nothing, so a reader gets 0 bytes
    // and no error.
    auto Stream = Table.CreateBlobStream(Table.FieldByName("Data"), bmRead);
    EXPECT_EQ(Stream->Size(), 0);
    char Byte;
    EXPECT_EQ(Stream->Read(&Byte, 1), 0);
    Stream.reset();
    EXPECT_EQ(Table.State(), dsBrowse);
}

TEST_P(VDBBlobStreamTest, ClosingTheDatasetUnderAnOpenStreamLeavesItEmpty) {
    EditFirst();
    auto Writer = Table.CreateBlobStream(Table.FieldByName("Data"), bmWrite);
    EXPECT_EQ(Writer->Write("lost", 4), 4);
    // The edit ends without a post, so the bytes written so far are dropped. The stream object
    // outlives the dataset's cursor and must then take no more.
    Table.Close();
    EXPECT_EQ(Writer->Write("more", 4), 0);
    Writer.reset();
    EXPECT_EQ(Stored(1), "");
}

TEST_P(VDBBlobStreamTest, CloseBlobEndsEveryStreamOfTheField) {
    EditFirst();
    TField* Data = Table.FieldByName("Data");
    auto Writer = Table.CreateBlobStream(Data, bmWrite);
    EXPECT_EQ(Writer->Write("saved", 5), 5);
    // The writer's bytes go to the record here, so the field reads them back before the post,
    // although the stream object itself is still alive.
    Table.CloseBlob(Data);
    EXPECT_EQ(Writer->Write("x", 1), 0);
    Writer.reset();
    EXPECT_EQ(Data->AsString(), "saved");
    Table.Post();
    EXPECT_EQ(Stored(1), "saved");
    // A null field raises the same code here as in the stream's constructor.
    EXPECT_EQ(NativeErrorOf([&] { Table.CloseBlob(nullptr); }), 10108);
}

TEST_P(VDBBlobStreamTest, WholeValuesAsVariantsReplaceTheOldValue) {
    EditFirst();
    // The old value has 18 bytes and the new one 5, so any rest of the old value left behind would
    // show.
    Table.FieldByName("Data")->SetAsString("a longer old value");
    Table.Post();
    Table.Edit();
    TVDBVariant Value;
    Value.SetData("short", 5, btBlob, true);
    // Number 1 is the Data field in both numberings: it is set by its visible number and read back
    // by its table number.
    Table.SetFieldAsVariant(Value, 1, false);
    TVDBVariant Back;
    Table.GetFieldAsVariant(Back, 1, true);
    // An ASSERT, because the next line reads five bytes from the value's pointer.
    ASSERT_EQ(Back.GetDataSize(), 5);
    EXPECT_EQ(std::string(static_cast<const char*>(Back.GetDataPointer()), 5), "short");
    Table.Post();
    EXPECT_EQ(Stored(1), "short");
}

// Read whole as a variant (on disk without a stream for a value of a page
// or a few), every size answers what the field's stream reads: around the
// shared page's limit, past the pages read whole, and Null; a value set in
// the edit reads back before the post.
TEST_P(VDBBlobStreamTest, WholeValuesAsVariantsReadWhatTheStreamReads) {
    const auto Text = [](size_t Size, char Seed) {
        std::string Bytes(Size, ' ');
        // A period of 53 does not divide a power of two, so neighbouring blocks of such a size
        // differ and a repeated or swapped one would show.
        for (size_t I = 0; I < Size; ++I) Bytes[I] = static_cast<char>(Seed + I % 53);
        return Bytes;
    };
    const auto AsVariant = [&] {
        TVDBVariant Back;
        Table.GetFieldAsVariant(Back, 1, true);
        // A Null gets a text of its own, so that it cannot pass for an empty value.
        if (Back.IsNull()) return std::string("<null>");
        return std::string(static_cast<const char*>(Back.GetDataPointer()),
                           static_cast<size_t>(Back.GetDataSize()));
    };
    for (const size_t Size : {size_t{0}, size_t{1}, size_t{100}, size_t{4031}, size_t{4032},
                              size_t{9000}, size_t{40000}, size_t{200000}}) {
        SCOPED_TRACE(Size);
        // The two texts differ by 32 at every shared position, and New is 3 bytes longer, so an
        // answer from the wrong value fails on length and content.
        const std::string Old = Text(Size, 'a'), New = Text(Size + 3, 'A');
        EditFirst();
        Table.FieldByName("Data")->SetAsString(Old);
        Table.Post();
        Table.First();
        // A value of size 0 is stored as Null: the variant says so, while the stream's read below
        // gives an empty string.
        EXPECT_EQ(AsVariant(), Size == 0 ? "<null>" : Old);
        EXPECT_EQ(Table.FieldByName("Data")->AsString(), Old);
        EXPECT_EQ(AsVariant(), Size == 0 ? "<null>" : Old) << "after the stream's read";
        Table.Edit();
        Table.FieldByName("Data")->SetAsString(New);
        EXPECT_EQ(AsVariant(), New) << "the edit's value before the post";
        Table.Cancel();
        EXPECT_EQ(AsVariant(), Size == 0 ? "<null>" : Old) << "after the cancel";
    }
}

// Set whole as a variant (on disk without a stream where the table can),
// every size stores what the field's stream stores: around the shared
// page's limit, a large value's pages and the size a stream keeps in
// memory, and an empty value (a Null field). The edit is marked modified,
// so the post stores it; a cancel leaves the old value.
TEST_P(VDBBlobStreamTest, WholeValuesSetAsVariantsStoreWhatTheStreamStores) {
    const auto Text = [](size_t Size, char Seed) {
        std::string Bytes(Size, ' ');
        for (size_t I = 0; I < Size; ++I) Bytes[I] = static_cast<char>(Seed + I % 61);
        return Bytes;
    };
    const auto SetAsVariant = [&](const std::string& Bytes) {
        TVDBVariant Value;
        Value.SetData(Bytes.data(), static_cast<int32_t>(Bytes.size()), btBlob, true);
        Table.SetFieldAsVariant(Value, 1, false);
    };
    for (const size_t Size : {size_t{0}, size_t{1}, size_t{100}, size_t{4031}, size_t{4032},
                              size_t{4096}, size_t{9000}, size_t{1048576}, size_t{1048577}}) {
        SCOPED_TRACE(Size);
        // Old is 5 bytes longer than New, so each round replaces a longer value, and even size 0
        // starts from a field that is not Null.
        const std::string Old = Text(Size + 5, 'a'), New = Text(Size, 'A');
        EditFirst();
        Table.FieldByName("Data")->SetAsString(Old);
        Table.Post();
        EditFirst();
        SetAsVariant(New);
        EXPECT_TRUE(Table.Modified());
        Table.Post();
        // Record 2 gets the same bytes through the field's stream and serves as the measure for
        // record 1, which was set as a variant.
        ASSERT_TRUE(Table.Locate("ID", TVariant(2), 0));
        Table.Edit();
        Table.FieldByName("Data")->SetAsString(New);
        Table.Post();
        EXPECT_EQ(Stored(1), New);
        // Other still stands on ID 1 here; the call below moves it to ID 2.
        EXPECT_EQ(Other.FieldByName("Data")->IsNull(), Size == 0);
        EXPECT_EQ(Stored(2), New);
        // The edit sets Old again, which differs from the posted New at each size, so a value that
        // slipped past the cancel would be seen.
        EditFirst();
        SetAsVariant(Old);
        Table.Cancel();
        EXPECT_EQ(Stored(1), New) << "after the cancel";
        EXPECT_EQ(Table.FieldByName("Data")->AsString(), New);
    }
}

// One field has one writer: a value set as a variant while a stream writes
// the field is refused, and the stream's value is the one posted.
TEST_P(VDBBlobStreamTest, AValueSetAsAVariantUnderAnOpenWriterIsRefused) {
    EditFirst();
    auto Writer = Table.CreateBlobStream(Table.FieldByName("Data"), bmWrite);
    EXPECT_EQ(Writer->Write("stream", 6), 6);
    TVDBVariant Value;
    Value.SetData("variant", 7, btBlob, true);
    // The refusal comes without harm to the writer: its six bytes still reach the record when it
    // is destroyed, and the post stores them.
    EXPECT_EQ(NativeErrorOf([&] { Table.SetFieldAsVariant(Value, 1, false); }),
              VDBError::CursorBlobAlreadyOpen);
    Writer.reset();
    Table.Post();
    EXPECT_EQ(Stored(1), "stream");
}

TEST_P(VDBBlobStreamTest, ARecordGoneUnderTheDatasetGivesAnEmptyStreamAndARefresh) {
    if (!OnDisk()) GTEST_SKIP() << "only a shared file checks the record again";
    // Both datasets and the database are closed first, so that MultiUser is set before the file is
    // opened again.
    Table.Close();
    Other.Close();
    Db->Close();
    Db->MultiUser = true;
    Table.Open();
    Other.Open();
    Table.First();
    Table.Edit();
    Table.FieldByName("Data")->SetAsString("value");
    Table.Post();
    Other.Refresh();
    Other.First();
    // Other deletes ID 1 while Table still holds that record as its current one.
    Other.Delete();
    int Refreshes = 0;
    Table.AfterRefresh = [&](TDataSet&) { ++Refreshes; };
    // Opening the value finds the record gone, so no inner stream is given. The dataset refreshes
    // once and then stands on ID 2, the only record left.
    auto Stream = Table.CreateBlobStream(Table.FieldByName("Data"), bmRead);
    EXPECT_FALSE(static_cast<TVDBBLOBStream*>(Stream.get())->HasInnerStream());
    EXPECT_EQ(Stream->Size(), 0);
    EXPECT_EQ(Refreshes, 1);
    EXPECT_EQ(Table.RecordCount(), 1);
    EXPECT_EQ(Table.FieldByName("ID")->AsInteger(), 2);
}

INSTANTIATE_TEST_SUITE_P(Tables, VDBBlobStreamTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& Info) {
                             // Names the two runs by where the table lives; without this function
                             // they would be numbered 0 and 1.
                             return Info.param ? "OnDisk" : "InMemory";
                         });

}  // namespace
