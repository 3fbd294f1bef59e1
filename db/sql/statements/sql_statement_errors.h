// The native error codes and message texts of the SQL statements.
#pragma once

#include <cstdint>

#include "db/foundation/errors/error_codes.h"

namespace VDBError {
// Raised when the lexer finds no command in the text, as with an empty string. 30146 is for a
// command without tokens; both carry the same message, so only the code tells them apart.
inline constexpr int32_t SQLNoStatement = 30145;
inline constexpr int32_t SQLEmptyStatement = 30146;
// The next word is none of TABLE, INDEX and UNIQUE, as in CREATE VIEW. When there is no next word
// at all, 30148 is raised with the place of CREATE itself.
inline constexpr int32_t SQLCreateObjectType = 30147;
inline constexpr int32_t SQLCreateEnd = 30148;
inline constexpr int32_t SQLDropObjectType = 30149;
inline constexpr int32_t SQLDropEnd = 30150;
// ALTER takes only TABLE, so ALTER INDEX ends here although CREATE INDEX and DROP INDEX are
// accepted.
inline constexpr int32_t SQLAlterObjectType = 30151;
inline constexpr int32_t SQLAlterEnd = 30152;
// The first token is a reserved word that begins no statement, such as GRANT. A first token of
// another kind, such as a number, gives 30154 with the same message text.
inline constexpr int32_t SQLUnknownStatement = 30153;
inline constexpr int32_t SQLStatementStart = 30154;
inline constexpr int32_t SQLRenameEnd = 30353;
// A complete query was read and a token is left over, such as the y in "SELECT A FROM t x y".
inline constexpr int32_t SQLEndExpected = 20260;
// The general code for running past the end while a token was expected. It takes precedence over
// the code for a wrong token: "ORDER BY A," gives this one, not 30187 or 30189.
inline constexpr int32_t SQLUnexpectedEnd = 30161;
inline constexpr int32_t SQLTableLocked = 20225;
inline constexpr int32_t SQLUnlockFailed = 20226;
inline constexpr int32_t SQLUnlockAfterRun = 20227;
inline constexpr int32_t SQLIntoImport = 10403;
inline constexpr int32_t SQLOrderByAfterDot = 30186;
inline constexpr int32_t SQLOrderByItem = 30187;
inline constexpr int32_t SQLOrderWithoutBy = 30188;
inline constexpr int32_t SQLOrderByAfterComma = 30189;
// For a name that matches no column; a column number out of range is reported with
// AOOrderByFieldNo instead.
inline constexpr int32_t SQLOrderByNotFound = 30195;
inline constexpr int32_t SQLAliasAfterAs = 30177;
inline constexpr int32_t SQLNameListToken = 10406;
inline constexpr int32_t SQLNameListFirst = 10408;
inline constexpr int32_t SQLFieldListItem = 10409;
inline constexpr int32_t SQLFieldListToken = 10410;
inline constexpr int32_t SQLTableName = 30230;
inline constexpr int32_t SQLTableNameAfterMemory = 30231;
inline constexpr int32_t SQLTablePassword = 30238;
// For a missing value object, not for an SQL Null, which clears the field without an error.
inline constexpr int32_t SQLValueIsNil = 30359;
// SELECT and query expressions.
inline constexpr int32_t SelectBlank = 30155;
inline constexpr int32_t SelectKeyword = 30156;
// The word after TOP is not a count, as in "SELECT TOP x A FROM t".
inline constexpr int32_t SelectTopCount = 30158;
inline constexpr int32_t SelectTopFirst = 30159;
inline constexpr int32_t SelectExpression = 30160;
inline constexpr int32_t SelectAlias = 30162;
inline constexpr int32_t SelectIntoName = 30165;
inline constexpr int32_t SelectIntoNameAfterDot = 30166;
inline constexpr int32_t SelectUsingParenthesis = 30167;
inline constexpr int32_t SelectJoinCross = 30168;
inline constexpr int32_t SelectJoinNatural = 30169;
inline constexpr int32_t SelectJoinInner = 30170;
inline constexpr int32_t SelectJoinLeft = 30171;
inline constexpr int32_t SelectJoinRight = 30172;
inline constexpr int32_t SelectJoinFull = 30173;
inline constexpr int32_t SelectJoinOuter = 30174;
inline constexpr int32_t SelectJoinKeyword = 30175;
inline constexpr int32_t SelectJoinRightTable = 30176;
inline constexpr int32_t SelectPassword = 30178;
inline constexpr int32_t SelectParenthesizedItem = 30179;
// Also raised when the text stops right after FROM, where 30161 might be expected.
inline constexpr int32_t SelectFromFirst = 30180;
inline constexpr int32_t SelectFromNext = 30181;
inline constexpr int32_t SelectFromKeyword = 30184;
inline constexpr int32_t SelectGroupWithoutBy = 30185;
inline constexpr int32_t SelectCorrespondingParenthesis = 30193;
inline constexpr int32_t SelectUnionMember = 30194;
inline constexpr int32_t SelectHavingNotApplicable = 20244;
// Raised when the statement is run, not when it is parsed: a condition such as nosuch.x = 1 is
// well formed, but no operator can evaluate it.
inline constexpr int32_t SelectWhereNotApplicable = 30144;
inline constexpr int32_t SelectOnNotApplicable = 20270;
// INTO was written in a member of a union, as in "SELECT A INTO r FROM t UNION SELECT A FROM t".
inline constexpr int32_t SelectUnionInto = 20272;
// Our own: a statement of more parts than its trees may hold.
inline constexpr int32_t SelectTooManyParts = 30614;
// ... of as many parts because its subqueries are worked out anew.
inline constexpr int32_t SelectTooManyPartsAnew = 30640;
// ... of derived tables inside each other past the most its trees may nest.
inline constexpr int32_t SelectDerivedTooDeep = 30641;
// An unqualified name two tables of the FROM clause hold.
inline constexpr int32_t SelectAmbiguousName = 30642;
}  // namespace VDBError

// The texts the parsers of this layer share with the expression parser
// come from error_codes.h (VDBMsg); these are the statements' own.
namespace VDBSQLMsg {
// Takes a line and a column but no token text, since there is no token to quote; the callers pass
// the place of the last word they did read.
inline constexpr const char* UnexpectedEnd = VDBMsg::UnexpectedEndOfSQL;
// Takes text, line and column, in the order in which RaiseAt passes them. A text that changes this
// order cannot be used with it.
inline constexpr const char* SQLTokenExpected = "SQL token expected, but '%s' found at line %d, column %d";
inline constexpr const char* FieldNameExpressionExpected =
    "Field name expected, but expression '%s...' found at line %d, column %d";
inline constexpr const char* PseudonymExpected =
    "Field pseudonym expected, but '%s' found at line %d, column %d";
inline constexpr const char* PasswordExpected =
    "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line %d, column %d";
inline constexpr const char* ObjectTypeExpected =
    "Object type keyword expected, but '%s' found at line %d, column %d";
inline constexpr const char* IntegerExpected = "Integer expected, but '%s' found at line %d, column %d";
// Has no placeholders, unlike the parse messages around it, so it names no place in the statement.
inline constexpr const char* CannotUnlock = "Cannot unlock table";
// The 256 is spelled out in the text; nothing here ties it to the check that raises the error, so
// both have to be changed together.
inline constexpr const char* TooManyParts =
    "Statement too large: more than 256 tables, joins, parenthesized parts and set operations, "
    "at '%s' at line %d, column %d";
inline constexpr const char* TooManyPartsAnew =
    "Statement too large: a subquery in a select list or reading the query around it is parsed "
    "and built anew for each question asked of it, so such subqueries nest at most 8 deep; here "
    "that came to more than 256 tables, joins, parenthesized parts and set operations, "
    "at '%s' at line %d, column %d";
// Takes two strings, the column name and the list of tables, and no line or column, so it does not
// fit the helpers that fill in a token's place.
inline constexpr const char* AmbiguousName =
    "Ambiguous column name '%s': the tables %s each have it; name it with its table";
inline constexpr const char* DerivedTooDeep =
    "Statement too deep: more than 128 derived tables inside each other, "
    "at '%s' at line %d, column %d";
}  // namespace VDBSQLMsg
