// Field references bound to a table cursor: finding the field among the
// cursor's table and visible fields, and reading memo fields, whose text is
// not in the record but in the table's BLOB store (a wide memo's as UTF-16
// units).
#include <memory>
#include <string>

#include "db/expr/expr_errors.h"
#include "db/expr/expr_node_field.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/streams/stream.h"
#include "db/foundation/values/data_types.h"
#include "db/storage/table/blob_stream.h"
#include "db/storage/table/cursor.h"

namespace {

// A memo larger than this is refused rather than read into one string.
constexpr int64_t MaxMemoTextSize = int64_t{1} << 30;

// Table field number of Name in Cursor: the table fields first, then the
// visible fields mapped to the table field they show; -1 when absent.
int32_t IndexOfCursorField(const TVDBCursor& Cursor, const std::string& Name) {
    if (Name.empty()) return -1;
    const int32_t TableNo = Cursor.TableFieldDefs.IndexOfName(Name);
    if (TableNo >= 0) return TableNo;
    const int32_t VisibleNo = Cursor.FieldDefs.IndexOfName(Name);
    if (VisibleNo < 0) return -1;
    const int32_t Mapped = Cursor.FieldDefs.GetFieldDef(VisibleNo).FieldNo;
    return Mapped >= 0 && Mapped < Cursor.TableFieldDefs.GetCount() ? Mapped : -1;
}

// Closes the stream and puts the cursor's record buffer back, also when
// reading failed.
class TMemoReadGuard {
public:
    TMemoReadGuard(TVDBCursor& Cursor, unsigned char* Buffer)
        : Cursor(Cursor), Previous(Cursor.RecordBuffer) {
        Cursor.RecordBuffer = Buffer;
    }
    // The stream closes while the buffer it read is still current: the
    // table drops what it cached for that buffer, not for the other one.
    ~TMemoReadGuard() {
        if (Stream) Cursor.CloseBlob(Stream);
        Cursor.RecordBuffer = Previous;
    }
    TMemoReadGuard(const TMemoReadGuard&) = delete;
    TMemoReadGuard& operator=(const TMemoReadGuard&) = delete;

    TVDBCursor& Cursor;
    unsigned char* Previous;
    TVDBStream* Stream = nullptr;
};

}  // namespace

int32_t TVDBExprNodeField::FindCursorField(const TVDBCursor* FieldCursor) const {
    if (!FieldCursor) return -1;
    const int32_t No = IndexOfCursorField(*FieldCursor, FieldName);
    return No >= 0 ? No : IndexOfCursorField(*FieldCursor, AOFieldName);
}

bool TVDBExprNodeField::BindToCursorField(TVDBCursor* FieldCursor) {
    const int32_t No = FindCursorField(FieldCursor);
    if (No < 0) return false;
    const TVDBFieldDef& Def = FieldCursor->TableFieldDefs.GetFieldDef(No);
    Cursor = FieldCursor;
    BindToRecordField(No, Def.BufferOffset, Def.AdvancedType, Def.BufferSize);
    AssignRecordBuffer(FieldCursor->RecordBuffer, IsOuter);
    return true;
}

void TVDBExprNodeField::ReadMemo() {
    if (!Cursor) {
        throw EVDBException::CreateFmt(VDBError::NodeNotAvailable, VDBExprMsg::NotAvailable,
                                       "A memo field without its table");
    }
    std::string Text;
    {
        // The table finds the memo through the cursor's current record.
        TMemoReadGuard Guard(*Cursor, const_cast<unsigned char*>(RecordBuffer));
        Guard.Stream = Cursor->OpenTableFieldBlob(FieldNo, BlobModeRead);
        if (Guard.Stream) {
            const int64_t Size = Guard.Stream->GetSize();
            if (Size < 0 || Size > MaxMemoTextSize) {
                throw EVDBException::CreateFmt(VDBError::NodeNotAvailable, VDBExprMsg::NotAvailable,
                                               "A memo of this size");
            }
            Text.resize(static_cast<size_t>(Size));
            Guard.Stream->Seek(0, TSeekOrigin::soBeginning);
            const int64_t Read = Size == 0 ? 0 : Guard.Stream->Read(Text.data(), Size);
            Text.resize(static_cast<size_t>(Read < 0 ? 0 : Read));
        }
    }
    if (BaseType == btWideMemo) {
        // A wide memo holds UTF-16 units, as a wide string does without its
        // terminator; widening its bytes one by one would turn every unit
        // into two characters and lose what CP1252 cannot hold. A stray
        // odd byte is no character.
        Value.SetAsWideString(LoadWideText(Text.data(), Text.size() / 2));
    } else {
        Value.SetAsString(Text);
    }
}
