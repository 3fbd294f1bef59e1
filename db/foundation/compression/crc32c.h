// CRC-32C (Castagnoli): a checksum of bytes this program writes and reads
// back itself, where its speed counts: every record of the page journal
// checks a whole page at each commit, and the processor's CRC32 instruction
// does that several times faster than a table. A processor without it gets
// the same values from a table.
//
// Chained as zlib's crc32: CRC32C(CRC32C(0, A), B) is the checksum of A
// followed by B.
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t CRC32C(uint32_t Crc, const void* Data, size_t Size);
// The table's answer, whatever the processor has (tests compare the two).
uint32_t CRC32CByTable(uint32_t Crc, const void* Data, size_t Size);
