// Parsing a query: the SELECT statement's clauses and FROM items, and the
// query expression's set operations over selects. What is parsed here is
// turned into relational operators by select_statement_build.cpp.
#include <algorithm>
#include <charconv>
#include <cstdint>

#include "db/components/database/database_component.h"
#include "db/expr/expr_node_field.h"
#include "db/expr/expr_node_subquery.h"
#include "db/foundation/errors/exception.h"
#include "db/sql/operators/ao_join.h"
#include "db/sql/statements/select_statement.h"
#include "db/sql/statements/sql_keywords.h"
#include "db/sql/statements/sql_statement_errors.h"
#include "platform/codepage/codepage.h"
#include "platform/scope/scope_exit.h"

namespace {

// Select-list entries a statement has room for before its list grows; the
// room stays under the allocator's cached small blocks (about 1 KB).
constexpr size_t kSelectListFirstRoom = 8;
static_assert(kSelectListFirstRoom * sizeof(TVDBSelectListItem) <= 1024);

// A parameter's table name: "file"<separator>table, or the table alone.
void SplitQuotedTableName(const std::string& Value, std::string& DatabaseFile,
                          std::string& Table) {
    if (Value.empty() || Value[0] != '"') {
        Table = Value;
        return;
    }
    const size_t Close = Value.find('"', 1);
    if (Close == std::string::npos) {
        Table = Value;
        return;
    }
    DatabaseFile = Value.substr(1, Close - 1);
    Table = Close + 2 <= Value.size() ? Value.substr(Close + 2) : std::string();
}
}  // namespace

// --- TVDBTableReference

TVDBTableReference::TVDBTableReference() = default;
TVDBTableReference::~TVDBTableReference() = default;

void TVDBTableReference::MakeJoin(std::unique_ptr<TVDBTableReference> RightSide, uint8_t Type,
                                  std::unique_ptr<TVDBSQLExpression> On,
                                  std::vector<std::string>* Using, bool IsNatural) {
    auto Copy = std::make_unique<TVDBTableReference>();
    Copy->Kind = Kind;
    Copy->DatabaseFileName = DatabaseFileName;
    Copy->TableName = TableName;
    Copy->Alias = Alias;
    Copy->Password = Password;
    Copy->InMemory = InMemory;
    Copy->Natural = Natural;
    Copy->JoinType = JoinType;
    Copy->Left = std::move(Left);
    Copy->Right = std::move(Right);
    Copy->HasUsing = HasUsing;
    Copy->UsingList = std::move(UsingList);
    Copy->OnCondition = std::move(OnCondition);
    Copy->Subquery = std::move(Subquery);
    Copy->Database = std::move(Database);
    Left = std::move(Copy);
    Kind = 1;
    Right = std::move(RightSide);
    JoinType = Type;
    Natural = IsNatural;
    HasUsing = Using != nullptr;
    UsingList = Using != nullptr ? std::move(*Using) : std::vector<std::string>();
    OnCondition = std::move(On);
}

// --- TVDBSQLSelect: parsing

TVDBSQLSelect::TVDBSQLSelect(TVDBLexer& ALexer, TVDBDataSet* AQuery)
    : TVDBSQLCursorCommand(ALexer, AQuery) {}

TVDBSQLSelect::~TVDBSQLSelect() = default;

std::unique_ptr<TVDBSQLExpression> TVDBSQLSelect::ParseCondition() {
    auto Expression = std::make_unique<TVDBSQLExpression>();
    Expression->Options = ExpressionOptions();
    Expression->ParseBooleanExpression(Lexer);
    RefreshToken();
    if (!SelectAll && Expression->GetRoot() && HasPlainFieldAlias()) {
        ApplySelectListAliases(*Expression->GetRoot());
    }
    return Expression;
}

// Without a plain field under an alias in the select list (the usual case)
// the condition's walk would change nothing.
bool TVDBSQLSelect::HasPlainFieldAlias() const {
    return std::any_of(SelectList.begin(), SelectList.end(), [](const TVDBSelectListItem& Item) {
        return !Item.IsExpression && !Item.AllFields && !Item.Alias.empty();
    });
}

// A condition may name a plain field of the select list by its alias; the
// reference becomes one to the field itself. An alias of a computed entry
// stays as written (its value exists only above the condition).
void TVDBSQLSelect::ApplySelectListAliases(TVDBExprNode& Node) const {
    if (auto* Field = dynamic_cast<TVDBExprNodeField*>(&Node)) {
        for (const TVDBSelectListItem& Item : SelectList) {
            if (Item.IsExpression || Item.AllFields || Item.Alias.empty()) continue;
            if (!SameName(Field->FieldName, Item.Alias)) continue;
            // A qualified name is the table's own column (a.id in ON
            // a.id = b.id is a's id, whatever the select list calls id).
            if (!Field->TableName.empty()) continue;
            Field->FieldName = Item.FieldName;
            Field->TableName = Item.TableName;
        }
    }
    for (auto& Child : Node.Children) ApplySelectListAliases(*Child);
}

// Any whole number a 32-bit integer holds is a count, 2147483647 included
// and leading zeros or not; a larger one is no integer here.
int32_t TVDBSQLSelect::ReadTopNumber(int32_t Code) {
    int64_t Value = 0;
    if (Token->TokenType == tktInt) {
        const char* First = Token->Text.data();
        const char* Last = First + Token->Text.size();
        const auto Read = std::from_chars(First, Last, Value);
        if (Read.ec != std::errc() || Read.ptr != Last || Value > INT32_MAX) {
            RaiseAtToken(Code, VDBSQLMsg::IntegerExpected);
        }
    } else if (Token->TokenType == tktParameter && Token->ParamValue != nullptr &&
               !Token->ParamValue->IsNull()) {
        Value = Token->ParamValue->GetAsLargeInt();
        if (Value < INT32_MIN || Value > INT32_MAX) RaiseAtToken(Code, VDBSQLMsg::IntegerExpected);
    } else {
        RaiseAtToken(Code, VDBSQLMsg::IntegerExpected);
    }
    NextToken();
    return static_cast<int32_t>(Value);
}

namespace {

// The tables, joins, parenthesized parts and set operations one statement
// may hold, its subqueries and derived tables included. Each becomes an
// operator of its own or a level of the parse, and the trees are built,
// opened and freed by recursion; the count also bounds their depth.
constexpr int32_t kMaxStatementParts = 256;
thread_local int32_t StatementParts = 0;
thread_local int32_t StatementParses = 0;
// Derived tables inside each other, as subqueries of an expression: at most
// 128 (each is a level of every tree walked by recursion).
constexpr int32_t kMaxDerivedNesting = 128;
thread_local int32_t DerivedNesting = 0;

// The outermost parse of a query starts the count; the queries parsed
// within it (subqueries, derived tables, set members) add to it. A
// subquery parsed again while its statement runs counts on its own.
class TStatementPartsScope {
public:
    TStatementPartsScope() {
        if (StatementParses++ == 0) StatementParts = 0;
    }
    ~TStatementPartsScope() { --StatementParses; }
    TStatementPartsScope(const TStatementPartsScope&) = delete;
    TStatementPartsScope& operator=(const TStatementPartsScope&) = delete;
};

}  // namespace

void TVDBSQLSelect::CountStatementPart() const {
    if (++StatementParts <= kMaxStatementParts) return;
    if (SubqueryWorkedOutAnew()) {
        RaiseAtToken(VDBError::SelectTooManyPartsAnew, VDBSQLMsg::TooManyPartsAnew);
    }
    RaiseAtToken(VDBError::SelectTooManyParts, VDBSQLMsg::TooManyParts);
}

void TVDBSQLUnion::CountStatementPart() const {
    if (++StatementParts <= kMaxStatementParts) return;
    if (SubqueryWorkedOutAnew()) {
        RaiseAtToken(VDBError::SelectTooManyPartsAnew, VDBSQLMsg::TooManyPartsAnew);
    }
    RaiseAtToken(VDBError::SelectTooManyParts, VDBSQLMsg::TooManyParts);
}

void TVDBSQLSelect::Parse() {
    const TStatementPartsScope Parts;
    if (!RefreshToken()) throw EVDBException(VDBError::SelectBlank, VDBMsg::BlankSQLCommand);
    if (!IsKeyword(kwSelect)) RaiseAtToken(VDBError::SelectKeyword, VDBSQLMsg::SQLTokenExpected);
    NextToken();
    if (IsKeyword(kwAll)) {
        Distinct = false;
        NextToken();
    } else if (IsKeyword(kwDistinct)) {
        Distinct = true;
        NextToken();
    }
    if (IsKeyword(kwTop)) {
        NextToken();
        TopRowCount = ReadTopNumber(VDBError::SelectTopCount);
        if (Token->TokenType == tktComma) {
            NextToken();
            TopFirstRow = ReadTopNumber(VDBError::SelectTopFirst);
        }
    }
    if (Token->TokenType == tktString && Token->Text == "*") {
        SelectAll = true;
        NextToken();
    } else {
        // Room for a short list at once: the list grew 1, 2, 4.
        SelectList.reserve(kSelectListFirstRoom);
        ParseSelectItem();
        while (Token->TokenType == tktComma) {
            NextToken();
            ParseSelectItem();
        }
    }
    if (IsKeyword(kwInto)) {
        ExpectNextToken(KindsNameKeywordOrParameter, VDBError::SelectIntoName,
                        VDBMsg::TableNameExpected);
        if (IsKeyword(kwMemory)) {
            InMemoryTarget = true;
            ExpectNextToken(KindsNameKeywordOrParameter, VDBError::SelectIntoName,
                            VDBMsg::TableNameExpected);
            if (IsKeyword(kwImmediate)) {
                IntoImmediate = true;
                ExpectNextToken(KindsNameKeywordOrParameter, VDBError::SelectIntoName,
                                VDBMsg::TableNameExpected);
            }
        }
        IntoTableName = TokenValueText(*Token);
        NextToken();
        if (Token->TokenType == tktDot) {
            IntoDatabaseName = IntoTableName;
            ExpectNextToken(KindsNameOrParameter, VDBError::SelectIntoNameAfterDot,
                            VDBMsg::TableNameExpected);
            IntoTableName = TokenValueText(*Token);
            NextToken();
        }
    }
    if (!IsKeyword(kwFrom)) RaiseTokenExpected(VDBError::SelectFromKeyword, "FROM");
    const TTokenKinds ItemKinds = KindsNameKeywordOrParameter | KindBit(tktLeftParenthesis);
    int32_t Code = VDBError::SelectFromFirst;
    do {
        NextToken();
        if (!IsOfKind(*Token, ItemKinds)) RaiseAtToken(Code, VDBMsg::TableNameExpected);
        auto Reference = std::make_unique<TVDBTableReference>();
        ParseTableReference(Reference.get());
        From.push_back(std::move(Reference));
        Code = VDBError::SelectFromNext;
    } while (Token->TokenType == tktComma);
    if (IsKeyword(kwWhere)) {
        NextToken();
        Where = ParseCondition();
    }
    if (IsKeyword(kwGroup)) {
        NextToken();
        if (!IsKeyword(kwBy)) RaiseTokenExpected(VDBError::SelectGroupWithoutBy, "BY");
        NextToken();
        ReadFieldList(GroupBy);
    }
    if (IsKeyword(kwHaving)) {
        NextToken();
        Having = ParseCondition();
    }
    ParseOrderBy();
}

// A plain field name (most entries) is read without an expression object,
// which the entry would drop again; a repeated one gets its expression.
void TVDBSQLSelect::ParseSelectItem() {
    TVDBSelectListItem Entry;
    std::unique_ptr<TVDBSQLExpression> Expression;
    std::string TableName, FieldName;
    const bool Plain = ReadPlainField(TableName, FieldName);
    if (!Plain) {
        Expression = std::make_unique<TVDBSQLExpression>();
        Expression->Options = ExpressionOptions();
        const TToken Start = *Token;
        if (!AtEnd()) Expression->ParseValueExpression(Lexer);
        RefreshToken();
        if (Expression->IsEmpty()) {
            throw EVDBException::CreateFmt(
                VDBError::SelectExpression,
                "Expression expected, but '%s' found at line %d, column %d",
                Start.TokenType == tktNone ? std::string() : Start.Text, Start.LineNum,
                Start.ColumnNum);
        }
    }
    std::string Alias;
    if (IsKeyword(kwAs)) {
        ExpectNextToken(KindsName, VDBError::SelectAlias, VDBSQLMsg::PseudonymExpected);
        Alias = Token->Text;
        NextToken();
    } else if (IsOfKind(*Token, KindsName) && !(Token->TokenType == tktString && Token->Text == "*")) {
        Alias = Token->Text;
        NextToken();
    }
    Entry.IsExpression = !Plain && !Expression->IsField();
    const auto Position = static_cast<int32_t>(SelectList.size());
    std::string Key;
    if (!Entry.IsExpression) {
        if (!Plain) Expression->GetFieldName(TableName, FieldName);
        // Made once: the same key looks the entry up and records it.
        if (FieldName != "*") Key = NameKey(TableName, FieldName);
        const bool Repeats = !Key.empty() && PlainEntries.Contains(Key);
        if (Repeats) {
            // Named when the tree is built, after the repeats that only
            // the sources tell, so that all are numbered in list order.
            Entry.IsExpression = true;
            Entry.Duplicate = true;
            if (Plain) Expression = FieldExpression(TableName, FieldName);
        } else {
            Entry.AllFields = FieldName == "*";
            Entry.TableName = std::move(TableName);
            Entry.FieldName = std::move(FieldName);
            Expression.reset();
            // Over tables alone two entries show one field only when a
            // star shows it or both write its name (through different
            // qualifiers); an alias of that name only makes the search
            // for such entries take place.
            if (Entry.AllFields) {
                MayShareFields = true;
            } else {
                PlainEntries.Add(Key, Position);
                if (!UsedNames.Add(Entry.FieldName, Position)) MayShareFields = true;
            }
        }
    }
    Entry.Expression = std::move(Expression);
    Entry.Alias = std::move(Alias);
    if (!Entry.Alias.empty()) UsedNames.Add(Entry.Alias, Position);
    SelectList.push_back(std::move(Entry));
}

std::unique_ptr<TVDBSQLExpression> TVDBSQLSelect::FieldExpression(const std::string& TableName,
                                                                 const std::string& FieldName) {
    auto Expression = std::make_unique<TVDBSQLExpression>(
        std::make_unique<TVDBExprNodeField>(nullptr, TableName, FieldName));
    Expression->Options = ExpressionOptions();
    return Expression;
}

// A table qualifier and a name as one key; the name sets compare keys
// without regard to case, so the key keeps the case as written.
std::string TVDBSQLSelect::NameKey(const std::string& TableName, const std::string& Name) {
    std::string Key;
    Key.reserve(TableName.size() + 1 + Name.size());
    Key += TableName;
    Key += '\0';
    Key += Name;
    return Key;
}

void TVDBSQLSelect::ParseDerivedTable(TVDBTableReference& Reference) {
    if (DerivedNesting >= kMaxDerivedNesting) {
        RaiseAtToken(VDBError::SelectDerivedTooDeep, VDBSQLMsg::DerivedTooDeep);
    }
    ++DerivedNesting;
    const TScopeExit Leave([] { --DerivedNesting; });
    Reference.Kind = 2;
    Reference.Subquery = std::make_unique<TVDBSQLUnion>(Lexer, Query);
    Reference.Subquery->Parse();
    RefreshToken();
}

bool TVDBSQLSelect::ParseTableReference(TVDBTableReference* Into) {
    if (!IsOfKind(*Token, KindsNameKeywordOrParameter | KindBit(tktLeftParenthesis))) return false;
    CountStatementPart();
    TVDBTableReference& Reference = *Into;
    if (IsKeyword(kwSelect)) {
        ParseDerivedTable(Reference);
        return true;
    }
    if (Token->TokenType == tktLeftParenthesis) {
        NextToken();
        // "( SELECT ... )" is one part: the derived table in parentheses.
        if (IsKeyword(kwSelect)) {
            ParseDerivedTable(Reference);
        } else if (!ParseTableReference(&Reference)) {
            RaiseAtToken(VDBError::SelectParenthesizedItem, VDBMsg::FieldNameExpected);
        }
        if (Token->TokenType == tktRightParenthesis) NextToken();
        ReadAlias(Reference.Alias);
        ParseJoins(Reference);
        return true;
    }
    // Without MEMORY the table is the query's: in memory when the query is,
    // unless a database file is named (decided when the table is built).
    if (IsKeyword(kwMemory)) {
        Reference.InMemory = true;
        NextToken();
    }
    if (Token->TokenType == tktParameter) {
        SplitQuotedTableName(TokenValueText(*Token), Reference.DatabaseFileName, Reference.TableName);
    } else {
        Reference.TableName = Token->Text;
    }
    NextToken();
    if (Token->TokenType == tktDot) {
        Reference.DatabaseFileName = Reference.TableName;
        NextToken();
        Reference.TableName = TokenValueText(*Token);
        NextToken();
    }
    ReadAlias(Reference.Alias);
    if (IsKeyword(kwPassword)) {
        ExpectNextToken(KindsStringValue, VDBError::SelectPassword, VDBSQLMsg::PasswordExpected);
        Reference.Password = TokenValueText(*Token);
        NextToken();
    }
    Reference.Kind = 0;
    ParseJoins(Reference);
    return true;
}

void TVDBSQLSelect::ParseJoins(TVDBTableReference& LeftSide) {
    const TTokenKinds KeywordKind = KindBit(tktReservedWord);
    for (;;) {
        uint8_t Type = VDBJoinType::Inner;
        bool IsNatural = false;
        bool Explicit = false;
        if (IsKeyword(kwCross)) {
            Type = VDBJoinType::Cross;
            Explicit = true;
            ExpectNextToken(KeywordKind, VDBError::SelectJoinCross, VDBMsg::UnexpectedToken);
        } else {
            if (IsKeyword(kwNatural)) {
                IsNatural = true;
                Explicit = true;
                ExpectNextToken(KeywordKind, VDBError::SelectJoinNatural, VDBMsg::UnexpectedToken);
            }
            if (IsKeyword(kwInner)) {
                Type = VDBJoinType::Inner;
                Explicit = true;
                ExpectNextToken(KeywordKind, VDBError::SelectJoinInner, VDBMsg::UnexpectedToken);
            } else {
                int32_t Code = 0;
                if (IsKeyword(kwLeft)) {
                    Type = VDBJoinType::LeftOuter;
                    Code = VDBError::SelectJoinLeft;
                } else if (IsKeyword(kwRight)) {
                    Type = VDBJoinType::RightOuter;
                    Code = VDBError::SelectJoinRight;
                } else if (IsKeyword(kwFull)) {
                    Type = VDBJoinType::FullOuter;
                    Code = VDBError::SelectJoinFull;
                }
                if (Code != 0) {
                    Explicit = true;
                    ExpectNextToken(KeywordKind, Code, VDBMsg::UnexpectedToken);
                }
                if (Explicit && IsKeyword(kwOuter)) {
                    ExpectNextToken(KeywordKind, VDBError::SelectJoinOuter,
                                    VDBMsg::UnexpectedToken);
                }
            }
        }
        if (!IsKeyword(kwJoin)) {
            if (!Explicit) return;
            RaiseTokenExpected(VDBError::SelectJoinKeyword, "JOIN");
        }
        NextToken();
        auto RightSide = std::make_unique<TVDBTableReference>();
        if (!ParseTableReference(RightSide.get())) {
            RaiseAtToken(VDBError::SelectJoinRightTable, VDBMsg::TableNameExpected);
        }
        std::unique_ptr<TVDBSQLExpression> On;
        std::vector<std::string> Using;
        bool HasUsing = false;
        if (IsKeyword(kwOn)) {
            NextToken();
            On = ParseCondition();
        } else if (IsKeyword(kwUsing)) {
            NextToken();
            if (Token->TokenType != tktLeftParenthesis) {
                RaiseTokenExpected(VDBError::SelectUsingParenthesis, "(");
            }
            NextToken();
            ReadNameList(Using);
            HasUsing = true;
            if (Token->TokenType == tktRightParenthesis) NextToken();
        }
        LeftSide.MakeJoin(std::move(RightSide), Type, std::move(On), HasUsing ? &Using : nullptr,
                          IsNatural);
        if (!(IsKeyword(kwCross) || IsKeyword(kwNatural) || IsKeyword(kwInner) ||
              IsKeyword(kwLeft) || IsKeyword(kwRight) || IsKeyword(kwFull) ||
              IsKeyword(kwOuter) || IsKeyword(kwJoin))) {
            return;
        }
    }
}

// --- TVDBSQLUnion: parsing

TVDBSQLUnion::TVDBSQLUnion(TVDBLexer& ALexer, TVDBDataSet* AQuery)
    : TVDBSQLCursorCommand(ALexer, AQuery) {}

TVDBSQLUnion::~TVDBSQLUnion() = default;

void TVDBSQLUnion::Parse() {
    const TStatementPartsScope Parts;
    RefreshToken();
    Root = ParseExpression();
    ParseOrderBy();
    if (Root->Operation != 0) {
        bool HasInto = false;
        const auto Visit = [&](const auto& Self, const TVDBQueryExprNode& Node) -> void {
            if (Node.Select && !Node.Select->IntoTableName.empty()) HasInto = true;
            if (Node.Left) Self(Self, *Node.Left);
            if (Node.Right) Self(Self, *Node.Right);
        };
        Visit(Visit, *Root);
        if (HasInto) {
            throw EVDBException(VDBError::SelectUnionInto,
                                "UNION subselect cannot contain INTO caluse. Use SELECT * INTO "
                                "table FROM (select ... union select ...) instead");
        }
    } else {
        TVDBSQLSelect& Leaf = *Root->Select;
        IntoTableName = Leaf.IntoTableName;
        IntoDatabaseName = Leaf.IntoDatabaseName;
        InMemoryTarget = Leaf.InMemoryTarget;
        IntoImmediate = Leaf.IntoImmediate;
    }
}

void TVDBSQLUnion::ParseSetOptions(TVDBQueryExprNode& Node) {
    if (IsKeyword(kwAll)) {
        Node.All = true;
        NextToken();
    }
    if (!IsKeyword(kwCorresponding)) return;
    Node.Corresponding = true;
    NextToken();
    if (!IsKeyword(kwBy)) return;
    NextToken();
    if (Token->TokenType != tktLeftParenthesis) {
        RaiseTokenExpected(VDBError::SelectCorrespondingParenthesis, "(");
    }
    NextToken();
    ReadNameList(Node.CorrespondingList);
    Node.HasCorrespondingList = true;
    if (Token->TokenType == tktRightParenthesis) NextToken();
}

namespace {
std::unique_ptr<TVDBQueryExprNode> MakeSetOperation(std::unique_ptr<TVDBQueryExprNode> Left,
                                                    uint8_t Operation,
                                                    std::unique_ptr<TVDBQueryExprNode> Options,
                                                    std::unique_ptr<TVDBQueryExprNode> Right) {
    Options->Operation = Operation;
    Options->Left = std::move(Left);
    Options->Right = std::move(Right);
    return Options;
}
}  // namespace

std::unique_ptr<TVDBQueryExprNode> TVDBSQLUnion::ParseExpression() {
    auto Node = ParseTerm();
    for (;;) {
        uint8_t Operation = 0;
        if (IsKeyword(kwUnion)) {
            Operation = 1;
        } else if (IsKeyword(kwExcept) || IsKeyword(kwMinus)) {
            Operation = 2;
        } else {
            return Node;
        }
        CountStatementPart();
        NextToken();
        auto Options = std::make_unique<TVDBQueryExprNode>();
        ParseSetOptions(*Options);
        auto Right = ParseTerm();
        Node = MakeSetOperation(std::move(Node), Operation, std::move(Options), std::move(Right));
    }
}

std::unique_ptr<TVDBQueryExprNode> TVDBSQLUnion::ParseTerm() {
    auto Node = ParsePrimary();
    while (IsKeyword(kwIntersect)) {
        CountStatementPart();
        NextToken();
        auto Options = std::make_unique<TVDBQueryExprNode>();
        ParseSetOptions(*Options);
        auto Right = ParsePrimary();
        Node = MakeSetOperation(std::move(Node), 3, std::move(Options), std::move(Right));
    }
    return Node;
}

std::unique_ptr<TVDBQueryExprNode> TVDBSQLUnion::ParsePrimary() {
    if (Token->TokenType == tktLeftParenthesis) {
        CountStatementPart();
        NextToken();
        auto Node = ParseExpression();
        if (Token->TokenType == tktRightParenthesis) NextToken();
        return Node;
    }
    if (!IsKeyword(kwSelect)) RaiseTokenExpected(VDBError::SelectUnionMember, "SELECT");
    auto Node = std::make_unique<TVDBQueryExprNode>();
    Node->Select = std::make_unique<TVDBSQLSelect>(Lexer, Query);
    Node->Select->Parse();
    RefreshToken();
    return Node;
}
