// Search conditions, predicates, operands and arithmetic.
#include "db/expr/expr_parser.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <string_view>

#include "db/expr/expr_errors.h"
#include "db/expr/expr_keywords.h"
#include "db/expr/expr_node_compute.h"
#include "db/expr/expr_node_field.h"
#include "db/expr/expr_node_logic.h"
#include "db/expr/expr_node_subquery.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/values/data_types.h"
#include "platform/scope/scope_exit.h"

namespace {

enum : int32_t {
    ruleOrCondition,
    ruleOperand,
    ruleValue,
    rulePrimary,
    ruleDateDifference,
    ruleCount
};

// Token positions the table of remembered results has room for when an
// expression's parse begins.
constexpr int32_t kMemoFirstPositions = 8;
// A remembered result keeps its nesting in 16 bits.
static_assert(TVDBExprParser::MaxDepth + 1 <= INT16_MAX);

// The nesting at which the expression being parsed stands: a subquery's
// expressions are parsed by parsers of their own, which start where the
// expression around the subquery stood, so that nesting across subqueries
// is bounded as one.
thread_local int32_t EnclosingDepth = 0;

[[noreturn]] void RaiseNestedTooDeeply(const TToken& Token) {
    throw EVDBException::CreateFmt(VDBError::ParseNestedTooDeeply, VDBExprMsg::NestedTooDeeply,
                                   Token.LineNum, Token.ColumnNum);
}

// Counts the levels of nesting, so that a hostile text cannot exhaust the
// stack: every cycle of the rules that recurse enters one. The expression
// itself is the first level, so MaxDepth levels may stand inside it.
class TDepthGuard {
public:
    TDepthGuard(int32_t& Depth, const TToken& Token) : Depth(Depth) {
        if (++Depth > TVDBExprParser::MaxDepth + 1) {
            --Depth;
            RaiseNestedTooDeeply(Token);
        }
    }
    ~TDepthGuard() { --Depth; }
    TDepthGuard(const TDepthGuard&) = delete;
    TDepthGuard& operator=(const TDepthGuard&) = delete;

private:
    int32_t& Depth;
};

// A bare word that begins with an operator character.
bool IsOperatorSymbolText(const std::string& Text) {
    if (Text.empty()) return false;
    switch (Text[0]) {
        case '=':
        case '<':
        case '>':
        case '+':
        case '-':
        case '*':
        case '/':
        case '|':
            return true;
        default:
            return false;
    }
}

bool IsFieldNode(const TVDBExprNode* Node) {
    return dynamic_cast<const TVDBExprNodeField*>(Node) != nullptr;
}

// A constant whose value is a string, wide string or date/time; with
// OrNull also any Null constant.
bool IsTextOrDateConstant(const TVDBExprNode* Node, bool OrNull) {
    if (!IsPlainConstant(Node)) return false;
    const TVDBVariant& V = Node->Value;
    if (OrNull && V.IsNull()) return true;
    return IsStringType(V.GetDataType()) || IsDateTimeType(V.GetDataType());
}

// Drops a trailing "*" of a string constant; true when there was one.
bool StripPartialMarker(TVDBExprNode* Node) {
    if (!IsPlainConstant(Node) || Node->Value.IsNull() || !Node->Value.IsString()) return false;
    if (Node->Value.IsWideString()) {
        const std::u16string Text = Node->Value.GetAsWideString();
        if (Text.back() != u'*') return false;
    } else {
        const std::string Text = Node->Value.GetAsString();
        if (Text.back() != '*') return false;
    }
    RemoveLastCharacter(Node);
    return true;
}

std::unique_ptr<TVDBExprNode> MakeConstant(const TVDBVariant& Source) {
    auto Node = std::make_unique<TVDBExprNodeConst>();
    Node->Value.Assign(Source, true);
    return Node;
}

}  // namespace

bool StartsFieldReference(const TToken& Token) {
    switch (Token.TokenType) {
        case tktBracketedString:
            return true;
        case tktReservedWord:
            return Token.ReservedWordId == SQLNoReservedWord;
        case tktString:
            return !IsOperatorSymbolText(Token.Text);
        default:
            return false;
    }
}

// The parser reads a field reference (ParseFieldReference) and stops at
// the first token after it that no rule above the primary continues with:
// anything but "(" (a function call) and the operator symbols (* / + - ||;
// the comparison symbols too, left to the parser to be sure).
bool ReadPlainFieldReference(TVDBLexer& Lexer, std::string& TableName, std::string& FieldName) {
    const TToken* First = Lexer.PeekToken(0);
    if (First == nullptr || !StartsFieldReference(*First)) return false;
    const TToken* Name = First;
    const TToken* Table = nullptr;
    int32_t Length = 1;
    const TToken* After = Lexer.PeekToken(1);
    if (After != nullptr && After->TokenType == tktDot) {
        Name = Lexer.PeekToken(2);
        if (Name == nullptr) return false;
        Table = First;
        Length = 3;
        After = Lexer.PeekToken(3);
    }
    if (After != nullptr &&
        (After->TokenType == tktLeftParenthesis ||
         (After->TokenType == tktString && IsOperatorSymbolText(After->Text)))) {
        return false;
    }
    if (Table != nullptr) {
        TableName = Table->Text;
    } else {
        TableName.clear();
    }
    FieldName = Name->Text;
    Lexer.Seek(Lexer.GetPosition() + Length);
    return true;
}

TVDBExprParser::TVDBExprParser(TVDBLexer& Lexer, const TVDBExprParseOptions& Options)
    : Lexer(Lexer), Options(Options), Depth(EnclosingDepth), BaseDepth(EnclosingDepth) {}

bool TVDBExprParser::ReadCurrentToken() {
    if (const TToken* Found = Lexer.PeekToken(0)) {
        Token = Found;
        return true;
    }
    MarkPastEnd(false);
    return false;
}

void TVDBExprParser::NextToken() {
    if (const TToken* Found = Lexer.StepToNext()) {
        Token = Found;
    } else {
        MarkPastEnd(true);
    }
}

// The fields a read past the end does not set keep the values of the last
// token read, as the lexer's own token reads leave them.
void TVDBExprParser::MarkPastEnd(bool ClearText) {
    if (Token != &PastEnd) PastEnd = *Token;
    PastEnd.TokenType = tktNone;
    if (ClearText) PastEnd.Text.clear();
    Token = &PastEnd;
}

int32_t TVDBExprParser::SavePosition() const {
    return Lexer.GetPosition();
}

void TVDBExprParser::RestorePosition(int32_t Position) {
    if (const TToken* Found = Lexer.SeekToken(Position)) {
        Token = Found;
    } else {
        MarkPastEnd(false);
    }
}

// Past the end of the command the token found is empty text, at the place
// of the last token read.
std::string TVDBExprParser::FoundText() const {
    return Token->TokenType == tktNone ? std::string() : Token->Text;
}

void TVDBExprParser::RaiseTokenExpected(int32_t Code, const std::string& Expected) const {
    throw EVDBException::CreateFmt(Code, VDBMsg::TokenExpected, Expected, FoundText(),
                                   Token->LineNum, Token->ColumnNum);
}

void TVDBExprParser::RaiseArgumentExpected(int32_t Code, const std::string& Function) const {
    throw EVDBException::CreateFmt(Code, VDBMsg::ArgumentExpected, Function, Token->LineNum,
                                   Token->ColumnNum);
}

void TVDBExprParser::RaiseFound(int32_t Code, const char* Message) const {
    throw EVDBException::CreateFmt(Code, Message, FoundText(), Token->LineNum, Token->ColumnNum);
}

void TVDBExprParser::Expect(TTokenType Kind, int32_t Code, const char* Expected) {
    if (!IsKind(Kind)) RaiseTokenExpected(Code, Expected);
    NextToken();
}

void TVDBExprParser::ExpectKeyword(int32_t Id, int32_t Code, const char* Expected) {
    if (!IsKeyword(Id)) RaiseTokenExpected(Code, Expected);
    NextToken();
}

TVDBExprParser::TMemo* TVDBExprParser::MemoEntry(int32_t Position, int32_t RuleId) {
    const int32_t Command = Lexer.GetCurrentCommand();
    if (Command != MemoCommand) {
        Memo.clear();
        MemoCommand = Command;
        MemoBase = Position;
        // Room for a short expression's tokens at once, not for the whole
        // rest of a long command (an INSERT parses many expressions).
        const int32_t Tokens = Command >= 0 && Command < Lexer.CommandCount()
                                   ? Lexer.GetCommand(Command).NumTokens()
                                   : 0;
        const int32_t Rest = Tokens - Position + 1;
        Memo.reserve(static_cast<size_t>(std::clamp(Rest, 1, kMemoFirstPositions)) * ruleCount);
    }
    if (Position < MemoBase) return nullptr;  // before the first rule: not kept
    const size_t Index = static_cast<size_t>(Position - MemoBase) * ruleCount + RuleId;
    if (Index >= Memo.size()) Memo.resize(Index + ruleCount);
    return &Memo[Index];
}

// A result of one token is not kept: made again it costs no more than a
// copy, and most results are of one token (a field, a constant), each
// asked for by every alternative that begins with it. It is made again at
// the depth it was first made at, so that it is made as it was. Nests: the
// rule enters a level of nesting (a value or condition inside another).
TVDBExprParser::TNode TVDBExprParser::Remembered(int32_t RuleId, TRule Rule, bool Nests) {
    const int32_t Start = SavePosition();
    const int32_t Outer = Depth;
    if (const TMemo* Entry = MemoEntry(Start, RuleId); Entry && Entry->State != TMemoState::Untried) {
        if (Entry->State == TMemoState::Failed) return nullptr;
        if (Entry->Node) {
            RestorePosition(Entry->End);
            return Entry->Node->Clone();
        }
        Depth = Entry->Depth;
        TScopeExit RestoreDepth([&] { Depth = Outer; });
        return (this->*Rule)();
    }
    std::optional<TDepthGuard> Guard;
    if (Nests) Guard.emplace(Depth, *Token);
    const int32_t Inside = Depth;
    TNode Node = (this->*Rule)();
    // The outermost rule (the one asked for from outside the parser, which
    // parses one expression) is asked for by no other: its result is not
    // kept, as a copy of the whole tree would be.
    if (Outer == BaseDepth) return Node;
    // Looked up again: the rule's own entries may have moved the table.
    const int32_t End = SavePosition();
    TMemo* Entry = MemoEntry(Start, RuleId);
    if (Entry == nullptr) return Node;
    Entry->State = Node ? TMemoState::Succeeded : TMemoState::Failed;
    Entry->End = End;
    Entry->Depth = static_cast<int16_t>(Inside);
    if (Node && End - Start > 1) Entry->Node = Node->Clone();
    return Node;
}

TVDBExprParser::TNode TVDBExprParser::ParseOrCondition() {
    return Remembered(ruleOrCondition, &TVDBExprParser::ParseOrConditionRule, true);
}

TVDBExprParser::TNode TVDBExprParser::ParseValue() {
    return Remembered(ruleValue, &TVDBExprParser::ParseValueRule, true);
}

// An operand is part of the predicate it stands in: it enters no level of
// its own, and neither does the value it is.
TVDBExprParser::TNode TVDBExprParser::ParseOperand() {
    if (TNode Node = ParseOneTokenOperand()) return Node;
    return Remembered(ruleOperand, &TVDBExprParser::ParseOperandRule, false);
}

TVDBExprParser::TNode TVDBExprParser::ParseNested(TRule Rule) {
    TDepthGuard Guard(Depth, *Token);
    return (this->*Rule)();
}

// Most operands are a field name or a whole number alone ("ID = 42"). For
// such a token the chain (operand, value, sum, term, signed factor,
// factor, primary, each rule before the one that takes it) ends in the
// field reference or the numeric literal, and every rule above passes the
// result up unchanged as long as the next token continues nothing: no "("
// (a function) or "." (a qualified name) and no "*", "/", "+", "-" or
// "||". The chain enters no level of nesting. The shortcut is taken only
// where none of the three remembered rules has been tried at this place;
// it then leaves the same remembered results behind, at the depth the
// chain would have written.
TVDBExprParser::TNode TVDBExprParser::ParseOneTokenOperand() {
    const bool IsName = StartsFieldReference(*Token);
    if (!IsName && !IsKind(tktInt)) return nullptr;
    if (const TToken* After = Lexer.PeekToken(1)) {
        if (After->TokenType == tktLeftParenthesis || After->TokenType == tktDot) return nullptr;
        if (After->TokenType == tktString) {
            const std::string_view Text = After->Text;
            if (Text == "*" || Text == "/" || Text == "+" || Text == "-" || Text == "||") {
                return nullptr;
            }
        }
    }
    // The three rules' entries of one place lie side by side in the table.
    static_assert(ruleValue == ruleOperand + 1 && rulePrimary == ruleOperand + 2);
    const int32_t Start = SavePosition();
    TMemo* Entries = MemoEntry(Start, ruleOperand);
    if (Entries) {
        for (int32_t I = 0; I < 3; ++I) {
            if (Entries[I].State != TMemoState::Untried) return nullptr;
        }
    }
    // Neither reading the token nor making its node touches the table.
    TNode Node = IsName ? ParseFieldReference() : ParseNumericLiteral();
    if (Entries) {
        const int32_t End = SavePosition();
        for (int32_t I = 0; I < 3; ++I) {
            Entries[I].State = TMemoState::Succeeded;
            Entries[I].End = End;
            Entries[I].Depth = static_cast<int16_t>(Depth);
        }
    }
    return Node;
}

TVDBExprParser::TNode TVDBExprParser::ParsePrimary() {
    return Remembered(rulePrimary, &TVDBExprParser::ParsePrimaryRule, false);
}

// OR groups from the left. A run of ORs is one node over all its operands:
// it tests them in order, with the outcome the left-grouped pairs would
// give, and the tree stays one level deep however long the run is (a walk
// over a pair per OR would recurse once per operand).
TVDBExprParser::TNode TVDBExprParser::ParseOrConditionRule() {
    TNode Left = ParseAndCondition();
    if (!Left) return nullptr;
    TVDBExprNode* Run = nullptr;
    while (IsKeyword(kwOr)) {
        NextToken();
        TNode Right = ParseAndCondition();
        if (!Right) RaiseFound(VDBError::ParseBooleanAfterOr, VDBExprMsg::BooleanExpected);
        if (!Run) {
            auto Or = std::make_unique<TVDBExprNodeBoolean>(opOr);
            Or->AddChild(std::move(Left));
            Run = Or.get();
            Left = std::move(Or);
        }
        Run->AddChild(std::move(Right));
    }
    return Left;
}

TVDBExprParser::TNode TVDBExprParser::ParseAndCondition() {
    TNode First = ParseNotCondition();
    if (!First || !IsKeyword(kwAnd)) return First;
    auto And = std::make_unique<TVDBExprNodeBoolean>(opAnd);
    And->AddChild(std::move(First));
    while (IsKeyword(kwAnd)) {
        NextToken();
        TNode Next = ParseNotCondition();
        if (!Next) RaiseFound(VDBError::ParseBooleanAfterAnd, VDBExprMsg::BooleanExpected);
        And->AddChild(std::move(Next));
    }
    return And;
}

// NOT applies to one truth test: NOT a = 1 AND b = 2 is (NOT a = 1) AND b = 2.
TVDBExprParser::TNode TVDBExprParser::ParseNotCondition() {
    const int32_t Start = SavePosition();
    const bool Negated = IsKeyword(kwNot);
    if (Negated) NextToken();
    TNode Test = ParseTruthTest();
    if (!Test) {
        RestorePosition(Start);
        return nullptr;
    }
    if (!Negated) return Test;
    auto Not = std::make_unique<TVDBExprNodeBoolean>(opNot);
    Not->AddChild(std::move(Test));
    return Not;
}

TVDBExprParser::TNode TVDBExprParser::ParseTruthTest() {
    TNode Primary = ParseBooleanPrimary();
    if (!Primary || !IsKeyword(kwIs)) return Primary;
    NextToken();
    bool Negated = false;
    if (IsKeyword(kwNot)) {
        Negated = true;
        NextToken();
    }
    uint8_t Wrap;
    if (IsKeyword(kwTrue)) {
        Wrap = Negated ? opNot : opNone;
    } else if (IsKeyword(kwFalse)) {
        Wrap = Negated ? opNone : opNot;
    } else if (IsKeyword(kwUnknown)) {
        Wrap = Negated ? opIsNotNull : opIsNull;
    } else {
        RaiseTokenExpected(VDBError::ParseIsTruthExpected, "TRUE, FALSE or UNKNOWN");
    }
    NextToken();
    if (Wrap == opNone) return Primary;
    auto Node = std::make_unique<TVDBExprNodeBoolean>(Wrap);
    Node->AddChild(std::move(Primary));
    return Node;
}

TVDBExprParser::TNode TVDBExprParser::ParseBooleanPrimary() {
    if (TNode Predicate = ParsePredicate()) return Predicate;
    if (TNode Condition = ParseParenthesisedCondition()) return Condition;
    return ParseOperand();
}

// "(" Inner ")", or nothing and the position unchanged.
TVDBExprParser::TNode TVDBExprParser::ParseParenthesised(TRule Inner) {
    if (!IsKind(tktLeftParenthesis)) return nullptr;
    const int32_t Start = SavePosition();
    NextToken();
    TNode Node = (this->*Inner)();
    if (!Node || !IsKind(tktRightParenthesis)) {
        RestorePosition(Start);
        return nullptr;
    }
    NextToken();
    return Node;
}

TVDBExprParser::TNode TVDBExprParser::ParseParenthesisedCondition() {
    return ParseParenthesised(&TVDBExprParser::ParseOrCondition);
}

// Every predicate but a boolean literal and EXISTS starts with the tested
// operand: it is read once, and each form in turn tries what follows it.
TVDBExprParser::TNode TVDBExprParser::ParsePredicate() {
    if (TNode Literal = ParseBooleanLiteral()) return Literal;
    const int32_t Start = SavePosition();
    if (TNode Tested = ParseOperand()) {
        for (TTestedRule Rule :
             {&TVDBExprParser::ParseQuantifiedComparison, &TVDBExprParser::ParseComparison,
              &TVDBExprParser::ParseLike, &TVDBExprParser::ParseIsNull,
              &TVDBExprParser::ParseBetween, &TVDBExprParser::ParseIn}) {
            if (TNode Node = (this->*Rule)(Tested)) return Node;
        }
        RestorePosition(Start);
    }
    return ParseExists();
}

TVDBExprParser::TNode TVDBExprParser::ParseBooleanLiteral() {
    if (IsKeyword(kwTrue) || IsKeyword(kwFalse)) {
        auto Node = std::make_unique<TVDBExprNodeConst>();
        Node->Value.Clear(btLogical);
        Node->Value.SetAsBoolean(IsKeyword(kwTrue));
        NextToken();
        return Node;
    }
    if (IsKind(tktParameter) && Token->ParamValue && Token->ParamValue->GetDataType() == btLogical) {
        TNode Node = MakeConstant(*Token->ParamValue);
        NextToken();
        return Node;
    }
    return nullptr;
}

uint8_t TVDBExprParser::ParseComparisonOperator() {
    static constexpr std::string_view Symbols[] = {"=", "<>", ">", "<", ">=", "<="};
    for (uint8_t I = 0; I < 6; ++I) {
        if (IsSymbol(Symbols[I])) {
            NextToken();
            return static_cast<uint8_t>(opEqual + I);
        }
    }
    return opNone;
}

TVDBExprParser::TNode TVDBExprParser::ParseQuantifiedComparison(TNode& Left) {
    const int32_t Start = SavePosition();
    const uint8_t Operator = ParseComparisonOperator();
    if (Operator == opNone || !(IsKeyword(kwAll) || IsKeyword(kwAny) || IsKeyword(kwSome))) {
        RestorePosition(Start);
        return nullptr;
    }
    const uint8_t Quantifier = IsKeyword(kwAll) ? qtAll : qtAny;
    NextToken();
    TNode Subquery = ParseSubquery(false, true);
    if (!Subquery) {
        RestorePosition(Start);
        return nullptr;
    }
    return std::make_unique<TVDBExprNodeComparison>(
        Operator, Options.PartialCompare, Options.CaseInsensitive, Options.RawCompare,
        std::move(Left), std::move(Subquery), Quantifier);
}

TVDBExprParser::TNode TVDBExprParser::ParseComparison(TNode& Left) {
    const int32_t Start = SavePosition();
    const uint8_t Operator = ParseComparisonOperator();
    TNode Right = Operator != opNone ? ParseOperand() : nullptr;
    if (!Right) {
        RestorePosition(Start);
        return nullptr;
    }
    bool Partial = false;
    if (Options.PartialCompare) {
        const bool LeftStripped = StripPartialMarker(Left.get());
        const bool RightStripped = StripPartialMarker(Right.get());
        Partial = LeftStripped || RightStripped;
    }
    // Name = '' means Name IS NULL: an empty string constant holds no value.
    // The constants are looked at before the fields: a field test is a
    // dynamic_cast, dearer than the rest of the comparison's parse, and
    // most comparisons have no text constant at all.
    if (Operator == opEqual || Operator == opNotEqual) {
        const auto IsEmptyText = [](const TVDBExprNode* Node) {
            return IsPlainConstant(Node) && Node->Value.IsNull() &&
                   IsTextOrDateConstant(Node, false);
        };
        TNode* Field = nullptr;
        if (IsEmptyText(Right.get()) && IsFieldNode(Left.get())) {
            Field = &Left;
        } else if (IsEmptyText(Left.get()) && IsFieldNode(Right.get())) {
            Field = &Right;
        }
        if (Field) {
            auto Test =
                std::make_unique<TVDBExprNodeBoolean>(Operator == opEqual ? opIsNull : opIsNotNull);
            Test->AddChild(std::move(*Field));
            return Test;
        }
    }
    const bool FieldAgainstConstant =
        (IsTextOrDateConstant(Right.get(), true) && IsFieldNode(Left.get())) ||
        (IsTextOrDateConstant(Left.get(), true) && IsFieldNode(Right.get()));
    return std::make_unique<TVDBExprNodeComparison>(Operator, Partial, Options.CaseInsensitive,
                                                    !FieldAgainstConstant, std::move(Left),
                                                    std::move(Right));
}

TVDBExprParser::TNode TVDBExprParser::ParseLike(TNode& Tested) {
    const int32_t Start = SavePosition();
    bool Negated = false;
    if (IsKeyword(kwNot)) {
        Negated = true;
        NextToken();
    }
    if (!IsKeyword(kwLike)) {
        RestorePosition(Start);
        return nullptr;
    }
    NextToken();
    TNode Pattern = ParseOperand();
    if (!Pattern) {
        RestorePosition(Start);
        return nullptr;
    }
    std::string Escape;
    bool HasEscape = false;
    if (IsKeyword(kwEscape)) {
        NextToken();
        HasEscape = true;
        Escape =
            IsKind(tktParameter) && Token->ParamValue ? Token->ParamValue->GetAsString() : Token->Text;
        if (Escape.size() != 1 || IsKind(tktNone)) {
            throw EVDBException::CreateFmt(VDBError::ParseEscapeLength, VDBExprMsg::EscapeLength,
                                           Token->LineNum, Token->ColumnNum);
        }
        NextToken();
    }
    // LIKE 'abc%' is a prefix comparison, which an index can serve.
    if (!HasEscape && IsLikePrefixPattern(Pattern.get()) &&
        Pattern->Value.GetAsString().find('_') == std::string::npos) {
        RemoveLastCharacter(Pattern.get());
        return std::make_unique<TVDBExprNodeComparison>(Negated ? opNotEqual : opEqual, true,
                                                        Options.CaseInsensitive, false,
                                                        std::move(Tested), std::move(Pattern));
    }
    auto Like = std::make_unique<TVDBExprNodeBoolean>(Negated ? opNotLike : opLike, Escape, false,
                                                      Options.CaseInsensitive);
    Like->AddChild(std::move(Tested));
    Like->AddChild(std::move(Pattern));
    return Like;
}

TVDBExprParser::TNode TVDBExprParser::ParseIsNull(TNode& Tested) {
    const int32_t Start = SavePosition();
    if (!IsKeyword(kwIs)) {
        RestorePosition(Start);
        return nullptr;
    }
    NextToken();
    const bool Negated = IsKeyword(kwNot);
    if (Negated) NextToken();
    if (!IsKeyword(kwNull)) {
        RestorePosition(Start);
        return nullptr;
    }
    NextToken();
    auto Test = std::make_unique<TVDBExprNodeBoolean>(Negated ? opIsNotNull : opIsNull);
    Test->AddChild(std::move(Tested));
    return Test;
}

TVDBExprParser::TNode TVDBExprParser::ParseBetween(TNode& Tested) {
    const int32_t Start = SavePosition();
    bool Negated = false;
    if (IsKeyword(kwNot)) {
        Negated = true;
        NextToken();
    }
    if (!IsKeyword(kwBetween)) {
        RestorePosition(Start);
        return nullptr;
    }
    NextToken();
    TNode Low = ParseOperand();
    if (!Low || !IsKeyword(kwAnd)) {
        RestorePosition(Start);
        return nullptr;
    }
    NextToken();
    TNode High = ParseOperand();
    if (!High) {
        RestorePosition(Start);
        return nullptr;
    }
    auto Between = std::make_unique<TVDBExprNodeBoolean>(Negated ? opNotBetween : opBetween);
    Between->AddChild(std::move(Tested));
    Between->AddChild(std::move(Low));
    Between->AddChild(std::move(High));
    return Between;
}

// A list item may follow the previous one without a comma; an item that
// does not parse makes the whole predicate fail.
TVDBExprParser::TNode TVDBExprParser::ParseIn(TNode& Tested) {
    const int32_t Start = SavePosition();
    bool Negated = false;
    if (IsKeyword(kwNot)) {
        Negated = true;
        NextToken();
    }
    if (!IsKeyword(kwIn)) {
        RestorePosition(Start);
        return nullptr;
    }
    NextToken();
    if (!IsKind(tktLeftParenthesis)) {
        RestorePosition(Start);
        return nullptr;
    }
    NextToken();
    std::vector<TNode> Items;
    if (IsKeyword(kwSelect)) {
        RestorePosition(SavePosition() - 1);
        TNode Subquery = ParseSubquery(false, true);
        if (!Subquery) {
            RestorePosition(Start);
            return nullptr;
        }
        Items.push_back(std::move(Subquery));
    } else {
        for (bool Closed = false; !Closed;) {
            TNode Item = ParseValue();
            if (!Item) {
                RestorePosition(Start);
                return nullptr;
            }
            Items.push_back(std::move(Item));
            if (IsKind(tktComma)) {
                NextToken();
            } else if (IsKind(tktRightParenthesis)) {
                NextToken();
                Closed = true;
            }
        }
    }
    auto In = std::make_unique<TVDBExprNodeBoolean>(Negated ? opNotIn : opIn);
    In->AddChild(std::move(Tested));
    for (TNode& Item : Items) In->AddChild(std::move(Item));
    return In;
}

TVDBExprParser::TNode TVDBExprParser::ParseExists() {
    if (!IsKeyword(kwExists)) return nullptr;
    const int32_t Start = SavePosition();
    NextToken();
    TNode Subquery = ParseSubquery(false, false, true);
    if (!Subquery) {
        RestorePosition(Start);
        return nullptr;
    }
    auto Exists = std::make_unique<TVDBExprNodeBoolean>(opExists);
    Exists->AddChild(std::move(Subquery));
    return Exists;
}

TVDBExprParser::TNode TVDBExprParser::ParseOperandRule() {
    if (TNode Subquery = ParseSubquery(true, true)) return Subquery;
    if (TNode Null = ParseNullLiteral()) return Null;
    return Remembered(ruleValue, &TVDBExprParser::ParseValueRule, false);
}

// The node parses the SELECT itself through the statement layer's parser;
// without one (filters, defaults) a SELECT is refused where it stands. The
// "(" before the SELECT must each be closed after it; when they are not,
// the rule fails, so that «((SELECT ...) + 1)» is read as a parenthesised
// sum.
TVDBExprParser::TNode TVDBExprParser::ParseSubquery(bool SingleRow, bool SingleColumn,
                                                    bool MustClose) {
    const int32_t Start = SavePosition();
    int32_t Open = 0;
    while (IsKind(tktLeftParenthesis)) {
        ++Open;
        NextToken();
    }
    if (!IsKeyword(kwSelect)) {
        RestorePosition(Start);
        return nullptr;
    }
    if (!Options.Subqueries) {
        throw EVDBException::CreateFmt(VDBError::ParseSubqueryNotAllowed,
                                       VDBExprMsg::SubqueryNotAllowed, Token->LineNum,
                                       Token->ColumnNum);
    }
    // The subquery's expressions nest on from here.
    const int32_t Enclosing = EnclosingDepth;
    EnclosingDepth = Depth;
    TScopeExit RestoreEnclosing([&] { EnclosingDepth = Enclosing; });
    auto Node =
        std::make_unique<TVDBExprNodeSubquery>(SingleColumn, Lexer, Options.Subqueries, SingleRow);
    ReadCurrentToken();
    for (; Open > 0; --Open) {
        if (!IsKind(tktRightParenthesis)) {
            if (MustClose) {
                throw EVDBException::CreateFmt(VDBError::ParseExistsMissingParenthesis,
                                               VDBExprMsg::ExistsMissingParenthesis, Token->LineNum,
                                               Token->ColumnNum);
            }
            RestorePosition(Start);
            return nullptr;
        }
        NextToken();
    }
    return Node;
}

TVDBExprParser::TNode TVDBExprParser::ParseNullLiteral() {
    if (IsKeyword(kwNull)) {
        auto Node = std::make_unique<TVDBExprNodeConst>();
        Node->Value.Clear(btInteger);
        NextToken();
        return Node;
    }
    if (IsKind(tktParameter) && Token->ParamValue && Token->ParamValue->IsNull()) {
        auto Node = std::make_unique<TVDBExprNodeConst>();
        const uint8_t Type = Token->ParamValue->GetDataType();
        Node->Value.Clear(Type == 0 ? btInteger : Type);
        NextToken();
        return Node;
    }
    return nullptr;
}

TVDBExprParser::TNode TVDBExprParser::ParseValueRule() {
    for (TRule Rule : {&TVDBExprParser::ParseSum, &TVDBExprParser::ParseDateDifference,
                       &TVDBExprParser::ParseDateValue, &TVDBExprParser::ParseStringExpression,
                       &TVDBExprParser::ParseBooleanLiteral, &TVDBExprParser::ParseNullLiteral,
                       &TVDBExprParser::ParseMimeToBin}) {
        if (TNode Node = (this->*Rule)()) return Node;
    }
    return nullptr;
}

// a - b is sum(a, negation(b)); a sum followed by || is left to the
// concatenation.
TVDBExprParser::TNode TVDBExprParser::ParseSum() {
    const int32_t Start = SavePosition();
    TNode Term = ParseTerm();
    if (!Term) return nullptr;
    if (IsSymbol("+") || IsSymbol("-")) {
        auto Sum = std::make_unique<TVDBExprNodeArithmetic>(opAdd);
        Sum->AddChild(std::move(Term));
        while (IsSymbol("+") || IsSymbol("-")) {
            TNode Next = ParseTerm();
            if (!Next) {
                RestorePosition(Start);
                return nullptr;
            }
            Sum->AddChild(std::move(Next));
        }
        Term = std::move(Sum);
    }
    if (IsSymbol("||")) {
        RestorePosition(Start);
        return nullptr;
    }
    return Term;
}

// Multiplication groups from the left. A run of "*" is one node over all
// its factors, multiplied in order as the left-grouped pairs would be. Each
// "/", and each "*" after one, puts the tree a level deeper; that level
// counts against the nesting limit as a parenthesis does (for the factors
// parsed after it too), so that no walk over the tree must go deeper than
// the parser itself may.
TVDBExprParser::TNode TVDBExprParser::ParseTerm() {
    const int32_t Start = SavePosition();
    TNode Left = ParseSignedFactor();
    if (!Left) return nullptr;
    const int32_t Outer = Depth;
    TVDBExprNode* Run = nullptr;  // the "*" node a further "*" factor joins
    TScopeExit RestoreDepth([&] { Depth = Outer; });
    while (IsSymbol("*") || IsSymbol("/")) {
        const uint8_t Operator = IsSymbol("*") ? opMultiply : opDivide;
        const bool Joins = Operator == opMultiply && Run != nullptr;
        if (!Joins && ++Depth > MaxDepth + 1) RaiseNestedTooDeeply(*Token);
        NextToken();
        TNode Right = ParseSignedFactor();
        if (!Right) {
            RestorePosition(Start);
            return nullptr;
        }
        if (Joins) {
            Run->AddChild(std::move(Right));
            continue;
        }
        auto Node = std::make_unique<TVDBExprNodeArithmetic>(Operator);
        Node->AddChild(std::move(Left));
        Node->AddChild(std::move(Right));
        Run = Operator == opMultiply ? Node.get() : nullptr;
        Left = std::move(Node);
    }
    return Left;
}

TVDBExprParser::TNode TVDBExprParser::ParseSignedFactor() {
    const int32_t Start = SavePosition();
    const bool Negated = IsSymbol("-");
    if (Negated || IsSymbol("+")) NextToken();
    if (Negated) {
        if (TNode Lowest = ParseLowestLargeInt()) return Lowest;
    }
    TNode Factor = ParseFactor();
    if (!Factor) {
        RestorePosition(Start);
        return nullptr;
    }
    if (!Negated) return Factor;
    auto Negation = std::make_unique<TVDBExprNodeArithmetic>(opNegate);
    Negation->AddChild(std::move(Factor));
    return Negation;
}

// The lowest LARGEINT has no positive counterpart to negate: after a "-",
// its digits (leading zeros or not) are that value itself.
TVDBExprParser::TNode TVDBExprParser::ParseLowestLargeInt() {
    if (!IsKind(tktInt)) return nullptr;
    const std::string_view Digits = Token->Text;
    const size_t First = std::min(Digits.find_first_not_of('0'), Digits.size());
    if (Digits.substr(First) != "9223372036854775808") return nullptr;
    auto Node = std::make_unique<TVDBExprNodeConst>();
    Node->Value.SetAsLargeInt(std::numeric_limits<int64_t>::min());
    NextToken();
    return Node;
}

// String, date and boolean constants are not factors.
TVDBExprParser::TNode TVDBExprParser::ParseFactor() {
    const int32_t Start = SavePosition();
    TNode Factor = ParsePrimary();
    if (!Factor) Factor = ParseNumericFunction();
    if (Factor && IsPlainConstant(Factor.get()) && !Factor->Value.IsNumeric()) {
        RestorePosition(Start);
        return nullptr;
    }
    return Factor;
}

TVDBExprParser::TNode TVDBExprParser::ParsePrimaryRule() {
    for (TRule Rule : {&TVDBExprParser::ParseLiteral, &TVDBExprParser::ParseFieldReference,
                       &TVDBExprParser::ParseCountAll, &TVDBExprParser::ParseAggregate}) {
        if (TNode Node = (this->*Rule)()) return Node;
    }
    if (TNode Subquery = ParseSubquery(false, true)) return Subquery;
    if (TNode Case = ParseCaseOrCoalesce()) return Case;
    if (TNode Value = ParseParenthesisedValue()) return Value;
    return ParseCast();
}

TVDBExprParser::TNode TVDBExprParser::ParseParenthesisedValue() {
    return ParseParenthesised(&TVDBExprParser::ParseValue);
}

TVDBExprParser::TNode TVDBExprParser::ParseLiteral() {
    if (TNode Number = ParseNumericLiteral()) return Number;
    return ParseStringOrDateTimeLiteral();
}

// Integers below 2147483647 are 32-bit, larger ones 64-bit.
TVDBExprParser::TNode TVDBExprParser::ParseNumericLiteral() {
    if (IsKind(tktInt) || IsKind(tktFloat)) {
        auto Node = std::make_unique<TVDBExprNodeConst>();
        const char* First = Token->Text.data();
        const char* Last = First + Token->Text.size();
        bool Valid;
        if (IsKind(tktInt)) {
            int64_t Number = 0;
            const auto Result = std::from_chars(First, Last, Number);
            Valid = Result.ec == std::errc() && Result.ptr == Last;
            if (Number < 2147483647) {
                Node->Value.SetAsInteger(static_cast<int32_t>(Number));
            } else {
                Node->Value.SetAsLargeInt(Number);
            }
        } else {
            double Number = 0;
            // A leading full stop is a number too (".5").
            std::string Text = Token->Text[0] == '.' ? "0" + Token->Text : Token->Text;
            const auto Result = std::from_chars(Text.data(), Text.data() + Text.size(), Number);
            Valid = Result.ec == std::errc() && Result.ptr == Text.data() + Text.size();
            Node->Value.SetAsDouble(Number);
        }
        if (!Valid) {
            throw EVDBException::CreateFmt(VDBError::LexerInvalidNumericSymbol,
                                           VDBExprMsg::InvalidNumericSymbol, Token->Text,
                                           Token->LineNum, Token->ColumnNum);
        }
        NextToken();
        return Node;
    }
    if (IsKind(tktParameter) && Token->ParamValue && !Token->ParamValue->IsNull() &&
        Token->ParamValue->IsNumeric()) {
        TNode Node = MakeConstant(*Token->ParamValue);
        NextToken();
        return Node;
    }
    return nullptr;
}

// A keyword is no field name, and a name followed by "(" is a function.
TVDBExprParser::TNode TVDBExprParser::ParseFieldReference() {
    if (!StartsFieldReference(*Token)) return nullptr;
    const int32_t Start = SavePosition();
    std::string Table;
    std::string Name = Token->Text;
    NextToken();
    if (IsKind(tktDot)) {
        NextToken();
        if (IsKind(tktNone)) {
            RestorePosition(Start);
            return nullptr;
        }
        Table = Name;
        Name = Token->Text;
        NextToken();
    }
    if (IsKind(tktLeftParenthesis)) {
        RestorePosition(Start);
        return nullptr;
    }
    return std::make_unique<TVDBExprNodeField>(Options.Cursor, Table, Name);
}

// date - value, or value - date: a sum with the second side negated.
// Every value tries it, and its parenthesis reads on through the
// parentheses that follow: remembered, a run of them is read once, not
// once for every value that starts within it.
TVDBExprParser::TNode TVDBExprParser::ParseDateDifference() {
    return Remembered(ruleDateDifference, &TVDBExprParser::ParseDateDifferenceRule, false);
}

TVDBExprParser::TNode TVDBExprParser::ParseDateDifferenceRule() {
    const int32_t Start = SavePosition();
    for (int Form = 0; Form < 2; ++Form) {
        RestorePosition(Start);
        TNode First = Form == 0 ? ParseDateValue() : ParseStringExpression();
        if (!First || !IsSymbol("-")) continue;
        NextToken();
        TNode Second = Form == 0 ? ParseValue() : ParseDateValue();
        if (!Second) continue;
        auto Negation = std::make_unique<TVDBExprNodeArithmetic>(opNegate);
        Negation->AddChild(std::move(Second));
        auto Sum = std::make_unique<TVDBExprNodeArithmetic>(opAdd);
        Sum->AddChild(std::move(First));
        Sum->AddChild(std::move(Negation));
        return Sum;
    }
    RestorePosition(Start);
    if (!IsKind(tktLeftParenthesis)) return nullptr;
    NextToken();
    TNode Inner = ParseNested(&TVDBExprParser::ParseDateDifference);
    if (!Inner) {
        RestorePosition(Start);
        return nullptr;
    }
    Expect(tktRightParenthesis, VDBError::ParseDateDifferenceParenthesis, ")");
    return Inner;
}

// A string primary, or a concatenation of them. The first part is read
// once, whether a concatenation follows or not: read again for each
// alternative, a function in another's argument was read twice at every
// level (UPPER(UPPER(...)) 30 deep took hours).
TVDBExprParser::TNode TVDBExprParser::ParseStringExpression() {
    TNode First = ParseStringPrimary();
    if (!First || !(IsSymbol("||") || IsSymbol("+"))) return First;
    const int32_t AfterFirst = SavePosition();
    auto Concatenation = std::make_unique<TVDBExprNodeStringFunction>(opConcat);
    Concatenation->AddChild(std::move(First));
    while (IsSymbol("||") || IsSymbol("+")) {
        NextToken();
        TNode Part = ParseStringPrimary();
        // A part that cannot be read leaves the first part alone: skipping
        // it would turn "16 + + a" (a second sign, which no factor takes)
        // into the text '16' || a instead of an error at the stray sign.
        if (!Part) {
            RestorePosition(AfterFirst);
            return std::move(Concatenation->Children.front());
        }
        Concatenation->AddChild(std::move(Part));
    }
    return Concatenation;
}

TVDBExprParser::TNode TVDBExprParser::ParseStringPrimary() {
    if (TNode Primary = ParsePrimary()) return Primary;
    if (TNode Function = ParseStringFunction()) return Function;
    return ParseDateValue();
}

TVDBExprParser::TNode TVDBExprParser::ParseStringLiteral() {
    if (IsKind(tktQuotedString)) {
        auto Node = std::make_unique<TVDBExprNodeConst>();
        Node->Value.Clear(btString);
        Node->Value.SetAsString(Token->Text);
        NextToken();
        return Node;
    }
    if (IsKind(tktParameter) && Token->ParamValue &&
        (Token->ParamValue->IsString() || Token->ParamValue->IsBLOB())) {
        TNode Node = MakeConstant(*Token->ParamValue);
        NextToken();
        return Node;
    }
    return nullptr;
}

TVDBExprParser::TNode TVDBExprParser::ParseStringOrDateTimeLiteral() {
    if (TNode Text = ParseStringLiteral()) return Text;
    return ParseDateTimeLiteral();
}
