// The small vocabulary shared by the dataset framework: states, buffer and
// bookmark types, and the enumerations that the operations take or report.
//
// Record buffers and bookmarks are plain bytes. The framework never looks
// inside them; the concrete dataset (memory dataset, engine dataset) decides
// their layout and reaches them through its virtual buffer hooks.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

using TRecordBuffer = std::uint8_t*;

// An opaque copy of a record's position, empty when there is none.
using TBookmark = std::vector<std::uint8_t>;

enum TDataSetState {
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert,
    dsSetKey,
    dsCalcFields,
    dsFilter,
    dsNewValue,
    dsOldValue,
    dsCurValue,
    dsBlockRead,
    dsInternalCalc,
    dsOpening
};

const char* DataSetStateName(TDataSetState State);

// States in which field values may be written.
bool IsEditState(TDataSetState State);  // dsEdit, dsInsert, dsSetKey
// States that only last while the framework reads a buffer it lends out.
bool IsTemporaryState(TDataSetState State);

enum TGetMode { gmCurrent, gmNext, gmPrior };
enum TGetResult { grOK, grBOF, grEOF, grError };

enum TBookmarkFlag : std::uint8_t { bfCurrent, bfBOF, bfEOF, bfInserted };

enum TDataEvent {
    deFieldChange,
    deRecordChange,
    deDataSetChange,
    deDataSetScroll,
    deLayoutChange,
    deUpdateRecord,
    deUpdateState,
    deCheckBrowseMode,
    dePropertyChange,
    deFieldListChange,
    deFocusControl
};

enum TResyncModeFlag : unsigned { rmExact = 1, rmCenter = 2 };
using TResyncMode = unsigned;

enum TLocateOption : unsigned { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = unsigned;

enum TFilterOption : unsigned { foCaseInsensitive = 1, foNoPartialCompare = 2 };
using TFilterOptions = unsigned;

enum TDataAction { daFail, daAbort, daRetry };

enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc };

enum TBlobStreamMode { bmRead, bmWrite, bmReadWrite };

enum TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftGuid,
    ftTimeStamp,
    ftWideMemo
};

const char* FieldTypeName(TFieldType Type);
bool IsBlobType(TFieldType Type);
