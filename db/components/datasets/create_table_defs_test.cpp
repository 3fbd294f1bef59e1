/*
 * Tests the steps that prepare a table's extended definitions, plus the export options' defaults
 * and assignment. The definitions are built in memory and handed straight to the normalizing and
 * checking functions, so no table is created. Normalizing is judged by the changed definitions,
 * checking by the error code and the start of the message. The expression test installs the SQL
 * expression services for its one call and removes them again, because they are shared by the
 * whole process.
 */
#include "db/components/datasets/create_table_defs.h"

#include <gtest/gtest.h>

#include <string>

#include "db/components/datasets/export_to_sql_options.h"
#include "db/expr/sql_expression.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/values/data_types.h"

namespace {

// Returns a reference into the list. Tests hold several of these while adding more fields, so the
// list must not move its items as it grows.
TVDBAdvFieldDef& AddField(TVDBAdvFieldDefs& Defs, const std::string& Name, uint8_t Type,
                          int32_t Size = 0) {
    TVDBAdvFieldDef& Def = Defs.AddFieldDef();
    Def.Name = Name;
    Def.DataType = Type;
    Def.Size = Size;
    return Def;
}

// Gives 0 when the check passes, otherwise the native code of the error; an exception of another
// type goes through and fails the test.
int32_t CheckCode(const TVDBAdvFieldDefs& Defs) {
    try {
        CheckAdvFieldDefs(Defs, "T");
    } catch (const EVDBException& Error) {
        return Error.NativeError;
    }
    return 0;
}

TEST(NormalizeAdvFieldDefs, ValuesTakeTheFieldsTypeAndEmptyTextsBecomeNull) {
    TVDBAdvFieldDefs Defs;
    // An integer field with size 12 and text values: the size must fall to 0, "5" and "10" must
    // become integers, and the empty minimum must become Null.
    TVDBAdvFieldDef& Count = AddField(Defs, "Count", adtInteger, 12);
    Count.DefaultValue.SetAsString("5");
    Count.MinValue.SetAsString("");
    Count.MaxValue.SetAsString("10");
    TVDBAdvFieldDef& Name = AddField(Defs, "Name", adtString, 30);
    Name.DefaultValue.SetAsString("");
    TVDBAdvFieldDef& Key = AddField(Defs, "Key", adtGuid, 0);
    TVDBAdvFieldDef& Raw = AddField(Defs, "Raw", adtVarBytes, 8);
    // A memo has no size of its own in the definition, so 100 is reset to 0, unlike the 8 of the
    // byte array above.
    TVDBAdvFieldDef& Memo = AddField(Defs, "Memo", adtMemo, 100);

    NormalizeAdvFieldDefs(Defs);
    EXPECT_EQ(Count.DefaultValue.GetDataType(), btInteger);
    EXPECT_EQ(Count.DefaultValue.GetAsInteger(), 5);
    EXPECT_TRUE(Count.MinValue.IsNull());
    EXPECT_EQ(Count.MaxValue.GetDataType(), btInteger);
    EXPECT_EQ(Count.MaxValue.GetAsInteger(), 10);
    EXPECT_EQ(Count.Size, 0);
    EXPECT_TRUE(Name.DefaultValue.IsNull());
    EXPECT_EQ(Name.Size, 30);
    EXPECT_EQ(Key.Size, GuidFieldSize);
    EXPECT_EQ(Raw.Size, 8);
    EXPECT_EQ(Memo.Size, 0);
}

TEST(NormalizeAdvFieldDefs, ADefaultThatDoesNotFitTheTypeIsRefused) {
    TVDBAdvFieldDefs Defs;
    // "many" is no integer, so the cast to the field's base type raises.
    AddField(Defs, "Count", adtInteger).DefaultValue.SetAsString("many");
    EXPECT_ANY_THROW(NormalizeAdvFieldDefs(Defs));
}

TEST(NormalizeAdvFieldDefs, AnExpressionDefaultStaysText) {
    // With the services in place CURRENT_DATE is recognized as an expression; otherwise it would
    // be taken as plain text and cast to a date.
    InstallSQLExpressionServices();
    TVDBAdvFieldDefs Defs;
    TVDBAdvFieldDef& Day = AddField(Defs, "Day", adtDate);
    Day.DefaultValue.SetAsString("CURRENT_DATE");
    NormalizeAdvFieldDefs(Defs);
    // Removed before the expectations, so later tests start without the services.
    InstallExpressionServices(nullptr);
    EXPECT_EQ(Day.DefaultValue.GetAsString(), "CURRENT_DATE");
    EXPECT_TRUE(Day.DefaultValue.IsString());
}

TEST(CheckAdvFieldDefs, EachRuleHasItsCode) {
    // One field definition and the code its check must give, 0 meaning accepted.
    struct Case {
        const char* Name;
        uint8_t Type;
        int32_t Size;
        uint8_t Algorithm, Mode;
        int32_t Code;
    };
    // The compression rows cover both sides of the range: modes 0 and 10 are refused, 9 is
    // accepted, and mode 0 passes where the algorithm is 0.
    for (const Case& C :
         {Case{"A", adtString, 10, 0, 0, 0}, Case{"", adtInteger, 0, 0, 0, 30499},
          Case{"A", adtString, 0, 0, 0, 30453}, Case{"A", adtWideChar, -1, 0, 0, 30453},
          Case{"A", adtGuid, 0, 0, 0, 30453}, Case{"A", adtBytes, 0, 0, 0, 30453},
          Case{"A", adtVarBytes, 0, 0, 0, 30453}, Case{"A", adtInteger, 0, 0, 0, 0},
          Case{"A", adtBlob, 0, 1, 0, 20257}, Case{"A", adtMemo, 0, 2, 10, 20257},
          Case{"A", adtWideMemo, 0, 3, 9, 0}, Case{"A", adtGraphic, 0, 0, 0, 0}}) {
        TVDBAdvFieldDefs Defs;
        // A valid field goes first, so the check has to get past it to reach the one under test.
        AddField(Defs, "First", adtInteger);
        TVDBAdvFieldDef& Def = AddField(Defs, C.Name, C.Type, C.Size);
        Def.BlobCompressionAlgorithm = C.Algorithm;
        Def.BlobCompressionMode = C.Mode;
        EXPECT_EQ(CheckCode(Defs), C.Code) << "'" << C.Name << "' type " << int(C.Type);
    }
}

TEST(CheckAdvFieldDefs, MessagesNameTheTableAndTheField) {
    TVDBAdvFieldDefs Defs;
    AddField(Defs, "Code", adtString, 0);
    try {
        CheckAdvFieldDefs(Defs, "Anlagen");
        FAIL();
    } catch (const EVDBException& Error) {
        // A search backwards from position 0 can match only at the start, so this tests the
        // beginning of the message and allows more text after it.
        EXPECT_EQ(std::string(Error.what())
                      .rfind("Cannot create table 'Anlagen' with field: Code STRING(0)", 0),
                  0u)
            << Error.what();
    }
    // The same field now has a valid size but no name, so the missing name is its only fault.
    Defs.GetItem(0).Name.clear();
    Defs.GetItem(0).Size = 4;
    AddField(Defs, "Other", adtInteger);
    try {
        CheckAdvFieldDefs(Defs, "Anlagen");
        FAIL();
    } catch (const EVDBException& Error) {
        EXPECT_EQ(
            std::string(Error.what()).rfind("Missing field name. FieldNo=0, table 'Anlagen'", 0),
            0u)
            << Error.what();
    }
}

TEST(NormalizeIndexColumnSizes, OnlySizedFieldsKeepTheirKeyLength) {
    TVDBAdvFieldDefs Fields;
    AddField(Fields, "Name", adtString, 40);
    AddField(Fields, "ID", adtInteger);
    AddField(Fields, "Raw", adtBytes, 8);
    TFieldDefs Platform;
    Platform.Add("Name", ftString, 40);
    Platform.Add("ID", ftInteger);
    Platform.Add("Raw", ftBytes, 8);
    // Being in Platform lets the index conversion accept the field, while its absence from Fields
    // takes the path where no extended definition is found.
    Platform.Add("Loose", ftString, 10);  // known to the platform only

    TVDBAdvIndexDefs Indexes;
    struct Case {
        const char* Fields;
        const char* Sizes;
        const char* Expected;
    };
    // In the third case both sizes are replaced for different reasons: 0 is not positive, and 5
    // belongs to an integer field.
    const Case Cases[] = {{"Name;ID;Raw", "30;30;6", "30;20;6"},
                          {"Name;Raw", "", "20;20"},
                          {"Name;ID", "0;5", "20;20"},
                          {"Loose", "7", "7"}};
    for (const Case& C : Cases) {
        TVDBAdvIndexDef& Def = Indexes.AddIndexDef();
        Def.Name = std::string("ix") + C.Fields;
        Def.Fields = C.Fields;
        Def.MaxIndexedSizes = C.Sizes;
    }
    NormalizeIndexColumnSizes(Indexes, Fields, Platform);
    // Results are matched to the cases by position, as the indexes were added in the same order.
    for (int32_t I = 0; I < Indexes.GetCount(); ++I)
        EXPECT_EQ(Indexes.GetItem(I).MaxIndexedSizes, Cases[I].Expected) << Cases[I].Fields;
}

TEST(ExportToSqlOptions, DefaultsAndAssign) {
    TVDBExportToSqlOptions Options;
    EXPECT_TRUE(Options.Structure);
    EXPECT_TRUE(Options.AddDropTable);
    EXPECT_FALSE(Options.BlobSettings || Options.Data || Options.FieldNamesInInserts);
    TVDBExportToSqlOptions Other;
    Other.Structure = false;
    Other.Data = true;
    Other.FieldNamesInInserts = true;
    Options.Assign(Other);
    EXPECT_FALSE(Options.Structure);
    // Still true because Other kept its own default; Assign copies all five choices, not just the
    // changed ones.
    EXPECT_TRUE(Options.AddDropTable);
    EXPECT_TRUE(Options.Data && Options.FieldNamesInInserts);
}

}  // namespace
