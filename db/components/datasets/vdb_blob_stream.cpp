// The dataset's BLOB stream over the cursor's stream of one field.
#include "db/components/datasets/vdb_blob_stream.h"

#include <exception>

#include "db/components/datasets/vdb_dataset.h"
#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "platform/dataset/database_error.h"
#include "platform/dataset/field.h"
#include "platform/scope/scope_exit.h"

// The checks come before OpenBlob, so a refused field opens nothing. When OpenBlob gives no
// stream, Field and DataSet stay null and the other methods answer 0 or do nothing through their
// test of InnerStream.
TVDBBLOBStream::TVDBBLOBStream(TField* AField, TBlobStreamMode Mode) {
    if (AField == nullptr) throw EVDBException(10108, VDBMsg::NilPointer);
    auto* Owner = dynamic_cast<TVDBDataSet*>(AField->DataSet());
    if (Owner == nullptr) {
        DatabaseError("Field '" + AField->DisplayName() + "' does not belong to an engine dataset");
    }
    if (Mode != bmRead && Owner->ReadOnly) {
        throw EVDBException(VDBError::BlobStreamReadOnlyDataset, "Dataset is in read only mode");
    }
    // The dataset's own field object of that name, whoever handed this one in.
    TField* Own = Owner->FieldByName(AField->FieldName());
    if (!Own->IsBlob())
        DatabaseError("Field '" + Own->DisplayName() + "' is not a BLOB field", Owner);
    InnerStream = Owner->OpenBlob(Own, Mode);
    if (InnerStream == nullptr) return;
    // Lets the cursor's stream report its own end: EngineStreamClosed then clears InnerStream, and
    // later calls find no stream.
    InnerStream->Owner = this;
    Field = Own;
    DataSet = Owner;
    if (Mode == bmWrite) {
        // If the truncation raises, the constructor fails and the destructor does not run, so this
        // guard closes the inner stream.
        TScopeFail Shut([this] { LogIfRaises([this] { Close(); }); });
        // Writing replaces the whole value.
        SetSize(InnerStream->GetPosition());
    }
}

// Closing and notifying have separate handlers: after a failed close the field is neither marked
// nor told of a change. A stream that the cursor has already ended returns at once.
TVDBBLOBStream::~TVDBBLOBStream() {
    if (InnerStream == nullptr) return;
    try {
        Close();
    } catch (...) {
        HandleApplicationException(std::current_exception());
        return;
    }
    if (!Modified) return;
    try {
        // Close has handed the value over by now, so a change handler that reads the field finds
        // the new value.
        Field->Modified = true;
        DataSet->DataEvent(deFieldChange, Field);
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
}

// The modified mark is read while the inner stream still exists, and the links both ways are cut
// before CloseBlobStream, so neither a callback nor a failure there leads back to a stream being
// closed.
void TVDBBLOBStream::Close() {
    TVDBLocalBLOBStream* Inner = InnerStream;
    Modified = Inner->Modified;
    Inner->Owner = nullptr;
    InnerStream = nullptr;
    DataSet->CloseBlobStream(Field, Inner);
}

std::int64_t TVDBBLOBStream::Read(void* Buffer, std::int64_t Count) {
    if (InnerStream == nullptr || Count <= 0) return 0;
    return InnerStream->Read(Buffer, Count);
}

std::int64_t TVDBBLOBStream::Write(const void* Buffer, std::int64_t Count) {
    if (InnerStream == nullptr) return 0;
    // The cursor's stream refuses a read-mode write whatever the count.
    if (Count < 0) Count = 0;
    const std::int64_t Written = InnerStream->Write(Buffer, Count);
    if (Written > 0) InnerStream->Modified = true;
    return Written;
}

// With size 10 and position 4, an offset of INT64_MAX from the current position exceeds 10 - 4 = 6
// and gives 10, an offset of -5 is below -4 and gives 0, and an offset of 3 gives 7.
std::int64_t TVDBBLOBStream::Seek(std::int64_t Offset, TStreamOrigin Origin) {
    if (InnerStream == nullptr) return 0;
    const std::int64_t Size = InnerStream->GetSize();
    const std::int64_t Base = Origin == soBeginning ? 0
                              : Origin == soCurrent ? InnerStream->GetPosition()
                                                    : Size;
    // Compared before adding, so that no offset overflows.
    const std::int64_t Wanted = Offset < -Base ? 0 : Offset > Size - Base ? Size : Base + Offset;
    return InnerStream->Seek(Wanted, TSeekOrigin::soBeginning);
}

std::int64_t TVDBBLOBStream::Size() {
    return InnerStream != nullptr ? InnerStream->GetSize() : 0;
}

void TVDBBLOBStream::SetSize(std::int64_t NewSize) {
    if (InnerStream == nullptr) return;
    if (NewSize < 0) NewSize = 0;
    InnerStream->SetSize(NewSize);
    // The mark is set only when the new size took effect, but also when the size was the same
    // before. So opening an empty value for writing still counts as a change.
    if (InnerStream->GetSize() == NewSize) InnerStream->Modified = true;
}
