// TVDBFieldReadPlan: where each field of a cursor's record buffer lies, for
// a dataset read field by field on every row (a statement's result read
// back, an operator's source). The field lists are looked up once; a read
// is the place's entry, the Null bit and the copy.
//
// The plan holds the stamps of the two field lists it was made from and
// answers only while both lists still carry them: any change of either
// list (an opening, a close, a projection, a restructure) leaves the plan
// answering nothing until it is made again.
#pragma once

#include <cstdint>
#include <vector>

#include "db/foundation/values/vdb_variant.h"
#include "db/storage/table/cursor.h"

// One field's bytes in the record buffer. A field whose value is not its
// bytes there (a BLOB, whose bytes are a reference) or that shows no table
// field has no place: Size 0.
struct TVDBFieldReadPlace {
    int32_t Offset = 0;
    int32_t Size = 0;
    int32_t NullByte = 0;
    uint8_t NullMask = 0;
    uint8_t BaseType = 0;

    // The field of Buffer into Value as the cursor's ReadFieldValue reads
    // it: a Null cleared to the field's type, else a copy the value owns.
    void Read(const unsigned char* Buffer, TVDBVariant& Value) const {
        if ((Buffer[NullByte] & NullMask) != 0) {
            Value.Clear(BaseType);
            return;
        }
        Value.SetData(Buffer + Offset, Size, BaseType, true);
    }
};

class TVDBFieldReadPlan {
public:
    // The place of a field as Cursor's lists stand now; nullptr where the
    // plan was made from other lists, the number is out of range or the
    // field has no place (the general read answers, with its errors).
    const TVDBFieldReadPlace* Find(const TVDBCursor& Cursor, int32_t FieldNo,
                                   bool UseTableFields) const {
        if (!MadeFrom(Cursor)) return nullptr;
        const uint32_t Count = UseTableFields ? TableCount : VisibleCount;
        if (static_cast<uint32_t>(FieldNo) >= Count) return nullptr;
        const TVDBFieldReadPlace& Place =
            Places[static_cast<size_t>(FieldNo) + (UseTableFields ? VisibleCount : 0)];
        return Place.Size > 0 ? &Place : nullptr;
    }
    bool MadeFrom(const TVDBCursor& Cursor) const {
        return Cursor.FieldDefs.CurrentStamp() == VisibleStamp &&
               Cursor.TableFieldDefs.CurrentStamp() == TableStamp;
    }
    // Works the places out from Cursor's field lists (stamping them).
    void Make(TVDBCursor& Cursor);

private:
    // The visible fields' places, then the table fields'.
    std::vector<TVDBFieldReadPlace> Places;
    uint32_t VisibleCount = 0;
    uint32_t TableCount = 0;
    // Made from no list: a stamp no list shows (a list's CurrentStamp is 0
    // until one is taken, then counts up from 1).
    static constexpr uint64_t NoList = UINT64_MAX;
    uint64_t VisibleStamp = NoList;
    uint64_t TableStamp = NoList;
};
