// Native error codes and the message texts many raise sites share.
//
// A native error code names one raise site of the engine (a few codes are
// shared by two sites). Codes fall into three families by range; a family is a
// coarse kind of failure and does not follow the engine's layers. Two codes of
// the SQL statement parser have only four digits.
//
// Each module names the codes of its own raise sites in the VDBError
// namespace, here or in its own header; the texts below are the messages that
// recur across modules, so every site spells them the same.
//
// Codes of our own (failures the stored format has no code for) start at
// 30600 and are handed out here, one by one, so that two modules never share
// one: 30600 expression services missing (storage/table/expression_interface.h),
// 30601 AUTOINC counter image damaged and 30602 record too large
// (storage/table/table_errors.h), 30603 SQL statement processor missing
// (components/sql_processor_interface.h), 30604 SQL text too long, 30605 too
// many SQL tokens, 30606 aggregate or subquery not available, 30607 subquery
// not allowed, 30608 expression nested too deeply (sql/expr/expr_errors.h),
// 30609 LASTAUTOINC table service missing (sql/expr/last_autoinc.h),
// 30610 file operation missing from the disk access
// (components/disk_database_access.h), 30621 database file not replaced
// (components/database_component.h), 30622 BLOB value needs the dataset BLOB stream
// (components/vdb_dataset.h), 30611 session disconnected under open cursors
// (components/local_session.h), 30680 to 30686 damaged BLOB and record pages
// (storage/records/records_errors.h), 30612 no MEMORY transactions (local_session.h),
// 30613 result rows over the budget (storage/databases/result_budget.h), 30614 statement of too many
// parts, 30640 as many parts through subqueries worked out anew, 30641 derived tables nested too
// deeply, 30642 ambiguous column name (sql/sql_statement_errors.h), 30643 whole-number sum or
// product out of range (foundation/values/integer_range.h), 30644 CAST out of range and 30646 SUM
// out of range (sql/expr/expr_errors.h), 30645 number out of its field's range
// (components/vdb_dataset.h). Next: 30615 (30640 to 30646 are taken);
// tools/errors/check_error_codes.py fails the build's checks when two headers declare one code.
#pragma once

#include <cstdint>

inline constexpr const char* NativeErrorSeparator = " - Native error: ";

inline constexpr int32_t ErrorFamilyInternal = 10000;  // 10000-10999: checks, streams
inline constexpr int32_t ErrorFamilyEngine = 20000;    // 20000-20999: storage state
inline constexpr int32_t ErrorFamilyGeneral = 30000;   // 30000-30999: SQL, types, memory

namespace VDBError {

// The SQL statement parser's two four-digit codes.
inline constexpr int32_t NullExpectedForNotNull = 2011;
inline constexpr int32_t FieldNameExpected = 2156;

// Memory manager.
inline constexpr int32_t FreeInvalidPointer = 30001;
inline constexpr int32_t ReallocInvalidPointer = 30002;
inline constexpr int32_t MemoryLimitExceeded = 30004;
inline constexpr int32_t MemSizeInvalidPointer = 30005;
inline constexpr int32_t ReallocFailed = 30014;
inline constexpr int32_t GetMemFailed = 30015;
inline constexpr int32_t MemoryOverrun = 30137;
inline constexpr int32_t FreeFailed = 30138;
inline constexpr int32_t AllocateZeroBytes = 30286;
inline constexpr int32_t UnknownGetMemMethod = 30340;

// Data types.
inline constexpr int32_t DataTypeSizeUnknownType = 30050;
inline constexpr int32_t CopyToNewMemoryFailed = 30054;
inline constexpr int32_t UnknownFieldType = 30289;

// Conversion and comparison.
inline constexpr int32_t CompareIncompatibleTypes = 30044;
inline constexpr int32_t CompareUnknownReturnCode = 30045;
inline constexpr int32_t CompareNoWideSupport = 30046;
inline constexpr int32_t CompareUnknownType = 30047;
inline constexpr int32_t ConvertFailed = 30051;
inline constexpr int32_t ConvertUnsupported = 30052;
inline constexpr int32_t CompareValueIsNull = 30140;

// Typed value.
inline constexpr int32_t VariantValueIsNull = 30016;

}  // namespace VDBError

namespace VDBMsg {

inline constexpr const char* NilPointer = "Nil pointer occured";
inline constexpr const char* PointerIsNil = "Pointer is nil";
inline constexpr const char* CannotWriteToStream =
    "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d";
inline constexpr const char* CannotReadFromStream =
    "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d";
inline constexpr const char* CannotSetStreamPosition =
    "Cannot set stream position to %d. Position = %d, Size = %d";
inline constexpr const char* TokenExpected =
    "Token '%s' expected, but '%s' found at line %d, column %d";
inline constexpr const char* UnexpectedEndOfSQL =
    "Unexpected end of SQL command found at line %d, column %d";
inline constexpr const char* UnexpectedToken = "Unexpected token '%s' found at line %d, column %d";
inline constexpr const char* ArgumentExpected =
    "Argument expected for function '%s' at line %d, column %d";
inline constexpr const char* TableNameExpected =
    "Table name expected, but '%s' found at line %d, column %d";
inline constexpr const char* FieldNameExpected =
    "Field name expected, but '%s' found at line %d, column %d";
inline constexpr const char* NullExpectedForNotNull =
    "'NULL' expected (for NOT NULL), but '%s' found at line %d, column %d";
inline constexpr const char* InvalidFieldNumber =
    "Invalid field number - FieldNo = %d, FieldCount = %d";
inline constexpr const char* InvalidPageNumber = "Invalid page number";
inline constexpr const char* BlankSQLCommand = "Blank SQL command";
inline constexpr const char* TableIsLocked = "Table is locked";
inline constexpr const char* FieldNotFound = "Field '%s' not found";
inline constexpr const char* FieldNumberNotFound = "Field #%d not found";
inline constexpr const char* NotImplementedYet = "Not implemented yet";
inline constexpr const char* IndexInvalidPosition = "Index error: invalid position";
inline constexpr const char* IndexInvalidPageNumber = "Index error: invalid page number";
inline constexpr const char* DifferentListsLength =
    "Error - different lists length. L1 = %d, L2 = %d";
inline constexpr const char* UnknownOperator = "Unknown operator: '%s'";
inline constexpr const char* CannotWriteToFile =
    "Cannot Write to file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, "
    "ErrorCode:%d. ErrorMessage: %s";
inline constexpr const char* CannotReadFromFile =
    "Cannot Read from file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, "
    "ErrorCode:%d. ErrorMessage: %s";
inline constexpr const char* DatabaseNotOpened = "Error - database file is not opened.";
inline constexpr const char* OperationInTransaction =
    "Cannot perform '%s' operation on a database in transaction";
inline constexpr const char* RecordNotFound = "Record not found";
inline constexpr const char* WrongPageType = "Wrong page type. Found '%s', but wanted: '%s'";
inline constexpr const char* ValueIsNull = "Value is Null";
inline constexpr const char* UnknownDataType = "Unknown DataType: '%s'";
inline constexpr const char* CannotCast = "Cannot cast from '%s' to '%s'";
inline constexpr const char* InvalidPointer = "Invalid pointer";

}  // namespace VDBMsg
