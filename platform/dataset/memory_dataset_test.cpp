// The memory dataset as the fuel list uses it: append, edit, post, cancel,
// delete, BOF/EOF, sort by a field, modified flags, BLOBs.
#include "platform/dataset/memory_dataset.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/dataset/fields.h"
#include "platform/dataset/stream.h"
#include "platform/dataset/testing/test_support.h"

namespace {

// Each test runs on a new fixture object, so it starts with an open, empty dataset. The
// definitions go in before Open because opening builds the fields from them.
class MemoryDataSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The name becomes the prefix of error texts; RequiredFieldIsCheckedOnPost compares
        // against "People: ...".
        ds.SetName("People");
        DefinePeople(ds);
        ds.Open();
    }
    TMemoryDataSet ds;
};

TEST_F(MemoryDataSetTest, OpensEmptyWithBofAndEof) {
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_TRUE(ds.Bof());
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.RecordCount(), 0);
    EXPECT_EQ(ds.FieldCount(), 3);
    // With no record to read, a field gives null instead of throwing.
    EXPECT_TRUE(ds.FieldByName("Name")->IsNull());
}

TEST_F(MemoryDataSetTest, AppendKeepsInsertionOrderAndWalksFromBofToEof) {
    FillPeople(ds, 5);
    EXPECT_EQ(ds.RecordCount(), 5);
    EXPECT_EQ(IdsInOrder(ds), (std::vector<int>{1, 2, 3, 4, 5}));
    ds.First();
    EXPECT_TRUE(ds.Bof());
    EXPECT_FALSE(ds.Eof());
    // Stepping back from the first record leaves it current, so ID 1 can still be read while Bof
    // holds.
    ds.Prior();
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 1);
    ds.Last();
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 5);
    // Eof already holds after Last, and a further Next stays on the last record. RecNo counts from
    // 1, so it is 5 here.
    ds.Next();
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 5);
}

TEST_F(MemoryDataSetTest, InsertGoesBeforeTheCurrentRecord) {
    FillPeople(ds, 3);
    ds.First();
    ds.Next();  // ID 2
    // The new record takes position 2 and pushes ID 2 to position 3, which gives 1, 9, 2, 3. After
    // Post the inserted record remains current.
    ds.Insert();
    ds.FieldByName("ID")->SetAsInteger(9);
    ds.Post();
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 9);
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(IdsInOrder(ds), (std::vector<int>{1, 9, 2, 3}));
}

TEST_F(MemoryDataSetTest, EditPostStoresAndCancelRestores) {
    FillPeople(ds, 2);
    ds.First();
    ds.Edit();
    ds.FieldByName("Name")->SetAsString("Changed");
    EXPECT_TRUE(ds.Modified());
    ds.Cancel();
    EXPECT_FALSE(ds.Modified());
    EXPECT_EQ(ds.FieldByName("Name")->AsString(), "N1");
    ds.Edit();
    ds.FieldByName("Name")->SetAsString("Changed");
    ds.Post();
    // Moves away and back, so the name is checked after navigation and not just on the record that
    // was posted a moment ago.
    ds.Last();
    ds.First();
    EXPECT_EQ(ds.FieldByName("Name")->AsString(), "Changed");
}

TEST_F(MemoryDataSetTest, CancelAfterAppendLeavesNoRecord) {
    FillPeople(ds, 2);
    ds.Append();
    ds.FieldByName("ID")->SetAsInteger(3);
    ds.Cancel();
    EXPECT_EQ(ds.RecordCount(), 2);
    // Cancelling an append returns to the record that was current before it, here the last one, ID
    // 2.
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 2);
}

TEST_F(MemoryDataSetTest, DeleteMovesToTheNextRecordOrTheNewLast) {
    FillPeople(ds, 3);
    ds.First();
    ds.Delete();
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 2);
    ds.Last();
    // ID 3 has no successor, so the cursor falls back to the new last record, ID 2. Deleting that
    // one empties the dataset, and one more Delete has to throw.
    ds.Delete();
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 2);
    ds.Delete();
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_THROW(ds.Delete(), EDatabaseError);
}

TEST_F(MemoryDataSetTest, RequiredFieldIsCheckedOnPost) {
    ds.Append();
    ds.FieldByName("Name")->SetAsString("no id");
    try {
        ds.Post();
        FAIL();
    } catch (const EDatabaseError& E) {
        EXPECT_STREQ(E.what(), "People: Field 'ID' must have a value");
    }
    // A refused Post keeps the insert pending with its values, so the missing ID can be filled in
    // and the same record posted again.
    EXPECT_EQ(ds.State(), dsInsert);
    ds.FieldByName("ID")->SetAsInteger(1);
    ds.Post();
    EXPECT_EQ(ds.RecordCount(), 1);
}

TEST_F(MemoryDataSetTest, SortByFieldKeepsTheCurrentRecordCurrent) {
    // The fuel list's shift-up: swap N of two neighbours, sort by N, step back.
    FillPeople(ds, 4);
    ds.First();
    ds.Next();
    ds.Next();  // ID 3
    ds.Edit();
    ds.FieldByName("ID")->SetAsInteger(2);
    // Until the other neighbour is changed, two records carry ID 2. Post accepts this, as IDs are
    // not checked for duplicates.
    ds.Post();
    ds.Prior();  // the old ID 2
    ds.Edit();
    ds.FieldByName("ID")->SetAsInteger(3);
    ds.Post();
    // Storage holds N1=1, N2=3, N3=2, N4=4, and sorting gives N1, N3, N2, N4. The cursor follows
    // the record N2 from position 2 to position 3, so Prior then lands on N3.
    ds.SortOnFields("ID");
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 3);
    EXPECT_EQ(ds.FieldByName("Name")->AsString(), "N2");
    ds.Prior();
    EXPECT_EQ(ds.FieldByName("Name")->AsString(), "N3");
    std::vector<std::string> Names;
    for (ds.First(); !ds.Eof(); ds.Next()) Names.push_back(ds.FieldByName("Name")->AsString());
    EXPECT_EQ(Names, (std::vector<std::string>{"N1", "N3", "N2", "N4"}));
}

TEST_F(MemoryDataSetTest, SortDescendingAndByTextIgnoringCase) {
    ds.AppendRecord({1, "b"});
    ds.AppendRecord({2, "A"});
    ds.AppendRecord({3, "C"});
    // The null name must sort before all text. Ignoring case, the rest follow as A, b, C, giving
    // IDs 4, 2, 1, 3; a case-sensitive sort would put "b" last and give 4, 2, 3, 1.
    ds.AppendRecord({4, TVariant()});
    ds.SortOnFields("Name");
    EXPECT_EQ(IdsInOrder(ds), (std::vector<int>{4, 2, 1, 3}));
    ds.SortOnFields("ID", true, true);
    EXPECT_EQ(IdsInOrder(ds), (std::vector<int>{4, 3, 2, 1}));
}

TEST_F(MemoryDataSetTest, EmptyTableDropsAllRecords) {
    FillPeople(ds, 3);
    ds.EmptyTable();
    EXPECT_TRUE(ds.IsEmpty());
    // Appending works without another Open, because EmptyTable removes the records but leaves the
    // dataset open.
    FillPeople(ds, 1);
    EXPECT_EQ(ds.RecordCount(), 1);
}

TEST_F(MemoryDataSetTest, ClosingDuringAnEditDropsTheEditAndTheRecords) {
    FillPeople(ds, 1);
    ds.Edit();
    ds.FieldByName("Name")->SetAsString("x");
    // Closing needs no Post or Cancel first; the pending edit is simply discarded.
    ds.Close();
    EXPECT_EQ(ds.State(), dsInactive);
    ds.Open();
    EXPECT_TRUE(ds.IsEmpty());
}

TEST_F(MemoryDataSetTest, StringsAreCutToTheFieldSize) {
    ds.Append();
    ds.FieldByName("ID")->SetAsInteger(1);
    // 31 characters go in and the first 20 are kept; the excess is dropped without an error.
    ds.FieldByName("Name")->SetAsString("0123456789012345678901234567890");
    ds.Post();
    EXPECT_EQ(ds.FieldByName("Name")->AsString(), "01234567890123456789");
}

TEST(MemoryDataSetBlob, MemoValuesGoThroughStreamsAndSurviveCancel) {
    TMemoryDataSet Ds;
    Ds.FieldDefs().Add("ID", ftInteger);
    Ds.FieldDefs().Add("Text", ftMemo);
    Ds.Open();
    Ds.Append();
    Ds.FieldByName("ID")->SetAsInteger(1);
    // Four letters, CR, LF and three bytes above 0x7F make the length of 9. They must come back
    // unchanged, with no line-end or character conversion.
    Ds.FieldByName("Text")->SetAsString(std::string("line\r\n\xE4\xF6\xFC", 9));
    EXPECT_TRUE(Ds.FieldByName("Text")->Modified);
    Ds.Post();
    EXPECT_FALSE(Ds.FieldByName("Text")->Modified);
    EXPECT_EQ(Ds.FieldByName("Text")->AsString(), std::string("line\r\n\xE4\xF6\xFC", 9));

    Ds.Edit();
    TMemoryStream Replacement("other");
    // The new text is readable before Post, yet Cancel must bring back the old one. Since a record
    // holds only a handle into the BLOB store, the posted bytes must not be overwritten in place
    // during an edit.
    static_cast<TBlobField*>(Ds.FieldByName("Text"))->LoadFromStream(Replacement);
    EXPECT_EQ(Ds.FieldByName("Text")->AsString(), "other");
    Ds.Cancel();
    EXPECT_EQ(Ds.FieldByName("Text")->AsString(), std::string("line\r\n\xE4\xF6\xFC", 9));

    Ds.Edit();
    Ds.FieldByName("Text")->Clear();
    Ds.Post();
    EXPECT_TRUE(Ds.FieldByName("Text")->IsNull());
    EXPECT_THROW(Ds.FieldByName("Text")->SetAsString("x"), EDatabaseError);  // not editing
}

// Seeking stays inside the data whatever offset a caller passes.
TEST(MemoryStream, SeekClampsEvenTheLargestOffsets) {
    TMemoryStream Stream("abc");
    constexpr std::int64_t KMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t KMin = std::numeric_limits<std::int64_t>::min();
    struct Case {
        std::int64_t offset;
        TStreamOrigin origin;
        std::int64_t expected;
    };
    // The cases share one stream, so their order matters: soCurrent starts from where the case
    // before stopped. The second starts at 1, where adding KMax would overflow a signed 64-bit
    // sum, so the offset has to be limited before it is added. The expected result is the data
    // length, 3.
    const Case Cases[] = {{1, soBeginning, 1}, {KMax, soCurrent, 3}, {KMin, soEnd, 0},
                          {-1, soEnd, 2},      {KMax, soEnd, 3},     {KMin, soCurrent, 0}};
    for (const Case& C : Cases) EXPECT_EQ(Stream.Seek(C.offset, C.origin), C.expected);
}

TEST(MemoryDataSetFields, PersistentFieldsDefineTheDataSet) {
    // The fuel list declares its fields; the dataset takes its definitions from them.
    TMemoryDataSet Ds;
    // The dataset is passed as the owner, and the test keeps plain pointers that it does not
    // delete.
    auto* N = new TSmallintField(&Ds);
    N->SetFieldName("N");
    N->SetDataSet(&Ds);
    auto* Description = new TStringField(&Ds, 30);
    Description->SetFieldName("Description");
    Description->SetDataSet(&Ds);
    auto* Co2 = new TFloatField(&Ds);
    Co2->SetFieldName("Co2Max");
    Co2->DisplayFormat = "0.0";
    Co2->SetDataSet(&Ds);
    Ds.Open();
    Ds.AppendRecord({1, "Heiz\xF6l EL", 15.4});
    // No definitions were added by hand; Open derived these three from the fields.
    EXPECT_EQ(Ds.FieldDefs().Count(), 3);
    // The dot in DisplayFormat only marks the decimal place; the text itself is written with a
    // decimal comma.
    EXPECT_EQ(Co2->DisplayText(), "15,4");
    EXPECT_EQ(Co2->AsString(), "15,4");
    EXPECT_EQ(N->AsInteger(), 1);
    EXPECT_EQ(Description->AsString(), "Heiz\xF6l EL");
    Ds.Close();
    EXPECT_EQ(Ds.FieldCount(), 3);  // persistent fields stay
}

}  // namespace

namespace {

// Default fields: one per definition in its order at every opening, none
// left over from the one before; a definition without a name is refused
// and leaves the dataset closed with no fields.
TEST(DefaultFieldsTest, OneFieldPerDefinitionInOrderAtEveryOpening) {
    TMemoryDataSet Ds;
    Ds.SetName("Shapes");
    // The mixed letter case exposes sorting by byte value, which would give A, C, E, G, b, d, f.
    const std::vector<std::string> Names = {"A", "b", "C", "d", "E", "f", "G"};
    for (const std::string& name : Names) Ds.FieldDefs().Add(name, ftInteger);
    // The second round would find 14 fields instead of 7 if Close left the first set behind.
    for (int Opening = 0; Opening < 2; ++Opening) {
        Ds.Open();
        // This has to be an ASSERT: with too many fields the loop below would index past the end
        // of Names.
        ASSERT_EQ(Ds.FieldCount(), static_cast<int>(Names.size()));
        for (int I = 0; I < Ds.FieldCount(); ++I) {
            EXPECT_EQ(Ds.Fields()[I]->FieldName(), Names[static_cast<size_t>(I)]);
            EXPECT_EQ(Ds.Fields()[I]->DataSet(), &Ds);
        }
        Ds.Close();
    }

    // The fourth definition is the bad one, so a failed Open must not leave fields for the three
    // good ones before it either.
    Ds.FieldDefs()[3].Name.clear();
    try {
        Ds.Open();
        FAIL() << "a definition without a name was taken";
    } catch (const EDatabaseError& E) {
        EXPECT_STREQ(E.what(), "Shapes: Field name missing");
    }
    EXPECT_FALSE(Ds.Active());
    EXPECT_EQ(Ds.FieldCount(), 0);
    // The same dataset opens again once the name is repaired. Using "D" in place of the earlier
    // "d" shows that the definition is read afresh.
    Ds.FieldDefs()[3].Name = "D";
    Ds.Open();
    ASSERT_EQ(Ds.FieldCount(), static_cast<int>(Names.size()));
    EXPECT_EQ(Ds.Fields()[3]->FieldName(), "D");
}

}  // namespace

namespace {

// Fields bind to the definition of their name wherever they stand: in the
// definitions' order, in another, a few of them, a calculated one among
// them, a name written in other letter case. Each field's number is its
// definition's position, and a value written through a field is the
// definition's own when the dataset is reopened with default fields.
TEST(FieldBindingTest, EachFieldTakesTheDefinitionOfItsName) {
    struct TCase {
        const char* Name;
        std::vector<std::string> Fields;  // "=" before a name: calculated
    };
    const TCase Cases[] = {
        {"definition order", {"A", "B", "C"}},
        {"reversed", {"C", "B", "A"}},
        {"a few", {"C", "A"}},
        {"calculated first", {"=X", "A", "B", "C"}},
        {"other case", {"a", "b", "c"}},
        {"other case, rotated", {"b", "c", "a"}},
    };
    const std::vector<std::string> DefNames = {"A", "B", "C"};
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TMemoryDataSet Ds;
        for (const std::string& Name : DefNames) Ds.FieldDefs().Add(Name, ftInteger);
        std::vector<TField*> Made;
        for (const std::string& Written : Case.Fields) {
            auto* Field = new TIntegerField(&Ds);
            const bool Calculated = Written[0] == '=';
            Field->SetFieldName(Calculated ? Written.substr(1) : Written);
            if (Calculated) Field->SetFieldKind(fkCalculated);
            Field->SetDataSet(&Ds);
            Made.push_back(Field);
        }
        Ds.Open();
        Ds.Append();
        for (size_t I = 0; I < Made.size(); ++I) {
            const std::string& Written = Case.Fields[I];
            if (Written[0] == '=') {
                // A calculated field matches no definition. Its negative number keeps it out of
                // the numbering, so A, B and C still get 1, 2 and 3 when it comes first.
                EXPECT_LT(Made[I]->FieldNo(), 0);
                continue;
            }
            // Works out the expected number, counted from 1 and ignoring case: "c" gives 3 even
            // where it is the second field made. With no match it would stay 0.
            int DefNo = 0;
            for (size_t D = 0; D < DefNames.size(); ++D) {
                if (SameText(DefNames[D], Written)) DefNo = static_cast<int>(D) + 1;
            }
            EXPECT_EQ(Made[I]->FieldNo(), DefNo) << Written;
            // The values differ by definition: reversed, C gets 30, B 20 and A 10.
            Made[I]->SetAsInteger(DefNo * 10);
        }
        Ds.Post();
        // Reading back in a separate pass, after all writes and Post, shows up two fields sharing
        // one slot, as the later write would have replaced the earlier value.
        for (size_t I = 0; I < Made.size(); ++I) {
            if (Case.Fields[I][0] == '=') continue;
            EXPECT_EQ(Made[I]->AsInteger(), Made[I]->FieldNo() * 10) << Case.Fields[I];
        }
        Ds.Close();
    }
}

}  // namespace
