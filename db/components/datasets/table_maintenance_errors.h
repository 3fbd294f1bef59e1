// Native error codes of the table component's maintenance operations.
#pragma once

#include <cstdint>

namespace VDBError {
// "Cannot perform '%s' operation on a database in transaction", by operation.
inline constexpr int32_t AddIndexInTransaction = 20175;
inline constexpr int32_t DeleteIndexInTransaction = 20177;
inline constexpr int32_t RenameFieldInTransaction = 20179;
inline constexpr int32_t RestructureInTransaction = 20180;
inline constexpr int32_t RenameTableInTransaction = 20181;
inline constexpr int32_t CreateTableInTransaction = 20182;
inline constexpr int32_t DeleteTableInTransaction = 20183;
inline constexpr int32_t AddIndexNameInvalid = 20046;
inline constexpr int32_t AddIndexNoFields = 20047;
inline constexpr int32_t AddIndexTableInUse = 20228;
inline constexpr int32_t ImportNoCursor = 10259;
inline constexpr int32_t CopyTableIntoItself = 30447;
inline constexpr int32_t CopyTableNoFieldObject = 20297;
inline constexpr int32_t CopyTableExists = 30448;
inline constexpr int32_t CopyTableExistsNoDatabase = 10515;
inline constexpr int32_t CopyTableCreateFailed = 30450;
}  // namespace VDBError
