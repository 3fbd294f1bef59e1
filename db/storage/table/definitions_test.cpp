// Field, index and constraint definitions: stream bytes, offsets, lookups.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/foundation/values/data_types.h"
#include "db/storage/table/constraint_defs.h"
#include "db/storage/table/index_defs.h"
#include "db/storage/table/table_errors.h"
#include "db/storage/testing/table_test_util.h"

namespace {

// Tests the definition lists of fields, indexes and constraints: their exact stream bytes, the
// record offsets, name and index lookups, copying, swapping and change stamps. The stream tests
// build a list, compare its saved bytes with a hex text, rewind and load it into a second list.
// Damaged images are given as hex too and go through ExpectRefused, which compares the native
// error code. Most copy tests use a fresh copy or known values as the yardstick for what Assign
// must leave behind.
struct TDamagedCase {
    const char* Name;
    std::string Hex;
    int32_t Code;
};

// Each damaged image must be refused by a fresh TDefs with its own code.
template <class TDefs>
void ExpectRefused(std::initializer_list<TDamagedCase> Cases) {
    for (const TDamagedCase& Case : Cases) {
        TVDBMemoryStream Stream;
        WriteHex(Stream, Case.Hex);
        TDefs Defs;
        EXPECT_EQ(NativeErrorOf([&] { Defs.LoadFromStream(Stream); }), Case.Code) << Case.Name;
    }
}

// Four 8-byte little-endian integers and a flag byte, 33 bytes in all. The golden image below has
// this block for the integer and the blob field too, not just for auto-increment types.
constexpr const char* AutoincDefaults =
    "01 00 00 00 00 00 00 00 "  // increment 1
    "00 00 00 00 00 00 00 00 "  // initial value 0
    "00 00 00 00 00 00 00 00 "  // minimum 0
    "ff ff ff ff ff ff ff 7f "  // maximum INT64_MAX
    "00";                       // not cycled

TEST(FieldDefStream, WritesTheGoldenBytesAndReadsThemBack) {
    TVDBFieldDefs Defs;
    TVDBFieldDef& Id = AddTestField(Defs, "ID", adtInteger);
    Id.ObjectID = 5;
    TVDBFieldDef& Picture = AddTestField(Defs, "P", adtBlob);
    Picture.ObjectID = 6;
    Picture.BlobCompressionAlgorithm = 1;
    Picture.BlobCompressionMode = 9;
    Picture.BlobBlockSize = 4096;
    TVDBFieldDef& Counter = AddTestField(Defs, "N", adtAutoIncSmallInt);
    Counter.ObjectID = 7;
    Counter.AutoincIncrement = 2;
    Counter.AutoincInitialValue = -1;
    Counter.AutoincMaxValue = 300;
    Counter.AutoincCycled = true;
    Counter.DefaultValue.SetAsSmallInt(0x1234);

    TVDBMemoryStream Stream;
    Defs.SaveToStream(Stream);
    // Each field is its name, object ID, type pair, size, auto-increment block and default value;
    // the blob adds 01 09 00 10 00 00 for algorithm 1, mode 9 and block size 4096. A default that
    // was never set is 00 ff, while the counter's is 06 00, a length of 2 and the bytes 34 12. The
    // text starts as a std::string because two string literals cannot be joined with +.
    EXPECT_EQ(HexOf(Stream), std::string("03 00 00 00 ") +
                                 "02 49 44 05 00 00 00 07 07 00 00 00 00 " + AutoincDefaults +
                                 " 00 ff "
                                 "01 50 06 00 00 00 12 1f 00 00 00 00 01 09 00 10 00 00 " +
                                 AutoincDefaults +
                                 " 00 ff "
                                 "01 4e 07 00 00 00 06 0e 00 00 00 00 "
                                 "02 00 00 00 00 00 00 00 ff ff ff ff ff ff ff ff "
                                 "00 00 00 00 00 00 00 00 2c 01 00 00 00 00 00 00 01 "
                                 "06 00 02 00 00 00 34 12");

    Stream.SetPosition(0);
    TVDBFieldDefs Read;
    Read.LoadFromStream(Stream);
    ASSERT_EQ(Read.GetCount(), 3);
    const TVDBFieldDef& P = Read.GetFieldDef(1);
    EXPECT_EQ(P.Name, "P");
    // Neither size is in the bytes above, where the blob's size field is 0, so loading has to work
    // out 10 and 6 from the data type.
    EXPECT_EQ(P.BufferSize, 10);
    EXPECT_EQ(P.StoredSize, 6);
    EXPECT_EQ(P.BlobBlockSize, 4096);
    const TVDBFieldDef& N = Read.GetFieldDef(2);
    EXPECT_EQ(N.AutoincInitialValue, -1);
    EXPECT_EQ(N.AutoincMaxValue, 300);
    EXPECT_TRUE(N.AutoincCycled);
    EXPECT_EQ(N.DefaultValue.GetAsSmallInt(), 0x1234);
    EXPECT_EQ(N.BufferSize, 2);
}

TEST(FieldDefStream, RefusesDamagedDefinitions) {
    // One definition named A with object ID 1. The cases that add to it are sound up to the type
    // pair, so the expected code can only come from what follows the head.
    const std::string Head = "01 00 00 00 01 41 01 00 00 00 ";
    ExpectRefused<TVDBFieldDefs>({
        {"negative count", "ff ff ff ff", VDBError::DefsCountRead},
        {"short name", "01 00 00 00 05 41 42", VDBError::DefNameRead},
        {"type pair not in the table", Head + "07 03", VDBError::FieldAdvancedTypeRead},
        {"negative size", Head + "03 02 ff ff ff ff " + AutoincDefaults + " 00 ff",
         VDBError::RecordTooLarge},
        {"truncated autoinc block", Head + "07 07 00 00 00 00 01 00",
         VDBError::FieldAutoincIncrementRead},
    });
}

TEST(FieldDefs, OffsetsStartBehindTheNullBitmapAndBlobsDrift) {
    struct TCase {
        int32_t Fields;
        int32_t Bitmap;
    };
    // The bitmap takes one bit per field, rounded up to whole bytes: 8 fields fit in 1 byte and 9
    // need 2. With 9 integers the record is 2 + 36 = 38 bytes.
    for (const TCase Case : {TCase{1, 1}, TCase{8, 1}, TCase{9, 2}, TCase{16, 2}, TCase{17, 3}}) {
        TVDBFieldDefs Defs;
        for (int32_t I = 0; I < Case.Fields; ++I)
            AddTestField(Defs, "F" + std::to_string(I), adtInteger);
        Defs.CalculateOffsets();
        EXPECT_EQ(Defs.GetFieldDef(0).BufferOffset, Case.Bitmap) << Case.Fields;
        EXPECT_EQ(Defs.GetFieldDef(0).StoredOffset, Case.Bitmap) << Case.Fields;
        EXPECT_EQ(Defs.GetRecordBufferSize(), Case.Bitmap + 4 * Case.Fields);
    }

    TVDBFieldDefs Defs;
    AddTestField(Defs, "A", adtString, 5);      // 6 bytes
    AddTestField(Defs, "B", adtBlob);           // 10 / 6
    AddTestField(Defs, "C", adtMemo);           // 10 / 6
    AddTestField(Defs, "D", adtWideString, 3);  // 8
    AddTestField(Defs, "E", adtExtended);       // 10
    Defs.CalculateOffsets();
    // Five fields need one bitmap byte, so A starts at 1 and B at 7 in both layouts. Each blob
    // takes 10 bytes in the buffer but 6 in the stored record, so C is at 17 against 13 and D at
    // 27 against 19. From D on the distance stays 8, which is also the difference between the
    // record sizes 45 and 37.
    const int32_t Buffer[] = {1, 7, 17, 27, 35};
    const int32_t Stored[] = {1, 7, 13, 19, 27};
    for (int32_t I = 0; I < 5; ++I) {
        EXPECT_EQ(Defs.GetFieldDef(I).BufferOffset, Buffer[I]) << I;
        EXPECT_EQ(Defs.GetFieldDef(I).StoredOffset, Stored[I]) << I;
    }
    EXPECT_EQ(Defs.GetRecordBufferSize(), 45);
    EXPECT_EQ(Defs.GetStoredRecordSize(), 37);
}

TEST(FieldDefs, SetDataTypeRefusesTypesWithoutABaseType) {
    TVDBFieldDef Def;
    EXPECT_EQ(NativeErrorOf([&] { Def.SetDataType(99, 0); }), VDBError::UnsupportedDataType);
    // A negative length raises the same code as the size of -1 in the damaged stream above.
    EXPECT_EQ(NativeErrorOf([&] { Def.SetDataType(adtString, -1); }), VDBError::RecordTooLarge);
}

TEST(MetaObjectDefs, AssignRefusesNamesThatDifferOnlyInCaseAndKeepsTheFirst) {
    TVDBFieldDefs Source;
    // The literal is split because a hex escape takes in each hex digit that follows: \xDFe in one
    // piece would be read as a single, too large character.
    AddTestField(Source,
                 "Stra\xDF"
                 "e",
                 adtInteger);
    AddTestField(Source, "\xC4rger", adtInteger);
    AddTestField(Source, "\xE4rger", adtInteger);
    TVDBFieldDefs Target;
    EXPECT_EQ(NativeErrorOf([&] { Target.Assign(Source); }), VDBError::DefsDuplicateName);
    // The third definition clashes with the second, as \xC4 and \xE4 are one letter in two cases.
    // The two copied before the clash stay in the target.
    EXPECT_EQ(Target.GetCount(), 2);
    EXPECT_EQ(Target.IndexOfName("STRA\xDF"
                                 "E"),
              0);
    // The base list cannot create a definition itself; a list class has to override
    // InternalAddCreated.
    EXPECT_EQ(NativeErrorOf([&] { TVDBMetaObjectDefs().InternalAddCreated(); }),
              VDBError::DefsMethodNotOverridden);
}

// A name is found in any letter case and only whole: a name of another
// length (a prefix, a longer one) is another name.
TEST(MetaObjectDefs, NamesAreFoundInAnyCaseAndOnlyWhole) {
    TVDBFieldDefs Defs;
    for (const char* Name : {"ID", "Grp", "IDX", "Name", "\xC4rger", ""}) {
        AddTestField(Defs, Name, adtInteger);
    }
    // Found is the position in the list above, or -1. The trailing space makes "idx " another
    // name, \xC4 is not matched by a plain A, and an empty name is found like the others, at 5.
    const struct {
        const char* Name;
        int32_t Found;
    } Cases[] = {
        {"ID", 0},    {"id", 0},    {"I", -1},      {"IDX", 2},          {"idx ", -1},
        {"GRP", 1},   {"Gr", -1},   {"Grps", -1},   {"NAME", 3},         {"\xE4RGER", 4},
        {"ARGER", -1}, {"", 5},     {"NAMES", -1},  {"IDXX", -1},
    };
    for (const auto& Case : Cases) EXPECT_EQ(Defs.IndexOfName(Case.Name), Case.Found) << Case.Name;
}

// A list copied into one that already holds definitions (more, fewer,
// other names, types, numbers and defaults) ends as a copy into an empty
// one does; the definitions it keeps take every member.
TEST(MetaObjectDefs, AssignIntoAFilledListEndsAsIntoAnEmptyOne) {
    auto Bytes = [](const TVDBFieldDefs& Defs) {
        TVDBMemoryStream Stream;
        Defs.SaveToStream(Stream);
        std::string Text = HexOf(Stream);
        // The field numbers are not part of the stream, so they are appended to the text;
        // otherwise a stale FieldNo would go unnoticed.
        for (int32_t I = 0; I < Defs.GetCount(); ++I) {
            Text += " #" + std::to_string(Defs.GetFieldDef(I).FieldNo);
        }
        return Text;
    };
    TVDBFieldDefs Source;
    AddTestField(Source, "ID", adtInteger).ObjectID = 3;
    AddTestField(Source, "Name", adtString, 20);
    AddTestField(Source, "Qty", adtInteger).DefaultValue.SetAsInteger(42);
    // The source has three definitions, so the target starts empty, shorter, equally long and
    // longer. That covers definitions that are added, overwritten and dropped.
    for (const int32_t Before : {0, 1, 3, 5}) {
        TVDBFieldDefs Target;
        for (int32_t I = 0; I < Before; ++I) {
            TVDBFieldDef& Old = AddTestField(Target, "Old" + std::to_string(I), adtLargeInt);
            Old.FieldNo = 7 + I;
            Old.ObjectID = 40 + I;
            Old.AutoincIncrement = 9;
            Old.DefaultValue.SetAsInteger(5);
        }
        Target.Assign(Source);
        TVDBFieldDefs Fresh;
        Fresh.Assign(Source);
        EXPECT_EQ(Bytes(Target), Bytes(Fresh)) << Before << " before";
        // With three or five definitions before, this one held a default of 5. The source has none
        // here, so the copy must clear the old value and not just skip it.
        EXPECT_TRUE(Target.GetFieldDef(1).DefaultValue.IsNull());
        EXPECT_EQ(Target.GetFieldDef(2).DefaultValue.GetAsInteger(), 42);
    }
    // A refused copy keeps the ones copied before the clash, none of the
    // list's own.
    TVDBFieldDefs Clashing;
    AddTestField(Clashing, "A", adtInteger);
    AddTestField(Clashing, "a", adtInteger);
    TVDBFieldDefs Target;
    for (const char* Name : {"P", "Q", "R"}) AddTestField(Target, Name, adtInteger);
    EXPECT_EQ(NativeErrorOf([&] { Target.Assign(Clashing); }), VDBError::DefsDuplicateName);
    // P, Q and R are gone although the copy failed: A was copied, then a was refused as the same
    // name.
    ASSERT_EQ(Target.GetCount(), 1);
    EXPECT_EQ(Target.GetFieldDef(0).Name, "A");
}

TEST(MetaObjectDefs, SwapHandsTheDefinitionsOverBothWays) {
    TVDBFieldDefs One;
    TVDBFieldDef& Id = AddTestField(One, "ID", adtInteger);
    TVDBFieldDefs Other;
    AddTestField(Other, "A", adtInteger);
    AddTestField(Other, "B", adtInteger);
    One.Swap(Other);
    ASSERT_EQ(One.GetCount(), 2);
    EXPECT_EQ(One.GetFieldDef(1).Name, "B");
    ASSERT_EQ(Other.GetCount(), 1);
    // Compares addresses, not contents: Swap passes on the definition objects themselves, so a
    // reference taken before it stays valid and now belongs to the other list.
    EXPECT_EQ(&Other.GetFieldDef(0), &Id);
}

// Every change of a list through the list drops its stamp, and the next
// one taken is one no list had; reads keep it.
TEST(MetaObjectDefs, EveryChangeOfAListDropsItsStamp) {
    TVDBFieldDefs Source;
    AddTestField(Source, "S", adtInteger);
    struct TChange {
        const char* Name;
        // The lambdas below capture nothing, which is what lets them convert to this plain
        // function pointer.
        void (*Make)(TVDBFieldDefs& Defs, TVDBFieldDefs& Source);
    };
    const TChange Changes[] = {
        {"Add", [](TVDBFieldDefs& D, TVDBFieldDefs&) { AddTestField(D, "N", adtInteger); }},
        {"AddDef",
         [](TVDBFieldDefs& D, TVDBFieldDefs&) { D.AddDef(std::make_unique<TVDBFieldDef>()); }},
        {"Delete", [](TVDBFieldDefs& D, TVDBFieldDefs&) { D.Delete(0); }},
        {"Insert",
         [](TVDBFieldDefs& D, TVDBFieldDefs&) { D.Insert(0, std::make_unique<TVDBFieldDef>()); }},
        {"Move", [](TVDBFieldDefs& D, TVDBFieldDefs&) { D.Move(0, 1); }},
        {"SetDef",
         [](TVDBFieldDefs& D, TVDBFieldDefs&) { D.SetDef(0, std::make_unique<TVDBFieldDef>()); }},
        {"Assign", [](TVDBFieldDefs& D, TVDBFieldDefs& S) { D.Assign(S); }},
        {"AssignDistinct", [](TVDBFieldDefs& D, TVDBFieldDefs& S) { D.AssignDistinct(S); }},
        {"Swap", [](TVDBFieldDefs& D, TVDBFieldDefs& S) { D.Swap(S); }},
        {"CalculateOffsets", [](TVDBFieldDefs& D, TVDBFieldDefs&) { D.CalculateOffsets(); }},
        {"Clear", [](TVDBFieldDefs& D, TVDBFieldDefs&) { D.Clear(); }},
    };
    // Collects the stamps of Defs over all the changes, so a number given out twice shows up even
    // when the two lists are different ones.
    std::set<uint64_t> Taken;
    for (const TChange& Change : Changes) {
        SCOPED_TRACE(Change.Name);
        TVDBFieldDefs Defs;
        // 0 means that no stamp is held: a new list starts that way, and a change puts it back to
        // 0 until TakeStamp is called again.
        EXPECT_EQ(Defs.CurrentStamp(), 0U);
        AddTestField(Defs, "A", adtInteger);
        // Two definitions are needed because the Move case moves position 0 to 1.
        AddTestField(Defs, "B", adtInteger);
        const uint64_t Before = Defs.TakeStamp();
        const uint64_t SourceBefore = Source.TakeStamp();
        EXPECT_NE(Before, 0U);
        EXPECT_TRUE(Taken.insert(Before).second);
        EXPECT_EQ(Defs.TakeStamp(), Before);
        EXPECT_EQ(Defs.GetFieldDef(1).Name, "B");
        EXPECT_EQ(Defs.CurrentStamp(), Before);
        Change.Make(Defs, Source);
        EXPECT_EQ(Defs.CurrentStamp(), 0U);
        const uint64_t After = Defs.TakeStamp();
        EXPECT_NE(After, Before);
        EXPECT_TRUE(Taken.insert(After).second);
        // The source changes only by the swap.
        EXPECT_EQ(Source.CurrentStamp() == SourceBefore, std::string(Change.Name) != "Swap");
        // Swaps back so that Source has its own definition S again; the stream below is saved from
        // it.
        if (std::string(Change.Name) == "Swap") Defs.Swap(Source);
    }
    // Loading from a stream is a change too.
    TVDBMemoryStream Stream;
    Source.SaveToStream(Stream);
    Stream.SetPosition(0);
    TVDBFieldDefs Loaded;
    const uint64_t Before = Loaded.TakeStamp();
    Loaded.LoadFromStream(Stream);
    EXPECT_EQ(Loaded.CurrentStamp(), 0U);
    EXPECT_NE(Loaded.TakeStamp(), Before);
}

// Order carries three parallel lists: column names, ASC or DESC, and CASE or NO_CASE. The returned
// reference lets a caller set flags such as Temporary on the new definition.
TVDBIndexDef& AddTestIndex(TVDBIndexDefs& Defs, const std::string& Name, int32_t ID,
                           const TVDBFieldOrder& Order) {
    TVDBIndexDef& Def = Defs.Add();
    Def.Name = Name;
    Def.ObjectID = ID;
    Def.SetColumns(Order);
    return Def;
}

TEST(IndexDefStream, WritesTheGoldenBytesAndSkipsTemporaryIndexes) {
    TVDBIndexDefs Defs;
    TVDBIndexDef& Index =
        AddTestIndex(Defs, "IX", 9, {{"A", "B"}, {"ASC", "DESC"}, {"", "NO_CASE"}});
    Index.Unique = true;
    Index.RootPage = 0x0102;
    Index.GetColumn(1).MaxIndexedSize = 40;
    AddTestIndex(Defs, "TEMP", 10, {{"A"}, {""}, {""}}).Temporary = true;

    TVDBMemoryStream Stream;
    Defs.SaveToStream(Stream);
    // The count is 1 although the list has two indexes, because the temporary one is left out. The
    // root page 0x0102 appears as 02 01 00 00. Column A was given no MaxIndexedSize and shows 14,
    // which is 20, while B has the assigned 40 as 28.
    EXPECT_EQ(HexOf(Stream),
              "01 00 00 00 02 49 58 09 00 00 00 00 01 00 02 00 00 00 02 01 00 00 "
              "01 41 00 00 14 00 00 00 01 42 01 01 28 00 00 00");

    Stream.SetPosition(0);
    TVDBIndexDefs Read;
    Read.LoadFromStream(Stream);
    ASSERT_EQ(Read.GetCount(), 1);
    const TVDBIndexDef& Def = Read.GetIndexDef(0);
    EXPECT_TRUE(Def.Unique);
    EXPECT_FALSE(Def.Temporary);
    EXPECT_EQ(Def.RootPage, 0x0102);
    EXPECT_TRUE(Def.GetColumn(1).Descending);
    EXPECT_TRUE(Def.GetColumn(1).CaseInsensitive);
    EXPECT_EQ(Def.GetColumn(1).MaxIndexedSize, 40);
    // The owner is not in the stream, so a loaded index has -1 and belongs to no session.
    EXPECT_EQ(Def.OwnerSessionID, -1);
}

TEST(IndexDefs, AssignIntoAFilledListTakesEveryMember) {
    TVDBIndexDefs Source;
    AddTestIndex(Source, "PK", 2, {{"ID"}, {"ASC"}, {"CASE"}}).Primary = true;
    TVDBIndexDefs Target;
    // Set up to differ from the source in its name, ID, flags, root page, column count, direction
    // and case, so a member that the copy misses is seen.
    TVDBIndexDef& Old =
        AddTestIndex(Target, "ByAB", 9, {{"A", "B"}, {"DESC", "ASC"}, {"NO_CASE", "CASE"}});
    Old.Unique = true;
    // A flag left over from here would also make SaveToStream leave the index out, and the byte
    // comparison below would fail.
    Old.Temporary = true;
    Old.RootPage = 12;
    AddTestIndex(Target, "ByC", 10, {{"C"}, {"ASC"}, {"CASE"}});
    Target.Assign(Source);
    TVDBIndexDefs Fresh;
    Fresh.Assign(Source);
    TVDBMemoryStream Kept, New;
    Target.SaveToStream(Kept);
    Fresh.SaveToStream(New);
    EXPECT_EQ(HexOf(Kept), HexOf(New));
    ASSERT_EQ(Target.GetCount(), 1);
    EXPECT_FALSE(Target.GetIndexDef(0).Unique);
    EXPECT_FALSE(Target.GetIndexDef(0).Temporary);
    EXPECT_TRUE(Target.GetIndexDef(0).Primary);
    ASSERT_EQ(Target.GetIndexDef(0).GetColumnCount(), 1);
    EXPECT_FALSE(Target.GetIndexDef(0).GetColumn(0).CaseInsensitive);
}

TEST(IndexDefs, FindIndexForFieldsMatchesLeadingColumns) {
    TVDBFieldDefs Fields;
    AddTestField(Fields, "A", adtString, 10);
    AddTestField(Fields, "B", adtInteger);
    TVDBIndexDefs Defs;
    AddTestIndex(Defs, "DESC_A", 1, {{"A"}, {"DESC"}, {""}});
    AddTestIndex(Defs, "A_B", 2, {{"A", "B"}, {"", ""}, {"", ""}});
    AddTestIndex(Defs, "B_NOCASE", 3, {{"B"}, {""}, {"NO_CASE"}}).Temporary = true;
    // Makes the index on B visible to session 4 only; the two cases on B rely on it.
    Defs.GetIndexDef(2).OwnerSessionID = 4;

    struct TCase {
        const char* Name;
        TVDBFieldOrder Order;
        int32_t SessionID;
        // The object ID of the index, not its position: DESC_A is at position 0 and has ID 1. -1
        // means that no index fits.
        int32_t Found;
    };
    const TCase Cases[] = {
        {"first index whose leading column matches", {{"a"}, {""}, {""}}, 0, 1},
        {"ASC skips the descending column", {{"A"}, {"ASC"}, {""}}, 0, 2},
        {"CASE on a string takes a case-sensitive column", {{"A"}, {"ASC"}, {"CASE"}}, 0, 2},
        {"NO_CASE needs a case-insensitive column", {{"A"}, {""}, {"NO_CASE"}}, 0, -1},
        {"two columns", {{"A", "B"}, {"", ""}, {"", ""}}, 0, 2},
        {"temporary index of another session", {{"B"}, {""}, {""}}, 0, -1},
        {"temporary index of the own session", {{"B"}, {""}, {"NO_CASE"}}, 4, 3},
        {"more fields than any index has", {{"A", "B", "A"}, {"", "", ""}, {"", "", ""}}, 0, -1},
    };
    for (const TCase& Case : Cases) {
        EXPECT_EQ(Defs.FindIndexForFields(Case.Order, Fields, Case.SessionID), Case.Found)
            << Case.Name;
    }
    // An empty list is not the same as a list with one empty text: one field needs one entry in
    // each of the other lists. The direction and case lists have separate codes, and SetColumns
    // raises another one for the same mismatch.
    EXPECT_EQ(NativeErrorOf([&] {
                  Defs.FindIndexForFields({{"A"}, {}, {""}}, Fields, 0);
              }),
              VDBError::FindIndexAscDescLength);
    EXPECT_EQ(NativeErrorOf([&] {
                  Defs.FindIndexForFields({{"A"}, {""}, {}}, Fields, 0);
              }),
              VDBError::FindIndexCaseLength);
    TVDBIndexDef Def;
    EXPECT_EQ(NativeErrorOf([&] {
                  Def.SetColumns({{"A"}, {}, {""}});
              }),
              VDBError::SetColumnsDescLength);
}

TEST(ConstraintDefStream, WritesTheGoldenBytesOfEveryKind) {
    TVDBConstraintDefs Defs;
    TVDBConstraintDefNotNull& NotNull = Defs.AddNotNull();
    NotNull.Name = "NN";
    NotNull.TableName = "T";
    NotNull.TargetName = "A";
    NotNull.TargetObjectID = 3;
    TVDBConstraintDefCheck& Check = Defs.AddCheck();
    Check.TargetName = "B";
    Check.MinValue.SetAsInteger(1);
    TVDBConstraintDefUnique& Unique = Defs.AddUnique();
    Unique.Name = "U";
    Unique.TargetName = "IX";
    Unique.KeyColumns.push_back({"A", 3});
    Defs.AddPrimaryKey();

    TVDBMemoryStream Stream;
    Defs.SaveToStream(Stream);
    // An empty name still takes room in the sized forms: 01 00 where the prefix is a byte, 01 00
    // 00 00 00 where it is an i32. The check's lower bound is 07 00, a length of 4 and the value
    // 1, and its unset upper bound is 00 ff.
    EXPECT_EQ(HexOf(Stream),
              "04 00 00 00 "
              // not null: kind, head (ObjectID 0), three IDs, three names
              "03 02 4e 4e 00 00 00 00 00 00 00 00 00 00 00 00 03 00 00 00 "
              "01 00 02 01 54 02 01 41 "
              // check: bounds follow in the value form
              "04 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
              "01 00 01 00 02 01 42 07 00 04 00 00 00 01 00 00 00 00 ff "
              // unique: head (ObjectID -1), IDs, int-sized names, one column
              "02 01 55 ff ff ff ff 00 00 00 00 00 00 00 00 00 00 00 00 "
              "01 00 00 00 00 01 00 00 00 00 03 00 00 00 02 49 58 "
              "01 00 00 00 03 00 00 00 02 00 00 00 01 41 "
              // primary key: kind 0, empty
              "00 00 ff ff ff ff 00 00 00 00 00 00 00 00 00 00 00 00 "
              "01 00 00 00 00 01 00 00 00 00 01 00 00 00 00 00 00 00 00");

    Stream.SetPosition(0);
    TVDBConstraintDefs Read;
    Read.LoadFromStream(Stream);
    ASSERT_EQ(Read.GetCount(), 4);
    EXPECT_EQ(Read.GetConstraintDef(0).ObjectID, 0);
    EXPECT_EQ(Read.GetConstraintDef(0).TargetObjectID, 3);
    EXPECT_EQ(Read.GetConstraintDef(0).TableName, "T");
    // The cast to a reference throws if the object is of another class, so it also proves that
    // loading created the right class for the kind.
    const auto& ReadCheck = dynamic_cast<const TVDBConstraintDefCheck&>(Read.GetConstraintDef(1));
    EXPECT_EQ(ReadCheck.MinValue.GetAsInteger(), 1);
    EXPECT_TRUE(ReadCheck.MaxValue.IsNull());
    const auto& ReadUnique = dynamic_cast<const TVDBConstraintDefUnique&>(Read.GetConstraintDef(2));
    EXPECT_EQ(ReadUnique.ObjectID, -1);
    ASSERT_EQ(ReadUnique.KeyColumns.size(), 1u);
    EXPECT_EQ(ReadUnique.KeyColumns[0].FieldName, "A");
    EXPECT_EQ(ReadUnique.KeyColumns[0].FieldObjectID, 3);
    EXPECT_EQ(Read.GetConstraintDef(3).ConstraintKind, ConstraintPrimaryKey);
    EXPECT_NE(dynamic_cast<const TVDBConstraintDefPrimary*>(&Read.GetConstraintDef(3)), nullptr);
}

TEST(ConstraintDefStream, RefusesUnknownKindsAndNamesWhoseTwoLengthsDisagree) {
    // The kinds in use are 0, 2, 3 and 4, so 1 and 5 lie inside and just above that range. The
    // byte-sized name has prefix 3 but length 1, which is found at the length and raises the
    // second code. The int-sized one has prefix 2d 01, or 301, and is refused at the prefix with
    // the first code.
    ExpectRefused<TVDBConstraintDefs>({
        {"kind 1", "01 00 00 00 01", VDBError::UnknownConstraintType},
        {"kind 5", "01 00 00 00 05", VDBError::UnknownConstraintType},
        {"byte-sized name, lengths disagree",
         "01 00 00 00 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 03 01 41", 10253},
        {"int-sized name of 300 bytes",
         "01 00 00 00 02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 2d 01 00 00", 30305},
    });
}

TEST(ConstraintDefs, AssignCopiesEveryKindAndRefusesOthers) {
    TVDBConstraintDefs Source;
    Source.AddCheck().MaxValue.SetAsInteger(7);
    Source.AddPrimaryKey().KeyColumns.push_back({"A", 1});
    TVDBConstraintDefs Target;
    Target.Assign(Source);
    ASSERT_EQ(Target.GetCount(), 2);
    EXPECT_EQ(
        dynamic_cast<TVDBConstraintDefCheck&>(Target.GetConstraintDef(0)).MaxValue.GetAsInteger(),
        7);
    EXPECT_EQ(dynamic_cast<TVDBConstraintDefPrimary&>(Target.GetConstraintDef(1)).KeyColumns.size(),
              1u);

    // The object is still a check constraint; only its kind field changes. That Assign refuses it
    // shows that the copy goes by ConstraintKind and not by the class.
    Source.GetConstraintDef(0).ConstraintKind = 1;
    EXPECT_EQ(NativeErrorOf([&] { Target.Assign(Source); }), VDBError::DefsAssignUnknownConstraint);
}

TEST(ConstraintDefStream, ANameTooLongForItsFormIsRefusedInsteadOfWrapped) {
    TVDBConstraintDefs Defs;
    // 255 bytes fit a short or an int-sized name, but a not-null constraint stores the length plus
    // one in a single byte, and 256 would wrap to 0 there. The longest name this form takes is 254
    // bytes.
    Defs.AddNotNull().TableName = std::string(255, 'T');
    TVDBMemoryStream Stream;
    EXPECT_EQ(NativeErrorOf([&] { Defs.SaveToStream(Stream); }), 10245);
}

}  // namespace
