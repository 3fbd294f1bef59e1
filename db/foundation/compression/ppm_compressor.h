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
uint32_t PpmInfoWord(int32_t maxOrder, int32_t memoryMiB);

// Compresses InSize bytes into OutBuf. Returns the bytes written (info word
// and flush included), or 0 when the model memory cannot be had or the coded
// data would not fit OutCapacity.
int32_t PpmEncodeBuffer(const uint8_t* inBuf, int32_t inSize, uint8_t* outBuf, int32_t outCapacity,
                        int32_t maxOrder, int32_t memoryMiB, int32_t* restarts = nullptr);

// Expands a compressed buffer into OutBuf. Returns the bytes decoded, or 0 when
// the info word does not name variant G, the model memory cannot be had, or
// the data would decode to more than OutCapacity bytes.
int32_t PpmDecodeBuffer(const uint8_t* inBuf, int32_t inSize, uint8_t* outBuf, int32_t outCapacity);
