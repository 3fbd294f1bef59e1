// Field references bound to a table cursor: every data type read from a
// record buffer, Null bits, memo texts through the cursor's BLOB access,
// lookups by table and visible field name, and filters over a cursor.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/foundation/errors/error_code_of_test_util.h"
#include "db/foundation/streams/memory_stream.h"
#include "db/foundation/values/data_types.h"
#include "db/sql/expr/expr_errors.h"
#include "db/sql/expr/expr_node_field.h"
#include "db/sql/expr/sql_expression.h"
#include "db/storage/table/blob_stream.h"
#include "db/storage/table/table_test_util.h"
#include "db/storage/table/testing/test_table.h"

namespace {

// Checks what a field node reads from a cursor's record, using one table that has a field for each
// entry of a type list plus three BLOB kinds. The fixture defines the fields, then opens a cursor
// over them and initialises its record. Tests put data in through the cursor or straight into a
// record buffer, then compare what a node or a parsed filter gives back. For memos, a cursor
// subclass serves texts from a map and checks which record buffer is current at each open and
// close.
struct TTypeCase {
    const char* Name;
    uint8_t AdvancedType;
    // Length for the character, byte and GUID fields; the other types pass 0. The GUID's 38 is its
    // text form, 36 characters plus two braces.
    int32_t Size;
    std::function<void(TVDBVariant&)> Set;
};

// One field of every data type a record holds in place.
const TTypeCase TypeCases[] = {
    {"FCHAR", adtChar, 8, [](TVDBVariant& V) { V.SetAsString("abc"); }},
    {"FSTRING", adtString, 20, [](TVDBVariant& V) { V.SetAsString("hello world"); }},
    {"FWCHAR", adtWideChar, 4, [](TVDBVariant& V) { V.SetAsWideString(u"\u00e9t\u00e9"); }},
    {"FWSTRING", adtWideString, 10, [](TVDBVariant& V) { V.SetAsWideString(u"wide"); }},
    {"FSHORT", adtShortInt, 0, [](TVDBVariant& V) { V.SetAsShortInt(-7); }},
    {"FSMALL", adtSmallInt, 0, [](TVDBVariant& V) { V.SetAsSmallInt(-300); }},
    {"FINT", adtInteger, 0, [](TVDBVariant& V) { V.SetAsInteger(-70000); }},
    {"FLARGE", adtLargeInt, 0, [](TVDBVariant& V) { V.SetAsLargeInt(int64_t{1} << 40); }},
    {"FBYTE", adtByte, 0, [](TVDBVariant& V) { V.SetAsByte(200); }},
    {"FWORD", adtWord, 0, [](TVDBVariant& V) { V.SetAsWord(60000); }},
    {"FCARD", adtCardinal, 0, [](TVDBVariant& V) { V.SetAsCardinal(4000000000u); }},
    {"FAUTO", adtAutoInc, 0, [](TVDBVariant& V) { V.SetAsInteger(17); }},
    {"FAUTOLARGE", adtAutoIncLargeInt, 0, [](TVDBVariant& V) { V.SetAsLargeInt(5); }},
    {"FSINGLE", adtSingle, 0, [](TVDBVariant& V) { V.SetAsSingle(1.5f); }},
    {"FFLOAT", adtFloat, 0, [](TVDBVariant& V) { V.SetAsDouble(-2.25); }},
    {"FEXT", adtExtended, 0, [](TVDBVariant& V) { V.SetAsExtended(3.125L); }},
    {"FBOOL", adtLogical, 0, [](TVDBVariant& V) { V.SetAsBoolean(true); }},
    {"FCURR", adtCurrency, 0, [](TVDBVariant& V) { V.SetAsCurrency(12.34); }},
    {"FDATE", adtDate, 0, [](TVDBVariant& V) { V.SetAsDateInt(738000); }},
    {"FTIME", adtTime, 0, [](TVDBVariant& V) { V.SetAsTimeInt(3600000); }},
    {"FDATETIME", adtDateTime, 0, [](TVDBVariant& V) { V.SetAsDateTime(45000.5); }},
    {"FSTAMP", adtTimeStamp, 0, [](TVDBVariant& V) { V.SetAsDateTime(45000.25); }},
    {"FBYTES", adtBytes, 4,
     [](TVDBVariant& V) { V.SetData("\x01\x02\x03\x04", 4, btBytes, true); }},
    {"FVARBYTES", adtVarBytes, 6,
     [](TVDBVariant& V) { V.SetData("\x00\x03\x09\x08\x07", 5, btVarBytes, true); }},
    {"FGUID", adtGuid, 38,
     [](TVDBVariant& V) { V.SetAsString("{01234567-89AB-CDEF-0123-456789ABCDEF}"); }},
};

// A test cursor whose memo fields hold texts kept per field number.
class TMemoCursor : public TTestCursor {
public:
    using TTestCursor::TTestCursor;
    // The caller gets a borrowed pointer. BlobStreams owns the stream, so it outlives the matching
    // CloseBlob, which only takes it off the Open list.
    TVDBStream* OpenBlob(int32_t FieldNo, uint8_t Mode) override {
        // A write open would start an empty value and save it on close.
        EXPECT_EQ(Mode, BlobModeRead);
        // The node hands over the buffer it reads as the current record.
        EXPECT_EQ(RecordBuffer, ExpectedBuffer);
        // Thrown before anything is pushed onto Open, so a failed open leaves no stream waiting to
        // be closed.
        if (FailOpen) throw std::runtime_error("blob store unreadable");
        auto Stream = std::make_unique<TVDBMemoryStream>();
        // A field number with no text gets an empty entry here, so its memo opens as an empty
        // stream rather than failing.
        const std::string& Text = Memos[FieldNo];
        Stream->Write(Text.data(), static_cast<int64_t>(Text.size()));
        // The raw pointer must be taken before the move, which leaves Stream null; the object's
        // address stays the same under its new owner.
        Open.push_back(Stream.get());
        BlobStreams.push_back(std::move(Stream));
        return Open.back();
    }
    void CloseBlob(TVDBStream* Stream) override {
        // Streams must be closed in the reverse order of opening, and at least one must be open,
        // because back() needs a non-empty list.
        EXPECT_EQ(Stream, Open.back());
        // Closed while the buffer read is still current, which tells the
        // table whose cached BLOB to drop.
        EXPECT_EQ(RecordBuffer, ExpectedBuffer);
        Open.pop_back();
    }

    std::map<int32_t, std::string> Memos;
    std::vector<TVDBStream*> Open;
    // Must be set before a test reads a memo that is not Null, or the buffer checks in OpenBlob
    // and CloseBlob fail.
    unsigned char* ExpectedBuffer = nullptr;
    bool FailOpen = false;
};

class TFieldCursorTest : public ::testing::Test {
protected:
    // The field definitions must be on the table before the cursor is made from it. Initialising
    // the record gives every test a known start; the filter test relies on FLARGE being Null
    // there.
    void SetUp() override {
        Table = new TTestTableData(&Database, "T");
        TVDBFieldDefs Fields;
        for (const TTypeCase& Case : TypeCases) {
            AddTestField(Fields, Case.Name, Case.AdvancedType, Case.Size);
        }
        AddTestField(Fields, "FBLOB", adtBlob);
        AddTestField(Fields, "FMEMO", adtMemo);
        AddTestField(Fields, "FWMEMO", adtWideMemo);
        Table->SetFieldDefs(Fields);
        Cursor = std::make_unique<TMemoCursor>(*Table, Session);
        Cursor->InitRecordBuffer(Cursor->RecordBuffer, false);
    }
    int32_t No(const char* Name) { return Cursor->TableFieldDefs.IndexOfName(Name); }

    // Members are destroyed in reverse order, so the cursor goes before the session and the
    // database it was built on. Keep Cursor last.
    TTestDatabaseData Database;
    TTestTableData* Table = nullptr;  // owned by Database
    TTestSession Session;
    std::unique_ptr<TMemoCursor> Cursor;
};

TEST_F(TFieldCursorTest, EveryDataTypeReadsTheRecordBytesInPlace) {
    for (const TTypeCase& Case : TypeCases) {
        SCOPED_TRACE(Case.Name);
        TVDBVariant Written;
        Case.Set(Written);
        // Writing goes through the cursor and reading through the node, so the cursor's own
        // GetFieldValue below can serve as the independent reference.
        Cursor->SetFieldValue(Written, No(Case.Name), nullptr, true);

        TVDBExprNodeField Node(Cursor.get(), "", Case.Name);
        EXPECT_EQ(Node.FieldNo, No(Case.Name));
        // The node reports the declared type, for example adtAutoInc, while the value it returns
        // carries the base type that the declared one maps to.
        EXPECT_EQ(Node.GetDataType(), Case.AdvancedType);
        const TVDBFieldDef& Def = Cursor->TableFieldDefs.GetFieldDef(No(Case.Name));
        EXPECT_EQ(Node.GetDataSize(), Def.BufferSize);
        TVDBVariant& Read = Node.GetDataValue();
        TVDBVariant Expected;
        Cursor->GetFieldValue(Expected, No(Case.Name), true);
        ASSERT_FALSE(Read.IsNull());
        EXPECT_EQ(Read.GetDataType(), AdvancedTypeToBaseType(Case.AdvancedType));
        // Has to be an ASSERT: memcmp reads this many bytes from both values, and going on after a
        // mismatch could run past the shorter one.
        ASSERT_EQ(Read.GetDataSize(), Expected.GetDataSize());
        EXPECT_EQ(std::memcmp(Read.GetDataPointer(), Expected.GetDataPointer(),
                              static_cast<size_t>(Read.GetDataSize())),
                  0);
        // Borrowed, not copied: the value points into the record.
        EXPECT_EQ(Read.GetDataPointer(), Cursor->RecordBuffer + Def.BufferOffset);

        // The same node has already returned a value, so this also catches one that keeps its
        // earlier result instead of testing the Null bit on each read.
        SetFieldNull(Cursor->RecordBuffer, No(Case.Name), true);
        EXPECT_TRUE(Node.GetDataValue().IsNull());
    }
}

TEST_F(TFieldCursorTest, ABlobFieldYieldsItsRawRecordBytes) {
    const TVDBFieldDef& Def = Cursor->TableFieldDefs.GetFieldDef(No("FBLOB"));
    std::memset(Cursor->RecordBuffer + Def.BufferOffset, 0x5a, Def.BufferSize);
    // Filling the bytes directly bypasses SetFieldValue, so the Null bit has to be cleared by
    // hand.
    SetFieldNull(Cursor->RecordBuffer, No("FBLOB"), false);
    TVDBExprNodeField Node(Cursor.get(), "", "fblob");
    TVDBVariant& Read = Node.GetDataValue();
    EXPECT_EQ(Read.GetDataType(), btBlob);
    EXPECT_EQ(Read.GetDataSize(), Def.BufferSize);
    EXPECT_EQ(Read.GetDataPointer(), Cursor->RecordBuffer + Def.BufferOffset);
}

TEST_F(TFieldCursorTest, MemosAreReadThroughTheCursorWithTheNodesBufferAsCurrentRecord) {
    // A second record, separate from the cursor's own, so that a memo read has to make it current
    // for the BLOB access and put the old one back afterwards.
    std::vector<unsigned char> Other(Cursor->Buffer.size());
    Cursor->InitRecordBuffer(Other.data(), false);
    SetFieldNull(Other.data(), No("FMEMO"), false);
    SetFieldNull(Other.data(), No("FWMEMO"), false);
    Cursor->Memos[No("FMEMO")] = "long \xe9 text";
    // A wide memo holds UTF-16 units: a character CP1252 lacks (Zhe) comes
    // back as itself, and a stray odd byte is dropped.
    Cursor->Memos[No("FWMEMO")] = std::string("\x16\x04" "c\0a\0f\0\xe9\0" "x", 11);
    Cursor->ExpectedBuffer = Other.data();
    unsigned char* Current = Cursor->RecordBuffer;

    TVDBExprNodeField Memo(Cursor.get(), "", "FMEMO");
    TVDBExprNodeField WideMemo(Cursor.get(), "", "FWMEMO");
    Memo.AssignRecordBuffer(Other.data(), 0);
    WideMemo.AssignRecordBuffer(Other.data(), 0);
    EXPECT_EQ(Memo.GetDataValue().GetAsString(), "long \xe9 text");
    // The 11 stored bytes make five pairs, low byte first: 16 04 gives U+0416, four more give c,
    // a, f and é, and the final x has no partner.
    EXPECT_EQ(WideMemo.GetDataValue().GetAsWideString(), u"\u0416caf\u00e9");
    EXPECT_EQ(WideMemo.GetDataValue().GetDataType(), btWideString);
    EXPECT_EQ(Cursor->RecordBuffer, Current);
    // Empty only if each stream opened by the three reads above was closed again.
    EXPECT_TRUE(Cursor->Open.empty());

    // A failing BLOB store leaves the cursor on its own record.
    Cursor->FailOpen = true;
    // The exception leaves OpenBlob, so no CloseBlob follows; restoring the record must not depend
    // on reaching the close.
    EXPECT_THROW(Memo.GetDataValue(), std::runtime_error);
    EXPECT_EQ(Cursor->RecordBuffer, Current);

    // A Null memo is not opened at all.
    SetFieldNull(Other.data(), No("FMEMO"), true);
    // FailOpen is still true, so any attempt to open the memo would throw here instead of giving
    // Null.
    EXPECT_TRUE(Memo.GetDataValue().IsNull());
}

TEST_F(TFieldCursorTest, LookupFindsTableFieldsThenVisibleFieldsAndRefusesUnknownNames) {
    // A projection that shows FINT under another position.
    Cursor->FieldDefs.Clear();
    TVDBFieldDef& Shown = Cursor->FieldDefs.Add();
    // Assign comes first so that copying the definition cannot overwrite the name and number set
    // after it.
    Shown.Assign(Cursor->TableFieldDefs.GetFieldDef(No("FINT")));
    Shown.Name = "SHOWN";
    Shown.FieldNo = No("FINT");
    // No table field is called SHOWN, so only the visible list can resolve it, yet the node must
    // end up with the table's field number and offset.
    TVDBExprNodeField ByVisible(Cursor.get(), "", "shown");
    EXPECT_EQ(ByVisible.FieldNo, No("FINT"));
    EXPECT_EQ(ByVisible.FieldOffset, Cursor->TableFieldDefs.GetFieldDef(No("FINT")).BufferOffset);

    EXPECT_EQ(NativeErrorOf([&] { TVDBExprNodeField Missing(Cursor.get(), "", "NOPE"); }),
              VDBError::NodeFieldNotFound);
    EXPECT_EQ(NativeErrorOf([&] { ByVisible.AssignCursor(nullptr, nullptr, nullptr); }),
              VDBError::NodeAssignCursorNil);

    // An outer reference binds to the outer cursor and reads outer buffers only.
    TVDBExprNodeField Outer(nullptr, "", "FINT");
    // Only the outer cursor is offered, and the check is expected to mark the node as outer as a
    // side effect. The assignments below build on that mark.
    EXPECT_TRUE(Outer.CanBeEvaluated(nullptr, nullptr, Cursor.get(), 0));
    EXPECT_EQ(Outer.IsOuter, 1);
    Outer.AssignCursor(Cursor.get(), nullptr, Cursor.get());
    EXPECT_EQ(Outer.Cursor, Cursor.get());
    EXPECT_EQ(Outer.RecordBuffer, Cursor->RecordBuffer);
    // One byte is enough because only the buffer's address is compared; no value is read through
    // it.
    unsigned char Other[1] = {0};
    Outer.AssignRecordBuffer(Other, 0);
    EXPECT_EQ(Outer.RecordBuffer, Cursor->RecordBuffer);
    // The second argument tells outer buffers from inner ones: the call with 0 must leave the
    // node's buffer alone, and this one with 1 must replace it.
    Outer.AssignRecordBuffer(Other, 1);
    EXPECT_EQ(Outer.RecordBuffer, Other);
    EXPECT_FALSE(
        TVDBExprNodeField(nullptr, "", "NOPE").CanBeEvaluated(nullptr, nullptr, Cursor.get(), 0));
}

TEST_F(TFieldCursorTest, AFilterTextEvaluatesAgainstTheCursorRecord) {
    TVDBVariant V;
    V.SetAsInteger(12);
    Cursor->SetFieldValue(V, No("FINT"), nullptr, true);
    TVDBVariant Text;
    Text.SetAsString("hello world");
    Cursor->SetFieldValue(Text, No("FSTRING"), nullptr, true);
    struct TFilterCase {
        const char* Text;
        bool Passes;
    };
    // FINT is 12, so 12 + 1 = 13 passes and 12 < 12 does not. FLARGE was never written and is
    // Null, so the OR case can pass only through its LIKE side.
    const TFilterCase Cases[] = {
        {"FINT > 10 AND FSTRING = 'hello world'", true},
        {"FINT + 1 = 13", true},
        {"fint < 12", false},
        {"FLARGE IS NULL", true},
        {"FLARGE = 5 OR FSTRING LIKE 'hello%'", true},
        {"UPPER(FSTRING) = 'HELLO WORLD'", true},
    };
    for (const TFilterCase& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        TVDBSQLExpression Filter;
        Filter.ParseForFilter(Cursor.get(), Case.Text, false, false);
        // Parsing resolves the names against the cursor; this then assigns the cursor whose record
        // is evaluated, so it stands between parsing and GetBooleanValue.
        Filter.AssignCursor(Cursor.get(), nullptr, nullptr);
        try {
            EXPECT_EQ(Filter.GetBooleanValue(), Case.Passes);
        } catch (const std::exception& E) {
            // Turns an exception into a failure of this one case, labelled with its filter text,
            // so the remaining cases still run.
            ADD_FAILURE() << E.what();
        }
    }
    TVDBSQLExpression Filter;
    // The unknown name must be refused during parsing, before any cursor is assigned or value
    // read.
    EXPECT_EQ(NativeErrorOf([&] { Filter.ParseForFilter(Cursor.get(), "NOPE = 1", false, false); }),
              VDBError::NodeFieldNotFound);
}

}  // namespace
