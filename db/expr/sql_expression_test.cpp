// The expression object's entry points, its AND surgery and the services
// the storage engine reaches it through.
#include "db/expr/sql_expression.h"

#include <gtest/gtest.h>

#include <cstring>

#include "db/expr/field_names.h"
#include "db/expr/last_autoinc.h"
#include "db/expr/testing/expr_test_util.h"
#include "db/foundation/streams/endian.h"
#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/storage/table/scan_search_condition.h"
#include "platform/codepage/codepage.h"
#include "platform/variant/variant.h"

// Takes expressions from text to result: conditions are parsed, their trees compared as dumped
// text, fields bound to raw record bytes and the outcome evaluated. Other tests change a parsed
// AND by merging into it or by lending nodes to a scan and taking them back. The expression
// services and the LASTAUTOINC table service are shared by the whole process, so a test that
// installs one removes it again before ending; the checks for errors without a service depend on
// that.
TEST(SQLExpression, FilterTexts) {
    TVDBSQLExpression Expression;
    EXPECT_EQ(NativeErrorOf([&] { Expression.ParseForFilter(nullptr, "   ", false, false); }),
              30119);
    // Parsing stops at the end of the first complete condition: trailing words are ignored here,
    // and so is what follows the semicolon below. Each parse on the same object replaces the tree
    // before it.
    Expression.ParseForFilter(nullptr, "Name = 'x' garbage", false, false);
    EXPECT_EQ(DumpTree(Expression.GetRoot()), "=n(Name,'x')");
    Expression.ParseForFilter(nullptr, "a = 1; b = 2", false, false);
    EXPECT_EQ(DumpTree(Expression.GetRoot()), "=(a,1)");
    // A subquery would need the lexer after it is gone: refused while parsing.
    EXPECT_EQ(NativeErrorOf([&] {
                  Expression.ParseForFilter(nullptr, "a IN (SELECT b FROM t)", false, false);
              }),
              30607);
    // The failed parse leaves no tree behind, not even the one from the successful parse before
    // it.
    EXPECT_EQ(Expression.GetRoot(), nullptr);
    EXPECT_EQ(NativeErrorOf([&] { Expression.ParseForFilter(nullptr, "= 1", false, false); }),
              30066);
}

TEST(SQLExpression, IsExpression) {
    // The parsed tree stays in the object after a positive answer. That answer does not mean the
    // whole text was used: "1 2" passes although the 2 is left over, while "1 2 3" below fails.
    for (const char* Text : {"1 + 2", "NOW", "Name", "1 2"}) {
        TVDBSQLExpression Expression;
        EXPECT_TRUE(Expression.IsExpression(Text)) << Text;
        EXPECT_NE(Expression.GetRoot(), nullptr) << Text;
    }
    // Text that cannot be parsed, such as an open parenthesis or an unterminated string, gives
    // false and not an exception.
    for (const char* Text : {"1 2 3", "(1", "a; b", "", "(SELECT 1)", "'abc"}) {
        TVDBSQLExpression Expression;
        EXPECT_FALSE(Expression.IsExpression(Text)) << Text;
    }
}

TEST(SQLExpression, DefaultValueExpressions) {
    auto Text = [](const char* S) {
        auto V = std::make_unique<TVDBVariant>();
        V->SetAsString(S);
        return V;
    };
    EXPECT_TRUE(IsDefaultValueExpressionText(*Text("NOW")));
    EXPECT_TRUE(IsDefaultValueExpressionText(*Text("CURRENT_DATE")));
    // This test is narrower than IsExpression: a plain number, a bare name and a call on a field
    // are refused as default value expressions.
    for (const char* S : {"12", "abc", "UPPER(Name)", ""}) {
        EXPECT_FALSE(IsDefaultValueExpressionText(*Text(S))) << S;
    }
    TVDBVariant Null(btString);
    EXPECT_FALSE(IsDefaultValueExpressionText(Null));
}

TEST(SQLExpression, ServicesInstallForTheStorageEngine) {
    // Clears the hook first so that the check for 30600 does not depend on which tests ran
    // earlier.
    InstallExpressionServices(nullptr);
    EXPECT_EQ(NativeErrorOf([] { CreateExpression(); }), 30600);
    InstallSQLExpressionServices();
    std::unique_ptr<TVDBExpression> Expression = CreateExpression();
    ASSERT_NE(Expression, nullptr);
    EXPECT_TRUE(Expression->IsEmpty());
    // An empty expression has no value to return and gives null here, but asking it for a truth
    // value raises 30110.
    EXPECT_EQ(Expression->GetValue(true), nullptr);
    EXPECT_EQ(NativeErrorOf([&] { Expression->GetBooleanValue(); }), 30110);
    EXPECT_TRUE(Expression->IsExpression("1 + 1"));
    TVDBVariant Now;
    Now.SetAsString("NOW");
    EXPECT_TRUE(IsDefaultValueExpression(Now));
    InstallExpressionServices(nullptr);
}

TEST(SQLExpression, NullConditionCountsAsFalse) {
    // NULL = 1 is unknown, and unknown OR Null stays unknown; GetBooleanValue has to turn that
    // into a plain answer and gives false.
    auto Expression = ParseCondition("NULL = 1 OR NULL");
    EXPECT_FALSE(Expression->GetBooleanValue());
    EXPECT_TRUE(ParseCondition("1 = 1 AND 2 > 1")->GetBooleanValue());
}

TEST(SQLExpression, MergeAndFlatten) {
    auto A = ParseCondition("a = 1 AND b = 2");
    auto B = ParseCondition("c = 3 AND (d = 4 AND e = 5)");
    // The operands move from B to A, so B is empty afterwards. B's nested AND is dissolved too,
    // leaving five operands at one level.
    A->MergeAnd(*B);
    EXPECT_EQ(B->GetRoot(), nullptr);
    EXPECT_EQ(DumpTree(A->GetRoot()), "AND(=(a,1),=(b,2),=(c,3),=(d,4),=(e,5))");
    TVDBSQLExpression Empty;
    auto C = ParseCondition("x = 1");
    // Merging into an empty expression takes the condition over as it is; the AND appears with the
    // second merge below.
    Empty.MergeAnd(*C);
    EXPECT_EQ(DumpTree(Empty.GetRoot()), "=(x,1)");
    auto D = ParseCondition("y = 2");
    Empty.MergeAnd(*D);
    EXPECT_EQ(DumpTree(Empty.GetRoot()), "AND(=(x,1),=(y,2))");
    // A nested AND's operands follow the operands already at the root, in
    // the order they are reached, at any depth.
    EXPECT_EQ(DumpTree(ParseCondition("(a = 1 AND (b = 2 AND c = 3)) AND d = 4")->GetRoot()),
              "AND(=(d,4),=(a,1),=(b,2),=(c,3))");
    // The root starts as a, nested, e. Dissolving the nested AND appends its operands, giving a,
    // e, (b AND c), d; dissolving the inner one moves b and c to the end, giving a, e, d, b, c.
    EXPECT_EQ(DumpTree(ParseCondition("a = 1 AND ((b = 2 AND c = 3) AND d = 4) AND e = 5")->GetRoot()),
              "AND(=(a,1),=(e,5),=(d,4),=(b,2),=(c,3))");
}

// Nodes a scan takes over leave the tree and come back after it, also when
// the scan fails in between.
TEST(SQLExpression, DetachAndReattachScanNodes) {
    auto Expression = ParseCondition("a = 1 AND b = 2 AND c = 3");
    // A plain pointer to the middle operand; it stays valid while the node is out of the tree,
    // since the node is given back through it later.
    TVDBExprNode* Taken = Expression->GetRoot()->Child(1);
    TVDBScanSearchConditionArray Conditions;
    Conditions.AddForExpression(Expression.get());
    TVDBScanSearchCondition Condition;
    Condition.IndexID = 7;
    // Each source names the expression along with the node, so the node can be returned to the
    // tree it came from.
    Condition.Sources.push_back({Expression.get(), Taken});
    Conditions.Add(Condition);
    Conditions.ProcessExpressions(1, -1);
    EXPECT_EQ(DumpTree(Expression->GetRoot()), "AND(=(a,1),=(c,3))");
    Conditions.AttachToExpressions(1, -1);
    // A node given back twice is not added again.
    Expression->AddConditionNode(Taken);
    // A returned node goes to the end and not to its old place: b now follows c. The order of
    // operands does not alter the result of an AND.
    EXPECT_EQ(DumpTree(Expression->GetRoot()), "AND(=(a,1),=(c,3),=(b,2))");

    auto Single = ParseCondition("a = 1");
    TVDBScanSearchCondition Whole;
    Whole.IndexID = 7;
    Whole.Sources.push_back({Single.get(), Single->GetRoot()});
    TVDBScanSearchConditionArray Array;
    Array.AddForExpression(Single.get());
    Array.Add(Whole);
    Array.ProcessExpressions(1, 1);
    // Here the node taken is the root itself, so the expression counts as empty during the scan;
    // afterwards the node becomes the root again without an AND around it.
    EXPECT_TRUE(Single->IsEmpty());
    Array.AttachToExpressions(1, 1);
    EXPECT_EQ(DumpTree(Single->GetRoot()), "=(a,1)");
}

// A field reads its record's bytes in place and is Null by its null bit.
TEST(SQLExpression, FieldReadsRecordBuffer) {
    auto Expression = ParseCondition("Nr > 5 AND Nr < 10");
    auto* And = Expression->GetRoot();
    // Nr occurs twice in the text and makes two separate field nodes, each of which needs its own
    // binding.
    for (size_t I = 0; I < 2; ++I) {
        auto* Field = dynamic_cast<TVDBExprNodeField*>(And->Child(I)->Child(0));
        ASSERT_NE(Field, nullptr);
        Field->BindToRecordField(0, 1, adtInteger, 4);
    }
    // Byte 0 holds the null bits, and the four bytes from offset 1 hold the integer with its
    // lowest byte first, here 7, which lies between 5 and 10.
    uint8_t Record[5] = {0, 7, 0, 0, 0};
    // The buffer is assigned once and later changes to Record are seen without assigning it again,
    // so it must outlive the evaluations.
    Expression->AssignRecordBuffer(Record, 0);
    EXPECT_TRUE(Expression->GetBooleanValue());
    Record[1] = 12;
    EXPECT_FALSE(Expression->GetBooleanValue());
    Record[1] = 7;
    Record[0] = 1;  // null bit of field 0
    // The value bytes still say 7, which would pass; the null bit alone makes the condition fail.
    EXPECT_FALSE(Expression->GetBooleanValue());
    auto* Field = dynamic_cast<TVDBExprNodeField*>(And->Child(0)->Child(0));
    EXPECT_TRUE(Field->GetDataValue().IsNull());
    Record[0] = 0;
    // The value refers to the record's bytes and does not own a copy of them.
    EXPECT_FALSE(Field->GetDataValue().GetIsBorrowed() == false);
    EXPECT_EQ(NativeErrorOf([] {
                  TVDBExprNodeField Unbound(nullptr, "", "x");
                  Unbound.GetDataValue();
              }),
              30196);
}

TEST(SQLExpression, FieldNameListsAndRootField) {
    std::vector<std::string> Names;
    // Names are trimmed and upper-cased, blanks inside a name stay, and an empty entry between two
    // semicolons is kept, so positions still line up with a list of values.
    SplitFieldNames(Names, " Name ;town;;x y ");
    EXPECT_EQ(Names, (std::vector<std::string>{"NAME", "TOWN", "", "X Y"}));
    // The earlier four names are discarded, and an empty text yields one empty name, not an empty
    // list.
    SplitFieldNames(Names, "");
    EXPECT_EQ(Names, std::vector<std::string>{""});
    size_t Pos = 0;
    // Pos is moved past the name and its separator, so repeated calls walk through the list.
    EXPECT_EQ(ExtractFieldName("a ; b", Pos), "a");
    EXPECT_EQ(ExtractFieldName("a ; b", Pos), "b");

    std::string Table, Field;
    ParseValueText("T.Nr")->GetFieldName(Table, Field);
    EXPECT_EQ(Table + "|" + Field, "T|Nr");
    EXPECT_EQ(NativeErrorOf([&] { ParseValueText("Nr + 1")->GetFieldName(Table, Field); }), 30198);
    EXPECT_TRUE(ParseValueText("Nr")->IsField());
    EXPECT_TRUE(ParseValueText("Nr + 1")->HasFieldOperand());
    // Looks at the root's direct operands and no deeper: the root here is the multiplication,
    // whose operands are the sum and 2.
    EXPECT_FALSE(ParseValueText("(Nr + 1) * 2")->HasFieldOperand());
}

TEST(SQLExpression, LocateCountsMustAgree) {
    TVDBSQLExpression Expression;
    const TVariant TwoValues(std::vector<TVariant>{TVariant(1), TVariant(2)});
    // The exception is caught by hand because its message is checked as well as its number.
    try {
        Expression.ParseForLocate(nullptr, "Nr", TwoValues, false, false);
        FAIL() << "no error";
    } catch (const EVDBException& Error) {
        EXPECT_EQ(Error.NativeError, 30112);
        EXPECT_NE(std::string(Error.what()).find("(1) not equal counts of KeyValues (2)"),
                  std::string::npos);
    }
    // One comparison per name and value is joined under an AND; the single name below gives a bare
    // comparison.
    Expression.ParseForLocate(nullptr, "Name; Town", TwoValues, true, false);
    EXPECT_EQ(DumpTree(Expression.GetRoot()), "AND(=n(NAME,1),=n(TOWN,2))");
    Expression.ParseForLocate(nullptr, "Name", TVariant("x"), false, true);
    EXPECT_EQ(DumpTree(Expression.GetRoot()), "=pn(NAME,'x')");
}

namespace {

// A LASTAUTOINC table service over one fake table "ORDERS" with field "NR".
class TFakeAutoincService : public TVDBLastAutoincService {
public:
    // An open table that counts itself in its service from construction to destruction, so a test
    // can see whether an expression still holds one. The service must outlive it.
    class TTable : public TVDBLastAutoincTable {
    public:
        explicit TTable(TFakeAutoincService& Owner) : Owner(Owner) { ++Owner.OpenCount; }
        ~TTable() override { --Owner.OpenCount; }
        uint8_t GetFieldType() const override { return adtAutoInc; }
        // Read from the service at each call, so a changed Last shows at once.
        int64_t GetLastAutoincValue() override { return Owner.Last; }
        TFakeAutoincService& Owner;
    };
    std::unique_ptr<TVDBLastAutoincTable> OpenTable(const std::string& Database,
                                                    const std::string& Table, bool InMemory,
                                                    const std::string& Field) override {
        Opened = Database + "|" + Table + "|" + (InMemory ? "memory" : "disk");
        // Raised before a table object is made, so a refused field leaves OpenCount as it was.
        if (Cp1252UpperCase(Field) != "NR") {
            throw EVDBException::CreateFmt(VDBError::LastAutoincFieldNotFound,
                                           "Field '%s' not found", Field);
        }
        return std::make_unique<TTable>(*this);
    }
    int32_t OpenCount = 0;
    int64_t Last = 41;
    std::string Opened;
};

}  // namespace

TEST(SQLExpression, LastAutoincReadsThroughTheInstalledTableService) {
    EXPECT_EQ(NativeErrorOf([] { ParseValueText("LASTAUTOINC(Orders, Nr)"); }), 30609);
    TFakeAutoincService Service;
    InstallLastAutoincService(&Service);
    {
        auto Expression = ParseValueText("LASTAUTOINC(Orders MEMORY, Nr) + 1");
        // The table is opened during parsing, before any value is asked for; the database part is
        // empty because the text names none.
        EXPECT_EQ(Service.Opened, "|Orders|memory");
        EXPECT_EQ(Service.OpenCount, 1);
        EXPECT_EQ(Expression->GetValue(true)->GetAsLargeInt(), 42);
        // The number is fetched again at each evaluation: 41 + 1 gave 42, and now 99 + 1 gives 100
        // from the same parsed expression.
        Service.Last = 99;
        EXPECT_EQ(Expression->GetValue(true)->GetAsLargeInt(), 100);
        EXPECT_EQ(ParseValueText("LASTAUTOINC(Orders, Nr)")->GetDataType(), adtAutoInc);
        EXPECT_EQ(NativeErrorOf([] { ParseValueText("LASTAUTOINC(Orders, Other)"); }), 30337);
    }
    // Leaving the block destroyed the expression, and the table it held was closed with it.
    EXPECT_EQ(Service.OpenCount, 0);
    // Service is a local object, so it is removed before it goes out of scope.
    InstallLastAutoincService(nullptr);
}

// A field compared with a constant reads both in place; every operator,
// either side, agrees with the general comparison, and Nulls and values of
// another type still take the general path.
TEST(SQLExpression, AFieldAgainstAConstantComparesInPlace) {
    uint8_t Record[1 + 8 + 8] = {};
    // Parses the text afresh, binds whichever side is a field to offset 1 of Record, and requires
    // the same answer from both ways of evaluating.
    const auto Check = [&](const std::string& Text, uint8_t Type, int32_t Size, bool Expected) {
        auto Expression = ParseCondition(Text);
        Expression->GetRoot()->Prepare();
        for (TVDBExprNode* Side :
             {Expression->GetRoot()->Child(0), Expression->GetRoot()->Child(1)}) {
            if (auto* Field = dynamic_cast<TVDBExprNodeField*>(Side)) {
                Field->BindToRecordField(0, 1, Type, Size);
            }
        }
        Expression->AssignRecordBuffer(Record, 0);
        EXPECT_EQ(Expression->GetBooleanValue(), Expected) << Text;
        // The same answer through the general path of the value protocol.
        EXPECT_EQ(Expression->GetValue(true)->GetAsBoolean(), Expected) << Text;
    };
    StoreInt32(Record + 1, 7);
    const char* const Operators[] = {"=", "<>", ">", "<", ">=", "<="};
    // Expected results in the order of Operators; the second row has the sides swapped, so 7 > 5
    // is true while 5 > 7 is false.
    const bool SevenAgainstFive[] = {false, true, true, false, true, false};
    const bool FiveAgainstSeven[] = {false, true, false, true, false, true};
    for (int I = 0; I < 6; ++I) {
        Check(std::string("F ") + Operators[I] + " 5", adtInteger, 4, SevenAgainstFive[I]);
        Check(std::string("5 ") + Operators[I] + " F", adtInteger, 4, FiveAgainstSeven[I]);
    }
    // The constant is not an integer although the field is, so the comparison must cope with two
    // number types.
    Check("F = 7.0", adtInteger, 4, true);
    Check("F < 7.5", adtInteger, 4, true);
    StoreDouble(Record + 1, 2.5);
    Check("F > 2", adtFloat, 8, true);
    Check("F = 2.5", adtFloat, 8, true);
    // The terminating zero ends the text before the field's eight bytes do.
    std::memcpy(Record + 1, "abc\0", 4);
    Check("F = 'abc'", adtString, 8, true);
    Check("F < 'abd'", adtString, 8, true);
    // As raw bytes 'B' sorts before 'a', so a true result here shows that the comparison ignores
    // case.
    Check("'B' > F", adtString, 8, true);
    Record[0] = 1;  // Null: raw integer comparisons fail, Null sorts first for text
    Check("F <> 5", adtInteger, 4, false);
    // Record still holds "abc", which is not below 'a', so the true result comes from the null bit
    // and not from the bytes.
    Check("F < 'a'", adtString, 8, true);
}
