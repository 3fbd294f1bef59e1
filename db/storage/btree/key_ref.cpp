// The key reference base, payload order and the page-number key.
#include "db/storage/btree/key_ref.h"

#include "db/foundation/streams/endian.h"
#include "db/foundation/values/data_types.h"

namespace {

// Orders leaf payloads and page-number keys by their decoded integer values, with OrderOf reducing
// each comparison to -1, 0 or 1.
template <class T>
int32_t OrderOf(T A, T B) {
    return A < B ? -1 : (A > B ? 1 : 0);
}

}  // namespace

void TVDBBTreeKeyRef::SetColumnCount(int32_t Count) {
    Columns.resize(static_cast<size_t>(Count < 0 ? 0 : Count));
}

int32_t ComparePayloads(const uint8_t* A, const uint8_t* B, int32_t Size) {
    // Size alone selects the record ID order. Plain byte order would be wrong for little-endian
    // numbers: page 256 starts with byte 0 and would sort before page 1.
    if (Size == BTreeRecordIDSize) {
        const int32_t ByPage = OrderOf(LoadInt32(A), LoadInt32(B));
        return ByPage != 0 ? ByPage : OrderOf(LoadUInt16(A + 4), LoadUInt16(B + 4));
    }
    for (int32_t I = 0; I < Size; ++I) {
        if (A[I] != B[I]) return A[I] < B[I] ? -1 : 1;
    }
    return 0;
}

TVDBPageKeyRef::TVDBPageKeyRef() {
    TVDBKeyColumn Column;
    Column.KeyColumnSize = 4;
    Column.FullColumnSize = 4;
    Column.DataType = adtInteger;
    Columns.push_back(Column);
    ColumnCount = 1;
    KeySize = 4;
    FullKeySize = 4;
    PayloadSize = 2;
}

// The page number alone decides, so record IDs, session and prefix flag are ignored and Key1 is
// never changed.
int32_t TVDBPageKeyRef::CompareKeys(uint8_t* Key1, const uint8_t* Key2, const uint8_t*,
                                    const uint8_t*, int32_t, bool) {
    return OrderOf(LoadInt32(Key1), LoadInt32(Key2));
}

int32_t TVDBPageKeyRef::CompareFullKeys(const uint8_t* FullKey1, const uint8_t* FullKey2) {
    return OrderOf(LoadInt32(FullKey1), LoadInt32(FullKey2));
}
