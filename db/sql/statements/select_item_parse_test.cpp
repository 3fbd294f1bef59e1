// The select list and GROUP BY list as parsed: each entry's names, alias
// and kind, and the error (code, message, place) of a statement that does
// not parse. Plain field names are read without an expression object; the
// cases pin that they come out as any other field reference would, next to
// texts that only begin like one.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "db/expr/lexer.h"
#include "db/foundation/errors/exception.h"
#include "db/sql/statements/select_statement.h"

namespace select_item_parse {

// Turns SQL text into one line of text that can be compared with an expected string, so a case can
// pin a whole parse result, or its error, at once. Parse runs a statement through the lexer and a
// union, then walks the first select's lists and has DescribeItem write out each entry. An
// EVDBException becomes text as well, so good and bad statements share one table. The cases share
// no state: each call builds its own lexer and union, and the entries are read while that union is
// still alive.
std::string DescribeItem(const TVDBSelectListItem& Item) {
    // A repeat or a computed entry has both names empty, so its text begins with the space of the
    // next mark. Joined by "; ", that gives the two spaces seen in "a;  [repeat] ...".
    std::string Text =
        Item.TableName.empty() ? Item.FieldName : Item.TableName + "." + Item.FieldName;
    if (!Item.Alias.empty()) Text += " AS " + Item.Alias;
    if (Item.AllFields) Text += " [all]";
    if (Item.Duplicate) Text += " [repeat]";
    if (Item.IsExpression) {
        Text += " [expression";
        // An entry marked as an expression but holding no tree comes out as a bare " [expression]"
        // instead of dereferencing null.
        if (Item.Expression && Item.Expression->GetRoot()) {
            const TVDBExprNode& Root = *Item.Expression->GetRoot();
            // Tells a field wrapped in an expression, as the second of "a, a" is, from a computed
            // value: the first prints the name it refers to, the second just "other".
            if (Item.Expression->IsField()) {
                std::string Table, Field;
                Item.Expression->GetFieldName(Table, Field);
                Text += " field " + (Table.empty() ? Field : Table + "." + Field);
            } else {
                Text += " other";
            }
            // Counts the root's direct children, not the whole tree: "a+1" gives 2, "-a" gives 1,
            // and both a field and COUNT(*) give 0.
            Text += " with " + std::to_string(Root.Children.size()) + " operands";
        }
        Text += "]";
    }
    return Text;
}

// "a; b AS c | GROUP BY ..." or "error <code>: <message>".
std::string Parse(const std::string& Text) {
    try {
        TVDBLexer Lexer(Text, nullptr);
        // The lexer has to be moved to the command before the union parses from it.
        Lexer.NextCommand();
        TVDBSQLUnion Union(Lexer, nullptr);
        Union.Parse();
        TToken Rest;
        // A token still current after Parse means the statement was not read to its end. No case
        // expects "rest ...", so leftover text fails the comparison instead of passing as a
        // shorter statement.
        if (Lexer.GetCurrentToken(Rest)) {
            return "rest '" + Rest.Text + "' at " + std::to_string(Rest.LineNum) + ":" +
                   std::to_string(Rest.ColumnNum);
        }
        const TVDBSQLSelect& Select = *Union.Root->Select;
        std::string Out;
        for (const TVDBSelectListItem& Item : Select.SelectList) {
            // The separator depends on Out, not on an index, and goes before an entry, so none
            // trails the list.
            if (!Out.empty()) Out += "; ";
            Out += DescribeItem(Item);
        }
        // Without grouping nothing is added. Grouped fields are parted by a space instead of "; ",
        // as in "a | GROUP BY t.a b".
        if (Select.GroupBy.Count() > 0) {
            Out += " | GROUP BY";
            for (const TVDBSelectListItem& Item : Select.GroupBy.Items)
                Out += " " + DescribeItem(Item);
        }
        return Out;
    } catch (const EVDBException& E) {
        // The code shows twice in the expected texts, since the message itself ends with it.
        // Exceptions of other types are not turned into text and leave Parse.
        return "error " + std::to_string(E.NativeError) + ": " + E.Message();
    }
}

struct TCase {
    const char* Text;
    const char* Expected;
};

const TCase kCases[] = {
    {"SELECT ID, Grp, Amount, Name FROM item WHERE ID = 5", "ID; Grp; Amount; Name"},
    {"SELECT t.a, t.b FROM t", "t.a; t.b"},
    {"SELECT t.* FROM t", "t.* [all]"},
    {"SELECT a, * FROM t",
     "error 30160: Expression expected, but '*' found at line 1, column 11 - Native error: 30160"},
    // A repeat takes its name when the tree is built (the select list's
    // names test), after the repeats only the tables tell: that t.a
    // repeats a is one of them.
    {"SELECT a, a FROM t", "a;  [repeat] [expression field a with 0 operands]"},
    {"SELECT a, t.a, a_1, a FROM t", "a; t.a; a_1;  [repeat] [expression field a with 0 operands]"},
    {"SELECT a, t.a FROM t, u", "a; t.a"},
    {"SELECT t.a, t.a x FROM t", "t.a;  AS x [repeat] [expression field t.a with 0 operands]"},
    {"SELECT a b, c AS d, e 'f' FROM t", "a AS b; c AS d; e AS f"},
    {"SELECT [a b], `c d` FROM t", "a b; c d"},
    {"SELECT [t].[a], t.[b], t.`c` FROM t", "t.a; t.b; t.c"},
    {"SELECT t.5 FROM t",
     "error 30184: Token 'FROM' expected, but '.5' found at line 1, column 9 - Native error: "
     "30184"},
    {"SELECT t.'x' FROM t", "t.x"},
    {"SELECT t.FROM FROM t", "t.FROM"},
    {"SELECT a.b.c FROM t",
     "error 30184: Token 'FROM' expected, but '.' found at line 1, column 11 - Native error: "
     "30184"},
    {"SELECT a+1, a + b, a||b, a * 2, a - 1, a / 2 FROM t",
     " [expression other with 2 operands];  [expression other with 2 operands];  [expression other "
     "with 2 operands];  [expression other with 2 operands];  [expression other with 2 operands];  "
     "[expression other with 2 operands]"},
    {"SELECT a | b FROM t",
     "error 30184: Token 'FROM' expected, but 'b' found at line 1, column 12 - Native error: "
     "30184"},
    {"SELECT a = b FROM t",
     "error 30184: Token 'FROM' expected, but 'b' found at line 1, column 12 - Native error: "
     "30184"},
    {"SELECT -a, +a FROM t", " [expression other with 1 operands]; a"},
    {"SELECT a- FROM t", "a AS -"},
    {"SELECT a(1) FROM t",
     "error 30160: Expression expected, but 'a' found at line 1, column 8 - Native error: 30160"},
    {"SELECT t.a(1) FROM t",
     "error 30160: Expression expected, but 't' found at line 1, column 8 - Native error: 30160"},
    {"SELECT a (b) FROM t",
     "error 30160: Expression expected, but 'a' found at line 1, column 8 - Native error: 30160"},
    {"SELECT COUNT(*), UPPER(a) FROM t",
     " [expression other with 0 operands];  [expression other with 1 operands]"},
    {"SELECT a IS NULL FROM t",
     "error 30184: Token 'FROM' expected, but 'IS' found at line 1, column 10 - Native error: "
     "30184"},
    {"SELECT a AND b FROM t",
     "error 30184: Token 'FROM' expected, but 'AND' found at line 1, column 10 - Native error: "
     "30184"},
    {"SELECT a INTO x FROM t", "a"},
    {"SELECT a",
     "error 30184: Token 'FROM' expected, but '' found at line 1, column 8 - Native error: 30184"},
    {"SELECT t.a",
     "error 30184: Token 'FROM' expected, but '' found at line 1, column 8 - Native error: 30184"},
    {"SELECT\n  t\n  .\n  a",
     "error 30184: Token 'FROM' expected, but '' found at line 2, column 3 - Native error: 30184"},
    {"SELECT t.",
     "error 30160: Expression expected, but 't' found at line 1, column 8 - Native error: 30160"},
    {"SELECT a,",
     "error 30160: Expression expected, but '' found at line 1, column 9 - Native error: 30160"},
    {"SELECT a AS",
     "error 30161: Unexpected end of SQL command found at line 1, column 10 - Native error: 30161"},
    {"SELECT a x",
     "error 30184: Token 'FROM' expected, but '' found at line 1, column 10 - Native error: 30184"},
    {"SELECT a FROM",
     "error 30180: Table name expected, but '' found at line 1, column 10 - Native error: 30180"},
    {"SELECT\n  a,\n  b\nFROM t", "a; b"},
    {"SELECT a FROM t GROUP BY a", "a | GROUP BY a"},
    {"SELECT a FROM t GROUP BY t.a, b", "a | GROUP BY t.a b"},
    {"SELECT a FROM t GROUP BY a + 1",
     "error 10409: Field name expected, but expression 'a...' found at line 1, column 26 - Native "
     "error: 10409"},
    {"SELECT a FROM t GROUP BY",
     "error 30136: Unexpected end of SQL command found at line 0, column 0 - Native error: 30136"},
    {"SELECT a FROM t GROUP BY a,",
     "error 30161: Unexpected end of SQL command found at line 1, column 27 - Native error: 30161"},
    {"SELECT a FROM t GROUP BY t.",
     "error 10409: Field name expected, but expression 't...' found at line 1, column 26 - Native "
     "error: 10409"},
    {"SELECT a FROM t WHERE a = 1 ORDER BY a", "a"},
};

TEST(SelectItemParse, EntriesAndErrorsAsAnyFieldReferenceGivesThem) {
    for (const TCase& Case : kCases) {
        // EXPECT_EQ lets the loop go on after a mismatch, so one run shows all differing cases,
        // each labelled with its SQL.
        EXPECT_EQ(Parse(Case.Text), Case.Expected) << Case.Text;
    }
}

}  // namespace select_item_parse
