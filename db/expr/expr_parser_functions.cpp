// The grammar rules that begin with a keyword: aggregates, CAST, the
// numeric, string and date functions, date and time literals, CASE,
// COALESCE and MIMETOBIN. Each returns nothing, without consuming, when the
// current token is not its keyword; after the keyword a missing part raises.
// Every argument is a level of nesting (ParseNested, or ParseValue).
#include "db/expr/expr_errors.h"
#include "db/expr/expr_keywords.h"
#include "db/expr/expr_node_aggregate.h"
#include "db/expr/expr_node_compute.h"
#include "db/expr/expr_node_field.h"
#include "db/expr/expr_parser.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/errors/runtime_errors.h"
#include "db/foundation/values/data_types.h"
#include "db/foundation/values/engine_datetime.h"

namespace {

// Wraps a plain number in a constant node so that it can be hung under a function node as a child;
// ROUND passes its mode this way.
std::unique_ptr<TVDBExprNode> IntegerConstant(int32_t Number) {
    auto Node = std::make_unique<TVDBExprNodeConst>();
    Node->Value.SetAsInteger(Number);
    return Node;
}

}  // namespace

// The name is copied so that the caller's text stays as it was, and only a to z are shifted, which
// keeps the result independent of the locale. The search is an exact match against the table, so a
// row whose TypeName held lower-case letters would never be found. As 0 stands for no match,
// callers have to test for it before using the result as a type.
uint8_t GetAdvancedDataTypeByName(const std::string& Name) {
    std::string Upper = Name;
    for (char& C : Upper) {
        if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
    }
    for (const TSQLFieldType& Row : SQLFieldTypes) {
        if (Upper == Row.TypeName) return Row.AdvancedType;
    }
    return 0;
}

// Looks ahead over COUNT, "(" and "*" before it commits. For COUNT(x) it goes back to the COUNT
// token and returns nothing, so ParseAggregate can read the same call from its start. It has to be
// tried before ParseAggregate, which commits as soon as it sees COUNT and has no case for "*".
TVDBExprParser::TNode TVDBExprParser::ParseCountAll() {
    if (!IsKeyword(kwCount)) return nullptr;
    // Saved before the first step, because both ways out below must leave the cursor on COUNT
    // again.
    const int32_t Start = SavePosition();
    NextToken();
    if (!IsKind(tktLeftParenthesis)) {
        RestorePosition(Start);
        return nullptr;
    }
    NextToken();
    if (!IsSymbol("*")) {
        RestorePosition(Start);
        return nullptr;
    }
    NextToken();
    // The "*" is the point of no return: from here a missing ")" raises instead of restoring the
    // position.
    Expect(tktRightParenthesis, VDBError::ParseCountAllParenthesis, ")");
    return std::make_unique<TVDBExprNodeAggregated>(opCountAll, false, nullptr);
}

// Maps the keyword to its operator code, then reads an optional DISTINCT, the parentheses and one
// value. Nothing is restored after the keyword: a missing parenthesis or argument raises, with the
// function's name taken from Code where the argument is missing.
TVDBExprParser::TNode TVDBExprParser::ParseAggregate() {
    uint8_t Code;
    if (IsKeyword(kwCount)) {
        Code = opCount;
    } else if (IsKeyword(kwAvg)) {
        Code = opAvg;
    } else if (IsKeyword(kwMax)) {
        Code = opMax;
    } else if (IsKeyword(kwMin)) {
        Code = opMin;
    } else if (IsKeyword(kwSum)) {
        Code = opSum;
    } else {
        return nullptr;
    }
    NextToken();
    // DISTINCT may stand before the parenthesis or just inside it: SUM DISTINCT (x) and
    // SUM(DISTINCT x) build the same node. The inner place is looked at only when the outer one
    // was empty, so the word is taken once at most.
    const bool Distinct = IsKeyword(kwDistinct);
    if (Distinct) NextToken();
    Expect(tktLeftParenthesis, VDBError::ParseAggregateLeftParenthesis, "(");
    const bool DistinctInside = !Distinct && IsKeyword(kwDistinct);
    if (DistinctInside) NextToken();
    TNode Argument = ParseValue();
    if (!Argument) RaiseArgumentExpected(VDBError::ParseAggregateArgument, GetOperatorName(Code));
    Expect(tktRightParenthesis, VDBError::ParseAggregateRightParenthesis, ")");
    return std::make_unique<TVDBExprNodeAggregated>(Code, Distinct || DistinctInside,
                                                    std::move(Argument));
}

// Castable are the types that compare: not BYTES, VARBYTES, BLOB, GRAPHIC
// or GUID.
TVDBExprParser::TNode TVDBExprParser::ParseCast() {
    if (!IsKeyword(kwCast)) return nullptr;
    // Unlike most functions here, CAST commits only at its "(". Without one the cursor goes back
    // to the word and the rule returns nothing, which leaves the token to the caller's next
    // alternative.
    const int32_t Start = SavePosition();
    NextToken();
    if (!IsKind(tktLeftParenthesis)) {
        RestorePosition(Start);
        return nullptr;
    }
    NextToken();
    TNode Operand;
    if (TNode Null = ParseNullLiteral()) {
        Operand = std::move(Null);
        if (IsKind(tktComma) || IsKeyword(kwAs)) NextToken();
    } else {
        Operand = ParseValue();
        if (!Operand) RaiseArgumentExpected(VDBError::ParseCastOperand, "CAST");
        // A comma serves as well as AS, so CAST(x, INTEGER) is read like CAST(x AS INTEGER).
        if (IsKind(tktComma) || IsKeyword(kwAs)) NextToken();
    }
    // The type is looked up by the token's text, whether or not the lexer treats that word as
    // reserved. The cursor moves on only after the type has been accepted.
    const uint8_t Type = GetAdvancedDataTypeByName(FoundText());
    // The test for 0 comes first, so IsComparableAdvancedType is asked only about a type that was
    // found in the table.
    if (Type == 0 || !IsComparableAdvancedType(Type)) {
        throw EVDBException::CreateFmt(VDBError::ParseCastType, VDBExprMsg::CannotConvertToType,
                                       AdvancedTypeToName(Type));
    }
    NextToken();
    // Stays nil when the type has no size, and the node is built with that nil. In CAST(x AS
    // VARCHAR(20)) the first ")" closes the size and the second closes the CAST. The size is a sum
    // rather than a bare number, so VARCHAR(10 + 10) parses too.
    TNode Size;
    if (IsKind(tktLeftParenthesis)) {
        NextToken();
        Size = ParseNested(&TVDBExprParser::ParseSum);
        if (!Size) RaiseArgumentExpected(VDBError::ParseCastSize, "CAST");
        Expect(tktRightParenthesis, VDBError::ParseCastSize, ")");
    }
    Expect(tktRightParenthesis, VDBError::ParseCastOperand, ")");
    return std::make_unique<TVDBExprNodeCast>(std::move(Operand), std::move(Size), Type);
}

// A chain of keyword tests: the branch that matches either returns a finished node or raises, so
// control reaches the next test only with the cursor unmoved. A function added here has to keep to
// that, or the later tests would look at the wrong token.
TVDBExprParser::TNode TVDBExprParser::ParseNumericFunction() {
    if (IsKeyword(kwPosition) || IsKeyword(kwPos)) {
        NextToken();
        Expect(tktLeftParenthesis, VDBError::ParsePositionLeftParenthesis, "(");
        TNode Sought = ParseNested(&TVDBExprParser::ParseStringExpression);
        if (!Sought) RaiseArgumentExpected(VDBError::ParsePositionSought, "POSITION");
        // The expected text looks unbalanced because it is made for a message that puts its own
        // quotes around it, which then reads ',' or 'IN'. The same trick is used for SUBSTRING and
        // ToString.
        if (!IsKind(tktComma) && !IsKeyword(kwIn))
            RaiseTokenExpected(VDBError::ParsePositionIn, ",' or 'IN");
        NextToken();
        TNode Searched = ParseNested(&TVDBExprParser::ParseStringExpression);
        if (!Searched) RaiseArgumentExpected(VDBError::ParsePositionSearched, "POSITION");
        Expect(tktRightParenthesis, VDBError::ParsePositionRightParenthesis, ")");
        auto Node = std::make_unique<TVDBExprNodeStringFunction>(opPos);
        // The child order is fixed: the text sought first, the text searched second. POSITION('b'
        // IN 'abc') gives 'b' as child 0 and 'abc' as child 1.
        Node->AddChild(std::move(Sought));
        Node->AddChild(std::move(Searched));
        return Node;
    }
    if (IsKeyword(kwExtract)) {
        static const char* const Expected = "YEAR or MONTH or DAY or HOUR or MINUTE or SECOND";
        NextToken();
        Expect(tktLeftParenthesis, VDBError::ParseExtractLeftParenthesis, "(");
        if (!IsKind(tktReservedWord))
            RaiseTokenExpected(VDBError::ParseExtractPartExpected, Expected);
        // The index in this array, not the keyword id, is what the date node receives: YEAR is 0,
        // MONTH 1, up to SECOND 5. EXTRACT(DAY FROM d) therefore passes 2. Reordering the list
        // would change which part is extracted.
        const int32_t Parts[] = {kwYear, kwMonth, kwDay, kwHour, kwMinute, kwSecond};
        // Remains -1 when the reserved word is none of the six, for instance FROM; that case has
        // its own error code, apart from the one for a token that is no reserved word.
        int32_t Part = -1;
        for (int32_t I = 0; I < 6; ++I) {
            if (IsKeyword(Parts[I])) Part = I;
        }
        if (Part < 0) RaiseTokenExpected(VDBError::ParseExtractPartUnknown, Expected);
        NextToken();
        ExpectKeyword(kwFrom, VDBError::ParseExtractFrom, "FROM");
        // The operand is a primary, not a sum, so a "+" after it is not taken in and meets the
        // check for ")" instead. A computed operand needs its own parentheses.
        TNode Operand = ParseNested(&TVDBExprParser::ParsePrimary);
        if (!Operand)
            RaiseArgumentExpected(VDBError::ParseExtractOperand, "EXTRACT (... FROM ...)");
        Expect(tktRightParenthesis, VDBError::ParseExtractRightParenthesis, ")");
        return std::make_unique<TVDBExprNodeDateFunction>(std::move(Operand),
                                                          static_cast<uint8_t>(Part));
    }
    if (IsKeyword(kwLength)) {
        NextToken();
        Expect(tktLeftParenthesis, VDBError::ParseLengthLeftParenthesis, "(");
        TNode Operand = ParseNested(&TVDBExprParser::ParseStringExpression);
        if (!Operand) RaiseArgumentExpected(VDBError::ParseLengthOperand, "LENGTH");
        Expect(tktRightParenthesis, VDBError::ParseLengthRightParenthesis, ")");
        auto Node = std::make_unique<TVDBExprNodeStringFunction>(opLength);
        Node->AddChild(std::move(Operand));
        return Node;
    }
    if (IsKeyword(kwLastAutoinc)) {
        NextToken();
        Expect(tktLeftParenthesis, VDBError::ParseLastAutoincLeftParenthesis, "(");
        // Copied as a string because Token points at the current token only; after NextToken the
        // table name could no longer be read from it. The field name and the format strings of
        // ToDate and ToString are copied for the same reason.
        const std::string Table = FoundText();
        NextToken();
        // Starts from the parser's option, and the MEMORY word after the table name can only
        // switch it on. The change is local to this call, so Options stays as it was for the rest
        // of the expression.
        bool InMemory = Options.InMemory;
        if (IsKeyword(kwMemory)) {
            InMemory = true;
            NextToken();
        }
        Expect(tktComma, VDBError::ParseLastAutoincComma, ",");
        const std::string Field = FoundText();
        NextToken();
        Expect(tktRightParenthesis, VDBError::ParseLastAutoincRightParenthesis, ")");
        // The node takes the field before the table, the reverse of the order in the text. Both
        // are strings, so swapping them would compile without complaint.
        return std::make_unique<TVDBExprNodeSystem>(opLastAutoinc, InMemory, Field, Table,
                                                    Options.DatabaseName);
    }
    // ROWNUM takes no parentheses: the keyword alone is the whole expression, and the names it
    // does not need are passed empty.
    if (IsKeyword(kwRowNum)) {
        NextToken();
        return std::make_unique<TVDBExprNodeSystem>(opRowNum, false, "", "", "");
    }
    if (IsKeyword(kwPower)) {
        NextToken();
        Expect(tktLeftParenthesis, VDBError::ParsePowerLeftParenthesis, "(");
        TNode Base = ParseNested(&TVDBExprParser::ParseSum);
        if (!Base) RaiseArgumentExpected(VDBError::ParsePowerBase, "POWER");
        if (!IsKind(tktComma)) {
            throw EVDBException::CreateFmt(VDBError::ParsePowerComma, VDBExprMsg::CommaExpected,
                                           Token->LineNum, Token->ColumnNum);
        }
        NextToken();
        TNode Exponent = ParseNested(&TVDBExprParser::ParseSum);
        if (!Exponent) RaiseArgumentExpected(VDBError::ParsePowerExponent, "POWER");
        Expect(tktRightParenthesis, VDBError::ParsePowerRightParenthesis, ")");
        auto Node = std::make_unique<TVDBExprNodeArithmetic>(opPower);
        // The base is child 0 and the exponent child 1; POWER(2, 3) must not be built the other
        // way round.
        Node->AddChild(std::move(Base));
        Node->AddChild(std::move(Exponent));
        return Node;
    }
    // Takes one to three arguments, and the number of children tells how many were given: the
    // operand, then the decimals, then the mode. The mode is looked for only after decimals, so it
    // cannot be given without them.
    if (IsKeyword(kwRound)) {
        NextToken();
        Expect(tktLeftParenthesis, VDBError::ParseRoundLeftParenthesis, "(");
        auto Node = std::make_unique<TVDBExprNodeArithmetic>(opRound);
        TNode Operand = ParseNested(&TVDBExprParser::ParseSum);
        if (!Operand) RaiseArgumentExpected(VDBError::ParseRoundOperand, "ROUND");
        Node->AddChild(std::move(Operand));
        if (IsKind(tktComma)) {
            NextToken();
            TNode Decimals = ParseNested(&TVDBExprParser::ParseSum);
            if (!Decimals) RaiseArgumentExpected(VDBError::ParseRoundDecimals, "ROUND");
            Node->AddChild(std::move(Decimals));
            if (IsKind(tktComma)) {
                NextToken();
                if (!IsKeyword(SQLNoReservedWord))
                    RaiseArgumentExpected(VDBError::ParseRoundMode, "ROUND");
                // The mode is a word, not a value expression. Its reserved word id is stored as an
                // integer constant, which lets it travel as an ordinary third child. The id has to
                // be read before NextToken moves off the word.
                Node->AddChild(IntegerConstant(Token->ReservedWordId));
                NextToken();
            }
        }
        Expect(tktRightParenthesis, VDBError::ParseRoundRightParenthesis, ")");
        return Node;
    }
    // ABS .. SQRT are consecutive keywords and consecutive codes.
    if (IsKind(tktReservedWord) && Token->ReservedWordId >= kwAbs &&
        Token->ReservedWordId <= kwSqrt) {
        // The distance from kwAbs is added to opAbs: the keyword two places after kwAbs gets opAbs
        // + 2. A function put into this range must take the same place in both lists, or its
        // neighbours get each other's codes.
        const auto Code = static_cast<uint8_t>(opAbs + (Token->ReservedWordId - kwAbs));
        return ParseOneArgumentFunction(Code, SQLReservedWords[Token->ReservedWordId]);
    }
    return nullptr;
}

// The caller has already matched the keyword, so this begins by stepping over it without a test.
// Name serves only the error for a missing operand.
TVDBExprParser::TNode TVDBExprParser::ParseOneArgumentFunction(uint8_t Code, const char* Name) {
    NextToken();
    Expect(tktLeftParenthesis, VDBError::ParseMathLeftParenthesis, "(");
    TNode Operand = ParseNested(&TVDBExprParser::ParseSum);
    if (!Operand) RaiseArgumentExpected(VDBError::ParseMathOperand, Name);
    Expect(tktRightParenthesis, VDBError::ParseMathRightParenthesis, ")");
    auto Node = std::make_unique<TVDBExprNodeArithmetic>(Code);
    Node->AddChild(std::move(Operand));
    return Node;
}

// Covers the current date and time words, ToDate, and parameters that hold a date or time. Any
// other parameter falls through to nullptr with the cursor unmoved, so a later rule can read it.
TVDBExprParser::TNode TVDBExprParser::ParseDateValue() {
    if (IsKeyword(kwSysdate) || IsKeyword(kwNow) || IsKeyword(kwCurrentTimestamp) ||
        IsKeyword(kwCurrentTime) || IsKeyword(kwCurrentDate)) {
        // SYSDATE, NOW and CURRENT_TIMESTAMP share opNow; only the time-only and date-only words
        // have codes of their own.
        const uint8_t Code = IsKeyword(kwCurrentTime)   ? opCurrentTime
                             : IsKeyword(kwCurrentDate) ? opCurrentDate
                                                        : opNow;
        NextToken();
        return std::make_unique<TVDBExprNodeDateFunction>(Code, "", nullptr);
    }
    if (IsKeyword(kwToDate)) {
        NextToken();
        Expect(tktLeftParenthesis, VDBError::ParseToDateLeftParenthesis, "(");
        TNode Operand = ParseNested(&TVDBExprParser::ParseStringExpression);
        if (!Operand) RaiseArgumentExpected(VDBError::ParseToDateOperand, "ToDate");
        Expect(tktComma, VDBError::ParseToDateComma, ",");
        // The format must be a quoted literal, not an expression, because the node stores it as a
        // fixed string. The date text itself may be any string expression and becomes the operand.
        if (!IsKind(tktQuotedString))
            RaiseFound(VDBError::ParseToDateFormat, VDBExprMsg::DateFormatExpected);
        const std::string Format = Token->Text;
        NextToken();
        Expect(tktRightParenthesis, VDBError::ParseToDateRightParenthesis, ")");
        return std::make_unique<TVDBExprNodeDateFunction>(opToDate, Format, std::move(Operand));
    }
    // The pointer is tested before it is followed, as a parameter token may carry no value. The
    // value goes into the tree as a constant while parsing, so the finished node does not refer to
    // a parameter by name.
    if (IsKind(tktParameter) && Token->ParamValue && Token->ParamValue->IsDateTime()) {
        auto Node = std::make_unique<TVDBExprNodeConst>();
        Node->Value.Assign(*Token->ParamValue, true);
        NextToken();
        return Node;
    }
    return nullptr;
}

// Reads a keyword followed by a quoted string, such as DATE '2024-01-31', and turns the text into
// a constant during the parse. Each row of the table pairs a keyword with its result type and two
// error codes: one for a missing string, one for a string that does not convert.
TVDBExprParser::TNode TVDBExprParser::ParseDateTimeLiteral() {
    struct TForm {
        int32_t Keyword;
        int32_t MissingCode;
        int32_t FormCode;
        uint8_t Type;
    };
    static const TForm Forms[] = {
        {kwDate, VDBError::ParseDateLiteralMissing, VDBError::ParseDateLiteralForm, btDate},
        {kwTime, VDBError::ParseTimeLiteralMissing, VDBError::ParseTimeLiteralForm, btTime},
        {kwTimestamp, VDBError::ParseTimestampLiteralMissing, VDBError::ParseTimestampLiteralForm,
         btDateTime}};
    for (const TForm& Form : Forms) {
        if (!IsKeyword(Form.Keyword)) continue;
        const char* Message = Form.Type == btDate   ? VDBExprMsg::DateStringExpected
                              : Form.Type == btTime ? VDBExprMsg::TimeStringExpected
                                                    : VDBExprMsg::TimeStampStringExpected;
        NextToken();
        if (!IsKind(tktQuotedString)) RaiseFound(Form.MissingCode, Message);
        double Parsed = 0;
        bool Valid = false;
        try {
            Valid = Form.Type == btDate   ? TryStrToSQLDate(Token->Text, Parsed)
                    : Form.Type == btTime ? TryStrToSQLTime(Token->Text, Parsed)
                                          : TryStrToSQLTimeStamp(Token->Text, Parsed);
        } catch (const EConvertError&) {
            // Digits in the right form but out of range (TIME '37:30:15') make
            // a literal as wrong as a malformed one: the same parse error.
            Valid = false;
        }
        // Raised while the cursor is still on the quoted string, so the error names the faulty
        // text and not the token after it.
        if (!Valid) RaiseFound(Form.FormCode, Message);
        auto Node = std::make_unique<TVDBExprNodeConst>();
        Node->Value.Clear(Form.Type);
        if (Form.Type == btDate) {
            Node->Value.SetAsDate(Parsed);
        } else if (Form.Type == btTime) {
            Node->Value.SetAsTime(Parsed);
        } else {
            Node->Value.SetAsDateTime(Parsed);
        }
        NextToken();
        return Node;
    }
    return nullptr;
}

TVDBExprParser::TNode TVDBExprParser::ParseStringFunction() {
    // The order must match the operator codes that follow opUpper, since the code is opUpper plus
    // the index: TRIM at index 2 becomes opUpper + 2.
    const int32_t Words[] = {kwUpper, kwLower, kwTrim, kwLTrim, kwRTrim};
    for (int32_t I = 0; I < 5; ++I) {
        if (!IsKeyword(Words[I])) continue;
        const auto Code = static_cast<uint8_t>(opUpper + I);
        NextToken();
        Expect(tktLeftParenthesis, VDBError::ParseLetterCaseLeftParenthesis, "(");
        TNode Operand = ParseNested(&TVDBExprParser::ParseStringExpression);
        if (!Operand) {
            throw EVDBException::CreateFmt(
                VDBError::ParseLetterCaseOperand, VDBExprMsg::StringArgumentExpected,
                GetOperatorName(Code), FoundText(), Token->LineNum, Token->ColumnNum);
        }
        Expect(tktRightParenthesis, VDBError::ParseLetterCaseRightParenthesis, ")");
        auto Node = std::make_unique<TVDBExprNodeStringFunction>(Code);
        Node->AddChild(std::move(Operand));
        return Node;
    }
    // Reads both SUBSTRING(s FROM 2 FOR 3) and SUBSTRING(s, 2, 3), and the separators may be
    // mixed. The children are the text, the start and, only when given, the length, so a node with
    // two children has no length.
    if (IsKeyword(kwSubstring)) {
        NextToken();
        Expect(tktLeftParenthesis, VDBError::ParseSubstringLeftParenthesis, "(");
        auto Node = std::make_unique<TVDBExprNodeStringFunction>(opSubstring);
        TNode Text = ParseNested(&TVDBExprParser::ParseStringExpression);
        if (!Text)
            RaiseArgumentExpected(VDBError::ParseSubstringText, GetOperatorName(opSubstring));
        Node->AddChild(std::move(Text));
        if (!IsKind(tktComma) && !IsKeyword(kwFrom))
            RaiseTokenExpected(VDBError::ParseSubstringFrom, ",' or 'from");
        NextToken();
        TNode Start = ParseNested(&TVDBExprParser::ParseSum);
        if (!Start)
            RaiseArgumentExpected(VDBError::ParseSubstringNumber, GetOperatorName(opSubstring));
        Node->AddChild(std::move(Start));
        if (IsKind(tktComma) || IsKeyword(kwFor)) {
            NextToken();
            TNode Length = ParseNested(&TVDBExprParser::ParseSum);
            if (!Length)
                RaiseArgumentExpected(VDBError::ParseSubstringNumber, GetOperatorName(opSubstring));
            Node->AddChild(std::move(Length));
        } else if (!IsKind(tktRightParenthesis)) {
            RaiseTokenExpected(VDBError::ParseSubstringFor, ")' or ',' or 'FOR");
        }
        Expect(tktRightParenthesis, VDBError::ParseSubstringRightParenthesis, ")");
        return Node;
    }
    if (IsKeyword(kwToString)) {
        NextToken();
        Expect(tktLeftParenthesis, VDBError::ParseToStringLeftParenthesis, "(");
        // Any value is accepted here, not just a string expression as in the functions above,
        // because what is to be formatted is normally a date or time.
        TNode Operand = ParseValue();
        if (!Operand)
            RaiseArgumentExpected(VDBError::ParseToStringOperand, GetOperatorName(opToString));
        if (!IsKind(tktComma) && !IsKeyword(kwFrom))
            RaiseTokenExpected(VDBError::ParseToStringFrom, ",' or 'from");
        NextToken();
        if (!IsKind(tktQuotedString))
            RaiseFound(VDBError::ParseToStringFormat, VDBExprMsg::DateFormatExpected);
        const std::string Format = Token->Text;
        NextToken();
        Expect(tktRightParenthesis, VDBError::ParseToStringRightParenthesis, ")");
        return std::make_unique<TVDBExprNodeDateFunction>(opToString, Format, std::move(Operand));
    }
    return nullptr;
}

// An argument that does not parse ends in an error, never in a loop or an
// empty operand.
TVDBExprParser::TNode TVDBExprParser::ParseCaseOrCoalesce() {
    // COALESCE is handled here and everything else is passed to ParseCase, which returns nothing
    // if the word is not CASE either. Both build a TVDBExprNodeCase: COALESCE from a list of
    // items, CASE from WHEN and THEN pairs.
    if (!IsKeyword(kwCoalesce)) return ParseCase();
    NextToken();
    Expect(tktLeftParenthesis, VDBError::ParseCoalesceParenthesis, "(");
    std::vector<TNode> Items;
    // Each round takes one value and then a comma, or stops at the ")". At the end of the command
    // ParseValue yields nothing and the error ends the loop, so an unclosed list cannot spin.
    while (!IsKind(tktRightParenthesis)) {
        TNode Item = ParseValue();
        if (!Item) {
            throw EVDBException::CreateFmt(VDBError::ParseCoalesceArguments,
                                           VDBExprMsg::CoalesceArgumentsMissed, Token->LineNum,
                                           Token->ColumnNum);
        }
        Items.push_back(std::move(Item));
        if (IsKind(tktComma)) {
            NextToken();
        } else if (!IsKind(tktRightParenthesis)) {
            RaiseTokenExpected(VDBError::ParseCoalesceParenthesis, ")");
        }
    }
    NextToken();
    // COALESCE() never enters the loop and arrives here with no items; raising keeps an empty list
    // from reaching the node.
    if (Items.empty()) {
        throw EVDBException::CreateFmt(VDBError::ParseCoalesceArguments,
                                       VDBExprMsg::CoalesceArgumentsMissed, Token->LineNum,
                                       Token->ColumnNum);
    }
    return std::make_unique<TVDBExprNodeCase>(std::move(Items));
}

// Reads both forms of CASE with one loop. Searched selects how a WHEN is parsed and which error
// codes are used. The node is owned locally until the end, so an error halfway discards it, and a
// WHEN without its THEN never reaches the caller.
TVDBExprParser::TNode TVDBExprParser::ParseCase() {
    if (!IsKeyword(kwCase)) return nullptr;
    NextToken();
    // The token after CASE decides the form: WHEN at once means a searched CASE with conditions,
    // anything else is read as the input value of a simple CASE, as in CASE x WHEN 1 THEN 'a' END.
    const bool Searched = IsKeyword(kwWhen);
    std::unique_ptr<TVDBExprNodeCase> Case;
    if (Searched) {
        Case = std::make_unique<TVDBExprNodeCase>();
    } else {
        TNode Input = ParseValue();
        if (!Input) RaiseFound(VDBError::ParseCaseInput, VDBExprMsg::CaseInputExpected);
        Case = std::make_unique<TVDBExprNodeCase>(std::move(Input));
    }
    const int32_t WhenMissing =
        Searched ? VDBError::ParseSearchedCaseWhen : VDBError::ParseSimpleCaseWhen;
    // The body runs before the test, so at least one WHEN is required: CASE x END raises for the
    // missing WHEN.
    do {
        ExpectKeyword(kwWhen, WhenMissing, "WHEN");
        // A searched CASE takes a full condition such as a > 1 OR b IS NULL; a simple one takes
        // only a value, to be matched with the input.
        TNode When = Searched ? ParseOrCondition() : ParseValue();
        if (!When) {
            RaiseFound(
                Searched ? VDBError::ParseSearchedCaseCondition : VDBError::ParseSimpleCaseValue,
                Searched ? VDBExprMsg::CaseConditionExpected : VDBExprMsg::CaseWhenExpected);
        }
        Case->AddWhen(std::move(When));
        ExpectKeyword(kwThen,
                      Searched ? VDBError::ParseSearchedCaseThen : VDBError::ParseSimpleCaseThen,
                      "THEN");
        TNode Then = ParseValue();
        if (!Then)
            RaiseFound(
                Searched ? VDBError::ParseSearchedCaseResult : VDBError::ParseSimpleCaseValue,
                VDBExprMsg::CaseWhenExpected);
        Case->AddThen(std::move(Then));
    } while (IsKeyword(kwWhen));
    // ELSE is optional; without it SetElse is not called and the node keeps its initial state.
    if (IsKeyword(kwElse)) {
        NextToken();
        TNode Else = ParseValue();
        if (!Else)
            RaiseFound(Searched ? VDBError::ParseSearchedCaseElse : VDBError::ParseSimpleCaseElse,
                       VDBExprMsg::CaseElseExpected);
        Case->SetElse(std::move(Else));
    }
    ExpectKeyword(kwEnd, Searched ? VDBError::ParseSearchedCaseEnd : VDBError::ParseSimpleCaseEnd,
                  "END");
    return Case;
}

TVDBExprParser::TNode TVDBExprParser::ParseMimeToBin() {
    if (!IsKeyword(kwMimeToBin)) return nullptr;
    NextToken();
    Expect(tktLeftParenthesis, VDBError::ParseMimeToBinLeftParenthesis, "(");
    // Only a quoted literal is allowed, not an expression. The kind is tested first so that a
    // wrong token gets the message about a string argument, and ParseStringLiteral is called only
    // on a token it is meant for.
    if (!IsKind(tktQuotedString)) {
        throw EVDBException::CreateFmt(VDBError::ParseMimeToBinText,
                                       VDBExprMsg::StringArgumentExpected, "MimeToBin()",
                                       FoundText(), Token->LineNum, Token->ColumnNum);
    }
    TNode Text = ParseStringLiteral();
    Expect(tktRightParenthesis, VDBError::ParseMimeToBinRightParenthesis, ")");
    auto Node = std::make_unique<TVDBExprNodeBlob>(opMimeToBin);
    Node->AddChild(std::move(Text));
    return Node;
}
