#include "db/sql/select_statement.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "db/components/database/database_component.h"
#include "db/components/datasets/vdb_dataset.h"
#include "db/components/datasets/vdb_table.h"
#include "db/expr/expr_node_field.h"
#include "db/expr/expr_node_logic.h"
#include "db/expr/expr_node_subquery.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/protection/random_name.h"
#include "db/sql/ao_group_by.h"
#include "db/sql/ao_join.h"
#include "db/sql/ao_table.h"
#include "db/sql/ao_table_expr.h"
#include "db/sql/ao_union.h"
#include "db/sql/sql_keywords.h"
#include "db/sql/sql_statement_errors.h"
#include "platform/codepage/codepage.h"

namespace {

// Select-list entries a statement has room for before its list grows; the
// room stays under the allocator's cached small blocks (about 1 KB).
constexpr size_t kSelectListFirstRoom = 8;
static_assert(kSelectListFirstRoom * sizeof(TVDBSelectListItem) <= 1024);

TVDBFields AsFields(const std::vector<TVDBJoinField>& Fields) {
    TVDBFields List;
    for (const TVDBJoinField& Field : Fields) List.Add(Field.TableName, Field.FieldName);
    return List;
}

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
            if (!Field->TableName.empty() && !SameName(Field->TableName, Item.TableName)) continue;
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
    if (++StatementParts > kMaxStatementParts) {
        RaiseAtToken(VDBError::SelectTooManyParts, VDBSQLMsg::TooManyParts);
    }
}

void TVDBSQLUnion::CountStatementPart() const {
    if (++StatementParts > kMaxStatementParts) {
        RaiseAtToken(VDBError::SelectTooManyParts, VDBSQLMsg::TooManyParts);
    }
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
    MarkRepeatsOverOneTable();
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
            Entry.IsExpression = true;
            Entry.Duplicate = true;
            if (Plain) Expression = FieldExpression(TableName, FieldName);
            if (Alias.empty()) Alias = RepeatAlias(TableName, FieldName);
        } else {
            Entry.AllFields = FieldName == "*";
            Entry.TableName = std::move(TableName);
            Entry.FieldName = std::move(FieldName);
            Expression.reset();
            if (!Entry.AllFields) PlainEntries.Add(Key, Position);
        }
    }
    Entry.Expression = std::move(Expression);
    Entry.Alias = std::move(Alias);
    if (!Entry.FieldName.empty()) {
        UsedNames.Add(Entry.AllFields ? NameKey(Entry.TableName, Entry.FieldName) : Key, Position);
    }
    if (!Entry.Alias.empty()) UsedNames.Add(NameKey(Entry.TableName, Entry.Alias), Position);
    SelectList.push_back(std::move(Entry));
}

std::unique_ptr<TVDBSQLExpression> TVDBSQLSelect::FieldExpression(const std::string& TableName,
                                                                 const std::string& FieldName) {
    auto Expression = std::make_unique<TVDBSQLExpression>(
        std::make_unique<TVDBExprNodeField>(nullptr, TableName, FieldName));
    Expression->Options = ExpressionOptions();
    return Expression;
}

// FieldName_n with the first n no entry of the same table names; entries
// qualified by *OtherQualifier count as of the same table too.
std::string TVDBSQLSelect::RepeatAlias(const std::string& TableName, const std::string& FieldName,
                                       const std::string* OtherQualifier) {
    // The names only grow in number, so the search for this field's next
    // free suffix starts where the last one ended.
    int32_t& N =
        NextSuffix.try_emplace(Cp1252UpperCase(NameKey(TableName, FieldName)), 1).first->second;
    for (;; ++N) {
        std::string Candidate = FieldName + "_" + std::to_string(N);
        if (UsedNames.Contains(NameKey(TableName, Candidate))) continue;
        if (!OtherQualifier || !UsedNames.Contains(NameKey(*OtherQualifier, Candidate))) {
            return Candidate;
        }
    }
}

// Over a single table "a.c0" and "c0" select one field, which the names as
// written do not tell before FROM is read: the later entry becomes a
// repeat, as "c0, c0" does. Without that both would be plain entries of
// one field, and the table, which shows each field once, would find no
// field left for the second ("Cannot find field").
void TVDBSQLSelect::MarkRepeatsOverOneTable() {
    if (From.size() != 1 || From.front()->Kind != 0) return;
    const TVDBTableReference& Table = *From.front();
    const std::string& Qualifier = Table.Alias.empty() ? Table.TableName : Table.Alias;
    TSameTextIndex Selected;
    // After "a.*" every field is shown already: a later entry of one of
    // them is a repeat too, or its alias would rename the field "a.*" shows.
    bool AllSelected = false;
    for (size_t I = 0; I < SelectList.size(); ++I) {
        TVDBSelectListItem& Entry = SelectList[I];
        if (Entry.IsExpression) continue;
        if (!Entry.TableName.empty() && !SameName(Entry.TableName, Qualifier)) continue;
        if (Entry.AllFields) {
            // An earlier entry's alias would rename the field the star shows
            // as well: that entry becomes the repeat, the star shows the
            // field under its own name.
            if (!AllSelected) {
                for (size_t Earlier = 0; Earlier < I; ++Earlier) {
                    TVDBSelectListItem& Named = SelectList[Earlier];
                    if (Named.IsExpression || Named.AllFields || Named.Alias.empty()) continue;
                    if (!Named.TableName.empty() && !SameName(Named.TableName, Qualifier)) continue;
                    MakeRepeat(Named, static_cast<int32_t>(Earlier), Qualifier);
                }
            }
            AllSelected = true;
            continue;
        }
        const auto Position = static_cast<int32_t>(I);
        if (!AllSelected && !Selected.Contains(Entry.FieldName)) {
            Selected.Add(Entry.FieldName, Position);
            continue;
        }
        MakeRepeat(Entry, Position, Qualifier);
    }
}

// Turns a plain entry of the one table into a repeat of its field.
void TVDBSQLSelect::MakeRepeat(TVDBSelectListItem& Entry, int32_t Position,
                               const std::string& Qualifier) {
    Entry.IsExpression = true;
    Entry.Duplicate = true;
    Entry.Expression = FieldExpression(Entry.TableName, Entry.FieldName);
    if (Entry.Alias.empty()) {
        // Over one table every entry is of that table, written with its
        // name or without.
        const std::string Other = Entry.TableName.empty() ? Qualifier : std::string();
        Entry.Alias = RepeatAlias(Entry.TableName, Entry.FieldName, &Other);
        UsedNames.Add(NameKey(Entry.TableName, Entry.Alias), Position);
    }
    Entry.TableName.clear();
    Entry.FieldName.clear();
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

bool TVDBSQLSelect::ParseTableReference(TVDBTableReference* Into) {
    if (!IsOfKind(*Token, KindsNameKeywordOrParameter | KindBit(tktLeftParenthesis))) return false;
    CountStatementPart();
    TVDBTableReference& Reference = *Into;
    if (IsKeyword(kwSelect)) {
        Reference.Kind = 2;
        Reference.Subquery = std::make_unique<TVDBSQLUnion>(Lexer, Query);
        Reference.Subquery->Parse();
        RefreshToken();
        return true;
    }
    if (Token->TokenType == tktLeftParenthesis) {
        NextToken();
        if (!ParseTableReference(&Reference)) {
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

bool TVDBSQLSelect::ConditionsComplete() {
    return !Incomplete && (!Where || Where->IsEmpty()) && (!Having || Having->IsEmpty());
}

// --- TVDBSQLSelect: building

std::unique_ptr<TVDBAOBase> TVDBSQLSelect::BuildTable(TVDBTableReference& Reference) {
    auto Table = std::make_unique<TVDBTable>();
    // A table of a named database file is read there, whatever database
    // the query works on.
    const bool InMemory =
        Reference.InMemory || (Reference.DatabaseFileName.empty() && QueryInMemory());
    if (BuildQuery != nullptr) Table->SetSessionName(BuildQuery->GetSessionName());
    if (!Reference.DatabaseFileName.empty()) {
        if (!Reference.Database) {
            auto Db = std::make_unique<TVDBDatabase>();
            if (BuildQuery != nullptr && BuildQuery->GetDatabase() != nullptr) {
                Db->MultiUser = BuildQuery->GetDatabase()->MultiUser;
            }
            Db->SetDatabaseFileName(Reference.DatabaseFileName);
            if (BuildQuery != nullptr) Db->SetSessionName(BuildQuery->GetSessionName());
            Db->SetDatabaseName(MakeRandomName("TEMP_DB"));
            Db->SilentMode = true;
            Reference.Database = std::move(Db);
        }
        Table->SetDatabaseName(Reference.Database->GetDatabaseName());
    } else if (BuildQuery != nullptr) {
        Table->SetDatabaseName(BuildQuery->GetDatabaseName());
    }
    Table->SetTableName(Reference.TableName);
    Table->SetInMemory(InMemory);
    return std::make_unique<TVDBAOTable>(Reference.TableName, std::move(Table),
                                         Reference.Database.get(), Reference.Alias);
}

std::unique_ptr<TVDBAOBase> TVDBSQLSelect::BuildSource(TVDBTableReference& Reference,
                                                       TVDBAO* OuterOperator,
                                                       TVDBCursor* OuterCursor,
                                                       bool AllowOpenConditions) {
    if (Reference.Kind == 0) return BuildTable(Reference);
    if (Reference.Kind == 2) {
        auto Operator = Reference.Subquery->BuildOperatorTree(BuildQuery, true, OuterOperator,
                                                              OuterCursor, AllowOpenConditions);
        if (!Reference.Subquery->ConditionsComplete()) Incomplete = true;
        Operator->TableAlias = Reference.Alias;
        return Operator;
    }
    auto LeftOperator =
        BuildSource(*Reference.Left, OuterOperator, OuterCursor, AllowOpenConditions);
    auto RightOperator =
        BuildSource(*Reference.Right, OuterOperator, OuterCursor, AllowOpenConditions);
    const bool Outer = Reference.JoinType >= VDBJoinType::LeftOuter;
    std::vector<TVDBJoinField> LeftKeys, RightKeys;
    TVDBFields LeftList, RightList;
    if (!Reference.Natural && Reference.JoinType != VDBJoinType::Cross) {
        if (Reference.HasUsing) {
            for (const std::string& Name : Reference.UsingList) {
                LeftList.Add(Reference.Left->TableName, Name);
                RightList.Add(Reference.Right->TableName, Name);
            }
        } else {
            if (Reference.OnCondition) {
                Reference.OnCondition->ExtractJoinFields(LeftOperator.get(), RightOperator.get(),
                                                         LeftKeys, RightKeys);
            } else {
                for (TVDBTableReference* Child : {Reference.Left.get(), Reference.Right.get()}) {
                    if (Child->OnCondition) {
                        Child->OnCondition->ExtractJoinFields(
                            LeftOperator.get(), RightOperator.get(), LeftKeys, RightKeys);
                    }
                }
            }
            if (!Outer && Where) {
                Where->ExtractJoinFields(LeftOperator.get(), RightOperator.get(), LeftKeys,
                                         RightKeys);
            }
            LeftList = AsFields(LeftKeys);
            RightList = AsFields(RightKeys);
        }
    }
    std::unique_ptr<TVDBSQLExpression> JoinCondition;
    if (Outer && Reference.OnCondition && !Reference.OnCondition->IsEmpty()) {
        JoinCondition = std::move(Reference.OnCondition);
    }
    const bool HasKeys = LeftList.Count() > 0;
    auto Join = std::make_unique<TVDBAOJoin>(
        std::move(LeftOperator), std::move(JoinCondition), HasKeys ? &RightList : nullptr,
        HasKeys ? &LeftList : nullptr, Reference.Natural, Reference.JoinType,
        std::move(RightOperator));
    if (!Outer && Reference.OnCondition && !Reference.OnCondition->IsEmpty()) {
        Reference.OnCondition->PushDownConditions(Join.get(), nullptr, nullptr, true, 0);
        if (!Reference.OnCondition->IsEmpty()) {
            throw EVDBException(VDBError::SelectOnNotApplicable,
                                "ON condition for JOIN is not applicable");
        }
    }
    return Join;
}

namespace {

// The AND operands of a condition (the condition itself when it is no AND).
std::vector<TVDBExprNode*> Conjuncts(const TVDBSQLExpression* Condition) {
    std::vector<TVDBExprNode*> Parts;
    TVDBExprNode* Root = Condition ? Condition->GetRoot() : nullptr;
    if (Root == nullptr) return Parts;
    if (Root->Kind != opAnd) {
        Parts.push_back(Root);
    } else {
        for (auto& Child : Root->Children) Parts.push_back(Child.get());
    }
    return Parts;
}

// Calls Visit for each node of the tree, without recursion.
template <class TVisit>
void VisitNodes(TVDBExprNode* Root, TVisit&& Visit) {
    std::vector<TVDBExprNode*> Pending;
    if (Root != nullptr) Pending.push_back(Root);
    while (!Pending.empty()) {
        TVDBExprNode* Node = Pending.back();
        Pending.pop_back();
        Visit(*Node);
        for (auto& Child : Node->Children) Pending.push_back(Child.get());
    }
}

// How many fields of the operator the reference names (a probe: nothing
// is made visible).
int32_t Matches(TVDBAOBase& Operator, const TVDBExprNodeField& Field) {
    return Operator.FindField(Field.FieldName, Field.TableName, false, false, nullptr, false);
}

// The condition has a field = field pair with one side in A and the other
// in B, as a join key pair is recognised.
bool LinkedBy(const std::vector<TVDBExprNode*>& Parts, TVDBAOBase& A, TVDBAOBase& B) {
    for (TVDBExprNode* Part : Parts) {
        const auto* Comparison = dynamic_cast<TVDBExprNodeComparison*>(Part);
        if (Comparison == nullptr || Part->Kind != opEqual || Comparison->Quantifier != qtNone ||
            Part->ChildCount() != 2) {
            continue;
        }
        const TVDBExprNodeField* Left = Part->Child(0)->AsField();
        const TVDBExprNodeField* Right = Part->Child(1)->AsField();
        if (Left == nullptr || Right == nullptr) continue;
        const int32_t LeftInA = Matches(A, *Left), RightInA = Matches(A, *Right);
        if (LeftInA + Matches(B, *Left) == 1 && RightInA + Matches(B, *Right) == 1 &&
            LeftInA + RightInA == 1) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The tables of a FROM list may be joined in another order than written
// when nothing but the size of the work can tell: every item is a table
// under a name of its own, and every field the WHERE condition names is a
// field of exactly one of them (so it lands on the same table, or on the
// lowest join holding the same tables, in any order) and no subquery is
// in it. The joined tables' fields are then shown in the written order.
bool TVDBSQLSelect::MayJoinInAnyOrder(const std::vector<std::unique_ptr<TVDBAOBase>>& Items) const {
    if (Items.size() < 3) return false;
    std::unordered_set<std::string> Qualifiers;
    for (size_t I = 0; I < From.size(); ++I) {
        if (From[I]->Kind != 0 || !Items[I]->IsTableOperator) return false;
        const std::string& Name = From[I]->Alias.empty() ? From[I]->TableName : From[I]->Alias;
        if (!Qualifiers.insert(Cp1252UpperCase(Name)).second) return false;
    }
    // A name the tables above the join look up is found among the joined
    // fields in the order of the join's inputs: a name of two tables is
    // left alone, and so is a subquery there (whose names stay unseen).
    const auto Found = [&](const std::string& Table, const std::string& Name) {
        const TVDBExprNodeField Field(nullptr, Table, Name);
        int32_t Count = 0;
        for (const auto& Item : Items) Count += Matches(*Item, Field);
        return Count;
    };
    bool Plain = true;
    const auto Check = [&](TVDBExprNode* Root, bool Placed) {
        VisitNodes(Root, [&](TVDBExprNode& Node) {
            if (!Plain) return;
            if (dynamic_cast<TVDBExprNodeSubquery*>(&Node) != nullptr) {
                Plain = false;
                return;
            }
            const TVDBExprNodeField* Field = Node.AsField();
            if (Field == nullptr) return;
            const int32_t Count = Found(Field->TableName, Field->FieldName);
            if (Placed ? Count != 1 : Count > 1) Plain = false;
        });
    };
    Check(Where ? Where->GetRoot() : nullptr, true);
    Check(Having ? Having->GetRoot() : nullptr, false);
    for (const TVDBSelectListItem& Entry : SelectList) {
        if (Entry.Expression) Check(Entry.Expression->GetRoot(), false);
        if (!Entry.AllFields && !Entry.FieldName.empty() && Found(Entry.TableName, Entry.FieldName) > 1) {
            Plain = false;
        }
    }
    for (const TVDBSelectListItem& Entry : GroupBy.Items) {
        if (Found(Entry.TableName, Entry.FieldName) > 1) Plain = false;
    }
    for (const TVDBSortSpecification& Item : OrderBy) {
        if (Found(Item.TableName, Item.FieldName) > 1) Plain = false;
    }
    return Plain;
}

// FROM items joined one after another, each on the WHERE pairs that link
// it to those joined before, else as a cross join. In the written order a
// table that no pair links to the ones before it multiplies the rows
// though a later one would link it; where the order may change, the next
// table is the first written one that a pair links to those joined so far
// (a cross join only when none is), and the tables' fields are then put
// back in the written order, under the names the written order gives.
std::unique_ptr<TVDBAOBase> TVDBSQLSelect::BuildCrossSource(TVDBAO* OuterOperator,
                                                            TVDBCursor* OuterCursor,
                                                            bool AllowOpenConditions) {
    std::vector<std::unique_ptr<TVDBAOBase>> Items;
    Items.reserve(From.size());
    for (const auto& Reference : From) {
        Items.push_back(BuildSource(*Reference, OuterOperator, OuterCursor, AllowOpenConditions));
    }
    const bool AnyOrder = MayJoinInAnyOrder(Items);
    std::vector<TVDBAOBase*> Tables;
    for (const auto& Item : Items) Tables.push_back(Item.get());
    // The names the written order gives every table field, which each join
    // built in another order takes at once (before a join above it orders
    // it by them), so that a name means the same field at every level.
    std::vector<std::vector<std::string>> WrittenNames;
    if (AnyOrder) {
        TUniqueNames Taken;
        for (const TVDBAOBase* Table : Tables) {
            std::vector<std::string>& Names = WrittenNames.emplace_back();
            for (const TVDBFieldLink& Link : Table->Fields) {
                Names.push_back(Link.Name);
                Taken.MakeUnique(Names.back());
            }
        }
    }
    std::unique_ptr<TVDBAOBase> Accumulated = std::move(Items[0]);
    size_t Written = 1;  // the first item not joined yet, in the written order
    bool Reordered = false;
    for (size_t Step = 1; Step < Items.size(); ++Step) {
        while (!Items[Written]) ++Written;
        size_t Pick = Written;
        if (AnyOrder) {
            // Each join takes its pairs out of the condition: asked anew.
            const std::vector<TVDBExprNode*> Parts = Conjuncts(Where.get());
            for (size_t J = Written; J < Items.size(); ++J) {
                if (Items[J] && LinkedBy(Parts, *Accumulated, *Items[J])) {
                    Pick = J;
                    break;
                }
            }
        }
        if (Pick != Written) Reordered = true;
        std::unique_ptr<TVDBAOBase> Next = std::move(Items[Pick]);
        std::vector<TVDBJoinField> LeftKeys, RightKeys;
        if (Where) Where->ExtractJoinFields(Accumulated.get(), Next.get(), LeftKeys, RightKeys);
        const TVDBFields LeftList = AsFields(LeftKeys);
        const TVDBFields RightList = AsFields(RightKeys);
        const bool HasKeys = !LeftKeys.empty();
        Accumulated = std::make_unique<TVDBAOJoin>(
            std::move(Accumulated), nullptr, HasKeys ? &RightList : nullptr,
            HasKeys ? &LeftList : nullptr, false,
            HasKeys ? VDBJoinType::Inner : VDBJoinType::Cross, std::move(Next));
        if (AnyOrder) {
            for (int32_t No = 0; No < Accumulated->FieldCount(); ++No) {
                const auto [Table, FieldNo] = TableFieldOf(*Accumulated, No, Tables);
                Accumulated->Fields[static_cast<size_t>(No)].Name =
                    WrittenNames[Table][static_cast<size_t>(FieldNo)];
            }
        }
    }
    if (Reordered) ShowInWrittenOrder(static_cast<TVDBAOJoin&>(*Accumulated), Tables);
    return Accumulated;
}

// The table (its place in Tables) and the field of it that field No of a
// join over those tables shows.
std::pair<size_t, int32_t> TVDBSQLSelect::TableFieldOf(TVDBAOBase& Join, int32_t No,
                                                      const std::vector<TVDBAOBase*>& Tables) {
    TVDBAOBase* Operator = &Join;
    while (!Operator->IsTableOperator) {
        const TVDBFieldLink& Link = Operator->Fields[static_cast<size_t>(No)];
        Operator = Link.SourceOperator;
        No = Link.SourceFieldNo;
    }
    const auto Table = static_cast<size_t>(std::find(Tables.begin(), Tables.end(), Operator) -
                                           Tables.begin());
    return {Table, No};
}

// The fields of a join over tables put in the order the tables were
// written (each table's fields in its order), the names they have already;
// the names its inputs find are then listed in that order too.
void TVDBSQLSelect::ShowInWrittenOrder(TVDBAOJoin& Join, const std::vector<TVDBAOBase*>& Tables) {
    std::vector<size_t> FirstOf(Tables.size() + 1, 0);
    for (size_t I = 0; I < Tables.size(); ++I) {
        FirstOf[I + 1] = FirstOf[I] + static_cast<size_t>(Tables[I]->FieldCount());
    }
    std::vector<int32_t> Order(FirstOf.back(), -1);
    std::vector<std::string> Names(FirstOf.back());
    for (int32_t No = 0; No < Join.FieldCount(); ++No) {
        const auto [Table, FieldNo] = TableFieldOf(Join, No, Tables);
        const size_t Place = FirstOf[Table] + static_cast<size_t>(FieldNo);
        Order[Place] = No;
        Names[Place] = Join.Fields[static_cast<size_t>(No)].Name;
    }
    Join.ArrangeFields(Order, Names);
    Join.FindsInFieldOrder = true;
}

std::unique_ptr<TVDBAOBase> TVDBSQLSelect::BuildOperatorTree(TVDBDataSet* AQuery, bool RequestLive,
                                                             TVDBAO* OuterOperator,
                                                             TVDBCursor* OuterCursor,
                                                             bool AllowOpenConditions) {
    BuildQuery = AQuery;
    Incomplete = false;
    std::unique_ptr<TVDBAOBase> Source =
        From.size() == 1 && From[0]->Kind == 0
            ? BuildTable(*From[0])
            : BuildCrossSource(OuterOperator, OuterCursor, AllowOpenConditions);
    // A HAVING clause without GROUP BY makes the whole input one group; it
    // is never dropped unnoticed.
    bool Grouping = GroupBy.Count() > 0 || Having != nullptr;
    if (!SelectAll) {
        for (const TVDBSelectListItem& Entry : SelectList) {
            if (Entry.Expression && Entry.Expression->IsAggregated()) Grouping = true;
        }
    }
    const auto IsTable = [](const TVDBAOBase& Operator) { return Operator.IsTableOperator; };
    if (Grouping || IsTable(*Source)) {
        for (TVDBSelectListItem& Entry : SelectList) {
            if (!Entry.Expression || Entry.Expression->IsAggregated()) continue;
            if (!Grouping) {
                Source = std::make_unique<TVDBAOTableExpr>(std::move(Source));
                break;
            }
            // A GROUP BY name that is a field of the source groups by that
            // field; only a name that is nothing but this entry's alias
            // groups by the computed value.
            const bool GroupsByIt =
                std::any_of(GroupBy.Items.begin(), GroupBy.Items.end(), [&](const auto& Item) {
                    return !Entry.Alias.empty() && SameName(Item.FieldName, Entry.Alias) &&
                           Source->FindField(Item.FieldName, Item.TableName, false, false,
                                             nullptr, false) == 0;
                });
            if (GroupsByIt) {
                Source = std::make_unique<TVDBAOTableExpr>(std::move(Source));
                Source->ApplySelectList(SelectList, false);
                break;
            }
        }
    }
    if (Where) Where->PushDownConditions(Source.get(), OuterOperator, OuterCursor, true, 0);
    TVDBAOBase* GroupOperator = nullptr;
    if (Grouping) {
        Source = std::make_unique<TVDBAOGroupBy>(std::move(Source), SelectList,
                                                 GroupBy.Count() > 0 ? &GroupBy : nullptr);
        GroupOperator = Source.get();
    }
    if (Source->SelectListApplied) Source = std::make_unique<TVDBAOTableExpr>(std::move(Source));
    // A DISTINCT result drops rows of the table, so it cannot be the table
    // itself even when live rows are asked for.
    const bool LateCopy = (!RequestLive || Distinct) && IsTable(*Source) && TopRowCount < 0;
    if (LateCopy) static_cast<TVDBAOTable&>(*Source).CopiedAbove = true;
    Source->ApplySelectList(SelectList, Distinct && !LateCopy);
    if (Grouping && Having) {
        Having->PushDownConditions(Source.get(), OuterOperator, OuterCursor, false, 0);
        Having->PushDownConditions(GroupOperator, OuterOperator, OuterCursor, true, 0);
        if (!Having->IsEmpty() && !AllowOpenConditions) {
            throw EVDBException(VDBError::SelectHavingNotApplicable,
                                "Having condition is not applicable");
        }
    }
    ApplyOrderBy(*Source);
    if (Where) {
        Where->PushDownConditions(Source.get(), OuterOperator, OuterCursor, true, 0);
        if (!Where->IsEmpty() && !AllowOpenConditions) {
            throw EVDBException(VDBError::SelectWhereNotApplicable,
                                "Search condition is not applicable");
        }
    }
    if (TopRowCount >= 0) {
        Source = std::make_unique<TVDBAOSQLTopRowCount>(std::move(Source));
        Source->SetRowLimit(TopFirstRow, TopRowCount);
    }
    if (LateCopy) {
        const bool KeyLookup = static_cast<TVDBAOTable&>(*Source).MatchesAtMostOneRow();
        Source = std::make_unique<TVDBAOTableExpr>(std::move(Source));
        Source->StopsAfterOneRow = KeyLookup;
        Source->ApplySelectList(SelectList, Distinct);
    }
    return Source;
}

// --- TVDBSQLUnion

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

bool TVDBSQLUnion::ConditionsComplete() {
    const auto Check = [](const auto& Self, TVDBQueryExprNode& Node) -> bool {
        if (Node.Select) return Node.Select->ConditionsComplete();
        return (!Node.Left || Self(Self, *Node.Left)) && (!Node.Right || Self(Self, *Node.Right));
    };
    return Check(Check, *Root);
}

std::unique_ptr<TVDBAOBase> TVDBSQLUnion::BuildNode(TVDBQueryExprNode& Node, TVDBDataSet* AQuery,
                                                    bool RequestLive, TVDBAO* OuterOperator,
                                                    TVDBCursor* OuterCursor,
                                                    bool AllowOpenConditions) {
    if (Node.Operation == 0) {
        return Node.Select->BuildOperatorTree(AQuery, RequestLive, OuterOperator, OuterCursor,
                                              AllowOpenConditions);
    }
    auto Left = BuildNode(*Node.Left, AQuery, true, OuterOperator, OuterCursor, AllowOpenConditions);
    auto Right =
        BuildNode(*Node.Right, AQuery, true, OuterOperator, OuterCursor, AllowOpenConditions);
    TVDBFields List;
    for (const std::string& Name : Node.CorrespondingList) List.Add(std::string(), Name);
    const uint8_t Type = Node.Operation == 1   ? VDBUnionType::Union
                         : Node.Operation == 3 ? VDBUnionType::Intersect
                                               : VDBUnionType::Except;
    return std::make_unique<TVDBAOUnion>(std::move(Left), Node.HasCorrespondingList ? &List : nullptr,
                                         !Node.All, Node.Corresponding, OuterOperator, OuterCursor,
                                         Type, std::move(Right));
}

std::unique_ptr<TVDBAOBase> TVDBSQLUnion::BuildOperatorTree(TVDBDataSet* AQuery, bool RequestLive,
                                                            TVDBAO* OuterOperator,
                                                            TVDBCursor* OuterCursor,
                                                            bool AllowOpenConditions) {
    auto Operator =
        BuildNode(*Root, AQuery, RequestLive, OuterOperator, OuterCursor, AllowOpenConditions);
    ApplyOrderBy(*Operator);
    return Operator;
}
