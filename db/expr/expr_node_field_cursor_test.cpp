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

#include "db/expr/expr_errors.h"
#include "db/expr/expr_node_field.h"
#include "db/expr/expr_node_logic.h"
#include "db/expr/sql_expression.h"
#include "db/foundation/streams/memory_stream.h"
#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/foundation/values/data_types.h"
#include "db/storage/table/blob_stream.h"
#include "db/storage/testing/table_test_util.h"
#include "db/storage/testing/test_table.h"

namespace {

// Checks field nodes against a test cursor whose records are filled through the cursor itself, and
// compares their results with the cursor's own reads or with constants of the same text. The type
// table drives both the layout built in SetUp and the test that reads each type. Memo texts come
// from a cursor that stands in for the BLOB store and checks which record is current when a stream
// opens and closes, so a test has to set ExpectedBuffer before it reads a memo. The later tests
// put field nodes into parsed filters and LIKE nodes and change their inputs between evaluations.
struct TTypeCase {
    const char* Name;
    uint8_t AdvancedType;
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
    // Serves a memo from Memos as a fresh stream. BlobStreams owns the stream, while Open lists
    // the ones not yet closed, so a test can tell whether the node closed what it opened.
    TVDBStream* OpenBlob(int32_t FieldNo, uint8_t Mode) override {
        // A write open would start an empty value and save it on close.
        EXPECT_EQ(Mode, BlobModeRead);
        // The node hands over the buffer it reads as the current record.
        EXPECT_EQ(RecordBuffer, ExpectedBuffer);
        // Thrown before a stream exists, so the node's guard has nothing to close and only the
        // record buffer to put back.
        if (FailOpen) throw std::runtime_error("blob store unreadable");
        auto Stream = std::make_unique<TVDBMemoryStream>();
        // A field without an entry gets an empty text here, which reads as an empty memo and not
        // as Null.
        const std::string& Text = Memos[FieldNo];
        // Writing leaves the stream positioned behind the text; ReadMemo seeks to the start before
        // it reads.
        Stream->Write(Text.data(), static_cast<int64_t>(Text.size()));
        // The pointer is noted before the next line moves the stream away and leaves the local
        // variable empty.
        Open.push_back(Stream.get());
        BlobStreams.push_back(std::move(Stream));
        return Open.back();
    }
    void CloseBlob(TVDBStream* Stream) override {
        // Streams have to close in the reverse order of opening, and one must be open, since
        // back() on an empty vector is undefined.
        EXPECT_EQ(Stream, Open.back());
        // Closed while the buffer read is still current, which tells the
        // table whose cached BLOB to drop.
        EXPECT_EQ(RecordBuffer, ExpectedBuffer);
        Open.pop_back();
    }

    // Keyed by table field number, the same number that No returns and that selects the Null bit.
    std::map<int32_t, std::string> Memos;
    std::vector<TVDBStream*> Open;
    // Stays null until a test sets it, so a memo read without that step fails the checks in
    // OpenBlob and CloseBlob.
    unsigned char* ExpectedBuffer = nullptr;
    bool FailOpen = false;
};

class TFieldCursorTest : public ::testing::Test {
protected:
    // Builds one table with a field for each type case, followed by the three types kept in the
    // BLOB store, and puts the cursor on a fresh record.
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
        // The cursor is made after the table has its fields, because No and the nodes look names
        // up in the cursor's TableFieldDefs.
        Cursor = std::make_unique<TMemoCursor>(*Table, Session);
        // The fresh record holds its fields as Null. The filter test counts on this for FLARGE,
        // and the memo tests have to clear the Null bits themselves.
        Cursor->InitRecordBuffer(Cursor->RecordBuffer, false);
    }
    int32_t No(const char* Name) { return Cursor->TableFieldDefs.IndexOfName(Name); }

    // Members are destroyed in reverse order, so the cursor goes before the session and the
    // database it was built on.
    TTestDatabaseData Database;
    TTestTableData* Table = nullptr;  // owned by Database
    TTestSession Session;
    std::unique_ptr<TMemoCursor> Cursor;
};

// Writes each type through the cursor, reads it back through a node, and then sets the Null bit
// under the same node.
TEST_F(TFieldCursorTest, EveryDataTypeReadsTheRecordBytesInPlace) {
    for (const TTypeCase& Case : TypeCases) {
        SCOPED_TRACE(Case.Name);
        TVDBVariant Written;
        Case.Set(Written);
        // With nullptr as the buffer the value goes into the cursor's current record, the one the
        // node binds to next.
        Cursor->SetFieldValue(Written, No(Case.Name), nullptr, true);

        TVDBExprNodeField Node(Cursor.get(), "", Case.Name);
        EXPECT_EQ(Node.FieldNo, No(Case.Name));
        // The node reports the declared type here, while the value it returns carries the base
        // type, as checked further down.
        EXPECT_EQ(Node.GetDataType(), Case.AdvancedType);
        const TVDBFieldDef& Def = Cursor->TableFieldDefs.GetFieldDef(No(Case.Name));
        EXPECT_EQ(Node.GetDataSize(), Def.BufferSize);
        TVDBVariant& Read = Node.GetDataValue();
        TVDBVariant Expected;
        // The expected value comes from the cursor's own read and not from Written, so both sides
        // have passed through the record's storage format.
        Cursor->GetFieldValue(Expected, No(Case.Name), true);
        ASSERT_FALSE(Read.IsNull());
        EXPECT_EQ(Read.GetDataType(), AdvancedTypeToBaseType(Case.AdvancedType));
        // The sizes must agree before the bytes are compared, or memcmp could run past the end of
        // the shorter value.
        ASSERT_EQ(Read.GetDataSize(), Expected.GetDataSize());
        EXPECT_EQ(std::memcmp(Read.GetDataPointer(), Expected.GetDataPointer(),
                              static_cast<size_t>(Read.GetDataSize())),
                  0);
        // Borrowed, not copied: the value points into the record.
        EXPECT_EQ(Read.GetDataPointer(), Cursor->RecordBuffer + Def.BufferOffset);

        // The node is not bound again: it looks at the record's Null bit on each read, so the
        // change shows at once. Read refers to the node's own value and turns Null with it.
        SetFieldNull(Cursor->RecordBuffer, No(Case.Name), true);
        EXPECT_TRUE(Node.GetDataValue().IsNull());
    }
}

// A BLOB field is not fetched as a memo is; the node lends whatever bytes the record holds for it.
TEST_F(TFieldCursorTest, ABlobFieldYieldsItsRawRecordBytes) {
    const TVDBFieldDef& Def = Cursor->TableFieldDefs.GetFieldDef(No("FBLOB"));
    std::memset(Cursor->RecordBuffer + Def.BufferOffset, 0x5a, Def.BufferSize);
    // Filling the field's bytes by hand leaves its Null bit as it was, and with the bit still set
    // the node would return Null.
    SetFieldNull(Cursor->RecordBuffer, No("FBLOB"), false);
    // The lower-case name also shows that the lookup ignores case.
    TVDBExprNodeField Node(Cursor.get(), "", "fblob");
    TVDBVariant& Read = Node.GetDataValue();
    EXPECT_EQ(Read.GetDataType(), btBlob);
    EXPECT_EQ(Read.GetDataSize(), Def.BufferSize);
    EXPECT_EQ(Read.GetDataPointer(), Cursor->RecordBuffer + Def.BufferOffset);
}

// Gives the nodes a second record while the cursor stays on its own, so a memo read passes only if
// the node swaps the buffer in and puts the old one back.
TEST_F(TFieldCursorTest, MemosAreReadThroughTheCursorWithTheNodesBufferAsCurrentRecord) {
    std::vector<unsigned char> Other(Cursor->Buffer.size());
    Cursor->InitRecordBuffer(Other.data(), false);
    // Only the Null bits matter here: the texts come from Memos, so the memo bytes in the record
    // can stay as initialised.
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
    // Kind 0 fits because IsOuter is 0 in both nodes. Construction had bound them to the cursor's
    // own buffer, which this replaces.
    Memo.AssignRecordBuffer(Other.data(), 0);
    WideMemo.AssignRecordBuffer(Other.data(), 0);
    EXPECT_EQ(Memo.GetDataValue().GetAsString(), "long \xe9 text");
    // Eleven bytes make 11 / 2 = 5 units. Bytes 16 04 give U+0416, low byte first, then come c, a,
    // f and e9, and the x is left over.
    EXPECT_EQ(WideMemo.GetDataValue().GetAsWideString(), u"\u0416caf\u00e9");
    EXPECT_EQ(WideMemo.GetDataValue().GetDataType(), btWideString);
    EXPECT_EQ(Cursor->RecordBuffer, Current);
    EXPECT_TRUE(Cursor->Open.empty());

    // A failing BLOB store leaves the cursor on its own record.
    Cursor->FailOpen = true;
    // The exception passes through ReadMemo, whose guard still restores the cursor's record
    // buffer.
    EXPECT_THROW(Memo.GetDataValue(), std::runtime_error);
    EXPECT_EQ(Cursor->RecordBuffer, Current);

    // A Null memo is not opened at all.
    SetFieldNull(Other.data(), No("FMEMO"), true);
    // FailOpen is still set, so an attempt to open the memo would throw; getting Null shows that
    // the Null bit was tested first.
    EXPECT_TRUE(Memo.GetDataValue().IsNull());
}

// Covers the two-step name lookup, the errors for a missing field and a null cursor, and the
// binding of an outer reference.
TEST_F(TFieldCursorTest, LookupFindsTableFieldsThenVisibleFieldsAndRefusesUnknownNames) {
    // A projection that shows FINT under another position.
    Cursor->FieldDefs.Clear();
    // The visible list now has one entry at position 0. TableFieldDefs is a separate list and
    // still holds the full layout.
    TVDBFieldDef& Shown = Cursor->FieldDefs.Add();
    Shown.Assign(Cursor->TableFieldDefs.GetFieldDef(No("FINT")));
    Shown.Name = "SHOWN";
    Shown.FieldNo = No("FINT");
    // SHOWN is no table field, so the search goes on to the visible fields and returns the table
    // number stored there, not the visible position 0.
    TVDBExprNodeField ByVisible(Cursor.get(), "", "shown");
    EXPECT_EQ(ByVisible.FieldNo, No("FINT"));
    EXPECT_EQ(ByVisible.FieldOffset, Cursor->TableFieldDefs.GetFieldDef(No("FINT")).BufferOffset);

    EXPECT_EQ(NativeErrorOf([&] { TVDBExprNodeField Missing(Cursor.get(), "", "NOPE"); }),
              VDBError::NodeFieldNotFound);
    // The null check comes before anything is unbound, so ByVisible keeps its binding.
    EXPECT_EQ(NativeErrorOf([&] { ByVisible.AssignCursor(nullptr, nullptr, nullptr); }),
              VDBError::NodeAssignCursorNil);

    // An outer reference binds to the outer cursor and reads outer buffers only.
    TVDBExprNodeField Outer(nullptr, "", "FINT");
    // With no operators given, the outer cursor is the only place to look. Finding the field there
    // sets IsOuter, which the following AssignCursor call depends on.
    EXPECT_TRUE(Outer.CanBeEvaluated(nullptr, nullptr, Cursor.get(), 0));
    EXPECT_EQ(Outer.IsOuter, 1);
    Outer.AssignCursor(Cursor.get(), nullptr, Cursor.get());
    EXPECT_EQ(Outer.Cursor, Cursor.get());
    EXPECT_EQ(Outer.RecordBuffer, Cursor->RecordBuffer);
    // One byte is enough, because the buffer's address is compared but no value is read from it.
    unsigned char Other[1] = {0};
    Outer.AssignRecordBuffer(Other, 0);
    EXPECT_EQ(Outer.RecordBuffer, Cursor->RecordBuffer);
    Outer.AssignRecordBuffer(Other, 1);
    EXPECT_EQ(Outer.RecordBuffer, Other);
    // A miss while probing is an answer, not an error; it is binding that throws.
    EXPECT_FALSE(
        TVDBExprNodeField(nullptr, "", "NOPE").CanBeEvaluated(nullptr, nullptr, Cursor.get(), 0));
}

// Parses each filter, binds it to the cursor and evaluates it against one record with FINT 12,
// FSTRING 'hello world' and FLARGE still Null.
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
    // FINT + 1 gives 13, and 12 is not below 12. FLARGE = 5 cannot hold on a Null, so that line
    // passes through its LIKE half. '%world_' fails because nothing follows "world" for the
    // underscore to match, and a Null still passes LIKE '%'.
    const TFilterCase Cases[] = {
        {"FINT > 10 AND FSTRING = 'hello world'", true},
        {"FINT + 1 = 13", true},
        {"fint < 12", false},
        {"FLARGE IS NULL", true},
        {"FLARGE = 5 OR FSTRING LIKE 'hello%'", true},
        {"UPPER(FSTRING) = 'HELLO WORLD'", true},
        {"FSTRING LIKE '%lo w%'", true},
        {"FSTRING LIKE '%LO W%'", false},
        {"FSTRING NOT LIKE '%lo w%'", false},
        {"FSTRING LIKE 'h_llo%d'", true},
        {"FSTRING LIKE '%world_'", false},
        {"FINT > 10 AND FSTRING LIKE '%xyz%'", false},
        {"FLARGE LIKE '%'", true},
    };
    for (const TFilterCase& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        TVDBSQLExpression Filter;
        // Parsing already looks up the field names in the cursor, which is why the unknown name at
        // the end of this test fails here, before any evaluation.
        Filter.ParseForFilter(Cursor.get(), Case.Text, false, false);
        Filter.AssignCursor(Cursor.get(), nullptr, nullptr);
        // Catching the exception reports it under the traced filter text and lets the remaining
        // cases run.
        try {
            EXPECT_EQ(Filter.GetBooleanValue(), Case.Passes);
        } catch (const std::exception& E) {
            ADD_FAILURE() << E.what();
        }
    }
    TVDBSQLExpression Filter;
    EXPECT_EQ(NativeErrorOf([&] { Filter.ParseForFilter(Cursor.get(), "NOPE = 1", false, false); }),
              VDBError::NodeFieldNotFound);
}

// LIKE on a field of the record with a constant pattern reads the field's
// bytes in place and keeps the pattern made from the constant; every answer
// must be the one the same texts give as constants (the general path),
// through the truth value a filter asks for and through the result value.
TEST_F(TFieldCursorTest, LikeOnAFieldAnswersAsLikeOnItsTextAsAConstant) {
    // One comparison: the field to store the text in, the text, the pattern with its escape (empty
    // for none), and the answer LIKE should give. The NOT LIKE answer is derived from it.
    struct TLikeCase {
        const char* Field;
        const char* Text;  // nullptr: Null
        const char* Pattern;
        const char* Escape;
        bool NoCase;
        int8_t Expected;  // LIKE: 1 true, 0 false, -1 Null
    };
    // In "%0!%%" the escape makes the middle % literal, so a 0 followed by % is needed: "20% off"
    // has it, "200 off" does not. "aba" fails "ab%ba" because the start and the end may not share
    // the b, while "abba" has room for both. The bytes fc and dc are the two cases of one CP1252
    // letter, equal only when case is ignored.
    const TLikeCase Cases[] = {
        {"FSTRING", "KD012771", "%77%", "", false, 1},
        {"FSTRING", "KD012717", "%77%", "", false, 0},
        {"FSTRING", "77", "%77%", "", false, 1},
        {"FSTRING", "7", "%77%", "", false, 0},
        {"FSTRING", "", "%77%", "", false, 0},
        {"FSTRING", "", "%", "", false, 1},
        // An empty text is no value: an empty pattern gives Null.
        {"FSTRING", "", "", "", false, -1},
        {"FSTRING", "a", "", "", false, -1},
        {"FSTRING", nullptr, "%", "", false, 1},
        {"FSTRING", nullptr, "", "", false, -1},
        {"FSTRING", nullptr, "_", "", false, 0},
        {"FSTRING", nullptr, "%a%", "", false, 0},
        {"FSTRING", "abc", "abc", "", false, 1},
        {"FSTRING", "abc", "ABC", "", false, 0},
        {"FSTRING", "abc", "ABC", "", true, 1},
        {"FSTRING", "abcd", "abc", "", false, 0},
        {"FSTRING", "abc", "ab%", "", false, 1},
        {"FSTRING", "abc", "%bc", "", false, 1},
        {"FSTRING", "abc", "%bC", "", true, 1},
        {"FSTRING", "abc", "%bC", "", false, 0},
        {"FSTRING", "abc", "a_c", "", false, 1},
        {"FSTRING", "abc", "%_c", "", false, 1},
        {"FSTRING", "ab", "a__", "", false, 0},
        {"FSTRING", "aba", "ab%ba", "", false, 0},
        {"FSTRING", "abba", "ab%ba", "", false, 1},
        {"FSTRING", "xaxbxc", "%a%b%c", "", false, 1},
        {"FSTRING", "xaxcxb", "%a%b%c", "", false, 0},
        {"FSTRING", "20% off", "%0!%%", "!", false, 1},
        {"FSTRING", "200 off", "%0!%%", "!", false, 0},
        {"FSTRING", "a_b", "a!_b", "!", false, 1},
        {"FSTRING", "axb", "a!_b", "!", false, 0},
        {"FSTRING", "a!b", "a!b", "", false, 1},
        {"FSTRING", "ab", "ab!", "!", false, 0},
        {"FSTRING", "M\xfcller", "%\xdcLL%", "", true, 1},
        {"FSTRING", "M\xfcller", "%\xdcLL%", "", false, 0},
        {"FSTRING", "Stra\xdf" "e", "%a_e", "", false, 1},
        {"FSTRING", "12345678901234567890", "%890", "", false, 1},
        {"FSTRING", "12345678901234567890", "1%0", "", false, 1},
        {"FCHAR", "abc", "abc", "", false, 1},
        {"FCHAR", "abc", "%b%", "", false, 1},
        {"FCHAR", "abc", "ab", "", false, 0},
        {"FCHAR", nullptr, "%", "", false, 1},
        {"FWSTRING", "wide", "%id%", "", false, 1},
        {"FWSTRING", "wide", "%ID%", "", true, 1},
        {"FWSTRING", nullptr, "%", "", false, 1},
        {"FMEMO", "long text", "%g t%", "", false, 1},
        {"FMEMO", "long text", "%g x%", "", false, 0},
    };
    // Here the nodes read the cursor's own record, so the memo cases expect that buffer to be
    // current.
    Cursor->ExpectedBuffer = Cursor->RecordBuffer;
    for (const bool Negated : {false, true}) {
        for (const TLikeCase& Case : Cases) {
            SCOPED_TRACE(std::string(Negated ? "NOT " : "") + Case.Field + " '" +
                         (Case.Text ? Case.Text : "(Null)") + "' LIKE '" + Case.Pattern + "'" +
                         (Case.NoCase ? " ignoring case" : ""));
            const int32_t FieldNo = No(Case.Field);
            if (!Case.Text) {
                // Setting the bit is enough: the old bytes stay in the record, but the node does
                // not look at them.
                SetFieldNull(Cursor->RecordBuffer, FieldNo, true);
            } else if (std::string(Case.Field) == "FMEMO") {
                Cursor->Memos[FieldNo] = Case.Text;
                // The Null bit has to be cleared by hand, since a memo's text goes into Memos and
                // not through SetFieldValue.
                SetFieldNull(Cursor->RecordBuffer, FieldNo, false);
            } else {
                TVDBVariant Written;
                if (std::string(Case.Field) == "FWSTRING") {
                    // Widening char by char is right for the plain ASCII of these cases; a byte
                    // above 7f could turn into another character.
                    std::u16string Wide(Case.Text, Case.Text + std::strlen(Case.Text));
                    Written.SetAsWideString(Wide);
                } else {
                    Written.SetAsString(Case.Text);
                }
                Cursor->SetFieldValue(Written, FieldNo, nullptr, true);
            }
            const uint8_t Kind = Negated ? opNotLike : opLike;
            auto Pattern = std::make_unique<TVDBExprNodeConst>();
            Pattern->Value.SetAsString(Case.Pattern);
            TVDBExprNodeBoolean OnField(Kind, Case.Escape, false, Case.NoCase);
            // The order of the children counts: the tested text comes first, then the pattern. The
            // nodes are new for each case, so no pattern is carried over from the case before.
            OnField.AddChild(std::make_unique<TVDBExprNodeField>(Cursor.get(), "", Case.Field));
            OnField.AddChild(std::move(Pattern));

            auto Text = std::make_unique<TVDBExprNodeConst>();
            if (Case.Text) {
                Text->Value.SetAsString(Case.Text);
            } else {
                // The constant is a Null of string type, so it stands for a Null text just as the
                // Null field does.
                Text->Value.Clear(btString);
            }
            auto SamePattern = std::make_unique<TVDBExprNodeConst>();
            SamePattern->Value.SetAsString(Case.Pattern);
            TVDBExprNodeBoolean OnConstant(Kind, Case.Escape, false, Case.NoCase);
            OnConstant.AddChild(std::move(Text));
            OnConstant.AddChild(std::move(SamePattern));

            // NOT turns 1 into 0 and 0 into 1, while the Null answer -1 stays -1.
            const int8_t Expected =
                Negated && Case.Expected >= 0 ? static_cast<int8_t>(1 - Case.Expected) : Case.Expected;
            // The constant version is checked first, which shows whether a failure lies in the
            // expected answer or only in the way a field is read.
            EXPECT_EQ(OnConstant.GetTruth(), Expected);
            // Twice: the second answer comes from the pattern kept.
            EXPECT_EQ(OnField.GetTruth(), Expected);
            EXPECT_EQ(OnField.GetTruth(), Expected);
            const TVDBVariant& Result = OnField.GetDataValue();
            EXPECT_EQ(Result.GetDataType(), btLogical);
            // Stops the test on a mismatch, so that GetAsBoolean is not called on a Null result.
            ASSERT_EQ(Result.IsNull(), Expected < 0);
            if (Expected >= 0) {
                EXPECT_EQ(Result.GetAsBoolean(), Expected == 1);
            }
        }
    }
}

// What the kept pattern was made from may change under the same node
// between two records: the constant's bytes, the escape, the case, the
// field (a new child), the record buffer. Each must count, and a Null
// pattern gives Null.
TEST_F(TFieldCursorTest, LikeOnAFieldFollowsEveryChangeBetweenRecords) {
    // The stored text itself contains a %, which lets the steps below tell a literal % in the
    // pattern from a wildcard.
    TVDBVariant Written;
    Written.SetAsString("a%c");
    Cursor->SetFieldValue(Written, No("FSTRING"), nullptr, true);
    Written.SetAsString("abc");
    // FCHAR gets a different text in the same record, for the later step that swaps the tested
    // field.
    Cursor->SetFieldValue(Written, No("FCHAR"), nullptr, true);

    TVDBExprNodeBoolean Like(opLike, "", false, false);
    Like.AddChild(std::make_unique<TVDBExprNodeField>(Cursor.get(), "", "FSTRING"));
    auto Owned = std::make_unique<TVDBExprNodeConst>();
    // Like takes ownership of the node below; this pointer stays valid while Like keeps the child
    // and lets the test change the pattern in place.
    TVDBExprNodeConst* Pattern = Owned.get();
    Pattern->Value.SetAsString("a!c");
    Like.AddChild(std::move(Owned));

    // Without an escape the ! stands for itself, and "a%c" has none.
    EXPECT_EQ(Like.GetTruth(), 0);
    Pattern->Value.SetAsString("a_c");  // the same size, in place
    // The underscore matches the % in the text. An answer from the previous pattern would still be
    // 0.
    EXPECT_EQ(Like.GetTruth(), 1);
    Pattern->Value.SetAsString("a!%c");
    // With no escape set, the pattern asks for a ! after the a, which the text lacks.
    EXPECT_EQ(Like.GetTruth(), 0);
    Like.EscapeText = "!";
    // Now !% means a literal %, so the pattern spells out exactly "a%c".
    EXPECT_EQ(Like.GetTruth(), 1);
    Pattern->Value.SetAsString("A!%C");
    // Only the letters' case differs from the text now, so the answer hangs on CaseInsensitive,
    // switched on next.
    EXPECT_EQ(Like.GetTruth(), 0);
    Like.CaseInsensitive = 1;
    EXPECT_EQ(Like.GetTruth(), 1);
    Like.EscapeText.clear();
    Like.CaseInsensitive = 0;

    // Another field in the tested place.
    Pattern->Value.SetAsString("abc");
    // FSTRING holds "a%c", and a % in the text is no wildcard, so it does not match "abc".
    EXPECT_EQ(Like.GetTruth(), 0);
    // Only the tested child changes and the pattern node stays. FCHAR holds "abc", so the answer
    // turns to 1.
    Like.ReplaceChild(Like.Child(0),
                      std::make_unique<TVDBExprNodeField>(Cursor.get(), "", "FCHAR"));
    EXPECT_EQ(Like.GetTruth(), 1);

    // Another record buffer for the field.
    std::vector<unsigned char> Other(Cursor->Buffer.size());
    Cursor->InitRecordBuffer(Other.data(), false);
    Written.SetAsString("xyz");
    // Given a buffer, SetFieldValue writes there; the cursor's own record keeps "abc" in FCHAR.
    Cursor->SetFieldValue(Written, No("FCHAR"), Other.data(), true);
    // The LIKE node hands the buffer on to its field child, which takes it because kind 0 equals
    // its IsOuter.
    Like.AssignRecordBuffer(Other.data(), 0);
    // The pattern is still "abc", so 0 shows that the field now reads "xyz"; the earlier record
    // would have given 1.
    EXPECT_EQ(Like.GetTruth(), 0);
    Pattern->Value.SetAsString("%y%");
    EXPECT_EQ(Like.GetTruth(), 1);

    // A Null pattern: Null, whatever the field holds.
    Pattern->Value.Clear(btString);
    EXPECT_EQ(Like.GetTruth(), -1);
    EXPECT_TRUE(Like.GetDataValue().IsNull());
    SetFieldNull(Other.data(), No("FCHAR"), true);
    // Both sides are Null now. The pattern decides: a Null text alone can still answer 1, as it
    // does for '%' in the cases above.
    EXPECT_EQ(Like.GetTruth(), -1);
    // A pattern of another type than text is refused as before.
    Pattern->Value.Clear(btInteger);
    Pattern->Value.SetAsInteger(1);
    EXPECT_EQ(NativeErrorOf([&] { Like.GetTruth(); }), VDBError::NodeNotStringArgument);
}

}  // namespace
