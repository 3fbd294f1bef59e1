// TVDBRecordKeyRef: the keys of a record index, built from the indexed
// fields of a record image and compared column by column through the
// engine's value comparison.
//
// A key column is a null flag byte and the field's value bytes. A column
// whose field is longer than the index keeps (MaxIndexedSize) stores only
// that many leading bytes and two zero bytes: entries that agree on such a
// prefix are ordered by reading their records' full values. Whether the
// searched prefix was cut is told by putting a 0x01 character right after
// it and comparing again: a value that ended inside the prefix never sees
// the character, a cut one sorts after the stored prefix. This relies on
// the engine collation never ignoring control characters.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "db/storage/btree/key_ref.h"

// Reads the record RecordID into RecordBuffer for the session; false when
// the record cannot be read.
using TRecordReader =
    std::function<bool(int32_t SessionID, const uint8_t* RecordID, uint8_t* RecordBuffer)>;

class TVDBRecordKeyRef : public TVDBBTreeKeyRef {
public:
    void SetColumnCount(int32_t Count) override;
    int32_t CompareKeys(uint8_t* Key1, const uint8_t* Key2, const uint8_t* RecordID1,
                        const uint8_t* RecordID2, int32_t SessionID, bool ResolvePrefix) override;
    int32_t CompareKeysFrom(int32_t FirstColumn, uint8_t* Key1, const uint8_t* Key2,
                            const uint8_t* RecordID1, const uint8_t* RecordID2, int32_t SessionID,
                            bool ResolvePrefix) override;
    int32_t CompareFullKeys(const uint8_t* FullKey1, const uint8_t* FullKey2) override;
    const TVDBKeyColumn* LeadingWholeNumberColumn() const override;
    const TVDBKeyColumn* LeadingAnsiTextColumn(int32_t& Length) const override;
    const TVDBKeyColumn* SecondWholeNumber32Column() const override;

    // Forgets every column; then AddColumn appends them in index order.
    void ClearColumns();
    // A column over field FieldNo, whose value lies at BufferOffset in
    // BufferSize bytes of a record buffer. A MaxIndexedSize below
    // BufferSize makes it a prefix column.
    void AddColumn(uint32_t FieldNo, int32_t BufferOffset, int32_t BufferSize, uint8_t AdvancedType,
                   int32_t MaxIndexedSize, bool Descending, bool CaseInsensitive);

    // The stored key of a record image; the image becomes CurrentRecord.
    void BuildKey(const uint8_t* RecordBuffer, uint8_t* Key);
    void BuildFullKey(const uint8_t* RecordBuffer, uint8_t* FullKey) const;
    // 20170 when the record cannot be read.
    void BuildFullKeyOfRecord(const uint8_t* RecordID, uint8_t* FullKey, int32_t SessionID);
    // With Partial, string columns compare only as many characters as
    // RecordBuffer's value has; without, whole values.
    void SetCompareLengths(const uint8_t* RecordBuffer, bool Partial);

    // The image the last key was built from: the searched side's full
    // values when a prefix tie is settled without its record ID.
    const uint8_t* CurrentRecord = nullptr;
    TRecordReader ReadRecord;
    int32_t RecordBufferSize = 0;
    std::vector<int32_t> CompareLengths;

private:
    int32_t CompareColumnsFrom(int32_t FirstColumn, uint8_t* Key1, const uint8_t* Key2,
                               const uint8_t* RecordID1, const uint8_t* RecordID2,
                               int32_t SessionID, bool ResolvePrefix);
    // One column's values: Length in characters, -1 for the whole value,
    // never read past ValueBytes.
    static int32_t CompareColumn(const TVDBKeyColumn& Column, const uint8_t* Value1,
                                 const uint8_t* Value2, bool Null1, bool Null2, int32_t Length,
                                 int32_t ValueBytes);
};
