// Native error codes of the table layer: definitions and their stream form,
// the record image, the abstract cursor and session, and the index,
// constraint, table and database managers.
#pragma once

#include <cstdint>

#include "db/storage/table/cursor_field_errors.h"

namespace VDBError {

// Definition lists.
inline constexpr int32_t DefsMethodNotOverridden = 30339;
// The codes are grouped by subject and not sorted: 10424 sits between 30339 and 30035. Search the
// whole list before giving a new error a number.
inline constexpr int32_t DefsDuplicateName = 10424;
inline constexpr int32_t DefsAssignUnknownConstraint = 30035;
inline constexpr int32_t UnsupportedDataType = 30007;
// The direction and case lists have separate length codes, and setting columns does not share them
// with finding an index: 10278 and 10279 here, 10276 and 10277 there. The number alone tells both
// the operation and the list.
inline constexpr int32_t SetColumnsDescLength = 10278;
inline constexpr int32_t SetColumnsCaseLength = 10279;
inline constexpr int32_t FindIndexNilFieldNames = 10389;
inline constexpr int32_t FindIndexNilAscDesc = 10390;
inline constexpr int32_t FindIndexNilCase = 10391;
inline constexpr int32_t FindIndexAscDescLength = 10276;
inline constexpr int32_t FindIndexCaseLength = 10277;

// Definition streams: write code / read code per stored member.
inline constexpr int32_t DefsCountWrite = 10158;
inline constexpr int32_t DefsCountRead = 10159;
// This write code has no read twin in the list, unlike 10158 with 10159.
inline constexpr int32_t IndexDefsCountWrite = 10343;
inline constexpr int32_t ConstraintKindWrite = 10219;
inline constexpr int32_t ConstraintKindRead = 10220;
// This code stands outside the write and read pairs.
inline constexpr int32_t UnknownConstraintType = 30316;
// A name takes two codes in each direction, one for its length and one for its text, and the read
// code is the write code plus 2: 10164 pairs with 10166, 10165 with 10167.
inline constexpr int32_t DefNameLengthWrite = 10164;
inline constexpr int32_t DefNameWrite = 10165;
inline constexpr int32_t DefNameLengthRead = 10166;
inline constexpr int32_t DefNameRead = 10167;
inline constexpr int32_t DefObjectIDWrite = 10168;
inline constexpr int32_t DefObjectIDRead = 10169;
// For the six field members from here the read code is the write code plus 17. The numbers skip
// from 10172 to 10175 here and from 10189 to 10192 on the read side, so the distance holds across
// the gap: 10175 + 17 = 10192.
inline constexpr int32_t FieldBaseTypeWrite = 10170;
inline constexpr int32_t FieldAdvancedTypeWrite = 10171;
inline constexpr int32_t FieldSizeWrite = 10172;
inline constexpr int32_t FieldBlobAlgorithmWrite = 10175;
inline constexpr int32_t FieldBlobModeWrite = 10176;
inline constexpr int32_t FieldBlobBlockSizeWrite = 10177;
inline constexpr int32_t FieldBaseTypeRead = 10187;
inline constexpr int32_t FieldAdvancedTypeRead = 10188;
inline constexpr int32_t FieldSizeRead = 10189;
inline constexpr int32_t FieldBlobAlgorithmRead = 10192;
inline constexpr int32_t FieldBlobModeRead = 10193;
inline constexpr int32_t FieldBlobBlockSizeRead = 10194;
// Here the read codes are the lower ones, so the write code minus 5 gives the read code: 30414 - 5
// = 30409 for the minimum.
inline constexpr int32_t FieldAutoincIncrementWrite = 30412;
inline constexpr int32_t FieldAutoincInitialWrite = 30413;
inline constexpr int32_t FieldAutoincMinWrite = 30414;
inline constexpr int32_t FieldAutoincMaxWrite = 30415;
inline constexpr int32_t FieldAutoincCycledWrite = 30416;
inline constexpr int32_t FieldAutoincIncrementRead = 30407;
inline constexpr int32_t FieldAutoincInitialRead = 30408;
inline constexpr int32_t FieldAutoincMinRead = 30409;
inline constexpr int32_t FieldAutoincMaxRead = 30410;
inline constexpr int32_t FieldAutoincCycledRead = 30411;
// The five index members pair at a distance of 5, write before read: 10348 + 5 = 10353 for the
// root page.
inline constexpr int32_t IndexKindWrite = 10344;
inline constexpr int32_t IndexUniqueWrite = 10345;
inline constexpr int32_t IndexPrimaryWrite = 10346;
inline constexpr int32_t IndexColumnCountWrite = 10347;
inline constexpr int32_t IndexRootPageWrite = 10348;
inline constexpr int32_t IndexKindRead = 10349;
inline constexpr int32_t IndexUniqueRead = 10350;
inline constexpr int32_t IndexPrimaryRead = 10351;
inline constexpr int32_t IndexColumnCountRead = 10352;
inline constexpr int32_t IndexRootPageRead = 10353;
// The four column members pair at a distance of 4: 10356 + 4 = 10360 for the direction.
inline constexpr int32_t IndexColumnNameLengthWrite = 10354;
inline constexpr int32_t IndexColumnNameWrite = 10355;
inline constexpr int32_t IndexColumnDescWrite = 10356;
inline constexpr int32_t IndexColumnCaseWrite = 10357;
inline constexpr int32_t IndexColumnNameLengthRead = 10358;
inline constexpr int32_t IndexColumnNameRead = 10359;
inline constexpr int32_t IndexColumnDescRead = 10360;
inline constexpr int32_t IndexColumnCaseRead = 10361;
// This pair lies outside the run of the other column codes and is reversed: the write code is one
// above the read code.
inline constexpr int32_t IndexColumnMaxSizeWrite = 20169;
inline constexpr int32_t IndexColumnMaxSizeRead = 20168;

// Record image and field manager.
inline constexpr int32_t AutoincFieldNotFound = 30402;
inline constexpr int32_t AutoincCounterNotFound = 30403;
inline constexpr int32_t AutoincMaxValueExceeded = 20160;
inline constexpr int32_t NoSequenceLastValue = 30012;
// One code for each of the two buffers, so the number tells which one was nil.
inline constexpr int32_t BuffersEqualNil1 = 10122;
inline constexpr int32_t BuffersEqualNil2 = 10123;
inline constexpr int32_t BlobBlockSizeZero = 10421;
inline constexpr int32_t GetFieldDataInvalidField = 10000;
inline constexpr int32_t GetFieldDataNilDest = 10001;
inline constexpr int32_t GetFieldDataFailed = 10002;
inline constexpr int32_t GetFieldDataNilBuffer = 10003;
// The same fault as 10000, met when setting a field instead of getting it. The cursor has its own
// pair for it, 10005 and 10006.
inline constexpr int32_t SetFieldDataInvalidField = 10004;
// Our own code: a stored AUTOINC counter image that does not fit its table.
inline constexpr int32_t AutoincImageDamaged = 30601;
// Our own code: a definition whose sizes do not fit a record.
inline constexpr int32_t RecordTooLarge = 30602;

// Abstract cursor and session.
inline constexpr int32_t CursorRenameFieldNotFound = 30345;
// The cursor's rename codes, 30345 and 30346, differ from the table's, 30343 and 30344, so the
// number shows which layer refused the name.
inline constexpr int32_t CursorRenameFieldExists = 30346;
inline constexpr int32_t CursorGetFieldDataInvalid = 10005;
inline constexpr int32_t CursorSetFieldDataInvalid = 10006;
// CursorGetTableFieldValue, CursorGetVisibleFieldValue and their Set
// forms: cursor_field_errors.h.
inline constexpr int32_t ProjectionListsLength = 10321;
inline constexpr int32_t ProjectionNoFields = 10322;
inline constexpr int32_t ProjectionFieldNotFound = 10323;

// Index manager.
inline constexpr int32_t IndexNotFound = 20018;

// Constraint manager and record bitmap.
inline constexpr int32_t RecordBitmapNilTable = 10425;
inline constexpr int32_t PrimaryIndexNotFound = 30325;
inline constexpr int32_t UniqueIndexNotFound = 30326;
inline constexpr int32_t PrimaryFieldNotFound = 30331;
inline constexpr int32_t UniqueFieldNotFound = 30332;
inline constexpr int32_t ConstraintFieldNotFound = 30027;
// An unknown constraint kind has a code per operation: 30035 for assigning, 30036 for checking,
// 30037 for resolving, 30038 for naming and 30058 for setting the definitions.
inline constexpr int32_t ResolveUnknownConstraint = 30037;
inline constexpr int32_t GenerateNameUnknownConstraint = 30038;
inline constexpr int32_t CheckPrimaryFieldMissing = 30329;
inline constexpr int32_t CheckNotNullFieldMissing = 30024;
inline constexpr int32_t CheckCheckFieldMissing = 30028;
// A primary key can be refused on two grounds, Null here and a duplicate as 30319, while the
// unique constraint has just the duplicate code, 30320.
inline constexpr int32_t PrimaryKeyNull = 30330;
inline constexpr int32_t PrimaryKeyDuplicate = 30319;
inline constexpr int32_t UniqueDuplicate = 30320;
inline constexpr int32_t NotNullViolated = 30026;
inline constexpr int32_t CheckBelowMinimum = 30029;
inline constexpr int32_t CheckAboveMaximum = 30030;
inline constexpr int32_t CheckUnknownConstraint = 30036;

// Abstract table data.
inline constexpr int32_t DeleteTableInUse = 20017;
// RenameTable has no Force parameter, unlike DeleteTable, so a caller cannot ask it to pass over
// connected cursors.
inline constexpr int32_t RenameTableInUse = 10150;
inline constexpr int32_t TableNoFields = 10131;
inline constexpr int32_t SetConstraintsUnknownKind = 30058;
inline constexpr int32_t RenameFieldNotFound = 30343;
inline constexpr int32_t RenameFieldExists = 30344;
inline constexpr int32_t IndexByIDNotFound = 10324;

// Record navigation, search and scan planning.
inline constexpr int32_t NavigateNoRecordManager = 10015;
inline constexpr int32_t NavigateNoRecordBuffer = 10016;
inline constexpr int32_t NavigateNoIndexManager = 10380;
inline constexpr int32_t LocateNilExpression = 10272;
inline constexpr int32_t KeySearchNoIndex = 20258;
inline constexpr int32_t KeyPathOfRecordFailed = 20253;
inline constexpr int32_t ScanInvalidCondition = 10382;
// The four codes for the current record form two neighbouring pairs, 10386 with 10387 and 10414
// with 10415. In both, the lower number is the one for a record that moved.
inline constexpr int32_t ScanCurrentNotInIndex = 10387;
inline constexpr int32_t ScanCurrentKeyPathFailed = 10415;
inline constexpr int32_t ScanCurrentMoved = 10386;
inline constexpr int32_t ScanCurrentMovedKeyPath = 10414;
inline constexpr int32_t ScanMatchNotInIndex = 10432;

}  // namespace VDBError
