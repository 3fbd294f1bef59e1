// One side of the engine benchmark: the same workloads over the
// measurement table, run by our engine or by SQLite.
//
// A side works on one database file at a time. The caller times each call;
// every call returns something computed from what it read, so the two
// sides can be checked against each other and nothing is optimised away.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TBenchSide {
public:
    virtual ~TBenchSide() = default;

    // A new database at Path (an old file is removed) holding the empty
    // measurement table, page size 4096, a cache of 1000 pages.
    virtual void Create(const std::string& Path) = 0;
    // The database Create made and Close closed, open again.
    virtual void Open(const std::string& Path) = 0;
    // Closes the database cleanly; FileSize then tells its size.
    virtual void Close() = 0;
    // Bytes of the closed database's files; -1 when it has none.
    virtual int64_t FileSize(const std::string& Path) = 0;

    // Rows MeasurementRow(First) .. (First + Count - 1), in one
    // transaction or each committed on its own (without a flush).
    virtual void Insert(int64_t First, int64_t Count, bool OneTransaction) = 0;
    // Reads the row of every key; answers the sum of their dates.
    virtual int64_t Lookup(const std::vector<int64_t>& Keys) = 0;
    // Reads the rows with keys From .. To in key order; answers their count.
    virtual int64_t RangeScan(int64_t From, int64_t To) = 0;
    // Reads every row in storage order; answers their count.
    virtual int64_t FullScan() = 0;
    // Adds 1 to the O2 of every row in one transaction; answers the rows
    // changed.
    virtual int64_t UpdateAll() = 0;

    // A table of BLOB values beside the measurement table: Count values of
    // Size bytes written in one transaction, then all read back (answers
    // the bytes read).
    virtual void WriteBlobs(int64_t Size, int64_t Count) = 0;
    virtual int64_t ReadBlobs() = 0;
};

// The BLOB value numbered Seed of Size bytes.
std::string BenchBlob(int64_t Seed, int64_t Size);
