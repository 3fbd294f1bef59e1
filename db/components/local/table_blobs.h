// A table's BLOB operations whatever kind of table it is.
//
// Each kind of table (memory, temporary, database file) keeps BLOB values
// its own way and offers its own operations for them; the cursor reaches
// them here, by the kind of the table it has open.
#pragma once

#include <cstdint>
#include <memory>

#include "db/storage/table/blob_stream.h"

class TVDBCursor;
class TVDBTableData;

std::unique_ptr<TVDBTableBlobStream> OpenTableBlob(TVDBTableData& Table, TVDBCursor* Cursor,
                                                   bool IsInsert, uint8_t Mode, int32_t FieldNo);
void SaveTableBlobStream(TVDBTableData& Table, TVDBCursor* Cursor, int32_t FieldNo,
                         TVDBTableBlobStream& Stream);
// Data (nil for a Null value) goes back through FreeTableBlobData with the
// same buffer and field.
void GetTableBlobData(TVDBTableData& Table, int32_t SessionID, int32_t FieldNo, const void*& Data,
                      TVDBBlobDescriptor& Descriptor, void* RecordBuffer);
void SetTableBlobData(TVDBTableData& Table, int32_t SessionID, int32_t FieldNo, const void* Data,
                      const TVDBBlobDescriptor& Descriptor, void* RecordBuffer);
void FreeTableBlobData(TVDBTableData& Table, const void*& Data, void* RecordBuffer,
                       int32_t FieldNo);
// An edit that is not posted: the BLOB values it made and no stored record
// holds are given back (memory tables; the others keep none).
void CancelTableRecordBlobs(TVDBTableData& Table, TVDBCursor* Cursor);
bool IsTemporaryTable(const TVDBTableData& Table);
