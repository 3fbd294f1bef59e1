// The grammar rules that begin with a keyword: aggregates, CAST, the
// numeric, string and date functions, date and time literals, CASE,
// COALESCE and MIMETOBIN. Each returns nothing, without consuming, when the
// current token is not its keyword; after the keyword a missing part raises.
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

std::unique_ptr<TVDBExprNode> IntegerConstant(int32_t Number) {
    auto Node = std::make_unique<TVDBExprNodeConst>();
    Node->Value.SetAsInteger(Number);
    return Node;
}

}  // namespace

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

TVDBExprParser::TNode TVDBExprParser::ParseCountAll() {
    if (!IsKeyword(kwCount)) return nullptr;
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
    Expect(tktRightParenthesis, 30073, ")");
    return std::make_unique<TVDBExprNodeAggregated>(opCountAll, false, nullptr);
}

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
    const bool Distinct = IsKeyword(kwDistinct);
    if (Distinct) NextToken();
    Expect(tktLeftParenthesis, 30074, "(");
    const bool DistinctInside = !Distinct && IsKeyword(kwDistinct);
    if (DistinctInside) NextToken();
    TNode Argument = ParseValue();
    if (!Argument) RaiseArgumentExpected(30102, GetOperatorName(Code));
    Expect(tktRightParenthesis, 30075, ")");
    return std::make_unique<TVDBExprNodeAggregated>(Code, Distinct || DistinctInside,
                                                    std::move(Argument));
}

// Castable are the types that compare: not BYTES, VARBYTES, BLOB, GRAPHIC
// or GUID.
TVDBExprParser::TNode TVDBExprParser::ParseCast() {
    if (!IsKeyword(kwCast)) return nullptr;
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
        if (!Operand) RaiseArgumentExpected(30076, "CAST");
        if (IsKind(tktComma) || IsKeyword(kwAs)) NextToken();
    }
    const uint8_t Type = GetAdvancedDataTypeByName(FoundText());
    if (Type == 0 || !IsComparableAdvancedType(Type)) {
        throw EVDBException::CreateFmt(VDBError::ParseCastType, VDBExprMsg::CannotConvertToType,
                                       AdvancedTypeToName(Type));
    }
    NextToken();
    TNode Size;
    if (IsKind(tktLeftParenthesis)) {
        NextToken();
        Size = ParseSum();
        if (!Size) RaiseArgumentExpected(30465, "CAST");
        Expect(tktRightParenthesis, 30465, ")");
    }
    Expect(tktRightParenthesis, 30076, ")");
    return std::make_unique<TVDBExprNodeCast>(std::move(Operand), std::move(Size), Type);
}

TVDBExprParser::TNode TVDBExprParser::ParseNumericFunction() {
    if (IsKeyword(kwPosition) || IsKeyword(kwPos)) {
        NextToken();
        Expect(tktLeftParenthesis, 30078, "(");
        TNode Sought = ParseStringExpression();
        if (!Sought) RaiseArgumentExpected(30079, "POSITION");
        if (!IsKind(tktComma) && !IsKeyword(kwIn)) RaiseTokenExpected(30080, ",' or 'IN");
        NextToken();
        TNode Searched = ParseStringExpression();
        if (!Searched) RaiseArgumentExpected(30081, "POSITION");
        Expect(tktRightParenthesis, 30082, ")");
        auto Node = std::make_unique<TVDBExprNodeStringFunction>(opPos);
        Node->AddChild(std::move(Sought));
        Node->AddChild(std::move(Searched));
        return Node;
    }
    if (IsKeyword(kwExtract)) {
        static const char* const Expected = "YEAR or MONTH or DAY or HOUR or MINUTE or SECOND";
        NextToken();
        Expect(tktLeftParenthesis, 20277, "(");
        if (!IsKind(tktReservedWord)) RaiseTokenExpected(20278, Expected);
        const int32_t Parts[] = {kwYear, kwMonth, kwDay, kwHour, kwMinute, kwSecond};
        int32_t Part = -1;
        for (int32_t I = 0; I < 6; ++I) {
            if (IsKeyword(Parts[I])) Part = I;
        }
        if (Part < 0) RaiseTokenExpected(20279, Expected);
        NextToken();
        ExpectKeyword(kwFrom, 20280, "FROM");
        TNode Operand = ParsePrimary();
        if (!Operand) RaiseArgumentExpected(20281, "EXTRACT (... FROM ...)");
        Expect(tktRightParenthesis, 20282, ")");
        return std::make_unique<TVDBExprNodeDateFunction>(std::move(Operand),
                                                          static_cast<uint8_t>(Part));
    }
    if (IsKeyword(kwLength)) {
        NextToken();
        Expect(tktLeftParenthesis, 30083, "(");
        TNode Operand = ParseStringExpression();
        if (!Operand) RaiseArgumentExpected(30085, "LENGTH");
        Expect(tktRightParenthesis, 30084, ")");
        auto Node = std::make_unique<TVDBExprNodeStringFunction>(opLength);
        Node->AddChild(std::move(Operand));
        return Node;
    }
    if (IsKeyword(kwLastAutoinc)) {
        NextToken();
        Expect(tktLeftParenthesis, 30086, "(");
        const std::string Table = FoundText();
        NextToken();
        bool InMemory = Options.InMemory;
        if (IsKeyword(kwMemory)) {
            InMemory = true;
            NextToken();
        }
        Expect(tktComma, 30334, ",");
        const std::string Field = FoundText();
        NextToken();
        Expect(tktRightParenthesis, 30089, ")");
        return std::make_unique<TVDBExprNodeSystem>(opLastAutoinc, InMemory, Field, Table,
                                                    Options.DatabaseName);
    }
    if (IsKeyword(kwRowNum)) {
        NextToken();
        return std::make_unique<TVDBExprNodeSystem>(opRowNum, false, "", "", "");
    }
    if (IsKeyword(kwPower)) {
        NextToken();
        Expect(tktLeftParenthesis, 20264, "(");
        TNode Base = ParseSum();
        if (!Base) RaiseArgumentExpected(20265, "POWER");
        if (!IsKind(tktComma)) {
            throw EVDBException::CreateFmt(20267, VDBExprMsg::CommaExpected, Token->LineNum,
                                           Token->ColumnNum);
        }
        NextToken();
        TNode Exponent = ParseSum();
        if (!Exponent) RaiseArgumentExpected(20268, "POWER");
        Expect(tktRightParenthesis, 20266, ")");
        auto Node = std::make_unique<TVDBExprNodeArithmetic>(opPower);
        Node->AddChild(std::move(Base));
        Node->AddChild(std::move(Exponent));
        return Node;
    }
    if (IsKeyword(kwRound)) {
        NextToken();
        Expect(tktLeftParenthesis, 30502, "(");
        auto Node = std::make_unique<TVDBExprNodeArithmetic>(opRound);
        TNode Operand = ParseSum();
        if (!Operand) RaiseArgumentExpected(30503, "ROUND");
        Node->AddChild(std::move(Operand));
        if (IsKind(tktComma)) {
            NextToken();
            TNode Decimals = ParseSum();
            if (!Decimals) RaiseArgumentExpected(30504, "ROUND");
            Node->AddChild(std::move(Decimals));
            if (IsKind(tktComma)) {
                NextToken();
                if (!IsKeyword(SQLNoReservedWord)) RaiseArgumentExpected(30505, "ROUND");
                Node->AddChild(IntegerConstant(Token->ReservedWordId));
                NextToken();
            }
        }
        Expect(tktRightParenthesis, 30506, ")");
        return Node;
    }
    // ABS .. SQRT are consecutive keywords and consecutive codes.
    if (IsKind(tktReservedWord) && Token->ReservedWordId >= kwAbs &&
        Token->ReservedWordId <= kwSqrt) {
        const auto Code = static_cast<uint8_t>(opAbs + (Token->ReservedWordId - kwAbs));
        return ParseOneArgumentFunction(Code, SQLReservedWords[Token->ReservedWordId]);
    }
    return nullptr;
}

TVDBExprParser::TNode TVDBExprParser::ParseOneArgumentFunction(uint8_t Code, const char* Name) {
    NextToken();
    Expect(tktLeftParenthesis, 20261, "(");
    TNode Operand = ParseSum();
    if (!Operand) RaiseArgumentExpected(20262, Name);
    Expect(tktRightParenthesis, 20263, ")");
    auto Node = std::make_unique<TVDBExprNodeArithmetic>(Code);
    Node->AddChild(std::move(Operand));
    return Node;
}

TVDBExprParser::TNode TVDBExprParser::ParseDateValue() {
    if (IsKeyword(kwSysdate) || IsKeyword(kwNow) || IsKeyword(kwCurrentTimestamp) ||
        IsKeyword(kwCurrentTime) || IsKeyword(kwCurrentDate)) {
        const uint8_t Code = IsKeyword(kwCurrentTime)   ? opCurrentTime
                             : IsKeyword(kwCurrentDate) ? opCurrentDate
                                                        : opNow;
        NextToken();
        return std::make_unique<TVDBExprNodeDateFunction>(Code, "", nullptr);
    }
    if (IsKeyword(kwToDate)) {
        NextToken();
        Expect(tktLeftParenthesis, 30105, "(");
        TNode Operand = ParseStringExpression();
        if (!Operand) RaiseArgumentExpected(30107, "ToDate");
        Expect(tktComma, 30108, ",");
        if (!IsKind(tktQuotedString)) RaiseFound(30109, VDBExprMsg::DateFormatExpected);
        const std::string Format = Token->Text;
        NextToken();
        Expect(tktRightParenthesis, 30106, ")");
        return std::make_unique<TVDBExprNodeDateFunction>(opToDate, Format, std::move(Operand));
    }
    if (IsKind(tktParameter) && Token->ParamValue && Token->ParamValue->IsDateTime()) {
        auto Node = std::make_unique<TVDBExprNodeConst>();
        Node->Value.Assign(*Token->ParamValue, true);
        NextToken();
        return Node;
    }
    return nullptr;
}

TVDBExprParser::TNode TVDBExprParser::ParseDateTimeLiteral() {
    struct TForm {
        int32_t Keyword;
        int32_t MissingCode;
        int32_t FormCode;
        uint8_t Type;
    };
    static const TForm Forms[] = {{kwDate, 20283, 20284, btDate},
                                  {kwTime, 20285, 20286, btTime},
                                  {kwTimestamp, 20287, 20288, btDateTime}};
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
    const int32_t Words[] = {kwUpper, kwLower, kwTrim, kwLTrim, kwRTrim};
    for (int32_t I = 0; I < 5; ++I) {
        if (!IsKeyword(Words[I])) continue;
        const auto Code = static_cast<uint8_t>(opUpper + I);
        NextToken();
        Expect(tktLeftParenthesis, 30090, "(");
        TNode Operand = ParseStringExpression();
        if (!Operand) {
            throw EVDBException::CreateFmt(30092, VDBExprMsg::StringArgumentExpected,
                                           GetOperatorName(Code), FoundText(), Token->LineNum,
                                           Token->ColumnNum);
        }
        Expect(tktRightParenthesis, 30091, ")");
        auto Node = std::make_unique<TVDBExprNodeStringFunction>(Code);
        Node->AddChild(std::move(Operand));
        return Node;
    }
    if (IsKeyword(kwSubstring)) {
        NextToken();
        Expect(tktLeftParenthesis, 30098, "(");
        auto Node = std::make_unique<TVDBExprNodeStringFunction>(opSubstring);
        TNode Text = ParseStringExpression();
        if (!Text) RaiseArgumentExpected(30099, GetOperatorName(opSubstring));
        Node->AddChild(std::move(Text));
        if (!IsKind(tktComma) && !IsKeyword(kwFrom)) RaiseTokenExpected(30100, ",' or 'from");
        NextToken();
        TNode Start = ParseSum();
        if (!Start) RaiseArgumentExpected(30101, GetOperatorName(opSubstring));
        Node->AddChild(std::move(Start));
        if (IsKind(tktComma) || IsKeyword(kwFor)) {
            NextToken();
            TNode Length = ParseSum();
            if (!Length) RaiseArgumentExpected(30101, GetOperatorName(opSubstring));
            Node->AddChild(std::move(Length));
        } else if (!IsKind(tktRightParenthesis)) {
            RaiseTokenExpected(30103, ")' or ',' or 'FOR");
        }
        Expect(tktRightParenthesis, 30104, ")");
        return Node;
    }
    if (IsKeyword(kwToString)) {
        NextToken();
        Expect(tktLeftParenthesis, 30093, "(");
        TNode Operand = ParseValue();
        if (!Operand) RaiseArgumentExpected(30094, GetOperatorName(opToString));
        if (!IsKind(tktComma) && !IsKeyword(kwFrom)) RaiseTokenExpected(30095, ",' or 'from");
        NextToken();
        if (!IsKind(tktQuotedString)) RaiseFound(30096, VDBExprMsg::DateFormatExpected);
        const std::string Format = Token->Text;
        NextToken();
        Expect(tktRightParenthesis, 30097, ")");
        return std::make_unique<TVDBExprNodeDateFunction>(opToString, Format, std::move(Operand));
    }
    return nullptr;
}

// An argument that does not parse ends in an error, never in a loop or an
// empty operand.
TVDBExprParser::TNode TVDBExprParser::ParseCaseOrCoalesce() {
    if (!IsKeyword(kwCoalesce)) return ParseCase();
    NextToken();
    Expect(tktLeftParenthesis, 20275, "(");
    std::vector<TNode> Items;
    while (!IsKind(tktRightParenthesis)) {
        TNode Item = ParseValue();
        if (!Item) {
            throw EVDBException::CreateFmt(20276, VDBExprMsg::CoalesceArgumentsMissed,
                                           Token->LineNum, Token->ColumnNum);
        }
        Items.push_back(std::move(Item));
        if (IsKind(tktComma)) {
            NextToken();
        } else if (!IsKind(tktRightParenthesis)) {
            RaiseTokenExpected(20275, ")");
        }
    }
    NextToken();
    if (Items.empty()) {
        throw EVDBException::CreateFmt(20276, VDBExprMsg::CoalesceArgumentsMissed, Token->LineNum,
                                       Token->ColumnNum);
    }
    return std::make_unique<TVDBExprNodeCase>(std::move(Items));
}

TVDBExprParser::TNode TVDBExprParser::ParseCase() {
    if (!IsKeyword(kwCase)) return nullptr;
    NextToken();
    const bool Searched = IsKeyword(kwWhen);
    std::unique_ptr<TVDBExprNodeCase> Case;
    if (Searched) {
        Case = std::make_unique<TVDBExprNodeCase>();
    } else {
        TNode Input = ParseValue();
        if (!Input) RaiseFound(30467, VDBExprMsg::CaseInputExpected);
        Case = std::make_unique<TVDBExprNodeCase>(std::move(Input));
    }
    const int32_t WhenMissing = Searched ? 30473 : 30468;
    do {
        ExpectKeyword(kwWhen, WhenMissing, "WHEN");
        TNode When = Searched ? ParseOrCondition() : ParseValue();
        if (!When) {
            RaiseFound(Searched ? 30474 : 30469,
                       Searched ? VDBExprMsg::CaseConditionExpected : VDBExprMsg::CaseWhenExpected);
        }
        Case->AddWhen(std::move(When));
        ExpectKeyword(kwThen, Searched ? 30475 : 30470, "THEN");
        TNode Then = ParseValue();
        if (!Then) RaiseFound(Searched ? 30476 : 30469, VDBExprMsg::CaseWhenExpected);
        Case->AddThen(std::move(Then));
    } while (IsKeyword(kwWhen));
    if (IsKeyword(kwElse)) {
        NextToken();
        TNode Else = ParseValue();
        if (!Else) RaiseFound(Searched ? 30477 : 30471, VDBExprMsg::CaseElseExpected);
        Case->SetElse(std::move(Else));
    }
    ExpectKeyword(kwEnd, Searched ? 30478 : 30472, "END");
    return Case;
}

TVDBExprParser::TNode TVDBExprParser::ParseMimeToBin() {
    if (!IsKeyword(kwMimeToBin)) return nullptr;
    NextToken();
    Expect(tktLeftParenthesis, 30479, "(");
    if (!IsKind(tktQuotedString)) {
        throw EVDBException::CreateFmt(30480, VDBExprMsg::StringArgumentExpected, "MimeToBin()",
                                       FoundText(), Token->LineNum, Token->ColumnNum);
    }
    TNode Text = ParseStringLiteral();
    Expect(tktRightParenthesis, 30481, ")");
    auto Node = std::make_unique<TVDBExprNodeBlob>(opMimeToBin);
    Node->AddChild(std::move(Text));
    return Node;
}
