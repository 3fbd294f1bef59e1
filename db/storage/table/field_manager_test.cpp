// The record image and the field manager: layouts, equality of every data
// type, defaults, the AUTOINC counters and the dataset exchange.
#include "db/storage/table/field_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/foundation/streams/endian.h"
#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/foundation/values/data_types.h"
#include "db/storage/table/record_image.h"
#include "db/storage/table/table_errors.h"
#include "db/storage/testing/table_test_util.h"
#include "db/storage/testing/test_session.h"

namespace {

// A field manager over one field per entry of Types, offsets computed and
// counters initialised, with two record buffers.
class TFieldManagerTest : public ::testing::Test {
protected:
    void Build(std::initializer_list<std::pair<uint8_t, int32_t>> Types) {
        int32_t N = 0;
        for (const auto& [Type, Size] : Types) {
            TVDBFieldDef& Def =
                AddTestField(Manager.FieldDefs, "F" + std::to_string(N++), Type, Size);
            Def.ObjectID = 100 + N;
        }
        Manager.CalculateOffsets();
        Manager.InitAutoincValues();
        Buffer1 = NewBuffer();
        Buffer2 = NewBuffer();
    }
    std::vector<unsigned char> NewBuffer() const {
        std::vector<unsigned char> Buffer(
            static_cast<size_t>(Manager.FieldDefs.GetRecordBufferSize()), 0);
        for (int32_t I = 0; I < Manager.FieldDefs.GetCount(); ++I)
            SetFieldNull(Buffer.data(), I, true);
        return Buffer;
    }
    unsigned char* Field(std::vector<unsigned char>& Buffer, int32_t FieldNo) {
        return Buffer.data() + Manager.FieldDefs.GetFieldDef(FieldNo).BufferOffset;
    }
    int64_t Value(std::vector<unsigned char>& Buffer, int32_t FieldNo) {
        return LoadIntegerField(Field(Buffer, FieldNo),
                                Manager.FieldDefs.GetFieldDef(FieldNo).BaseType);
    }

    TVDBBaseFieldManager Manager{nullptr};
    TTestSession Session;
    std::vector<unsigned char> Buffer1, Buffer2;
};

TEST_F(TFieldManagerTest, StoredAndBufferFormsConvertBothWays) {
    Build({{adtInteger, 0}, {adtBlob, 0}, {adtString, 4}});
    StoreInt32(Field(Buffer1, 0), 77);
    std::memcpy(Field(Buffer1, 1), "REF123CACH", 10);
    std::memcpy(Field(Buffer1, 2), "abc", 4);
    for (int32_t I = 0; I < 3; ++I) SetFieldNull(Buffer1.data(), I, false);

    std::vector<unsigned char> Stored(static_cast<size_t>(Manager.FieldDefs.GetStoredRecordSize()),
                                      0xEE);
    Manager.RecordBufferToStored(Buffer1.data(), Stored.data());
    ASSERT_EQ(Stored.size(), 1u + 4 + 6 + 5);
    EXPECT_EQ(std::memcmp(Stored.data() + 5, "REF123", 6), 0);
    std::vector<unsigned char> Back(Buffer1.size(), 0xEE);
    Manager.StoredToRecordBuffer(Stored.data(), Back.data());
    EXPECT_EQ(LoadInt32(Field(Back, 0)), 77);
    // The BLOB cache part of the buffer is the table's, not the record's.
    EXPECT_EQ(std::memcmp(Field(Back, 1), "REF123\0\0\0\0", 10), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(Field(Back, 2)), "abc");
}

// A read writes every byte of the buffer form and nothing past it: each
// field's stored bytes, zeros behind a BLOB's reference, whatever the order
// of BLOB and other fields (runs of plain fields are copied in one go).
TEST_F(TFieldManagerTest, AReadWritesTheWholeBufferFormAndNothingPastIt) {
    const std::vector<std::vector<std::pair<uint8_t, int32_t>>> Layouts = {
        {{adtInteger, 0}, {adtString, 4}},
        {{adtBlob, 0}, {adtInteger, 0}, {adtString, 3}},
        {{adtInteger, 0}, {adtString, 3}, {adtMemo, 0}},
        {{adtBlob, 0}, {adtMemo, 0}, {adtLargeInt, 0}, {adtBlob, 0}},
        {{adtSmallInt, 0}, {adtBlob, 0}, {adtByte, 0}, {adtWideString, 2}, {adtMemo, 0}},
    };
    for (const auto& Layout : Layouts) {
        Manager.FieldDefs.Clear();
        int32_t N = 0;
        for (const auto& [Type, Size] : Layout)
            AddTestField(Manager.FieldDefs, "F" + std::to_string(N++), Type, Size);
        Manager.CalculateOffsets();
        SCOPED_TRACE(Layout.size());
        const auto Size = static_cast<size_t>(Manager.FieldDefs.GetRecordBufferSize());
        std::vector<unsigned char> Stored(
            static_cast<size_t>(Manager.FieldDefs.GetStoredRecordSize()));
        for (size_t I = 0; I < Stored.size(); ++I) Stored[I] = static_cast<unsigned char>(I + 1);
        std::vector<unsigned char> Read(Size + 8, 0xEE);
        Manager.StoredToRecordBuffer(Stored.data(), Read.data());
        // The expected bytes, field by field.
        std::vector<unsigned char> Expected(Size, 0);
        const auto Bitmap = static_cast<size_t>(NullBitmapSize(Manager.FieldDefs.GetCount()));
        std::memcpy(Expected.data(), Stored.data(), Bitmap);
        for (int32_t I = 0; I < Manager.FieldDefs.GetCount(); ++I) {
            const TVDBFieldDef& Def = Manager.FieldDefs.GetFieldDef(I);
            std::memcpy(Expected.data() + Def.BufferOffset, Stored.data() + Def.StoredOffset,
                        static_cast<size_t>(Def.StoredSize));
        }
        EXPECT_EQ(std::vector<unsigned char>(Read.begin(), Read.begin() + Size), Expected);
        EXPECT_EQ(std::vector<unsigned char>(Read.begin() + Size, Read.end()),
                  std::vector<unsigned char>(8, 0xEE));
    }
}

// Regression: equal records were decided by comparing every field like
// zero-terminated text, so an INTEGER 256 equalled 512 (both start with a
// zero byte) and another user's change went unnoticed.
TEST_F(TFieldManagerTest, RecordsDifferWhenAnyByteOfANonTextFieldDiffers) {
    struct TCase {
        uint8_t Type;
        int32_t Size;
    };
    const TCase Cases[] = {
        {adtShortInt, 0}, {adtSmallInt, 0},  {adtInteger, 0},  {adtLargeInt, 0}, {adtByte, 0},
        {adtWord, 0},     {adtCardinal, 0},  {adtAutoInc, 0},  {adtSingle, 0},   {adtFloat, 0},
        {adtExtended, 0}, {adtLogical, 0},   {adtCurrency, 0}, {adtDate, 0},     {adtTime, 0},
        {adtDateTime, 0}, {adtTimeStamp, 0}, {adtBytes, 4},    {adtVarBytes, 4}, {adtBlob, 0},
        {adtMemo, 0},     {adtWideMemo, 0},  {adtGraphic, 0},
    };
    for (const TCase& Case : Cases) {
        Manager.FieldDefs.Clear();
        Build({{Case.Type, Case.Size}});
        SetFieldNull(Buffer1.data(), 0, false);
        SetFieldNull(Buffer2.data(), 0, false);
        const int32_t Size = Manager.FieldDefs.GetFieldDef(0).StoredSize;
        EXPECT_TRUE(Manager.RecordBuffersEqual(Buffer1.data(), Buffer2.data())) << int(Case.Type);
        // Only the last stored byte differs; the first is zero in both.
        Field(Buffer2, 0)[Size - 1] = 1;
        EXPECT_FALSE(Manager.RecordBuffersEqual(Buffer1.data(), Buffer2.data())) << int(Case.Type);
    }
}

TEST_F(TFieldManagerTest, TextFieldsCompareUpToTheirTerminatorAndNullsIgnoreLeftovers) {
    Build({{adtString, 5}, {adtWideString, 3}, {adtChar, 3}, {adtGuid, 38}, {adtInteger, 0}});
    for (int32_t I = 0; I < 4; ++I) {
        SetFieldNull(Buffer1.data(), I, false);
        SetFieldNull(Buffer2.data(), I, false);
    }
    std::memcpy(Field(Buffer1, 0), "ab\0xy", 5);
    std::memcpy(Field(Buffer2, 0), "ab\0zz", 5);
    // UTF-16 "A": the zero high byte of a character is no terminator.
    std::memcpy(Field(Buffer1, 1), "A\0B\0\0\0x\0", 8);
    std::memcpy(Field(Buffer2, 1), "A\0B\0\0\0y\0", 8);
    // Field 4 is Null in both, with different leftovers.
    StoreInt32(Field(Buffer1, 4), 1);
    EXPECT_TRUE(Manager.RecordBuffersEqual(Buffer1.data(), Buffer2.data()));

    std::memcpy(Field(Buffer2, 1), "A\0C\0\0\0y\0", 8);
    EXPECT_FALSE(Manager.RecordBuffersEqual(Buffer1.data(), Buffer2.data()));
    std::memcpy(Field(Buffer2, 1), "A\0B\0\0\0y\0", 8);
    SetFieldNull(Buffer2.data(), 4, false);
    EXPECT_FALSE(Manager.RecordBuffersEqual(Buffer1.data(), Buffer2.data()));
}

TEST_F(TFieldManagerTest, AutoincCountersFollowTheirSettings) {
    struct TCase {
        const char* Name;
        int64_t Increment, Initial, Min, Max;
        bool Cycled;
        std::vector<int64_t> Values;  // then 20160 when RaisesAfter
        bool RaisesAfter;
    };
    const TCase Cases[] = {
        {"defaults", 1, 0, 0, INT64_MAX, false, {1, 2, 3}, false},
        {"step 0 acts as 1", 0, 0, 0, INT64_MAX, false, {1, 2}, false},
        {"step 5 from 10", 5, 10, 0, INT64_MAX, false, {15, 20}, false},
        {"maximum 3 cycling to 0", 1, 0, 0, 3, true, {1, 2, 3, 0, 1}, false},
        {"maximum 3 without cycling", 1, 0, 0, 3, false, {1, 2, 3}, true},
        {"maximum 0 means none", 1, 0, 0, 0, false, {1, 2}, false},
        {"the INTEGER type is a limit too",
         1,
         INT32_MAX - 2,
         0,
         0,
         false,
         {INT32_MAX - 1, INT32_MAX},
         true},
        {"64-bit counter at its end", 1, INT64_MAX - 1, 0, 0, false, {INT64_MAX}, true},
    };
    for (const TCase& Case : Cases) {
        Manager.FieldDefs.Clear();
        Build({{Case.Name[0] == '6' ? adtAutoIncLargeInt : adtAutoInc, 0}});
        TVDBFieldDef& Def = Manager.FieldDefs.GetFieldDef(0);
        Def.AutoincIncrement = Case.Increment;
        Def.AutoincInitialValue = Case.Initial;
        Def.AutoincMinValue = Case.Min;
        Def.AutoincMaxValue = Case.Max;
        Def.AutoincCycled = Case.Cycled;
        Manager.InitAutoincValues();
        for (int64_t Expected : Case.Values) {
            EXPECT_EQ(Manager.GetNextAutoincValue(0), Expected) << Case.Name;
        }
        if (Case.RaisesAfter) {
            const int64_t Before = Manager.LastAutoincValues[0];
            EXPECT_EQ(NativeErrorOf([&] { Manager.GetNextAutoincValue(0); }),
                      VDBError::AutoincMaxValueExceeded)
                << Case.Name;
            EXPECT_EQ(Manager.LastAutoincValues[0], Before) << Case.Name;
        }
    }
    EXPECT_EQ(NativeErrorOf([&] { Manager.GetNextAutoincValue(1); }),
              VDBError::AutoincFieldNotFound);
    Manager.LastAutoincValues.clear();
    EXPECT_EQ(NativeErrorOf([&] { Manager.GetNextAutoincValue(0); }),
              VDBError::AutoincCounterNotFound);
}

TEST_F(TFieldManagerTest, InsertsFillNullCountersAndGivenValuesPushThemForward) {
    Build({{adtAutoInc, 0}, {adtString, 3}});
    auto Insert = [&](const int64_t* Given) {
        std::vector<unsigned char> Record = NewBuffer();
        if (Given != nullptr) {
            StoreInt32(Field(Record, 0), static_cast<int32_t>(*Given));
            SetFieldNull(Record.data(), 0, false);
        }
        Manager.AssignAutoincValues(&Session, Record.data());
        EXPECT_FALSE(IsFieldNull(Record.data(), 0));
        return Value(Record, 0);
    };
    EXPECT_EQ(Insert(nullptr), 1);
    const int64_t Hundred = 100, Five = 5, MinusOne = -1;
    EXPECT_EQ(Insert(&Hundred), 100);
    EXPECT_EQ(Insert(nullptr), 101);
    EXPECT_EQ(Insert(&Five), 5);
    EXPECT_EQ(Insert(nullptr), 102);
    EXPECT_EQ(Manager.GetLastAutoincValue(&Session, 0), 102);
    // Regression: a given -1 was widened without its sign to 4294967295
    // and pushed the counter there.
    EXPECT_EQ(Insert(&MinusOne), -1);
    EXPECT_EQ(Insert(nullptr), 103);
}

// Reads and inserts ask whether a table has BLOB or AUTOINC fields from
// counts kept with the layout: they follow every change of the definitions,
// and a list changed without a new layout is counted afresh.
TEST_F(TFieldManagerTest, BlobAndCounterFieldsAreKnownAfterEveryDefinitionsChange) {
    struct TCase {
        const char* What;
        std::vector<std::pair<uint8_t, int32_t>> Types;
        bool Layout;  // the change ends in CalculateOffsets
        bool Blobs, Counters;
    };
    const TCase Cases[] = {
        {"plain fields", {{adtInteger, 0}, {adtString, 4}}, true, false, false},
        {"a BLOB field", {{adtInteger, 0}, {adtBlob, 0}}, true, true, false},
        {"a counter field", {{adtString, 4}, {adtAutoInc, 0}}, true, false, true},
        {"both", {{adtAutoInc, 0}, {adtBlob, 0}}, true, true, true},
        {"two BLOB fields among others",
         {{adtBlob, 0}, {adtString, 7}, {adtInteger, 0}, {adtMemo, 0}, {adtSmallInt, 0}},
         true,
         true,
         false},
        {"a BLOB field added without a layout",
         {{adtInteger, 0}, {adtBlob, 0}},
         false,
         true,
         false},
        {"a counter field added without a layout",
         {{adtInteger, 0}, {adtAutoInc, 0}},
         false,
         false,
         true},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.What);
        // Laid out first without the fields of the case.
        Manager.FieldDefs.Clear();
        AddTestField(Manager.FieldDefs, "Old", adtInteger, 0);
        Manager.CalculateOffsets();
        ASSERT_FALSE(Manager.HasBlobFields());
        ASSERT_FALSE(Manager.HasAutoincFields());
        if (Case.Layout) Manager.FieldDefs.Clear();
        int32_t N = 0;
        for (const auto& [Type, Size] : Case.Types) {
            AddTestField(Manager.FieldDefs, "F" + std::to_string(N++), Type, Size);
        }
        if (Case.Layout) Manager.CalculateOffsets();
        EXPECT_EQ(Manager.HasBlobFields(), Case.Blobs);
        EXPECT_EQ(Manager.HasAutoincFields(), Case.Counters);
        // Every record read releases its buffer's BLOB values at these
        // offsets: each BLOB field's, in field order, and no other.
        std::vector<int32_t> Expected;
        for (int32_t I = 0; I < Manager.FieldDefs.GetCount(); ++I) {
            const TVDBFieldDef& Def = Manager.FieldDefs.GetFieldDef(I);
            if (Def.IsBlob()) Expected.push_back(Def.BufferOffset);
        }
        std::vector<int32_t> Scratch;
        EXPECT_EQ(Manager.BlobBufferOffsets(Scratch), Expected);
    }
    // A table that gains a counter field numbers its new rows.
    Manager.FieldDefs.Clear();
    AddTestField(Manager.FieldDefs, "Old", adtInteger, 0);
    Manager.CalculateOffsets();
    Manager.InitAutoincValues();
    Manager.FieldDefs.Clear();
    AddTestField(Manager.FieldDefs, "N", adtAutoInc, 0);
    Manager.CalculateOffsets();
    Manager.InitAutoincValues();
    std::vector<unsigned char> Record = NewBuffer();
    Manager.AssignAutoincValues(&Session, Record.data());
    ASSERT_FALSE(IsFieldNull(Record.data(), 0));
    EXPECT_EQ(Value(Record, 0), 1);
}

// Regression: a generated value that the field's type cannot hold was
// stored cut to its low bytes, duplicating an earlier number.
TEST_F(TFieldManagerTest, AGeneratedValueBeyondTheFieldTypeFailsAndChangesNothing) {
    Build({{adtAutoIncByte, 0}, {adtAutoIncShortInt, 0}});
    Manager.LastAutoincValues = {10, 127};
    std::vector<unsigned char> Record = NewBuffer();
    EXPECT_EQ(NativeErrorOf([&] { Manager.AssignAutoincValues(&Session, Record.data()); }),
              VDBError::AutoincMaxValueExceeded);
    EXPECT_EQ(Manager.LastAutoincValues, (std::vector<int64_t>{10, 127}));
    EXPECT_TRUE(IsFieldNull(Record.data(), 0));
    EXPECT_EQ(Session.FindNamedObjectByID(101), nullptr);

    // An unsigned type keeps its top values positive.
    Manager.FieldDefs.Clear();
    Build({{adtAutoIncCardinal, 0}});
    StoreUInt32(Field(Buffer1, 0), UINT32_MAX);
    SetFieldNull(Buffer1.data(), 0, false);
    Manager.AssignAutoincValues(&Session, Buffer1.data());
    EXPECT_EQ(Manager.LastAutoincValues[0], int64_t{UINT32_MAX});
}

// A table of one counter takes its value without the copy of every counter
// the general way works on: the outcome of each insert (the field, its Null
// flag, the counter, the session's last value, the error) is the general
// way's, which a second counter that is always given a value below its own
// makes the table take. Null, values above, at and below the counter, the
// type's top, the step past it and a value below the type's range.
TEST(FieldManagerCounters, OneCounterTakesWhatTheGeneralWayTakes) {
    struct TTable {
        TVDBBaseFieldManager Manager{nullptr};
        TTestSession Session;
        explicit TTable(bool SecondCounter) {
            int32_t N = 0;
            for (const uint8_t Type : {adtString, adtAutoIncByte, adtInteger, adtAutoInc}) {
                if (Type == adtAutoInc && !SecondCounter) break;
                TVDBFieldDef& Def = AddTestField(Manager.FieldDefs, "F" + std::to_string(N), Type,
                                                 Type == adtString ? 3 : 0);
                Def.ObjectID = 100 + N++;
            }
            Manager.CalculateOffsets();
            Manager.InitAutoincValues();
        }
        // The insert's outcome, as text.
        std::string Insert(const int64_t* Given) {
            std::vector<unsigned char> Record(
                static_cast<size_t>(Manager.FieldDefs.GetRecordBufferSize()), 0);
            for (int32_t I = 0; I < Manager.FieldDefs.GetCount(); ++I) {
                SetFieldNull(Record.data(), I, true);
            }
            const TVDBFieldDef& Def = Manager.FieldDefs.GetFieldDef(1);
            if (Given != nullptr) {
                StoreIntegerField(Record.data() + Def.BufferOffset, Def.BaseType, *Given);
                SetFieldNull(Record.data(), 1, false);
            }
            if (Manager.FieldDefs.GetCount() > 3) {
                // Below the second counter's own value: it changes nothing.
                const TVDBFieldDef& Second = Manager.FieldDefs.GetFieldDef(3);
                StoreIntegerField(Record.data() + Second.BufferOffset, Second.BaseType, -5);
                SetFieldNull(Record.data(), 3, false);
            }
            int32_t Error = 0;
            try {
                Manager.AssignAutoincValues(&Session, Record.data());
            } catch (const EVDBException& E) {
                Error = E.NativeError;
            }
            const auto* Last = dynamic_cast<const TVDBSessionNamedObjectSequenceValue*>(
                Session.FindNamedObjectByID(Def.ObjectID));
            return std::to_string(Error) +
                   " null=" + std::to_string(IsFieldNull(Record.data(), 1)) + " field=" +
                   std::to_string(
                       LoadIntegerField(Record.data() + Def.BufferOffset, Def.BaseType)) +
                   " counter=" + std::to_string(Manager.LastAutoincValues[1]) +
                   " session=" + (Last != nullptr ? std::to_string(Last->Value) : "none");
        }
    };
    TTable One(false), General(true);
    ASSERT_EQ(One.Manager.FieldDefs.GetCount(), 3);
    ASSERT_EQ(General.Manager.FieldDefs.GetCount(), 4);
    const std::vector<std::optional<int64_t>> Steps = {
        std::nullopt, 7,   std::nullopt, 7, 3,           std::nullopt, 254, std::nullopt, 12,
        std::nullopt, 255, std::nullopt, 0, std::nullopt};
    for (size_t I = 0; I < Steps.size(); ++I) {
        SCOPED_TRACE(I);
        const int64_t* Given = Steps[I] ? &*Steps[I] : nullptr;
        const std::string Expected = General.Insert(Given);
        EXPECT_EQ(One.Insert(Given), Expected);
    }
    // The type's top was reached: the last Null failed on both, and
    // changed nothing.
    EXPECT_EQ(One.Manager.LastAutoincValues[1], 255);
    EXPECT_EQ(General.Manager.LastAutoincValues[1], 255);
}

TEST_F(TFieldManagerTest, LastValueComesFromTheSessionAndMultiUserSessionsNeedOne) {
    Build({{adtAutoInc, 0}, {adtInteger, 0}});
    Manager.LastAutoincValues[0] = 41;
    EXPECT_EQ(Manager.GetLastAutoincValue(&Session, 0), 41);
    EXPECT_EQ(Manager.GetLastAutoincValue(&Session, 1), 0);
    Session.MultiUser = true;
    EXPECT_EQ(NativeErrorOf([&] { Manager.GetLastAutoincValue(&Session, 0); }),
              VDBError::NoSequenceLastValue);
    EXPECT_EQ(Manager.NextAutoincValueForSession(&Session, 0), 42);
    Manager.GetNextAutoincValue(0);  // another session's insert
    EXPECT_EQ(Manager.GetLastAutoincValue(&Session, 0), 42);
    // Each later value of the session replaces its last one, also one that
    // another object with the field's ID stood for before.
    EXPECT_EQ(Manager.NextAutoincValueForSession(&Session, 0), 44);
    EXPECT_EQ(Manager.GetLastAutoincValue(&Session, 0), 44);
    const int32_t ID = Manager.FieldDefs.GetFieldDef(0).ObjectID;
    Session.AddNamedObject(std::make_unique<TVDBSessionNamedObject>(ID));
    Manager.UpdateAutoincValue(&Session, 0, 50);
    EXPECT_EQ(Manager.GetLastAutoincValue(&Session, 0), 50);
    EXPECT_EQ(Manager.NextAutoincValueForSession(&Session, 0), 51);
    EXPECT_EQ(Manager.GetLastAutoincValue(&Session, 0), 51);
}

TEST_F(TFieldManagerTest, CountersRoundTripThroughTheHeaderImageAndDamageIsRefused) {
    Build({{adtAutoInc, 0}, {adtInteger, 0}});
    Manager.LastAutoincValues = {-7, 0};
    std::vector<unsigned char> Image(40, 0);
    int32_t Offset = 3;
    Manager.SaveAutoincValues(Image.data(), 40, Offset);
    EXPECT_EQ(Offset, 3 + 4 + 16);
    Manager.LastAutoincValues.clear();
    Offset = 3;
    Manager.LoadAutoincValues(Image.data(), 40, Offset);
    EXPECT_EQ(Manager.LastAutoincValues, (std::vector<int64_t>{-7, 0}));

    StoreInt32(Image.data() + 3, 1000);
    Offset = 3;
    EXPECT_EQ(NativeErrorOf([&] { Manager.LoadAutoincValues(Image.data(), 40, Offset); }),
              VDBError::AutoincImageDamaged);
    EXPECT_EQ(Offset, 3);
    EXPECT_EQ(Manager.LastAutoincValues.size(), 2u);
}

// Regression: a default was copied with no size limit, past the field and
// the end of the record buffer.
TEST_F(TFieldManagerTest, DefaultsAreCutToTheFieldAndTerminated) {
    Build({{adtString, 3}, {adtSmallInt, 0}, {adtWideString, 2}, {adtInteger, 0}});
    TTestExpressionServices Services;  // plain texts, no expressions
    Manager.FieldDefs.GetFieldDef(0).DefaultValue.SetAsString("abcdefgh");
    Manager.FieldDefs.GetFieldDef(0).PrepareDefaultExpression();
    Manager.FieldDefs.GetFieldDef(1).DefaultValue.SetAsLargeInt(7);
    Manager.FieldDefs.GetFieldDef(2).DefaultValue.SetAsWideString(u"xyzw");
    Manager.FieldDefs.GetFieldDef(2).PrepareDefaultExpression();
    Buffer1.push_back(0xAB);  // a guard byte behind the record
    Manager.ApplyDefaultValues(&Session, Buffer1.data());
    EXPECT_EQ(std::memcmp(Field(Buffer1, 0), "abc\0", 4), 0);
    EXPECT_EQ(LoadInt16(Field(Buffer1, 1)), 7);
    EXPECT_EQ(std::memcmp(Field(Buffer1, 2), "x\0y\0\0\0", 6), 0);
    EXPECT_EQ(Buffer1.back(), 0xAB);
    EXPECT_FALSE(IsFieldNull(Buffer1.data(), 0));
    EXPECT_TRUE(IsFieldNull(Buffer1.data(), 3));
    EXPECT_EQ(Buffer1.back(), 0xAB);
}

TEST(FieldDefaults, ATextDefaultWithoutTheQueryLanguageIsAClearError) {
    TVDBFieldDef Def;
    Def.SetDataType(adtString, 10);
    Def.DefaultValue.SetAsString("NOW");
    EXPECT_EQ(NativeErrorOf([&] { Def.PrepareDefaultExpression(); }),
              VDBError::ExpressionServicesMissing);
    Def.DefaultValue.Clear(0);
    Def.DefaultValue.SetAsInteger(3);
    Def.PrepareDefaultExpression();
    EXPECT_EQ(Def.DefaultExpression, nullptr);
}

TEST_F(TFieldManagerTest, FieldDataExchangeWithTheDatasetLayer) {
    Build({{adtShortInt, 0}, {adtCardinal, 0}, {adtSingle, 0}, {adtString, 4}, {adtBlob, 0}});
    const int16_t Small = -5;
    unsigned char Source[8];
    StoreInt16(Source, Small);
    SetRecordFieldData(0, Manager.FieldDefs, Source, Buffer1.data());
    StoreInt64(Source, UINT32_MAX);
    SetRecordFieldData(1, Manager.FieldDefs, Source, Buffer1.data());
    StoreDouble(Source, 1.5);
    SetRecordFieldData(2, Manager.FieldDefs, Source, Buffer1.data());
    SetRecordFieldData(3, Manager.FieldDefs, "", Buffer1.data());

    unsigned char Dest[8] = {};
    EXPECT_TRUE(GetRecordFieldData(0, Manager.FieldDefs, Dest, Buffer1.data()));
    EXPECT_EQ(LoadInt16(Dest), -5);
    EXPECT_TRUE(GetRecordFieldData(1, Manager.FieldDefs, Dest, Buffer1.data()));
    EXPECT_EQ(LoadInt64(Dest), int64_t{UINT32_MAX});
    EXPECT_TRUE(GetRecordFieldData(2, Manager.FieldDefs, Dest, Buffer1.data()));
    EXPECT_EQ(LoadDouble(Dest), 1.5);
    // An empty text is stored as Null.
    EXPECT_FALSE(GetRecordFieldData(3, Manager.FieldDefs, Dest, Buffer1.data()));
    SetRecordFieldData(3, Manager.FieldDefs, "longer than four", Buffer1.data());
    EXPECT_STREQ(reinterpret_cast<const char*>(Field(Buffer1, 3)), "long");
    SetRecordFieldData(4, Manager.FieldDefs, "0123456789", Buffer1.data());
    EXPECT_TRUE(GetRecordFieldData(4, Manager.FieldDefs, nullptr, Buffer1.data()));
    SetRecordFieldData(0, Manager.FieldDefs, nullptr, Buffer1.data());
    EXPECT_FALSE(GetRecordFieldData(0, Manager.FieldDefs, Dest, Buffer1.data()));
}

// Regression: narrow integers the dataset reads through wider fields left
// the upper bytes of the field's buffer as they were, so an AUTOINCSMALLINT
// of 12 read as 131084.
TEST_F(TFieldManagerTest, NarrowIntegersFillTheWholeDatasetField) {
    struct TCase {
        uint8_t Type;
        int32_t Stored;
        int32_t DestSize;
    };
    const TCase Cases[] = {{adtByte, 200, 2},
                           {adtAutoIncShortInt, -3, 4},
                           {adtAutoIncSmallInt, -300, 4},
                           {adtAutoIncByte, 250, 4},
                           {adtAutoIncWord, 60000, 4}};
    Build({{adtByte, 0},
           {adtAutoIncShortInt, 0},
           {adtAutoIncSmallInt, 0},
           {adtAutoIncByte, 0},
           {adtAutoIncWord, 0}});
    int32_t FieldNo = 0;
    for (const TCase& Case : Cases) {
        unsigned char Source[8];
        StoreInt32(Source, Case.Stored);
        SetRecordFieldData(FieldNo, Manager.FieldDefs, Source, Buffer1.data());
        unsigned char Dest[8];
        std::memset(Dest, 0xAB, sizeof Dest);
        EXPECT_TRUE(GetRecordFieldData(FieldNo, Manager.FieldDefs, Dest, Buffer1.data()));
        const int32_t Read = Case.DestSize == 2 ? LoadUInt16(Dest) : LoadInt32(Dest);
        EXPECT_EQ(Read, Case.Stored) << "type " << int(Case.Type);
        ++FieldNo;
    }
}

// Regression: the null bit was read before the field number was checked,
// so a bad number read outside the bitmap.
TEST_F(TFieldManagerTest, FieldNumbersAreCheckedBeforeAnyByteIsRead) {
    Build({{adtInteger, 0}});
    unsigned char Dest[8];
    EXPECT_EQ(
        NativeErrorOf([&] { GetRecordFieldData(500, Manager.FieldDefs, Dest, Buffer1.data()); }),
        VDBError::GetFieldDataInvalidField);
    EXPECT_EQ(
        NativeErrorOf([&] { GetRecordFieldData(-1, Manager.FieldDefs, Dest, Buffer1.data()); }),
        VDBError::GetFieldDataInvalidField);
    EXPECT_EQ(NativeErrorOf([&] { GetRecordFieldData(0, Manager.FieldDefs, Dest, nullptr); }),
              VDBError::GetFieldDataNilBuffer);
    EXPECT_EQ(
        NativeErrorOf([&] { SetRecordFieldData(1, Manager.FieldDefs, Dest, Buffer1.data()); }),
        VDBError::SetFieldDataInvalidField);
}

TEST_F(TFieldManagerTest, BlobFieldsNeedABlockSize) {
    Build({{adtInteger, 0}});
    EXPECT_FALSE(Manager.CheckBlobFields());
    Manager.FieldDefs.Clear();
    Build({{adtInteger, 0}, {adtBlob, 0}, {adtMemo, 0}});
    Manager.FieldDefs.GetFieldDef(2).BlobBlockSize = 0;
    EXPECT_TRUE(Manager.CheckBlobFields());
    Manager.FieldDefs.GetFieldDef(1).BlobBlockSize = 0;
    EXPECT_EQ(NativeErrorOf([&] { Manager.CheckBlobFields(); }), VDBError::BlobBlockSizeZero);
}

TEST(RecordImage, BuffersEqualRefusesNilBuffers) {
    const char A[] = "ab";
    EXPECT_TRUE(BuffersEqual(A, "ab", 2));
    EXPECT_FALSE(BuffersEqual(A, "ac", 2));
    EXPECT_EQ(NativeErrorOf([&] { BuffersEqual(nullptr, A, 2); }), VDBError::BuffersEqualNil1);
    EXPECT_EQ(NativeErrorOf([&] { BuffersEqual(A, nullptr, 2); }), VDBError::BuffersEqualNil2);
}

}  // namespace
