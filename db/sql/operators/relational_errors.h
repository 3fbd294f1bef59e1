// The native error codes and message texts of the relational operators.
#pragma once

#include <cstdint>

namespace VDBError {
// Each value is written out, not counted up from the one before, so gaps such as 10311 hold and a
// new code shifts no other.
inline constexpr int32_t AOOpenTableFailed = 10303;
inline constexpr int32_t AOOpenLookAheadFailed = 10304;
inline constexpr int32_t AOSelectFieldNotFound = 10305;
inline constexpr int32_t AOSourceNameFieldNo = 10306;
inline constexpr int32_t AOGetValueFieldNo = 10307;
inline constexpr int32_t AOOrderNoResultTable = 10308;
inline constexpr int32_t AOInvalidFieldLink = 10309;
inline constexpr int32_t AOHiddenFieldRead = 10310;
inline constexpr int32_t AOHiddenFieldDefined = 10312;
inline constexpr int32_t AOHiddenFieldProjected = 10314;
inline constexpr int32_t AOJoinKeyCompare = 10328;
inline constexpr int32_t AOJoinKeyListsLength = 10330;
inline constexpr int32_t AOJoinLeftKeyField = 10331;
inline constexpr int32_t AOJoinRightKeyField = 10332;
inline constexpr int32_t AOJoinKeysSameTable = 10334;
inline constexpr int32_t AOUnionCompare = 10335;
inline constexpr int32_t AOUnionType = 10336;
inline constexpr int32_t AOUnionEmptyList = 10337;
inline constexpr int32_t AOUnionNoFields = 10339;
inline constexpr int32_t AOGroupCompare = 10340;
inline constexpr int32_t AOGroupSelectFieldNotFound = 10341;
inline constexpr int32_t AOGroupFieldNotGrouped = 10342;
inline constexpr int32_t AOFieldNameFieldNo = 10376;
inline constexpr int32_t AODataTypeFieldNo = 10377;
inline constexpr int32_t AOSizeFieldNo = 10378;
inline constexpr int32_t AOTakeOrderNoResultTable = 10513;
inline constexpr int32_t AOOrderByFieldNo = 20243;
// Codes named for grouping lie in two places, 10340 to 10342 and from here on, so a test on one
// number range misses some.
inline constexpr int32_t AOGroupByField = 20245;
inline constexpr int32_t AOGroupByExpression = 20269;
inline constexpr int32_t AOSelectTableName = 30327;
}  // namespace VDBError

namespace VDBAOMsg {
// In printf terms two ints, the number before the count: 7 and 5 give "FieldNo = 7, FieldCount =
// 5". A 64-bit count must be narrowed first.
inline constexpr const char* InvalidFieldNo = "Invalid field number - FieldNo = %d, FieldCount = %d";
// Three strings, then an int. Strings passed in another order still format, but under the wrong
// labels.
inline constexpr const char* HiddenField =
    "Cannot access hidden field: table name = %s, field name = %s, display name = %s, FieldNo = %d";
// The last %s takes the text of the comparison's own error, after both field names.
inline constexpr const char* CannotCompare = "Cannot compare values for fields: %s, %s. Error: %s";
inline constexpr const char* DifferentListsLength = "Error - different lists length. L1 = %d, L2 = %d";
inline constexpr const char* EmptyFieldList = "Empty field list, item count = %d";
// Holds no placeholder, so it takes no arguments.
inline constexpr const char* NilPointer = "Nil pointer occured";
}  // namespace VDBAOMsg
