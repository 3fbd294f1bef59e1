// The native error codes of the table, index and transaction statements.
#pragma once

#include <cstdint>

#include "db/foundation/errors/error_codes.h"

namespace VDBError {
// Column lists and column definitions.
inline constexpr int32_t DDLColumnListParenthesis = 30226;
// Other headers reopen VDBError, so a repeated name fails to compile where both are included, but
// a repeated number under a new name compiles silently. Check a new value against those headers
// too.
inline constexpr int32_t DDLColumnName = 30227;
inline constexpr int32_t DDLColumnType = 30228;
inline constexpr int32_t DDLColumnOptionEnd = 30229;
// The values are not contiguous: 30229 is followed by 30232. A test for the range between two
// codes would also accept numbers that have no name here, such as 30230.
inline constexpr int32_t DDLUnknownType = 30232;
inline constexpr int32_t DDLSizeParenthesis = 30233;
inline constexpr int32_t DDLSizeNumber = 30235;
inline constexpr int32_t DDLSizeClose = 30236;
inline constexpr int32_t DDLNotKeyword = 30237;
inline constexpr int32_t DDLAutoincEnd = 30290;
inline constexpr int32_t DDLIntegerRange = 30291;
inline constexpr int32_t DDLIntegerExpected = 30292;
inline constexpr int32_t DDLAutoincOption = 30294;
inline constexpr int32_t DDLAutoincType = 30295;
inline constexpr int32_t DDLDefaultExpression = 30297;
inline constexpr int32_t DDLDefaultTwice = 30299;
// This code and the next are column errors, yet they lie between the table codes 30487 and 30490.
// The number alone therefore does not tell which group an error belongs to.
inline constexpr int32_t DDLColumnIfNot = 30488;
inline constexpr int32_t DDLColumnIfExists = 30489;
// Table statements.
inline constexpr int32_t DDLUnexpectedToken = 30246;
inline constexpr int32_t DDLTableExists = 30247;
inline constexpr int32_t DDLCreateFailed = 30248;
inline constexpr int32_t DDLCreateBlank = 30249;
inline constexpr int32_t DDLDropFailed = 30250;
inline constexpr int32_t DDLDropBlank = 30251;
inline constexpr int32_t DDLAlterAction = 30252;
inline constexpr int32_t DDLAlterActionKeyword = 30253;
inline constexpr int32_t DDLModifyFieldNotFound = 30259;
inline constexpr int32_t DDLAlterBlank = 30261;
inline constexpr int32_t DDLAlterFailed = 30265;
// The table codes jump from 30265 to 30347 here because 30266 is already the first index code
// below.
inline constexpr int32_t DDLRestructureFailed = 30347;
inline constexpr int32_t DDLFieldExists = 30351;
inline constexpr int32_t DDLRenameColumnTo = 30352;
inline constexpr int32_t DDLRenameBlank = 30354;
inline constexpr int32_t DDLRenameTo = 30355;
inline constexpr int32_t DDLDropIfExists = 30485;
inline constexpr int32_t DDLCreateIfNot = 30486;
inline constexpr int32_t DDLCreateIfExists = 30487;
inline constexpr int32_t DDLTruncateBlank = 30490;
inline constexpr int32_t DDLTruncateFailed = 30491;
// Index statements.
inline constexpr int32_t DDLIndexBlank = 30266;
inline constexpr int32_t DDLIndexKeyword = 30267;
inline constexpr int32_t DDLIndexExpected = 30268;
inline constexpr int32_t DDLIndexName = 30269;
inline constexpr int32_t DDLIndexOnKeyword = 30270;
inline constexpr int32_t DDLIndexOn = 30271;
inline constexpr int32_t DDLIndexParenthesis = 30273;
inline constexpr int32_t DDLIndexField = 30274;
inline constexpr int32_t DDLIndexPassword = 30275;
inline constexpr int32_t DDLIndexPasswordEnd = 30276;
inline constexpr int32_t DDLDropIndexEnd = 30278;
inline constexpr int32_t DDLDropIndexName = 30281;
inline constexpr int32_t DDLDropIndexPassword = 30282;
// This value stands apart from the other index codes, which run from 30266 to 30282 with gaps.
inline constexpr int32_t DDLDropIndexTable = 30498;
// Transaction statements.
inline constexpr int32_t TransactionStartBlank = 30457;
// The transaction codes fill 30457 to 30464 without a gap, so a further one cannot be slotted
// between them without renumbering.
inline constexpr int32_t TransactionStartKeyword = 30458;
inline constexpr int32_t TransactionStartEnd = 30459;
inline constexpr int32_t TransactionKeyword = 30460;
inline constexpr int32_t TransactionCommitBlank = 30461;
inline constexpr int32_t TransactionCommitKeyword = 30462;
inline constexpr int32_t TransactionRollbackBlank = 30463;
inline constexpr int32_t TransactionRollbackKeyword = 30464;
}  // namespace VDBError

namespace VDBDDLMsg {
inline constexpr const char* LeftParenthesisExpected =
    "'(' symbol expected, but '%s' found at line %d, column %d";
inline constexpr const char* ParenthesisOrCommaExpected =
    "')' or ',' symbol expected, but '%s' found at line %d, column %d";
inline constexpr const char* FieldTypeExpected =
    "Field type expected, but '%s' found at line %d, column %d";
inline constexpr const char* IndexKeywordExpected =
    "'INDEX' keyword expected, but '%s' found at line %d, column %d";
inline constexpr const char* IndexNameExpected =
    "index name expected, but '%s' found at line %d, column %d";
// The three keywords are fixed text and only the token and its position vary, so a change to the
// accepted actions needs a matching edit here.
inline constexpr const char* ActionExpected =
    "ADD, DROP or MODIFY keyword expected, but '%s' found at line %d, column %d";
}  // namespace VDBDDLMsg
