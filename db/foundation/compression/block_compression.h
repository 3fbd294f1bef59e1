// Block compression of BLOB blocks and internal files, and the format's CRC-32.
//
// Algorithms: 0 none, 1 zlib (mode = level), 2 bzip2 (mode = block size in
// 100000 bytes), 3 PPM variant G (mode picks order and model memory). The
// dispatch routines never raise: they answer false and the caller reports
// the failure with its own code. Output buffers come from the C heap
// (std::malloc); the caller releases them with std::free.
#pragma once

#include <cstdint>
#include <string_view>

enum TCompressionAlgorithm : uint8_t {
    caNone = 0,
    caZlib = 1,
    caBzip = 2,
    caPpm = 3,
};

// "NONE", "ZLIB", "BZIP", "PPM" in any case; 0 for any other name.
uint8_t StrToCompressionAlgorithm(std::string_view Name);

// PPM model order and model memory (MiB) of a compression mode 1..9.
int32_t PpmModelOrder(uint8_t Mode);
int32_t PpmModelMemoryMiB(uint8_t Mode);

// On true, OutBuf holds OutSize compressed bytes. False for algorithm 0, an
// unknown algorithm, InSize 0 or any failure of the coder.
bool CompressBuffer(uint8_t Algorithm, uint8_t Mode, const void* InBuf, int32_t& OutSize,
                    void*& OutBuf, int32_t InSize);

// On entry OutSize is the expected plain size, which also bounds the output:
// a damaged block can neither loop nor grow memory beyond it. On true, OutBuf
// holds OutSize plain bytes (at most the expected size).
bool DecompressBuffer(uint8_t Algorithm, const void* InBuf, int32_t InSize, int32_t& OutSize,
                      void*& OutBuf);

// Feeds Size bytes into a running CRC-32 (reflected 0xEDB88320, no inversion
// inside: callers choose the start value and any final inversion). A null
// buffer or Size <= 0 returns CRC unchanged.
uint32_t CRC32(uint32_t Crc, const void* Buffer, int32_t Size);
