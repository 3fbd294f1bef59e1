// Evaluation of constant expressions: operators, three-valued logic, every
// function with Null and domain errors, and the size rules that insert casts.
#include <gtest/gtest.h>

#include <cstring>

#include "db/expr/testing/expr_test_util.h"
#include "db/foundation/errors/runtime_errors.h"
#include "db/foundation/testing/error_code_of_test_util.h"

namespace {

// Gives the value as its type and text, such as "INTEGER:3", or "NULL". One string thus checks
// both, and a right number of the wrong type still fails.
std::string EvalValue(const std::string& Text) {
    auto Expression = ParseValueText(Text);
    if (!Expression->GetRoot()) return "<no expression>";
    // The description is a string of its own, made while Expression is alive; the value behind the
    // pointer should not be used once this function returns.
    return DescribeValue(*Expression->GetValue(true));
}

// Goes through the condition parser instead of the value parser, so AND, LIKE, IN and the like can
// stand at the top of the text.
std::string EvalCondition(const std::string& Text) {
    auto Expression = ParseCondition(Text);
    return DescribeValue(*Expression->GetValue(true));
}

struct TEvalCase {
    const char* Text;
    const char* Result;
};

}  // namespace

TEST(ExprEval, ValuesAndFunctions) {
    // Floating results are written with a decimal comma: 7 / 2.0 is "3,5", while 7 / 2 stays whole
    // and drops the fraction. Subtraction groups from the left, (10 - 4) - 3 = 3. ROUND takes a
    // half to the even neighbour, 2.5 to 2 and 3.5 to 4, unless HALFUP is given. The texts are
    // single bytes, \xfc and \xdc being the small and capital u umlaut in Latin-1.
    const TEvalCase Cases[] = {
        {"7 / 2", "INTEGER:3"},
        {"7 / 2.0", "FLOAT:3,5"},
        {"1 + 2 * 3", "INTEGER:7"},
        {"10 - 4 - 3", "INTEGER:3"},
        {"'a' || NULL", "STRING:a"},
        {"'a' || 1", "STRING:a1"},
        {"'a' + 'b'", "STRING:ab"},
        {"LENGTH('abc')", "INTEGER:3"},
        {"POS('b', 'abc')", "INTEGER:2"},
        {"POSITION('z' IN 'abc')", "INTEGER:0"},
        {"UPPER('m\xfcller')", "STRING:M\xdcLLER"},
        {"LOWER('ABC')", "STRING:abc"},
        {"TRIM('  a b  ')", "STRING:a b"},
        {"LTRIM('  a ')", "STRING:a "},
        {"RTRIM('  a ')", "STRING:  a"},
        {"TRIM('   ')", "NULL"},
        {"SUBSTRING('abcdef', 2, 3)", "STRING:bcd"},
        {"SUBSTRING('abcdef' FROM 3)", "STRING:cdef"},
        {"SUBSTRING('abc', 5)", "NULL"},
        {"ROUND(2.5)", "INTEGER:2"},
        {"ROUND(3.5)", "INTEGER:4"},
        {"ROUND(1234, -2)", "FLOAT:1200"},
        {"ROUND(2.345, 2)", "FLOAT:2,34"},
        {"ROUND(2.345, 2, HALFUP)", "FLOAT:2,35"},
        {"SIGN(-0.5)", "INTEGER:-1"},
        {"SIGN(0)", "INTEGER:0"},
        {"CEIL(1.2)", "INTEGER:2"},
        {"FLOOR(-1.2)", "INTEGER:-2"},
        {"ABS(-3)", "INTEGER:3"},
        {"SQR(3)", "INTEGER:9"},
        {"SQRT(9)", "FLOAT:3"},
        {"POWER(2, 10)", "FLOAT:1024"},
        {"EXP(0)", "FLOAT:1"},
        {"LOG(1)", "FLOAT:0"},
        {"ACOS(1)", "FLOAT:0"},
        {"ROUND(ACOS(-1), 5)", "FLOAT:3,14159"},
        {"ROUND(ACOS(-0.5), 5)", "FLOAT:2,0944"},
        // ACOS is the library's, right across its domain, 0 included.
        {"ROUND(ACOS(0), 5)", "FLOAT:1,5708"},
        {"ROUND(ACOS(0.5), 5)", "FLOAT:1,0472"},
        {"ASIN(0)", "FLOAT:0"},
        {"ATAN(0)", "FLOAT:0"},
        {"COS(0)", "FLOAT:1"},
        {"SIN(0)", "FLOAT:0"},
        {"RAND(1)", "INTEGER:0"},
        {"CAST('abcdefghij' AS CHAR(4))", "CHAR:abcd"},
        {"CAST(12 AS VARCHAR)", "STRING:12"},
        {"CAST(NULL AS DATE)", "NULL"},
        {"CAST('7' AS INTEGER) + 1", "INTEGER:8"},
        {"CASE 'a' WHEN 'A' THEN 1 END", "INTEGER:1"},
        {"CASE NULL WHEN NULL THEN 1 END", "INTEGER:1"},
        {"CASE 2 WHEN 1 THEN 'x' ELSE 'y' END", "STRING:y"},
        {"CASE 2 WHEN 1 THEN 'x' END", "NULL"},
        {"CASE WHEN 1 = 2 THEN 'x' WHEN 2 = 2 THEN 'y' END", "STRING:y"},
        {"COALESCE(NULL, NULL)", "NULL"},
        {"COALESCE(NULL, 3, 4)", "INTEGER:3"},
        {"MIMETOBIN('QUJD')", "STRING:ABC"},
        {"MIMETOBIN('QU\r\nJD')", "STRING:ABC"},
        {"TOSTRING(DATE '2024-03-05', 'DD.MM.YYYY')", "STRING:05.03.2024"},
        {"EXTRACT(MONTH FROM DATE '2024-03-05')", "WORD:3"},
        {"EXTRACT(YEAR FROM DATE '2024-03-05')", "WORD:2024"},
        {"EXTRACT(MINUTE FROM TIME '10:30:15')", "WORD:30"},
        {"EXTRACT(DAY FROM CAST(NULL AS DATE))", "NULL"},
        {"TODATE('10:30', 'HH24:NN')", "TIME:10:30:00"},
        {"TODATE('05.03.2024', 'DD.MM.YYYY')", "DATE:05.03.2024"},
    };
    // EXPECT_EQ lets the loop go on after a failure, and the streamed text names the expression
    // that failed.
    for (const TEvalCase& C : Cases) EXPECT_EQ(EvalValue(C.Text), C.Result) << C.Text;
}

TEST(ExprEval, NullAndDomainErrors) {
    struct Case {
        const char* Text;
        int32_t Code;
    };
    // These cases end in native error codes, unlike the EInvalidOp cases further down. 30606 is
    // NodeNotAvailable: COUNT(*) parses here but has no query to compute it.
    const Case NullCases[] = {
        {"1 / 0", 30128},
        {"ROWNUM + COUNT(*)", 30606},
    };
    for (const Case& C : NullCases) {
        EXPECT_EQ(NativeErrorOf([&] { EvalValue(C.Text); }), C.Code) << C.Text;
    }
    // Arguments outside a function's domain stand beside results that are too large: EXP(1000) is
    // past the largest double, about 1.8E308, and CEIL(1E20) is past a 64-bit integer, about
    // 9.2E18. All must end in the exception, not in an infinity or a wrapped number.
    for (const char* Text :
         {"ACOS(2)", "ACOS(-1.5)", "ASIN(2)", "LOG(0)", "LOG(-1)", "SQRT(-1)", "EXP(1000)",
          "POWER(-8, 0.5)", "CEIL(1E20)", "POWER(0, -1)", "FLOOR(1E19)", "ROUND(1E300, 2)"}) {
        EXPECT_THROW(EvalValue(Text), EInvalidOp) << Text;
    }
    EXPECT_EQ(NativeErrorOf([] { EvalCondition("1 LIKE 2"); }), 30120);
}

namespace {

// A nullptr makes a Null operand; an empty string would go through SetAsString instead, so the two
// are not interchangeable.
std::unique_ptr<TVDBExprNode> Constant(const char* Text) {
    auto Node = std::make_unique<TVDBExprNodeConst>();
    if (Text) {
        Node->Value.SetAsString(Text);
    } else {
        // Clear with a type leaves a Null that still has one, here INTEGER, even where the test
        // hands it to a text function.
        Node->Value.Clear(btInteger);
    }
    return Node;
}

std::unique_ptr<TVDBExprNode> NumberConstant(int32_t Number) {
    auto Node = std::make_unique<TVDBExprNodeConst>();
    Node->Value.SetAsInteger(Number);
    return Node;
}

// Builds the node directly, without the parser, so a test can give it Null operands or a Kind that
// no text would produce. The children take the order of the vector, which makes the first operand
// the left one.
template <class TNodeClass>
std::string EvalNode(uint8_t Kind, std::vector<std::unique_ptr<TVDBExprNode>> Operands) {
    TNodeClass Node(Kind);
    // Each move hands the operand to the node and leaves an empty pointer in the vector, which
    // must not be read afterwards.
    for (auto& Operand : Operands) Node.AddChild(std::move(Operand));
    return DescribeValue(Node.GetDataValue());
}

// A braced list would have to copy its elements, which unique_ptr forbids, so they are pushed one
// by one. The comma fold runs from left to right and keeps the operands in the order written.
template <class... TOperands>
std::vector<std::unique_ptr<TVDBExprNode>> Operands(TOperands... List) {
    std::vector<std::unique_ptr<TVDBExprNode>> Result;
    (Result.push_back(std::move(List)), ...);
    return Result;
}

}  // namespace

// Null operands of functions the grammar only reaches through fields.
TEST(ExprEval, NullOperands) {
    using TArith = TVDBExprNodeArithmetic;
    using TText = TVDBExprNodeStringFunction;
    // One Null operand is enough to make the result Null, whichever side it stands on.
    EXPECT_EQ(EvalNode<TArith>(opAdd, Operands(NumberConstant(5), Constant(nullptr))), "NULL");
    EXPECT_EQ(EvalNode<TArith>(opMultiply, Operands(Constant(nullptr), NumberConstant(5))), "NULL");
    EXPECT_EQ(EvalNode<TArith>(opDivide, Operands(NumberConstant(5), Constant(nullptr))), "NULL");
    EXPECT_EQ(EvalNode<TArith>(opNegate, Operands(Constant(nullptr))), "NULL");
    EXPECT_EQ(EvalNode<TArith>(opAbs, Operands(Constant(nullptr))), "NULL");
    EXPECT_EQ(EvalNode<TArith>(opSqr, Operands(Constant(nullptr))), "NULL");
    // Concatenation takes a Null as empty text, so Null with 'b' gives 'b'. LENGTH and POS answer
    // 0 in the same spirit, while UPPER, LOWER and the trims keep the Null.
    EXPECT_EQ(EvalNode<TText>(opConcat, Operands(Constant(nullptr), Constant("b"))), "STRING:b");
    EXPECT_EQ(EvalNode<TText>(opLength, Operands(Constant(nullptr))), "INTEGER:0");
    EXPECT_EQ(EvalNode<TText>(opUpper, Operands(Constant(nullptr))), "NULL");
    EXPECT_EQ(EvalNode<TText>(opTrim, Operands(Constant(nullptr))), "NULL");
    EXPECT_EQ(EvalNode<TText>(opPos, Operands(Constant(nullptr), Constant("a"))), "INTEGER:0");
    EXPECT_EQ(EvalNode<TText>(opLower, Operands(Constant(nullptr))), "NULL");
    EXPECT_EQ(EvalNode<TText>(opLTrim, Operands(Constant(nullptr))), "NULL");
    EXPECT_EQ(EvalNode<TText>(opRTrim, Operands(Constant(nullptr))), "NULL");
    // Every function that reads its operand as a number fails on Null.
    for (uint8_t Kind : {opSqrt, opCeil, opFloor, opSign, opRound, opLog, opAcos, opRand, opAsin,
                         opAtan, opCos, opSin, opExp}) {
        // Kind is streamed through int because a uint8_t would print as a character.
        EXPECT_EQ(NativeErrorOf([&] { EvalNode<TArith>(Kind, Operands(Constant(nullptr))); }),
                  30016)
            << int(Kind);
    }
    EXPECT_EQ(NativeErrorOf([&] {
                  EvalNode<TText>(opSubstring, Operands(Constant("a"), Constant(nullptr)));
              }),
              30016);
    // POWER is tried with the Null on each side in turn, so a check on only one of the operands
    // would be caught.
    EXPECT_EQ(NativeErrorOf([&] {
                  EvalNode<TArith>(opPower, Operands(Constant(nullptr), NumberConstant(2)));
              }),
              30016);
    EXPECT_EQ(NativeErrorOf([&] {
                  EvalNode<TArith>(opPower, Operands(NumberConstant(2), Constant(nullptr)));
              }),
              30016);
    // The number to round is valid here; it is the Null count of decimals that must fail.
    EXPECT_EQ(NativeErrorOf([&] {
                  EvalNode<TArith>(opRound, Operands(NumberConstant(2), Constant(nullptr)));
              }),
              30016);
    // A known operator given text that is no number has its own code, 30123, apart from the
    // unknown-operator codes below.
    EXPECT_EQ(NativeErrorOf([&] { EvalNode<TArith>(opNegate, Operands(Constant("a"))); }), 30123);
    // 99 stands for a kind that none of these classes handles. The three codes are
    // NodeUnknownOperatorArithmetic, NodeUnknownOperatorString and NodeUnknownOperatorBoolean, and
    // each class must answer with its own.
    EXPECT_EQ(NativeErrorOf([&] { EvalNode<TArith>(99, Operands(Constant("a"))); }), 30121);
    EXPECT_EQ(NativeErrorOf([&] { EvalNode<TText>(99, Operands(Constant("a"))); }), 30131);
    EXPECT_EQ(NativeErrorOf([&] { EvalNode<TVDBExprNodeBoolean>(99, Operands(Constant("a"))); }),
              30116);
}

// A Null WHEN condition is not true: the search goes on instead of failing.
TEST(ExprEval, SearchedCaseSkipsNullCondition) {
    EXPECT_EQ(EvalValue("CASE WHEN NULL = 1 AND 1 = 1 THEN 'x' WHEN 1 = 1 THEN 'y' END"),
              "STRING:y");
    // NULL IS NULL is true, and true AND NULL is Null, so the WHEN is passed over and ELSE gives
    // 'z'.
    EXPECT_EQ(EvalValue("CASE WHEN NULL IS NULL AND NULL THEN 'x' ELSE 'z' END"), "STRING:z");
}

TEST(ExprEval, ThreeValuedLogic) {
    // Null gives way to a deciding operand: NULL AND FALSE is False and NULL OR TRUE is True. Some
    // results differ from standard SQL and are fixed here on purpose of compatibility with the
    // tree's own rules: 3 IN (1, NULL) and NULL = NULL are False, not Null, and NULL LIKE '%' is
    // True. Text compares without regard to case, and 1 IS TRUE gives back INTEGER 1 instead of a
    // LOGICAL.
    const TEvalCase Cases[] = {
        {"TRUE AND NULL", "NULL"},
        {"NULL AND FALSE", "LOGICAL:False"},
        {"NULL OR TRUE", "LOGICAL:True"},
        {"NULL OR FALSE", "NULL"},
        {"NOT NULL", "NULL"},
        {"NOT FALSE", "LOGICAL:True"},
        {"TRUE AND TRUE", "LOGICAL:True"},
        {"FALSE OR FALSE", "LOGICAL:False"},
        {"3 IN (1, NULL)", "LOGICAL:False"},
        {"NULL IN (1, 2)", "NULL"},
        {"'abc' IN ('ABC')", "LOGICAL:True"},
        {"3 NOT IN (1, 2)", "LOGICAL:True"},
        {"NULL NOT IN (1)", "NULL"},
        {"'b' BETWEEN 'A' AND 'C'", "LOGICAL:True"},
        {"5 BETWEEN 5 AND 5", "LOGICAL:True"},
        {"5 BETWEEN NULL AND 6", "NULL"},
        {"5 NOT BETWEEN 1 AND 3", "LOGICAL:True"},
        {"NULL LIKE '%'", "LOGICAL:True"},
        {"'abc' LIKE NULL", "NULL"},
        {"'abc' LIKE 'a_c'", "LOGICAL:True"},
        {"'abc' NOT LIKE 'x%y'", "LOGICAL:True"},
        {"'a%' LIKE 'a!%' ESCAPE '!'", "LOGICAL:True"},
        {"NULL IS NULL", "LOGICAL:True"},
        {"1 IS NOT NULL", "LOGICAL:True"},
        {"NULL = NULL", "LOGICAL:False"},
        {"NULL <> 5", "LOGICAL:False"},
        {"1 < 2", "LOGICAL:True"},
        {"2 >= 2", "LOGICAL:True"},
        {"1 IS TRUE", "INTEGER:1"},
    };
    for (const TEvalCase& C : Cases) EXPECT_EQ(EvalCondition(C.Text), C.Result) << C.Text;
}

// Raw comparison makes every operator false on a Null; without it Null
// sorts first and equals Null.
TEST(ExprEval, RawAndNonRawNullComparison) {
    struct Case {
        uint8_t Operator;
        bool LeftNull;
        bool RightNull;
        bool Raw;
        bool Expected;
    };
    // The columns are the operator, whether the left and right sides are Null, raw or not, and the
    // result. A Null on the left is less than 'B' without raw comparison, and the same row with
    // raw gives False. The last row has no Null and shows that raw comparison still compares 'A'
    // with 'B'.
    const Case Cases[] = {
        {opEqual, true, true, true, false},        {opEqual, true, true, false, true},
        {opNotEqual, true, false, true, false},    {opNotEqual, true, false, false, true},
        {opLess, true, false, false, true},        {opLess, true, false, true, false},
        {opGreater, false, true, false, true},     {opGreaterOrEqual, true, true, false, true},
        {opLessOrEqual, false, true, true, false}, {opEqual, false, false, true, false},
    };
    for (const Case& C : Cases) {
        auto Side = [](bool Null, int32_t Number) {
            auto Node = std::make_unique<TVDBExprNodeConst>();
            // The type is set first so that a Null side is a text like the other one, and the rows
            // differ only in their Nulls.
            Node->Value.Clear(btString);
            // The left side gets number 0 and becomes "A", the right side gets 1 and becomes "B",
            // so left is less than right when both are present.
            if (!Null) Node->Value.SetAsString(std::string(1, static_cast<char>('A' + Number)));
            return Node;
        };
        TVDBExprNodeComparison Compare(C.Operator, false, false, C.Raw, Side(C.LeftNull, 0),
                                       Side(C.RightNull, 1));
        const TVDBVariant& Result = Compare.GetDataValue();
        // A comparison must answer True or False even with a Null operand. ASSERT ends the test
        // here, as a Null has no boolean to read on the next line.
        ASSERT_FALSE(Result.IsNull());
        EXPECT_EQ(Result.GetAsBoolean(), C.Expected)
            << int(C.Operator) << C.LeftNull << C.RightNull << C.Raw;
    }
}

TEST(ExprEval, DateFunctionsReadTheClock) {
    // The clock is shared by the whole test program, so it is put back at the end. The checks in
    // between are EXPECT, which carry on after a failure; a failed ASSERT would return before the
    // clock is restored.
    const TExpressionClock Saved = ExpressionClock;
    // The whole part counts days from 30 December 1899, and the fraction is the time of day: 0.75
    // of 24 hours is 18:00.
    ExpressionClock = [] { return 45356.75; };  // 2024-03-05 18:00
    EXPECT_EQ(EvalValue("EXTRACT(HOUR FROM (NOW))"), "WORD:18");
    EXPECT_EQ(EvalValue("CURRENT_DATE"), "DATE:05.03.2024");
    EXPECT_EQ(EvalValue("CURRENT_TIME"), "TIME:18:00:00");
    ExpressionClock = Saved;
}

TEST(ExprEval, RowNumCountsPerNode) {
    auto Expression = ParseValueText("ROWNUM");
    // The count lives in the parsed expression: a second evaluation gives 2, while a fresh parse
    // of the same text starts again at 1.
    EXPECT_EQ(Expression->GetValue(true)->GetAsInteger(), 1);
    EXPECT_EQ(Expression->GetValue(true)->GetAsInteger(), 2);
    EXPECT_EQ(ParseValueText("ROWNUM")->GetValue(true)->GetAsInteger(), 1);
}

TEST(ExprEval, TypesAndSizes) {
    EXPECT_EQ(ParseValueText("''")->GetDataSize(), 0);
    EXPECT_EQ(ParseValueText("'abc'")->GetDataSize(), 3);
    // ROUND is whole without a count of decimals and FLOAT as soon as one is given, even for a
    // whole operand.
    EXPECT_EQ(ParseValueText("ROUND(1)")->GetDataType(), adtInteger);
    EXPECT_EQ(ParseValueText("ROUND(1, 2)")->GetDataType(), adtFloat);
    // 11 characters hold the longest INTEGER, "-2147483648". With CHAR(8) the declared size
    // counts, not the two characters of 'ab'.
    EXPECT_EQ(ParseValueText("CAST(1 AS VARCHAR)")->GetDataSize(), 11);
    EXPECT_EQ(ParseValueText("CAST('ab' AS CHAR(8))")->GetDataSize(), 8);
    EXPECT_EQ(ParseValueText("TOSTRING(NOW, 'YYYY')")->GetDataSize(), 4);

    // The first size query wraps differently typed operands in casts, once.
    auto Concat = ParseValueText("'ab' || 12");
    // The 2 is the size of 'ab' and the 11 that of the number cast to text. This call must come
    // before the DumpTree below, since it is what inserts the cast.
    EXPECT_EQ(Concat->GetDataSize(), 2 + 11);
    EXPECT_EQ(DumpTree(Concat->GetRoot()), "concat('ab',#46(12))");
    // Asking again must neither add a second cast around the first nor change the size.
    EXPECT_EQ(Concat->GetDataSize(), 13);
    EXPECT_EQ(DumpTree(Concat->GetRoot()), "concat('ab',#46(12))");
    auto Case = ParseValueText("CASE WHEN 1 = 1 THEN 'abc' ELSE 5 END");
    // The size itself is not needed; the call is made because it inserts the cast that the next
    // line looks for.
    Case->GetDataSize();
    EXPECT_EQ(DumpTree(Case->GetRoot()), "CASE(=(1,1),'abc',#46(5))");
    // The value is read after the tree was changed, to show that the inserted cast leaves the
    // chosen branch's result alone.
    EXPECT_EQ(Case->GetValue(true)->GetAsString(), "abc");
}
