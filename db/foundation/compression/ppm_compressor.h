// PPM compression, variant G (PPMII with its sub-allocator and carry-less
// range coder), as stored in BLOB blocks of database files.
//
// The output starts with a 4-byte little-endian info word (order - 1 in bits
// 0-3, memory MiB - 1 in bits 4-11, 6 for 'G' in bits 12-15) and carries its
// own end mark. Every call builds its model in its own memory block, so calls
// may run side by side.
#pragma once

#include <cstdint>

// The info word of a model order (2..16) and memory (1..256 MiB).
uint32_t PpmInfoWord(int32_t MaxOrder, int32_t MemoryMiB);

// Compresses InSize bytes into OutBuf. Returns the bytes written (info word
// and flush included), or 0 when the model memory cannot be had or the coded
// data would not fit OutCapacity.
int32_t PpmEncodeBuffer(const uint8_t* InBuf, int32_t InSize, uint8_t* OutBuf, int32_t OutCapacity,
                        int32_t MaxOrder, int32_t MemoryMiB, int32_t* Restarts = nullptr);

// Expands a compressed buffer into OutBuf. Returns the bytes decoded, or 0 when
// the info word does not name variant G, the model memory cannot be had, or
// the data would decode to more than OutCapacity bytes.
int32_t PpmDecodeBuffer(const uint8_t* InBuf, int32_t InSize, uint8_t* OutBuf, int32_t OutCapacity);
