// The reads of the storage engine's fuzz targets: a table of a handle walked
// in stored order and by each of its indexes, and its BLOB values read, each
// bounded. A walk that reads more than Bound records goes in a circle, a
// value read past 16 MiB has no end: both trap, as a sanitizer report does.
#pragma once

#include <cstdint>
#include <vector>

#include "db/foundation/errors/exception.h"
#include "db/storage/testing/disk_table_test_handle.h"

inline void FuzzWalkRecords(THandle& H, int64_t Bound) {
    int64_t Count = 0;
    H.Cursor->IndexObjectID = -1;
    H.Cursor->SetToBegin();
    while (H.Table->GetRecord(H.Cursor.get(), GetModeNext) == GetResultOK) {
        if (++Count > Bound) __builtin_trap();
    }
}

inline void FuzzWalkIndexes(THandle& H, int64_t Bound) {
    for (int32_t I = 0; I < H.Cursor->IndexDefs.GetCount(); ++I) {
        int64_t Count = 0;
        try {
            H.Cursor->SetIndexName(H.Cursor->IndexDefs.GetIndexDef(I).Name);
            H.Cursor->SetToBegin();
            while (H.Table->GetRecord(H.Cursor.get(), GetModeNext) == GetResultOK) {
                if (++Count > Bound) __builtin_trap();
            }
        } catch (const EVDBException&) {
            // A damaged index ends its walk with an error; the next one runs.
        }
        H.Cursor->IndexObjectID = -1;
    }
}

// Field FieldNo's BLOB value of every record, read to its end.
inline void FuzzReadBlobs(THandle& H, int64_t Bound, int32_t FieldNo = 1) {
    int64_t Count = 0;
    H.Cursor->IndexObjectID = -1;
    H.Cursor->SetToBegin();
    std::vector<char> Chunk(4096);
    while (H.Table->GetRecord(H.Cursor.get(), GetModeNext) == GetResultOK) {
        if (++Count > Bound) __builtin_trap();
        try {
            auto Stream = H.Table->OpenBlob(H.Cursor.get(), false, 1, FieldNo);
            Stream->SetPosition(0);
            int64_t Read = 0;
            for (int64_t Got = 1; Got > 0; Read += Got) {
                Got = Stream->Read(Chunk.data(), static_cast<int64_t>(Chunk.size()));
                if (Read > 16 * int64_t{1024} * 1024) __builtin_trap();
            }
        } catch (const EVDBException&) {
            // A damaged value is refused.
        }
        H.Table->ReleaseRecordBuffer(H.Cursor->RecordBuffer);
    }
}
