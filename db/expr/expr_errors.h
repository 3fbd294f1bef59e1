// Native error codes of the SQL lexer, the expression parser, the expression
// nodes and the expression service. The message texts several raise sites
// share are in db/foundation/errors/error_codes.h (VDBMsg).
#pragma once

#include <cstdint>

namespace VDBError {

// Lexer and parameters.
inline constexpr int32_t LexerMissingRightParenthesis = 30059;
inline constexpr int32_t LexerUnexpectedRightParenthesis = 30060;
inline constexpr int32_t LexerUnterminatedString = 30061;
inline constexpr int32_t LexerInvalidNumericSymbol = 30062;
inline constexpr int32_t LexerParameterNotFound = 30358;
// Our own code: an SQL text beyond what the lexer accepts.
inline constexpr int32_t LexerTextTooLong = 30604;
inline constexpr int32_t LexerTooManyTokens = 30605;

}  // namespace VDBError

namespace VDBExprMsg {

inline constexpr const char* InvalidIndexForSearch = "Invalid index for search";

inline constexpr const char* MissingRightParenthesis = "Missing symbol ')' at line %d, column %d";
inline constexpr const char* UnexpectedRightParenthesis =
    "Unexpected symbol ')' found at line %d, column %d";
inline constexpr const char* UnterminatedString = "Unterminated string at line %d, column %d";
inline constexpr const char* InvalidNumericSymbol =
    "Invalid numeric symbol '%s' at line %d, column %d";
inline constexpr const char* ParameterNotFound = "Value for parameter '%s' not found";
inline constexpr const char* TextTooLong =
    "SQL text of %d bytes is longer than the %d bytes allowed";
inline constexpr const char* TooManyTokens = "SQL text has more than %d tokens";

}  // namespace VDBExprMsg

namespace VDBError {

// Expression nodes.
// Scan conditions: a comparison without a field and a value, a field not
// bound to a cursor, an index without columns; then the same for IS NULL.
inline constexpr int32_t NodeScanFieldNotBound = 20054;
inline constexpr int32_t NodeScanPairMissing = 20055;
inline constexpr int32_t NodeScanIndexWithoutColumns = 20057;
inline constexpr int32_t NodeScanNullFieldNotBound = 20254;
inline constexpr int32_t NodeScanNullIndexWithoutColumns = 20255;
inline constexpr int32_t NodeUnknownOperatorComparison = 30117;
inline constexpr int32_t NodeUnknownOperatorBoolean = 30116;
inline constexpr int32_t NodeUnknownOperatorArithmetic = 30121;
inline constexpr int32_t NodeUnknownOperatorDate = 30130;
inline constexpr int32_t NodeUnknownOperatorString = 30131;
inline constexpr int32_t NodeUnknownOperatorDateType = 30287;
inline constexpr int32_t NodeUnknownOperatorSystem = 30338;
inline constexpr int32_t NodeNotStringArgument = 30120;
inline constexpr int32_t NodeCannotDetermineType = 30283;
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

inline constexpr const char* NotStringArgument = "Not string argument in function '%s'";
inline constexpr const char* CannotDetermineType = "Cannot determine expression type";
inline constexpr const char* UnsupportedDataType = "Unsupported data type '%s'";
inline constexpr const char* DatasetAndAONotAssigned = "Dataset and AO not assigned";
inline constexpr const char* NotAvailable = "%s is not available in this expression";

}  // namespace VDBExprMsg

namespace VDBError {

// Expression parser.
inline constexpr int32_t ParseBooleanExpected = 30066;
inline constexpr int32_t ParseIsTruthExpected = 30067;
inline constexpr int32_t ParseBooleanAfterAnd = 30069;
inline constexpr int32_t ParseBooleanAfterOr = 30070;
inline constexpr int32_t ParseEscapeLength = 20294;
inline constexpr int32_t ParseExistsMissingParenthesis = 30492;
inline constexpr int32_t ParseDateDifferenceParenthesis = 30501;
inline constexpr int32_t ParseCastType = 30077;
inline constexpr int32_t ParseUnexpectedEndBoolean = 30118;
inline constexpr int32_t ParseUnexpectedEndValue = 30136;
inline constexpr int32_t ParseUnexpectedEndSubquery = 30497;
// Our own codes: a subquery where none can run, a nesting too deep to
// parse, a number too large for its literal.
inline constexpr int32_t ParseSubqueryNotAllowed = 30607;
inline constexpr int32_t ParseNestedTooDeeply = 30608;

}  // namespace VDBError

namespace VDBExprMsg {

inline constexpr const char* BooleanExpected =
    "Boolean expression expected, but '%s' found at line %d, column %d";
inline constexpr const char* EscapeLength =
    "Invalid escape character length (should be a single character) at line %d, column %d";
inline constexpr const char* ExistsMissingParenthesis = "Missing symbol ')' at line %d, column %d";
inline constexpr const char* CannotConvertToType =
    "Cannot convert an expression to specified type: '%s'";
inline constexpr const char* StringArgumentExpected =
    "String argument expected for function '%s', but '%s' found at line %d, column %d";
inline constexpr const char* CommaExpected =
    "comma (\",\") expected but not found at line %d, column %d";
inline constexpr const char* CoalesceArgumentsMissed =
    "COALESCE arguments are missed at line %d, column %d";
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
