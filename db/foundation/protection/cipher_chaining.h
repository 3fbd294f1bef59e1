// The eight chaining modes of TCipher, written once over any block algorithm.
//
// A page is 256 AES blocks; reaching the algorithm through a virtual call per
// block cost more than the algorithm itself. RunChainingMode is instantiated
// per algorithm, so the block calls inline or go straight to the library, and
// the modes that allow it hand whole runs of blocks to the library's
// multi-block path (which pipelines AES-NI): deciphering modes 0 and 1, whose
// feedback before each block follows from the cipher text alone, and ECB.
//
// TAlgorithm provides:
//   static constexpr int32_t Size;                         block bytes, a multiple of 8
//   void Encipher(const uint8_t* in, uint8_t* out);        out := E(in)
//   void EncipherXored(const uint8_t* in, const uint8_t* x, uint8_t* out);
//                                                          out := E(in xor x)
//   void EncipherRun(const uint8_t* in, uint8_t* out, size_t bytes);    ECB
//   void DecipherRun(const uint8_t* in, uint8_t* out, size_t bytes);    ECB
//   void DecipherRunXored(const uint8_t* in, const uint8_t* x, uint8_t* out, size_t bytes);
//                                                          out[i] := D(in[i]) xor x[i]
// in and out may be the same buffer; x never is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "db/foundation/protection/ciphers.h"

namespace cipher_chaining {

// Dest := A xor B over N bytes (N a multiple of 8); Dest may be A or B.
//
// A 16-byte block moves as one 16-byte load and store: the chaining modes
// xor the block the library has just stored and hand the feedback straight
// back to it, and a load that spans two smaller stores cannot be forwarded
// from them, which stalls each block of a chain until the stores reach the
// cache.
template <int32_t N, typename TChunk>
inline void XorChunks(const uint8_t* a, const uint8_t* b, uint8_t* dest) {
    for (int32_t k = 0; k < N; k += static_cast<int32_t>(sizeof(TChunk))) {
        TChunk x, y;
        std::memcpy(&x, a + k, sizeof x);
        std::memcpy(&y, b + k, sizeof y);
        x ^= y;
        std::memcpy(dest + k, &x, sizeof x);
    }
}

template <int32_t N>
inline void Xor(const uint8_t* a, const uint8_t* b, uint8_t* dest) {
    using TWide = uint64_t __attribute__((vector_size(16)));
    if constexpr (N % 16 == 0)
        XorChunks<N, TWide>(a, b, dest);
    else
        XorChunks<N, uint64_t>(a, b, dest);
}

inline void XorBytes(const uint8_t* a, const uint8_t* b, int32_t size, uint8_t* dest) {
    for (int32_t k = 0; k < size; ++k) dest[k] = a[k] ^ b[k];
}

// Feedback moves one byte to the front and Value comes in at the end.
template <int32_t N>
inline void ShiftIn(uint8_t* feedback, uint8_t value) {
    uint8_t shifted[N];
    std::memcpy(shifted, feedback + 1, N - 1);
    shifted[N - 1] = value;
    std::memcpy(feedback, shifted, N);
}

// Bytes deciphered per library call: a whole page, whose scratch run of
// feedback still sits in the first-level cache.
inline constexpr int32_t RunBytes = 4096;

// Deciphers blocks of modes 0 and 1 a run at a time: the feedback before
// each block goes into a scratch run first (from the cipher text, before an
// in-place decipher overwrites it), then the library deciphers and xors the
// whole run in one call.
template <class TAlgorithm>
void DecipherChained(TAlgorithm& algorithm, bool xorFeedback, const uint8_t* source, uint8_t* dest,
                     int32_t bytes, uint8_t* F) {
    constexpr int32_t N = TAlgorithm::Size;
    constexpr int32_t Run = (RunBytes / N) * N;
    alignas(16) uint8_t before[Run];
    // The feedback stays in registers while the run is prepared.
    uint64_t f[N / 8];
    std::memcpy(f, F, N);
    for (int32_t done = 0; done < bytes; done += Run) {
        const int32_t length = bytes - done < Run ? bytes - done : Run;
        for (int32_t k = 0; k < length; k += N) {
            std::memcpy(before + k, f, N);
            uint64_t c[N / 8];
            std::memcpy(c, source + done + k, N);
            for (int32_t w = 0; w < N / 8; ++w) f[w] = xorFeedback ? f[w] ^ c[w] : c[w];
        }
        algorithm.DecipherRunXored(source + done, before, dest + done, static_cast<size_t>(length));
    }
    std::memcpy(F, f, N);
}

// Runs Mode over Size bytes. F is the feedback and B the work block of the
// cipher (BufSize bytes each); both advance exactly as TCipher documents,
// including B, whose bytes pad a short ECB tail.
template <class TAlgorithm>
void RunChainingMode(TAlgorithm& algorithm, uint8_t mode, bool encipher, const uint8_t* source,
                     uint8_t* dest, int32_t size, uint8_t* F, uint8_t* B) {
    constexpr int32_t N = TAlgorithm::Size;
    const int32_t whole = size / N * N;

    // The tail of the block modes: B := E(F), data xor B, F := B xor F.
    auto tail = [&](bool writes) {
        if (whole == size) return;
        algorithm.Encipher(F, B);
        if (writes) XorBytes(source + whole, B, size - whole, dest + whole);
        Xor<N>(B, F, F);
    };

    switch (mode) {
        case cmCTS:
        case cmCBC:
            if (!encipher) {
                DecipherChained(algorithm, mode == cmCTS, source, dest, whole, F);
            } else {
                for (int32_t i = 0; i < whole; i += N) {
                    algorithm.EncipherXored(source + i, F, dest + i);
                    if (mode == cmCTS)
                        Xor<N>(dest + i, F, F);
                    else
                        std::memcpy(F, dest + i, N);
                }
            }
            tail(true);
            break;
        case cmCFB:
            for (int32_t i = 0; i < size; ++i) {
                algorithm.Encipher(F, B);
                const uint8_t in = source[i];
                const uint8_t out = in ^ B[0];
                dest[i] = out;
                ShiftIn<N>(F, encipher ? out : in);
            }
            break;
        case cmOFB:
            for (int32_t i = 0; i < size; ++i) {
                algorithm.Encipher(F, B);
                dest[i] = source[i] ^ B[0];
                ShiftIn<N>(F, B[0]);
            }
            break;
        case cmECB:
            if (whole > 0) {
                if (encipher)
                    algorithm.EncipherRun(source, dest, static_cast<size_t>(whole));
                else
                    algorithm.DecipherRun(source, dest, static_cast<size_t>(whole));
            }
            if (whole < size) {
                // Never used by the engine: a short tail is padded with the work
                // block's previous bytes and always run forwards.
                std::memcpy(B, source + whole, static_cast<size_t>(size - whole));
                algorithm.Encipher(B, B);
                std::memcpy(dest + whole, B, static_cast<size_t>(size - whole));
            }
            break;
        case cmCTSMAC:
        case cmCBCMAC:
            for (int32_t i = 0; i < whole; i += N) {
                algorithm.EncipherXored(source + i, F, B);
                if (mode == cmCTSMAC)
                    Xor<N>(B, F, F);
                else
                    std::memcpy(F, B, N);
            }
            tail(false);
            break;
        case cmCFBMAC:
            for (int32_t i = 0; i < size; ++i) {
                algorithm.Encipher(F, B);
                ShiftIn<N>(F, source[i] ^ B[0]);
            }
            break;
        default:
            break;
    }
}

}  // namespace cipher_chaining
