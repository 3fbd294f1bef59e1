// TVDBExprParser: the recursive-descent parser of search conditions and
// value expressions over a lexer's token cursor.
//
// A rule either returns a node or returns nothing; a rule that returns
// nothing leaves the cursor where it found it, so the caller can try the
// next alternative. Errors are raised only where a keyword has committed
// the parser to one construct. The results of the rules that alternatives
// share are remembered by token position, so nested parentheses cost
// linear work instead of trying every alternative at every depth again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/expr/expr_node.h"
#include "db/expr/lexer.h"
#include "db/expr/subquery_interface.h"

// The advanced type of a type name of the data-type table (ASCII letters
// upper-cased), 0 when none.
uint8_t GetAdvancedDataTypeByName(const std::string& Name);

// A token a field reference may begin with: a name, bracketed or not, that
// is no keyword and no operator symbol.
bool StartsFieldReference(const TToken& Token);

// A value expression that is one field reference and nothing more ("Name",
// "Table.Name", "Table.*"), read as the parser's ParseValue reads it but
// without making a node: true with the names and the cursor on the token
// after it; false, the cursor unmoved, for any other text, which the
// parser then reads.
bool ReadPlainFieldReference(TVDBLexer& Lexer, std::string& TableName, std::string& FieldName);

struct TVDBExprParseOptions {
    TVDBCursor* Cursor = nullptr;  // field references bind to it while parsed
    bool CaseInsensitive = false;
    bool PartialCompare = false;
    bool RawCompare = true;  // given to quantified comparisons
    bool InMemory = false;
    std::string DatabaseName;
    // Parses and runs subqueries: the SQL statement layer gives its own;
    // filters and default values have none and refuse a SELECT.
    std::shared_ptr<TVDBSubqueryParser> Subqueries;
};

class TVDBExprParser {
public:
    // Levels that may nest inside an expression: each parenthesis, each
    // function's argument, each value or condition of a CASE, each "/"
    // (which puts the tree a level deeper) and each expression of a
    // subquery opens one; an operand of a comparison or other predicate is
    // part of it and opens none.
    static constexpr int32_t MaxDepth = 200;

    // The options are read in place, not copied: they must outlive the
    // parser (the expression object that parses holds them).
    TVDBExprParser(TVDBLexer& Lexer, const TVDBExprParseOptions& Options);
    TVDBExprParser(TVDBLexer& Lexer, TVDBExprParseOptions&& Options) = delete;

    // The token under the cursor; false when the command has none.
    bool ReadCurrentToken();
    const TToken& CurrentToken() const { return *Token; }

    // An OR-condition, nil when none starts here.
    std::unique_ptr<TVDBExprNode> ParseOrCondition();
    // A value expression, nil when none starts here.
    std::unique_ptr<TVDBExprNode> ParseValue();

private:
    using TNode = std::unique_ptr<TVDBExprNode>;
    using TRule = TNode (TVDBExprParser::*)();
    // A predicate form after its tested operand: takes the operand when it
    // succeeds, else leaves it and the cursor as they were.
    using TTestedRule = TNode (TVDBExprParser::*)(TNode& Tested);

    // Token steps.
    void NextToken();
    int32_t SavePosition() const;
    void RestorePosition(int32_t Position);
    bool IsKeyword(int32_t Id) const { return IsReservedWordToken(*Token, Id); }
    // Operator symbols are bare words; a quoted "=" is text, not an operator.
    bool IsSymbol(std::string_view Text) const {
        return Token->TokenType == tktString && std::string_view(Token->Text) == Text;
    }
    bool IsKind(TTokenType Kind) const { return Token->TokenType == Kind; }
    std::string FoundText() const;
    [[noreturn]] void RaiseTokenExpected(int32_t Code, const std::string& Expected) const;
    [[noreturn]] void RaiseArgumentExpected(int32_t Code, const std::string& Function) const;
    [[noreturn]] void RaiseFound(int32_t Code, const char* Message) const;
    void Expect(TTokenType Kind, int32_t Code, const char* Expected);
    void ExpectKeyword(int32_t Id, int32_t Code, const char* Expected);
    TNode Remembered(int32_t RuleId, TRule Rule, bool Nests);
    // Rule one level deeper (a function's argument, a parenthesis).
    TNode ParseNested(TRule Rule);
    // An operand of one token that the rule chain from the operand down to
    // the primary would make, made directly; nil (the cursor unmoved) where
    // the chain must run.
    TNode ParseOneTokenOperand();

    // Conditions.
    TNode ParseOrConditionRule();
    TNode ParseAndCondition();
    TNode ParseNotCondition();
    TNode ParseTruthTest();
    TNode ParseBooleanPrimary();
    TNode ParseParenthesised(TRule Inner);
    TNode ParseParenthesisedCondition();
    TNode ParsePredicate();
    TNode ParseBooleanLiteral();
    TNode ParseQuantifiedComparison(TNode& Left);
    TNode ParseLowestLargeInt();
    uint8_t ParseComparisonOperator();
    TNode ParseComparison(TNode& Left);
    TNode ParseLike(TNode& Tested);
    TNode ParseIsNull(TNode& Tested);
    TNode ParseBetween(TNode& Tested);
    TNode ParseIn(TNode& Tested);
    TNode ParseExists();
    // Operands and values.
    TNode ParseOperand();
    TNode ParseOperandRule();
    // MustClose: a missing ")" after the SELECT raises 30492 instead of
    // failing the rule.
    TNode ParseSubquery(bool SingleRow, bool SingleColumn, bool MustClose = false);
    TNode ParseNullLiteral();
    TNode ParseValueRule();
    TNode ParseSum();
    TNode ParseTerm();
    TNode ParseSignedFactor();
    TNode ParseFactor();
    TNode ParsePrimary();
    TNode ParsePrimaryRule();
    TNode ParseParenthesisedValue();
    TNode ParseLiteral();
    TNode ParseNumericLiteral();
    TNode ParseFieldReference();
    TNode ParseDateDifference();
    TNode ParseDateDifferenceRule();
    TNode ParseStringExpression();
    TNode ParseStringPrimary();
    TNode ParseStringLiteral();
    TNode ParseStringOrDateTimeLiteral();
    // Functions, aggregates and literals that begin with a keyword.
    TNode ParseCountAll();
    TNode ParseAggregate();
    TNode ParseCast();
    TNode ParseNumericFunction();
    TNode ParseOneArgumentFunction(uint8_t Code, const char* Name);
    TNode ParseDateValue();
    TNode ParseDateTimeLiteral();
    TNode ParseStringFunction();
    TNode ParseCaseOrCoalesce();
    TNode ParseCase();
    TNode ParseMimeToBin();

    TVDBLexer& Lexer;
    const TVDBExprParseOptions& Options;
    // The token under the cursor, read in place in the lexer's list. Past
    // the end of the command it is PastEnd: the last token read with the
    // kind tktNone (and no text when a step ran past the end), so that an
    // error there names the place of the last token.
    TToken PastEnd;
    const TToken* Token = &PastEnd;
    void MarkPastEnd(bool ClearText);
    // The level of nesting the parse stands at, and the one it began at
    // (that of the expression around a subquery).
    int32_t Depth;
    const int32_t BaseDepth;
    enum class TMemoState : uint8_t { Untried, Failed, Succeeded };
    struct TMemo {
        TNode Node;  // a copy of a succeeded result of more than one token
        int32_t End = 0;
        int16_t Depth = 0;  // the nesting inside the rule when first made (up to MaxDepth + 1)
        TMemoState State = TMemoState::Untried;
    };
    // One entry for each rule at each token position from the first one
    // asked for, of one command; grown as the parse goes on.
    TMemo* MemoEntry(int32_t Position, int32_t RuleId);
    int32_t MemoCommand = -1;
    int32_t MemoBase = 0;
    std::vector<TMemo> Memo;
};
