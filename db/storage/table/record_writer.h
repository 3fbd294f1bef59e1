// TVDBRecordWriter: fills a record of a table's record size where the
// table keeps it, for an append that makes the record in place instead of
// copying it from a record buffer (TVDBTableData::AppendInPlace). It runs
// under the table's lock, so it must not raise and must not reach any
// table.
#pragma once

using TVDBRecordWriter = void (*)(void* Context, unsigned char* Record) noexcept;
