/*
 * Checks the conversions by building small structures in memory, sending them from one form to
 * another and comparing what arrives, without opening a table. What a real table would supply,
 * such as object IDs and field numbers, the tests set by hand between the way to the engine and
 * the way back. Errors are compared by their native number, so a renumbered constant shows up
 * here. Besides round trips, the tests cover reading into a list that is already filled, leaving
 * out temporary indexes, and the small text and number helpers.
 */
#include "db/components/local/definition_conversions.h"

#include <gtest/gtest.h>

#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/foundation/values/data_types.h"
#include "db/storage/table/constraint_manager.h"
#include "platform/dataset/database_error.h"

namespace {

TVDBIndexDef& IndexOn(const std::string& Name, std::vector<std::string> Fields, bool Primary,
                      bool Unique) {
    // Static so that the returned reference outlives the call. The list is shared by the tests and
    // only grows, so callers use the result at once or copy it, and nothing may depend on its
    // count.
    static TVDBIndexDefs Made;
    TVDBIndexDef& Def = Made.Add();
    Def.Name = Name;
    Def.Primary = Primary;
    Def.Unique = Unique;
    Def.SetColumnCount(static_cast<int32_t>(Fields.size()));
    for (size_t I = 0; I < Fields.size(); ++I) {
        Def.GetColumn(static_cast<int32_t>(I)).FieldName = Fields[I];
    }
    return Def;
}

TEST(DefinitionConversionsTest, KeyConstraintsAreNamedAfterTheirColumns) {
    TVDBConstraintDefs Defs;
    // The index is flagged both primary and unique, and the primary flag decides the prefix:
    // "C_PK" followed by "$" and each column name, in column order.
    const TVDBConstraintDefUnique* Primary =
        IndexDefToKeyConstraint(IndexOn("PK", {"ID", "Nr"}, true, true), Defs);
    ASSERT_NE(Primary, nullptr);
    EXPECT_EQ(Primary->Name, "C_PK$ID$Nr");
    EXPECT_EQ(Primary->TargetName, "PK");
    const TVDBConstraintDefUnique* Unique =
        IndexDefToKeyConstraint(IndexOn("ByCode", {"Code"}, false, true), Defs);
    ASSERT_NE(Unique, nullptr);
    EXPECT_EQ(Unique->Name, "C_Unique$Code");
    // An index with neither flag yields no constraint, which the null result reports.
    EXPECT_EQ(IndexDefToKeyConstraint(IndexOn("Plain", {"Code"}, false, false), Defs), nullptr);
}

TEST(DefinitionConversionsTest, BuildsAnEngineIndexFromTextsAndBack) {
    TFieldDefs Fields;
    Fields.Add("A", ftInteger);
    Fields.Add("B", ftString, 40);
    TVDBIndexDef Index;
    // One call covers several rules: a comma as separator, a descending name in the other letter
    // case, and a single size for two columns.
    BuildEngineIndexDef(Index, "AB", "A,B", 0, false, "b", "", "30", Fields);
    ASSERT_EQ(Index.GetColumnCount(), 2);
    EXPECT_EQ(Index.GetColumn(0).FieldName, "A");
    EXPECT_EQ(Index.GetColumn(0).MaxIndexedSize, 30);
    EXPECT_FALSE(Index.GetColumn(0).Descending);
    // The size text has no second entry, so B gets DefaultMaxIndexedSize.
    EXPECT_EQ(Index.GetColumn(1).MaxIndexedSize, 20);
    EXPECT_TRUE(Index.GetColumn(1).Descending);

    TVDBAdvIndexDef Adv;
    EngineIndexDefToAdvIndexDef(Index, Adv);
    // The names come back joined by semicolons and in the spelling of the field list: "B",
    // although the descending list said "b".
    EXPECT_EQ(Adv.Fields, "A;B");
    EXPECT_EQ(Adv.DescFields, "B");
    EXPECT_EQ(Adv.MaxIndexedSizes, "30;20");
    EXPECT_EQ(Adv.Options, 0u);

    EXPECT_EQ(
        NativeErrorOf([&] { BuildEngineIndexDef(Index, "", "A", 0, false, "", "", "", Fields); }),
        20048);
    EXPECT_EQ(
        NativeErrorOf([&] { BuildEngineIndexDef(Index, "X", "", 0, false, "", "", "", Fields); }),
        20049);
    // Name and field list are both present here, so the failure comes from the lookup in Fields,
    // which has A and B but no C.
    EXPECT_EQ(
        NativeErrorOf([&] { BuildEngineIndexDef(Index, "X", "C", 0, false, "", "", "", Fields); }),
        20050);
    // A malformed size raises the framework's EDatabaseError, so it is checked by type rather than
    // by native number.
    EXPECT_THROW(BuildEngineIndexDef(Index, "X", "A", 0, false, "", "", "3x", Fields),
                 EDatabaseError);
}

TEST(DefinitionConversionsTest, SkippingTemporaryIndexesGoesByFlagAndByName) {
    TVDBAdvIndexDefs Source;
    Source.AddIndexDef().Name = "ByName";
    // The Temporary flag stays false here, so only the name can exclude this index; the next one
    // has a harmless name and is excluded by its flag.
    Source.AddIndexDef().Name = "TEMPORARY_INDEX_123";
    TVDBAdvIndexDef& Flagged = Source.AddIndexDef();
    Flagged.Name = "Sort";
    Flagged.Temporary = true;
    TVDBAdvIndexDefs Kept;
    Kept.Assign(Source, true);
    ASSERT_EQ(Kept.GetCount(), 1);
    EXPECT_EQ(Kept.GetItem(0).Name, "ByName");
    // Assigned into a list that already holds one definition: a count of 3 rather than 4 shows
    // that the old content is cleared first.
    Kept.Assign(Source, false);
    EXPECT_EQ(Kept.GetCount(), 3);
}

TEST(DefinitionConversionsTest, ExtendedFieldsGoToTheEngineWithTheirConstraintsAndBack) {
    TVDBAdvFieldDefs Adv;
    TVDBAdvFieldDef& Id = Adv.AddFieldDef();
    Id.Name = "ID";
    Id.DataType = adtAutoIncInteger;
    Id.Required = true;
    TVDBAdvFieldDef& Name = Adv.AddFieldDef();
    Name.Name = "Name";
    Name.DataType = adtString;
    Name.Size = 30;
    // Only the lower bound is set, which must be enough to produce a check.
    Name.MinValue.SetAsString("A");
    TVDBAdvFieldDef& Memo = Adv.AddFieldDef();
    Memo.Name = "Memo";
    Memo.DataType = adtMemo;
    // Zero is replaced by the default block size on the way to the engine, while algorithm 7,
    // which is not a known one, is replaced on the way back.
    Memo.BlobBlockSize = 0;
    Memo.BlobCompressionAlgorithm = 7;

    TVDBIndexDefs Indexes;
    Indexes.Add().Assign(IndexOn("PK", {"ID"}, true, true));
    TVDBFieldDefs Engine;
    TVDBConstraintDefs Constraints;
    AdvFieldDefsToEngineFieldDefs(Adv, Engine, Indexes, false, Constraints);
    ASSERT_EQ(Engine.GetCount(), 3);
    EXPECT_EQ(Engine.GetFieldDef(2).BlobBlockSize, 102400);
    ASSERT_EQ(Constraints.GetCount(), 3);  // not null ID, check Name, primary key
    TVDBFieldDefs NoChecks;
    TVDBConstraintDefs KeysOnly;
    AdvFieldDefsToEngineFieldDefs(Adv, NoChecks, Indexes, true, KeysOnly);
    // Without field constraints only the primary key taken from Indexes remains, so 3 becomes 1.
    EXPECT_EQ(KeysOnly.GetCount(), 1);

    // Back, as a cursor sees a table: object IDs resolved, visible fields
    // numbered after the table's.
    for (int32_t I = 0; I < Engine.GetCount(); ++I) {
        // The IDs start at 10 so that they cannot be mistaken for positions: ID 10 is field 0, 11
        // is field 1 and 12 is field 2.
        Engine.GetFieldDef(I).ObjectID = 10 + I;
        Engine.GetFieldDef(I).FieldNo = I;
    }
    // Relies on the order in which the constraints were made: 0 is the NOT NULL of ID and 1 the
    // CHECK of Name. The primary key at 2 needs no target, as the way back skips it before any
    // lookup.
    static_cast<TVDBConstraintDef&>(Constraints.GetDef(0)).TargetObjectID = 10;
    static_cast<TVDBConstraintDef&>(Constraints.GetDef(1)).TargetObjectID = 11;
    TVDBAdvFieldDefs Back;
    // The same list serves as visible fields and as table fields, as for a cursor that shows the
    // whole table in its own order.
    EngineFieldDefsToAdvFieldDefs(Engine, Engine, Constraints, Back);
    ASSERT_EQ(Back.GetCount(), 3);
    EXPECT_TRUE(Back.GetItem(0).Required);
    EXPECT_EQ(Back.GetItem(0).FieldID, 10);
    EXPECT_EQ(Back.GetItem(1).MinValue.GetAsString(), "A");
    // The bound that was never set must come back as null, not as an empty text.
    EXPECT_TRUE(Back.GetItem(1).MaxValue.IsNull());
    EXPECT_EQ(Back.GetItem(2).BlobCompressionAlgorithm, 0);

    // An AUTOINC field's not-null constraint makes no required framework field.
    TFieldDefs Platform;
    EngineFieldDefsToFieldDefs(Engine, Constraints, Platform);
    ASSERT_EQ(Platform.Count(), 3);
    EXPECT_EQ(Platform[0].DataType, ftAutoInc);
    EXPECT_FALSE(Platform[0].Required);
    EXPECT_EQ(Platform[1].Size, 30);
    EXPECT_EQ(Platform[2].Size, 0);

    // No field has object ID 99, and the constraint is a CHECK, so the error is 30031 and not
    // 30032, the one for NOT NULL.
    static_cast<TVDBConstraintDef&>(Constraints.GetDef(1)).TargetObjectID = 99;
    EXPECT_EQ(
        NativeErrorOf([&] { EngineFieldDefsToAdvFieldDefs(Engine, Engine, Constraints, Back); }),
        30031);
}

// Every member of an extended definition, for comparing two whole.
std::string Described(const TVDBAdvFieldDef& Def) {
    // A null is described with its data type, so two nulls of different types count as different.
    // A leftover type from an old bound would be noticed that way.
    auto Value = [](const TVDBVariant& V) {
        return V.IsNull() ? std::string("null:") + std::to_string(V.GetDataType())
                          : V.GetAsString();
    };
    return Def.Name + "|" + std::to_string(Def.FieldID) + "|" + std::to_string(Def.DataType) +
           "|" + std::to_string(Def.Required) + "|" + std::to_string(Def.Size) + "|" +
           Value(Def.DefaultValue) + "|" + Value(Def.MinValue) + "|" + Value(Def.MaxValue) + "|" +
           std::to_string(Def.AutoincIncrement) + "|" + std::to_string(Def.AutoincInitialValue) +
           "|" + std::to_string(Def.AutoincMinValue) + "|" + std::to_string(Def.AutoincMaxValue) +
           "|" + std::to_string(Def.AutoincCycled) + "|" +
           std::to_string(Def.BlobCompressionAlgorithm) + "|" +
           std::to_string(Def.BlobCompressionMode) + "|" + std::to_string(Def.BlobBlockSize);
}

// One text per definition, so a failed comparison prints the values of the definitions that
// differ.
std::vector<std::string> Described(const TVDBAdvFieldDefs& Defs) {
    std::vector<std::string> Lines;
    for (int32_t I = 0; I < Defs.GetCount(); ++I) Lines.push_back(Described(Defs.GetItem(I)));
    return Lines;
}

// A definition with no member at its default, as a list an opening reads
// back into may hold from before.
void FillStale(TVDBAdvFieldDef& Def, int32_t No) {
    // The number goes into the name and the field ID, which keeps the stale definitions distinct
    // from one another.
    Def.Name = "Stale" + std::to_string(No);
    Def.FieldID = 900 + No;
    Def.DataType = adtLargeInt;
    Def.Required = true;
    Def.Size = 77;
    Def.DefaultValue.SetAsString("old default");
    Def.MinValue.SetAsInteger(-5);
    Def.MaxValue.SetAsInteger(5);
    Def.AutoincIncrement = 3;
    Def.AutoincInitialValue = 4;
    Def.AutoincMinValue = 5;
    Def.AutoincMaxValue = 6;
    Def.AutoincCycled = true;
    Def.BlobCompressionAlgorithm = 2;
    Def.BlobCompressionMode = 9;
    Def.BlobBlockSize = 4096;
}

// Reading the engine's definitions back into a list that holds definitions
// already (fewer, as many or more, every member set) gives exactly what it
// gives into an empty list: nothing of the old ones stays.
TEST(DefinitionConversionsTest, ReadingBackIntoAFilledListLeavesNothingOfItsOldDefinitions) {
    TVDBFieldDefs Engine;
    // The explicit reference as return type is essential: without it the lambda would return a
    // copy, and the members set on its result below would never reach Engine.
    auto Add = [&Engine](const char* Name, uint8_t Type, int32_t Size) -> TVDBFieldDef& {
        TVDBFieldDef& Def = Engine.Add();
        Def.Name = Name;
        Def.SetDataType(Type, Size);
        return Def;
    };
    Add("ID", adtAutoIncInteger, 0).AutoincIncrement = 2;
    Add("Name", adtString, 30).DefaultValue.SetAsString("none");
    Add("Memo", adtMemo, 0).BlobCompressionMode = 1;
    Add("Key", adtGuid, 38);
    for (int32_t I = 0; I < Engine.GetCount(); ++I) {
        // The IDs run from 20 to 23, so target 21 below is Name and target 20 is ID.
        Engine.GetFieldDef(I).ObjectID = 20 + I;
        Engine.GetFieldDef(I).FieldNo = I;
    }
    TVDBConstraintDefs Constraints;
    Constraints.AddNotNull().TargetObjectID = 21;
    TVDBConstraintDefCheck& Check = Constraints.AddCheck();
    Check.TargetObjectID = 20;
    // MaxValue is left null on purpose: a stale upper bound of 5 in the filled list would
    // otherwise go unnoticed.
    Check.MinValue.SetAsInteger(1);

    TVDBAdvFieldDefs Fresh;
    EngineFieldDefsToAdvFieldDefs(Engine, Engine, Constraints, Fresh);
    ASSERT_EQ(Fresh.GetCount(), 4);
    // The two constraints hit different fields, so each assertion also shows that the other field
    // was left alone.
    EXPECT_TRUE(Fresh.GetItem(1).Required);
    EXPECT_FALSE(Fresh.GetItem(0).Required);
    EXPECT_EQ(Fresh.GetItem(0).MinValue.GetAsInteger(), 1);
    EXPECT_TRUE(Fresh.GetItem(1).MinValue.IsNull());
    // The key was defined with size 38, but a GUID carries no size in the extended form.
    EXPECT_EQ(Fresh.GetItem(3).Size, 0);

    // The engine has 4 fields, so 1 and 3 make the list grow, 4 keeps its length and 6 makes it
    // shrink.
    for (const int32_t Before : {1, 3, 4, 6}) {
        // Adds the starting count to a failure message, since the comparison is the same in every
        // round.
        SCOPED_TRACE(Before);
        TVDBAdvFieldDefs Filled;
        for (int32_t I = 0; I < Before; ++I) FillStale(Filled.AddFieldDef(), I);
        EngineFieldDefsToAdvFieldDefs(Engine, Engine, Constraints, Filled);
        EXPECT_EQ(Described(Filled), Described(Fresh));
    }
}

TEST(DefinitionConversionsTest, FrameworkDefinitionsRoundTrip) {
    TFieldDefs Fields;
    Fields.Add("Code", ftString, 12, true);
    Fields.Add("Count", ftInteger);
    TVDBAdvFieldDefs Adv;
    FieldDefsToAdvFieldDefs(Fields, Adv);
    EXPECT_EQ(Adv.GetItem(0).DataType, adtString);
    TFieldDefs Again;
    AdvFieldDefsToFieldDefs(Adv, Again);
    EXPECT_EQ(Again[0].Size, 12);
    EXPECT_TRUE(Again[0].Required);
    EXPECT_EQ(Again[1].DataType, ftInteger);
    TVDBFieldDefs Engine;
    // Converts directly from the framework to the engine, without the extended form in between.
    FieldDefsToEngineFieldDefs(Fields, Engine);
    EXPECT_EQ(Engine.GetFieldDef(0).AdvancedType, adtString);
    // Deletes by a name in other letter case. This has to follow the conversion into Again, which
    // needs both definitions.
    Adv.DeleteByName("code");
    EXPECT_EQ(Adv.GetCount(), 1);
    // The first deletion removed the only match, so the second one finds nothing and raises the
    // error.
    EXPECT_EQ(NativeErrorOf([&] { Adv.DeleteByName("Code"); }), 30349);

    TIndexDefs Indexes;
    TIndexDef& ByCode = Indexes.Add("ByCode", "Code", ixUnique);
    ByCode.DescFields = "Code";
    TVDBAdvIndexDefs AdvIndexes;
    IndexDefsToAdvIndexDefs(Indexes, AdvIndexes);
    TVDBIndexDefs EngineIndexes;
    // Fields is passed because every key column is looked up in it; it still has Code, although
    // the extended list has lost that field.
    AdvIndexDefsToEngineIndexDefs(AdvIndexes, EngineIndexes, Fields);
    EXPECT_TRUE(EngineIndexes.GetIndexDef(0).Unique);
    // The only option is ixUnique, so the descending order can come only from DescFields.
    EXPECT_TRUE(EngineIndexes.GetIndexDef(0).GetColumn(0).Descending);
    TIndexDefs IndexesAgain;
    AdvIndexDefsToIndexDefs(AdvIndexes, IndexesAgain);
    EXPECT_EQ(IndexesAgain[0].DescFields, "Code");
}

TEST(DefinitionConversionsTest, SmallRoutines) {
    std::string Text = "A,B;C";
    std::vector<std::string> Names;
    SplitIndexFieldList(&Names, Text);
    EXPECT_EQ(Text, "A;B;C");
    EXPECT_EQ(Names, (std::vector<std::string>{"A", "B", "C"}));
    // 1 and 3 are the edges of the accepted range, 0 and 4 lie just outside it, and 255 is the
    // largest value a uint8_t can hold.
    for (auto [In, Out] : {std::pair{0, 0}, {1, 1}, {3, 3}, {4, 0}, {255, 0}}) {
        EXPECT_EQ(NormalizeCompressionAlgorithm(static_cast<uint8_t>(In)), Out);
    }
    TFieldDefs Fields;
    Fields.Add("Name", ftString, 10);
    // The lookup ignores letter case, as the other name comparisons do.
    EXPECT_TRUE(FieldDefExists(Fields, "NAME"));
    EXPECT_FALSE(FieldDefExists(Fields, "Other"));
}

}  // namespace
