// Native error codes of the SQL lexer, the expression parser, the expression
// nodes and the expression service. The message texts several raise sites
// share are in db/foundation/errors/error_codes.h (VDBMsg).
#pragma once

#include <cstdint>

namespace VDBError {

// Lexer and parameters.
inline constexpr int32_t LexerMissingRightParenthesis = 30059;
// A code and its text are tied only by their similar names, here UnexpectedRightParenthesis in
// VDBExprMsg. Nothing in the types pairs them, so a raise site has to pick both.
inline constexpr int32_t LexerUnexpectedRightParenthesis = 30060;
inline constexpr int32_t LexerUnterminatedString = 30061;
inline constexpr int32_t LexerInvalidNumericSymbol = 30062;
// This number lies outside the run 30059 to 30062 of the other lexer errors, so a range test on
// that run would miss it.
inline constexpr int32_t LexerParameterNotFound = 30358;
// Our own code: an SQL text beyond what the lexer accepts.
inline constexpr int32_t LexerTextTooLong = 30604;
// This is a limit apart from the text's length: a text short enough in bytes can still hold too
// many tokens, and the separate code tells the two apart.
inline constexpr int32_t LexerTooManyTokens = 30605;
// Our own code: a CAST to a whole-number type of a number outside its range.
inline constexpr int32_t NodeCastIntegerOverflow = 30644;
// Our own code: a whole-number SUM past LARGEINT's range.
inline constexpr int32_t AggregateSumOverflow = 30646;

}  // namespace VDBError

namespace VDBExprMsg {

// This text has no placeholders and takes no arguments.
inline constexpr const char* InvalidIndexForSearch = "Invalid index for search";

inline constexpr const char* MissingRightParenthesis = "Missing symbol ')' at line %d, column %d";
inline constexpr const char* UnexpectedRightParenthesis =
    "Unexpected symbol ')' found at line %d, column %d";
inline constexpr const char* UnterminatedString = "Unterminated string at line %d, column %d";
// The symbol's text comes before the two numbers. In printf style a number passed where %s stands
// would be read as a pointer, so the order of the arguments must follow the text.
inline constexpr const char* InvalidNumericSymbol =
    "Invalid numeric symbol '%s' at line %d, column %d";
// The only argument is the parameter's name; unlike the lexer texts above, this one carries no
// line or column.
inline constexpr const char* ParameterNotFound = "Value for parameter '%s' not found";
// The text's own size comes first and the limit second. Sizes of 70000 and 65536 would read "SQL
// text of 70000 bytes is longer than the 65536 bytes allowed".
inline constexpr const char* TextTooLong =
    "SQL text of %d bytes is longer than the %d bytes allowed";
// The one number is the limit, not the count of tokens found.
inline constexpr const char* TooManyTokens = "SQL text has more than %d tokens";

}  // namespace VDBExprMsg

namespace VDBError {

// Expression nodes.
// Scan conditions: a comparison without a field and a value, a field not
// bound to a cursor, an index without columns; then the same for IS NULL.
inline constexpr int32_t NodeScanFieldNotBound = 20054;
// 20055 is the missing pair of field and value, while 20054 above it is the unbound field.
inline constexpr int32_t NodeScanPairMissing = 20055;
inline constexpr int32_t NodeScanIndexWithoutColumns = 20057;
// The IS NULL codes are not the comparison codes plus a fixed step: 20054 goes with 20254, but
// 20057 goes with 20255. There is no code for a missing pair here.
inline constexpr int32_t NodeScanNullFieldNotBound = 20254;
inline constexpr int32_t NodeScanNullIndexWithoutColumns = 20255;
// Each kind of node has its own code for an operator it does not know, so the code alone tells
// which node class refused. expr_eval_test.cpp checks three of them by giving nodes the kind 99:
// 30116, 30121 and 30131.
inline constexpr int32_t NodeUnknownOperatorComparison = 30117;
inline constexpr int32_t NodeUnknownOperatorBoolean = 30116;
inline constexpr int32_t NodeUnknownOperatorArithmetic = 30121;
inline constexpr int32_t NodeUnknownOperatorDate = 30130;
inline constexpr int32_t NodeUnknownOperatorString = 30131;
inline constexpr int32_t NodeUnknownOperatorDateType = 30287;
inline constexpr int32_t NodeUnknownOperatorSystem = 30338;
// The condition 1 LIKE 2 ends in this code when it is evaluated; the parser has let it through by
// then.
inline constexpr int32_t NodeNotStringArgument = 30120;
inline constexpr int32_t NodeCannotDetermineType = 30283;
// A field whose type cannot be settled has a code of its own beside the general 30283.
inline constexpr int32_t NodeFieldCannotDetermineType = 30284;
inline constexpr int32_t NodeUnsupportedCastType = 30466;
inline constexpr int32_t NodeDatasetAndAONotAssigned = 30196;
inline constexpr int32_t NodeFieldNotFoundInOperators = 30197;
inline constexpr int32_t NodeFieldNotFound = 30115;
inline constexpr int32_t NodeAssignCursorNil = 30202;
// Our own code: an aggregate or a subquery evaluated before the query
// operators that compute them exist.
inline constexpr int32_t NodeNotAvailable = 30606;

}  // namespace VDBError

namespace VDBExprMsg {

// Only the function's name is filled in. The parser's StringArgumentExpected, for a similar
// complaint, also takes the text found and its line and column.
inline constexpr const char* NotStringArgument = "Not string argument in function '%s'";
inline constexpr const char* CannotDetermineType = "Cannot determine expression type";
inline constexpr const char* UnsupportedDataType = "Unsupported data type '%s'";
inline constexpr const char* DatasetAndAONotAssigned = "Dataset and AO not assigned";
// The argument opens the sentence, so it should be a name that can stand as its subject: "COUNT"
// gives "COUNT is not available in this expression".
inline constexpr const char* NotAvailable = "%s is not available in this expression";

}  // namespace VDBExprMsg

namespace VDBError {

// Expression parser.
inline constexpr int32_t ParseBooleanExpected = 30066;
inline constexpr int32_t ParseIsTruthExpected = 30067;
// AND and OR have separate codes for a missing right side, so a caller can tell which connective
// was left open.
inline constexpr int32_t ParseBooleanAfterAnd = 30069;
inline constexpr int32_t ParseBooleanAfterOr = 30070;
inline constexpr int32_t ParseEscapeLength = 20294;
inline constexpr int32_t ParseExistsMissingParenthesis = 30492;
inline constexpr int32_t ParseDateDifferenceParenthesis = 30501;
inline constexpr int32_t ParseCastType = 30077;
// Text that ends too early has codes apart from text that goes on with the wrong token: 30118 for
// a condition, 30136 for a value, 30497 for a subquery.
inline constexpr int32_t ParseUnexpectedEndBoolean = 30118;
inline constexpr int32_t ParseUnexpectedEndValue = 30136;
inline constexpr int32_t ParseUnexpectedEndSubquery = 30497;
// Our own codes: a subquery where none can run, a nesting too deep to
// parse, a number too large for its literal.
inline constexpr int32_t ParseSubqueryNotAllowed = 30607;
// This is a refusal by depth, not by syntax: the same expression with fewer levels of nesting
// could be accepted.
inline constexpr int32_t ParseNestedTooDeeply = 30608;

}  // namespace VDBError

namespace VDBError {

// The functions, literals and CASE the parser reads after a keyword: each
// part missing or malformed has its code.
inline constexpr int32_t ParseCountAllParenthesis = 30073;
// Within a function the codes stand in the order in which its parts are read, not in number order.
// Here the argument's 30102 comes between the parentheses' 30074 and 30075, so a free number must
// be looked for in the whole header.
inline constexpr int32_t ParseAggregateLeftParenthesis = 30074;
inline constexpr int32_t ParseAggregateArgument = 30102;
inline constexpr int32_t ParseAggregateRightParenthesis = 30075;
inline constexpr int32_t ParseCastOperand = 30076;
inline constexpr int32_t ParseCastSize = 30465;
inline constexpr int32_t ParsePositionLeftParenthesis = 30078;
inline constexpr int32_t ParsePositionSought = 30079;
inline constexpr int32_t ParsePositionIn = 30080;
inline constexpr int32_t ParsePositionSearched = 30081;
inline constexpr int32_t ParsePositionRightParenthesis = 30082;
inline constexpr int32_t ParseExtractLeftParenthesis = 20277;
inline constexpr int32_t ParseExtractPartExpected = 20278;
inline constexpr int32_t ParseExtractPartUnknown = 20279;
inline constexpr int32_t ParseExtractFrom = 20280;
inline constexpr int32_t ParseExtractOperand = 20281;
inline constexpr int32_t ParseExtractRightParenthesis = 20282;
inline constexpr int32_t ParseLengthLeftParenthesis = 30083;
// The operand has the higher number: 30083 is the left parenthesis, 30085 the operand and 30084
// the right parenthesis.
inline constexpr int32_t ParseLengthOperand = 30085;
inline constexpr int32_t ParseLengthRightParenthesis = 30084;
inline constexpr int32_t ParseLastAutoincLeftParenthesis = 30086;
// The comma's number is far from its neighbours 30086 and 30089, so these three do not form a
// range.
inline constexpr int32_t ParseLastAutoincComma = 30334;
inline constexpr int32_t ParseLastAutoincRightParenthesis = 30089;
inline constexpr int32_t ParsePowerLeftParenthesis = 20264;
inline constexpr int32_t ParsePowerBase = 20265;
inline constexpr int32_t ParsePowerComma = 20267;
inline constexpr int32_t ParsePowerExponent = 20268;
// The right parenthesis, 20266, falls between the base, 20265, and the comma, 20267, although it
// is read last.
inline constexpr int32_t ParsePowerRightParenthesis = 20266;
inline constexpr int32_t ParseRoundLeftParenthesis = 30502;
inline constexpr int32_t ParseRoundOperand = 30503;
inline constexpr int32_t ParseRoundDecimals = 30504;
inline constexpr int32_t ParseRoundMode = 30505;
inline constexpr int32_t ParseRoundRightParenthesis = 30506;
inline constexpr int32_t ParseMathLeftParenthesis = 20261;
inline constexpr int32_t ParseMathOperand = 20262;
inline constexpr int32_t ParseMathRightParenthesis = 20263;
inline constexpr int32_t ParseToDateLeftParenthesis = 30105;
inline constexpr int32_t ParseToDateOperand = 30107;
inline constexpr int32_t ParseToDateComma = 30108;
inline constexpr int32_t ParseToDateFormat = 30109;
// As with LENGTH, the closing parenthesis is read last but numbered straight after the opening
// one, 30105.
inline constexpr int32_t ParseToDateRightParenthesis = 30106;
// Each of the three literals has two codes: one for a string that is missing and one for a string
// that is there but not of the right form.
inline constexpr int32_t ParseDateLiteralMissing = 20283;
inline constexpr int32_t ParseDateLiteralForm = 20284;
inline constexpr int32_t ParseTimeLiteralMissing = 20285;
inline constexpr int32_t ParseTimeLiteralForm = 20286;
inline constexpr int32_t ParseTimestampLiteralMissing = 20287;
inline constexpr int32_t ParseTimestampLiteralForm = 20288;
inline constexpr int32_t ParseLetterCaseLeftParenthesis = 30090;
inline constexpr int32_t ParseLetterCaseOperand = 30092;
inline constexpr int32_t ParseLetterCaseRightParenthesis = 30091;
inline constexpr int32_t ParseSubstringLeftParenthesis = 30098;
inline constexpr int32_t ParseSubstringText = 30099;
inline constexpr int32_t ParseSubstringFrom = 30100;
inline constexpr int32_t ParseSubstringNumber = 30101;
// 30102 is skipped between 30101 and 30103 because it is already ParseAggregateArgument.
inline constexpr int32_t ParseSubstringFor = 30103;
inline constexpr int32_t ParseSubstringRightParenthesis = 30104;
inline constexpr int32_t ParseToStringLeftParenthesis = 30093;
inline constexpr int32_t ParseToStringOperand = 30094;
inline constexpr int32_t ParseToStringFrom = 30095;
inline constexpr int32_t ParseToStringFormat = 30096;
inline constexpr int32_t ParseToStringRightParenthesis = 30097;
inline constexpr int32_t ParseCoalesceParenthesis = 20275;
inline constexpr int32_t ParseCoalesceArguments = 20276;
inline constexpr int32_t ParseCaseInput = 30467;
// The two forms of CASE share no codes from here on: a missing END is 30472 in the simple form and
// 30478 in the searched one. Code that handles one form has to name the other's codes as well.
inline constexpr int32_t ParseSimpleCaseWhen = 30468;
inline constexpr int32_t ParseSimpleCaseValue = 30469;
inline constexpr int32_t ParseSimpleCaseThen = 30470;
inline constexpr int32_t ParseSimpleCaseElse = 30471;
inline constexpr int32_t ParseSimpleCaseEnd = 30472;
inline constexpr int32_t ParseSearchedCaseWhen = 30473;
inline constexpr int32_t ParseSearchedCaseCondition = 30474;
inline constexpr int32_t ParseSearchedCaseThen = 30475;
// The searched form has this extra code for the result after THEN; the simple form's list has no
// counterpart.
inline constexpr int32_t ParseSearchedCaseResult = 30476;
inline constexpr int32_t ParseSearchedCaseElse = 30477;
inline constexpr int32_t ParseSearchedCaseEnd = 30478;
inline constexpr int32_t ParseMimeToBinLeftParenthesis = 30479;
inline constexpr int32_t ParseMimeToBinText = 30480;
inline constexpr int32_t ParseMimeToBinRightParenthesis = 30481;

}  // namespace VDBError

namespace VDBExprMsg {

inline constexpr const char* BooleanExpected =
    "Boolean expression expected, but '%s' found at line %d, column %d";
inline constexpr const char* EscapeLength =
    "Invalid escape character length (should be a single character) at line %d, column %d";
inline constexpr const char* ExistsMissingParenthesis = "Missing symbol ')' at line %d, column %d";
// The argument is the name of the target type; no position is given.
inline constexpr const char* CannotConvertToType =
    "Cannot convert an expression to specified type: '%s'";
// Both of the first two arguments are strings, the function's name and then the text found, so a
// swap would go unnoticed by the compiler and blame the wrong word.
inline constexpr const char* StringArgumentExpected =
    "String argument expected for function '%s', but '%s' found at line %d, column %d";
inline constexpr const char* CommaExpected =
    "comma (\",\") expected but not found at line %d, column %d";
inline constexpr const char* CoalesceArgumentsMissed =
    "COALESCE arguments are missed at line %d, column %d";
// Only the second pair of quotes holds an argument; the pattern before it is fixed text. DATE
// '2024-03-05' has the form it asks for.
inline constexpr const char* DateStringExpected =
    "Date string expected \"YYYY-MM-DD\", but found \"%s\" at line %d, column %d";
inline constexpr const char* TimeStringExpected =
    "Time string expected \"HH:MM:SS\", but found \"%s\" at line %d, column %d";
inline constexpr const char* TimeStampStringExpected =
    "Timestamp string expected \"YYYY-MM-DD HH:MM:SS\", but found \"%s\" at line %d, column %d";
inline constexpr const char* DateFormatExpected =
    "Const DateFormat string expected, but '%s' found at line %d, column %d";
inline constexpr const char* CaseInputExpected =
    "Input expression for CASE function expected, but '%s' found at line %d, column %d";
// Five CASE texts share the same three arguments, the text found, the line and the column, and
// differ only in the part they say was expected.
inline constexpr const char* CaseWhenExpected =
    "When Expression for CASE function expected, but '%s' found at line %d, column %d";
inline constexpr const char* CaseElseExpected =
    "'Else Result Expression' for CASE function expected, but '%s' found at line %d, column %d";
inline constexpr const char* CaseConditionExpected =
    "Search Condition for CASE function expected, but '%s' found at line %d, column %d";
inline constexpr const char* SubqueryNotAllowed =
    "A subquery cannot be used in this expression at line %d, column %d";
inline constexpr const char* NestedTooDeeply = "Expression nested too deeply at line %d, column %d";

}  // namespace VDBExprMsg

namespace VDBError {

// Expression service.
inline constexpr int32_t ExpressionValueIsNull = 30110;
inline constexpr int32_t ExpressionBlankCommand = 30119;

}  // namespace VDBError
