// The expression parser: trees for texts, and the errors where a keyword
// commits it to a construct.
#include "db/expr/expr_parser.h"

#include <gtest/gtest.h>

#include "db/expr/testing/expr_test_util.h"
#include "db/foundation/testing/error_code_of_test_util.h"

namespace {

struct TTreeCase {
    const char* Text;
    const char* Tree;
};

}  // namespace

TEST(ExprParser, ConditionTrees) {
    const TTreeCase Cases[] = {
        {"a = 1 OR b = 2 AND c = 3", "OR(=(a,1),AND(=(b,2),=(c,3)))"},
        {"a = 1 AND b = 2 AND c = 3", "AND(=(a,1),=(b,2),=(c,3))"},
        {"a = 1 AND (b = 2 AND c = 3)", "AND(=(a,1),=(b,2),=(c,3))"},
        {"NOT a = 1 AND b = 2", "AND(NOT(=(a,1)),=(b,2))"},
        {"Name = ''", "IS NULL(Name)"},
        {"'' = Name", "IS NULL(Name)"},
        {"Name <> ''", "IS NOT NULL(Name)"},
        {"Name > ''", ">n(Name,NULL)"},
        {"Name = 'x'", "=n(Name,'x')"},
        {"a = b", "=(a,b)"},
        {"Name LIKE 'M\xfcl%'", "=pn(Name,'M\xfcl')"},
        {"Name NOT LIKE 'ab%'", "<>pn(Name,'ab')"},
        {"Name LIKE 'M_l%'", "LIKE(Name,'M_l%')"},
        {"Name LIKE '%x'", "LIKE(Name,'%x')"},
        {"Name LIKE 'a%b%'", "LIKE(Name,'a%b%')"},
        {"Name LIKE 'a%' ESCAPE '!'", "LIKE(Name,'a%')"},
        {"x IS NOT UNKNOWN", "IS NOT NULL(x)"},
        {"x IS UNKNOWN", "IS NULL(x)"},
        {"x IS TRUE", "x"},
        {"x IS FALSE", "NOT(x)"},
        {"x IS NOT FALSE", "x"},
        {"x IS NULL", "IS NULL(x)"},
        {"x IN (1, 2 3)", "#10(x,1,2,3)"},
        {"x NOT IN (1)", "#11(x,1)"},
        {"x BETWEEN 1 AND 5", "#13(x,1,5)"},
        {"x NOT BETWEEN 1 AND 5", "#14(x,1,5)"},
        {"t.Name = 1", "=(t.Name,1)"},
        {"[Select] = 1", "=(Select,1)"},
        {"`Select` = 1", "=(Select,1)"},
        {"Active", "Active"},
        {"TRUE", "True"},
        {"((((((((((a = 1))))))))))", "=(a,1)"},
    };
    for (const TTreeCase& C : Cases) {
        EXPECT_EQ(DumpTree(ParseCondition(C.Text)->GetRoot()), C.Tree) << C.Text;
    }
    EXPECT_EQ(DumpTree(ParseCondition("Name = 'M\xfcl*'", true)->GetRoot()), "=pn(Name,'M\xfcl')");
    EXPECT_EQ(DumpTree(ParseCondition("Name = 'M*'", false)->GetRoot()), "=n(Name,'M*')");
}

TEST(ExprParser, ValueTrees) {
    const TTreeCase Cases[] = {
        {"x - y - z", "sum(x,neg(y),neg(z))"},
        {"x * y / z", "/(*(x,y),z)"},
        {"-x * y", "*(neg(x),y)"},
        {"'a' + 'b'", "concat('a','b')"},
        {"1 + 2", "sum(1,2)"},
        {"f + 1", "sum(f,1)"},
        {"'a' || 1", "concat('a',1)"},
        {"x || y", "concat(x,y)"},
        {"2147483646", "2147483646"},
        {"1.5", "1,5"},
        {"Upper(x)", "UPPER(x)"},
        {"COUNT(*)", "COUNT(*)()"},
        {"COUNT(DISTINCT a)", "COUNT(a)"},
        {"CAST(a AS VARCHAR(20))", "#46(a,20)"},
        {"CAST(a, INTEGER)", "#46(a)"},
        {"CAST(NULL AS DATE)", "#46(NULL)"},
        {"EXTRACT(YEAR FROM d)", "#45(d)"},
        {"ROUND(x)", "#61(x)"},
        {"ROUND(x, 2)", "#61(x,2)"},
        {"ROUND(x, 2, HALFUP)", "#61(x,2,287)"},
        {"SUBSTRING(s FROM 2 FOR 3)", "#33(s,2,3)"},
        {"SUBSTRING(s, 2, 3)", "#33(s,2,3)"},
        {"SUBSTRING(s, 2)", "#33(s,2)"},
        {"POS('a', s)", "#32('a',s)"},
        {"POSITION('a' IN s)", "#32('a',s)"},
        {"LENGTH(s)", "#31(s)"},
        {"CASE WHEN a = 1 THEN 'x' ELSE 'y' END", "CASE(=(a,1),'x','y')"},
        {"CASE a WHEN 1 THEN 'x' END", "CASE(a,1,'x')"},
        {"COALESCE(a, b, c)", "COALESCE(a,b,c)"},
        {"NOW", "#40()"},
        {"SYSDATE", "#40()"},
        {"CURRENT_TIMESTAMP", "#40()"},
        {"CURRENT_DATE", "#41()"},
        {"CURRENT_TIME", "#42()"},
        {"MIMETOBIN('QUJD')", "#48('QUJD')"},
        {"ROWNUM", "#49()"},
        {"POWER(2, 3)", "#59(2,3)"},
        {"SQRT(4)", "#65(4)"},
        {"NULL + 1", "NULL"},
        // A factor takes one sign: the second sign ends the value (the
        // caller meets it as a stray token), never a concatenation.
        {"16 + + a", "16"},
        {"a + + 16 + a", "a"},
        {"16 - - a", "16"},
        {"'x' + + 'y'", "'x'"},
        {"'x' || || 'y'", "'x'"},
        {"+ a", "a"},
        {"16 + - a", "16"},
        {"16 - a", "sum(16,neg(a))"},
    };
    for (const TTreeCase& C : Cases) {
        EXPECT_EQ(DumpTree(ParseValueText(C.Text)->GetRoot()), C.Tree) << C.Text;
    }
    // 2147483647 and above are 64-bit constants.
    EXPECT_EQ(ParseValueText("2147483646")->GetRoot()->Value.GetDataType(), btInteger);
    EXPECT_EQ(ParseValueText("2147483647")->GetRoot()->Value.GetDataType(), btLargeInt);
    EXPECT_EQ(ParseValueText("1.5")->GetRoot()->Value.GetDataType(), btFloat);
}

TEST(ExprParser, Errors) {
    struct Case {
        const char* Text;
        bool Condition;
        int32_t Code;
    };
    const Case Cases[] = {
        {"a = 1 AND", true, 30069},
        {"a = 1 OR", true, 30070},
        {"x IS MAYBE", true, 30067},
        {"= 1", true, 30066},
        {"Name LIKE 'a%' ESCAPE '!!'", true, 20294},
        {"SUM a", false, 30074},
        {"CAST(a AS BLOB)", false, 30077},
        {"CAST(a AS NOSUCHTYPE)", false, 30077},
        {"EXTRACT(WEEK FROM d)", false, 20278},
        {"EXTRACT(TABLE FROM d)", false, 20279},
        {"ROUND(x, 2, 5)", false, 30505},
        {"POWER(2 3)", false, 20267},
        {"DATE 2024", false, 20283},
        {"TIME '10:30'", false, 20286},
        {"TIME '37:30:15'", false, 20286},
        {"DATE '2024-02-30'", false, 20284},
        {"TIMESTAMP '2024-13-01 10:00:00'", false, 20288},
        {"TIMESTAMP 'x'", false, 20288},
        {"CASE a WHEN 1 'x' END", false, 30470},
        {"CASE WHEN a = 1 THEN 'x'", false, 30478},
        {"COALESCE()", false, 20276},
        {"COALESCE(a, =)", false, 20276},
        {"COALESCE(, a)", false, 20276},
        {"UPPER()", false, 30092},
        {"TODATE(s, 1)", false, 30109},
        {"MIMETOBIN(1)", false, 30480},
        {"x IN (SELECT a FROM t)", true, 30607},
        {"a = (SELECT 1)", true, 30607},
        {"EXISTS (SELECT a FROM t)", true, 30607},
    };
    for (const Case& C : Cases) {
        EXPECT_EQ(NativeErrorOf([&] {
                      if (C.Condition) {
                          ParseCondition(C.Text);
                      } else {
                          ParseValueText(C.Text);
                      }
                  }),
                  C.Code)
            << C.Text;
    }
    try {
        ParseCondition("a = 1 AND");
        FAIL();
    } catch (const EVDBException& E) {
        EXPECT_EQ(E.Message(),
                  "Boolean expression expected, but '' found at line 1, column 7 - Native error: "
                  "30069");
    }
    try {
        ParseValueText("CAST(a AS BLOB)");
        FAIL();
    } catch (const EVDBException& E) {
        EXPECT_EQ(E.Message(),
                  "Cannot convert an expression to specified type: 'BLOB' - Native error: 30077");
    }
}

// A run of "*" or of OR is one node over its operands, however long; a
// "/" starts a node of its own and nests the run before it.
TEST(ExprParser, OperatorRunsAreFlat) {
    const TTreeCase Cases[] = {
        {"a * b * c = 1", "=(*(a,b,c),1)"},
        {"a * b / c * d = 1", "=(*(/(*(a,b),c),d),1)"},
        {"a / b / c = 1", "=(/(/(a,b),c),1)"},
        {"(a * b) * c = 1", "=(*(*(a,b),c),1)"},
        {"a = 1 OR b = 2 OR c = 3", "OR(=(a,1),=(b,2),=(c,3))"},
        {"(a = 1 OR b = 2) OR c = 3", "OR(OR(=(a,1),=(b,2)),=(c,3))"},
        {"a = 1 OR b = 2 AND c = 3 OR d = 4", "OR(=(a,1),AND(=(b,2),=(c,3)),=(d,4))"},
    };
    for (const TTreeCase& C : Cases) {
        EXPECT_EQ(DumpTree(ParseCondition(C.Text)->GetRoot()), C.Tree) << C.Text;
    }
    std::string Long = "a";
    for (int I = 0; I < 50000; ++I) Long += " * a";
    EXPECT_EQ(ParseCondition(Long + " = 1")->GetRoot()->Child(0)->ChildCount(), 50001u);
}

// Remembered rule results keep deep nesting linear; a nesting beyond the
// limit is refused instead of exhausting the stack.
TEST(ExprParser, DeepNesting) {
    const int Depth = 60;
    // Each text built by appends: GCC's optimiser warns of a bound it
    // cannot see in a sum of temporary strings.
    const auto Nested = [](int Levels, const char* Inner) {
        std::string Text(static_cast<size_t>(Levels), '(');
        Text += Inner;
        Text.append(static_cast<size_t>(Levels), ')');
        return Text;
    };
    const std::string Deep = Nested(Depth, "a = 1");
    EXPECT_EQ(DumpTree(ParseCondition(Deep)->GetRoot()), "=(a,1)");
    std::string DeepValue = Nested(Depth, "1");
    DeepValue += " + 2";
    EXPECT_EQ(DumpTree(ParseValueText(DeepValue)->GetRoot()), "sum(1,2)");
    const std::string TooDeep = Nested(1000, "a");
    EXPECT_EQ(NativeErrorOf([&] { ParseCondition(TooDeep); }), 30608);
    std::string Signs;
    for (int I = 0; I < 5000; ++I) Signs += "-(";
    Signs += "1";
    Signs.append(5000, ')');
    EXPECT_EQ(NativeErrorOf([&] { ParseValueText(Signs); }), 30608);
}

// MaxDepth levels of nesting are taken, one more is refused, whatever the
// level is: a parenthesis, a function's argument, a value or a condition
// of a CASE, a NOT or a sign before a parenthesis. A level costs the same
// in every form, however many rules read it.
TEST(ExprParser, EveryKindOfLevelTakesTheWholeDepth) {
    const struct {
        const char* Before;
        const char* Inner;
        const char* After;
        bool Condition;
        const char* Tree;  // of the innermost level and the one around it
    } Forms[] = {
        {"(", "a = 1", ")", true, "=(a,1)"},
        {"(", "a", ")", false, "a"},
        {"(", "'x'", ")", false, "'x'"},
        {"(", "a || 'x'", ")", false, "concat(a,'x')"},
        {"NOT (", "a = 1", ")", true, nullptr},
        {"-(", "a", ")", false, nullptr},
        {"ABS(", "a", ")", false, nullptr},
        {"UPPER(", "'x'", ")", false, nullptr},
        {"SUBSTRING(", "'x'", " FROM 1)", false, nullptr},
        {"COALESCE(", "a", ", 1)", false, nullptr},
        {"CAST(", "a", " AS INTEGER)", false, nullptr},
        {"CASE WHEN a = 1 THEN ", "a", " ELSE 0 END", false, nullptr},
        {"CASE WHEN a = 1 THEN 0 ELSE ", "a", " END", false, nullptr},
        {"CASE ", "a", " WHEN 1 THEN 2 END", false, nullptr},
        {"CASE WHEN ", "a = 1", " THEN 1 ELSE 0 END = 1", true, nullptr},
    };
    for (const auto& Form : Forms) {
        const auto Text = [&](int Levels) {
            std::string Nested = Form.Inner;
            for (int I = 0; I < Levels; ++I) Nested = Form.Before + Nested + Form.After;
            return Nested;
        };
        const auto Parse = [&](int Levels) {
            const std::string Nested = Text(Levels);
            return NativeErrorOf([&] {
                const auto Expression = Form.Condition ? ParseCondition(Nested) : ParseValueText(Nested);
                if (Form.Tree != nullptr) {
                    EXPECT_EQ(DumpTree(Expression->GetRoot()), Form.Tree);
                }
            });
        };
        EXPECT_EQ(Parse(TVDBExprParser::MaxDepth), 0) << Form.Before;
        EXPECT_EQ(Parse(TVDBExprParser::MaxDepth + 1), 30608) << Form.Before;
    }
}

// Every alternative of a predicate starts with the same operand; a result
// of one token is made again for each, at the nesting it was first made
// at, so the depth limit refuses a text at one nesting and all deeper ones.
TEST(ExprParser, OperandsSharedByAlternatives) {
    const TTreeCase Cases[] = {
        {"a IS NOT NULL AND b NOT LIKE 'x' OR c IN (a, 1)",
         "OR(AND(IS NOT NULL(a),NOT LIKE(b,'x')),#10(c,a,1))"},
        {"(a) BETWEEN (1) AND 2", "#13(a,1,2)"},
        {"a", "a"},
        {"NOT (a)", "NOT(a)"},
    };
    for (const TTreeCase& C : Cases) {
        EXPECT_EQ(DumpTree(ParseCondition(C.Text)->GetRoot()), C.Tree) << C.Text;
    }
    bool Refused = false;
    for (int Depth = 0; Depth <= TVDBExprParser::MaxDepth + 1; ++Depth) {
        const std::string Text = std::string(Depth, '(') + "a" + std::string(Depth, ')');
        const int32_t Code = NativeErrorOf([&] {
            EXPECT_EQ(DumpTree(ParseCondition(Text)->GetRoot()), "a") << Depth;
        });
        if (Code == 0) {
            EXPECT_FALSE(Refused) << "accepted after a shallower one was refused: " << Depth;
        } else {
            EXPECT_EQ(Code, 30608) << Depth;
            EXPECT_GT(Depth, TVDBExprParser::MaxDepth);
            Refused = true;
        }
    }
    EXPECT_TRUE(Refused);
}

// A field name or a whole number alone is read without the rule chain
// when nothing after it continues it; with an operator, a "(", a "." or
// "||" after it the chain reads it as before. The nesting at which a
// condition is first refused is the same either way: MaxDepth parentheses
// are taken around any predicate.
TEST(ExprParser, OneTokenOperandsReadAsTheRuleChainReadsThem) {
    const TTreeCase Trees[] = {
        {"a = 1", "=(a,1)"},
        {"1 = a", "=(1,a)"},
        {"a * 2 = 4", "=(*(a,2),4)"},
        {"a / 2 = 4", "=(/(a,2),4)"},
        {"a + 1 = 2", "=(sum(a,1),2)"},
        {"a - 1 = 2", "=(sum(a,neg(1)),2)"},
        {"a || 'x' = 'ax'", "=(concat(a,'x'),'ax')"},
        {"2 * a = 4", "=(*(2,a),4)"},
        {"2 - a = 4", "=(sum(2,neg(a)),4)"},
        {"4 = 2 * a", "=(4,*(2,a))"},
        {"4 = a - 2", "=(4,sum(a,neg(2)))"},
        {"t.a = 1", "=(t.a,1)"},
        {"UPPER(a) = 'X'", "=(UPPER(a),'X')"},
        {"a = b", "=(a,b)"},
        {"a < 9999999999", "<(a,9999999999)"},
        {"a = 1 AND b <> 2", "AND(=(a,1),<>(b,2))"},
        {"a IN (1, b)", "#10(a,1,b)"},
        {"a BETWEEN 1 AND b", "#13(a,1,b)"},
        {"a LIKE 'x_y'", "LIKE(a,'x_y')"},
        {"a", "a"},
    };
    for (const TTreeCase& C : Trees) {
        EXPECT_EQ(DumpTree(ParseCondition(C.Text)->GetRoot()), C.Tree) << C.Text;
    }
    EXPECT_EQ(NativeErrorOf([] { ParseCondition("a = 99999999999999999999"); }), 30062);
    const struct {
        const char* Inner;
        int32_t FirstRefused;
    } Limits[] = {
        {"a = 1", 201},        {"a", 201},           {"1 = a", 201},
        {"a + 1 = 2", 201},    {"NOT a = 1", 201},   {"a LIKE 'x_y'", 201},
        {"a BETWEEN 1 AND b", 201},
        // A product's tree and an IN list's parenthesis are a level deeper.
        {"a = b * 2", 200},    {"a IN (1, b)", 200},
    };
    for (const auto& Limit : Limits) {
        int32_t FirstRefused = -1;
        for (int32_t Depth = 0; Depth <= TVDBExprParser::MaxDepth + 1; ++Depth) {
            const std::string Text =
                std::string(static_cast<size_t>(Depth), '(') + Limit.Inner +
                std::string(static_cast<size_t>(Depth), ')');
            const int32_t Code = NativeErrorOf([&] { ParseCondition(Text); });
            if (Code == 0) {
                EXPECT_EQ(FirstRefused, -1) << Limit.Inner << " accepted at " << Depth;
            } else {
                EXPECT_EQ(Code, 30608) << Limit.Inner << " at " << Depth;
                if (FirstRefused < 0) FirstRefused = Depth;
            }
        }
        EXPECT_EQ(FirstRefused, Limit.FirstRefused) << Limit.Inner;
    }
}
