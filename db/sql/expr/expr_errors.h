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
inline constexpr int32_t LexerTextTooLong = 30602;
inline constexpr int32_t LexerTooManyTokens = 30603;

}  // namespace VDBError

namespace VDBExprMsg {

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
