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
//   void DecipherRunXoredBackward(const uint8_t* in, const uint8_t* x, uint8_t* out, size_t bytes);
//                                                          the same from the last block back,
//                                                          so x may be in - Size
// in and out may be the same buffer; x is never out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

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
inline void XorChunks(const uint8_t* A, const uint8_t* b, uint8_t* Dest) {
    for (int32_t K = 0; K < N; K += static_cast<int32_t>(sizeof(TChunk))) {
        TChunk X, Y;
        std::memcpy(&X, A + K, sizeof X);
        std::memcpy(&Y, b + K, sizeof Y);
        X ^= Y;
        std::memcpy(Dest + K, &X, sizeof X);
    }
}

template <int32_t N>
inline void Xor(const uint8_t* A, const uint8_t* b, uint8_t* Dest) {
    using TWide = uint64_t __attribute__((vector_size(16)));
    if constexpr (N % 16 == 0)
        XorChunks<N, TWide>(A, b, Dest);
    else
        XorChunks<N, uint64_t>(A, b, Dest);
}

inline void XorBytes(const uint8_t* A, const uint8_t* b, int32_t size, uint8_t* Dest) {
    for (int32_t K = 0; K < size; ++K) Dest[K] = A[K] ^ b[K];
}

// Feedback moves one byte to the front and Value comes in at the end.
template <int32_t N>
inline void ShiftIn(uint8_t* Feedback, uint8_t Value) {
    uint8_t Shifted[N];
    std::memcpy(Shifted, Feedback + 1, N - 1);
    Shifted[N - 1] = Value;
    std::memcpy(Feedback, Shifted, N);
}

// Bytes deciphered per library call: a whole page, whose scratch run of
// feedback still sits in the first-level cache.
inline constexpr int32_t RunBytes = 4096;

// Writes the feedback before each block of Cipher (Bytes, whole blocks of N)
// into Before and leaves F as the feedback after them: F := F xor C per
// block. Four blocks go at a time, their running xor made apart from F, so
// the chain through F is a quarter as long as the blocks.
template <int32_t N, typename TWord>
inline void FeedbackRun(const uint8_t* Cipher, uint8_t* Before, int32_t Bytes, TWord& F) {
    int32_t K = 0;
    for (; K + 4 * N <= Bytes; K += 4 * N) {
        TWord C0, C1, C2, C3;
        std::memcpy(&C0, Cipher + K, N);
        std::memcpy(&C1, Cipher + K + N, N);
        std::memcpy(&C2, Cipher + K + 2 * N, N);
        std::memcpy(&C3, Cipher + K + 3 * N, N);
        const TWord S2 = C0 ^ C1, S3 = S2 ^ C2, S4 = S3 ^ C3;
        const TWord F1 = F ^ C0, F2 = F ^ S2, F3 = F ^ S3;
        std::memcpy(Before + K, &F, N);
        std::memcpy(Before + K + N, &F1, N);
        std::memcpy(Before + K + 2 * N, &F2, N);
        std::memcpy(Before + K + 3 * N, &F3, N);
        F ^= S4;
    }
    for (; K < Bytes; K += N) {
        TWord C;
        std::memcpy(&C, Cipher + K, N);
        std::memcpy(Before + K, &F, N);
        F ^= C;
    }
}

// Deciphers blocks of mode 0 a run at a time: the feedback before each
// block goes into a scratch run first (from the cipher text, before an
// in-place decipher overwrites it), then the library deciphers and xors the
// whole run in one call.
template <class TAlgorithm>
void DecipherFeedbackChain(TAlgorithm& Algorithm, const uint8_t* Source, uint8_t* Dest,
                           int32_t Bytes, uint8_t* F) {
    constexpr int32_t N = TAlgorithm::Size;
    constexpr int32_t Run = (RunBytes / N) * N;
    alignas(16) uint8_t Before[Run];
    // The feedback stays in registers while the run is prepared: one
    // register for the 8- and 16-byte blocks, words for the 24-byte one.
    if constexpr (N == 8 || N == 16) {
        using TWord = std::conditional_t<N == 16, uint64_t __attribute__((vector_size(16))), uint64_t>;
        TWord Feedback;
        std::memcpy(&Feedback, F, N);
        for (int32_t Done = 0; Done < Bytes; Done += Run) {
            const int32_t Length = Bytes - Done < Run ? Bytes - Done : Run;
            FeedbackRun<N>(Source + Done, Before, Length, Feedback);
            Algorithm.DecipherRunXored(Source + Done, Before, Dest + Done, static_cast<size_t>(Length));
        }
        std::memcpy(F, &Feedback, N);
    } else {
        uint64_t Feedback[N / 8];
        std::memcpy(Feedback, F, N);
        for (int32_t Done = 0; Done < Bytes; Done += Run) {
            const int32_t Length = Bytes - Done < Run ? Bytes - Done : Run;
            for (int32_t K = 0; K < Length; K += N) {
                std::memcpy(Before + K, Feedback, N);
                uint64_t C[N / 8];
                std::memcpy(C, Source + Done + K, N);
                for (int32_t W = 0; W < N / 8; ++W) Feedback[W] ^= C[W];
            }
            Algorithm.DecipherRunXored(Source + Done, Before, Dest + Done, static_cast<size_t>(Length));
        }
        std::memcpy(F, Feedback, N);
    }
}

// Deciphers blocks of mode 1 as the library's own CBC does: a block's
// feedback is the cipher block before it, read where it stands, so one call
// takes every block but the first, from the last one back (an in-place
// decipher has not yet overwritten the block a later one is xored with),
// and no scratch run is written.
template <class TAlgorithm>
void DecipherCipherChain(TAlgorithm& Algorithm, const uint8_t* Source, uint8_t* Dest,
                         int32_t Bytes, uint8_t* F) {
    constexpr int32_t N = TAlgorithm::Size;
    if (Bytes <= 0) return;
    uint8_t Last[N];
    std::memcpy(Last, Source + Bytes - N, N);
    if (Bytes > N) {
        Algorithm.DecipherRunXoredBackward(Source + N, Source, Dest + N,
                                           static_cast<size_t>(Bytes - N));
    }
    Algorithm.DecipherRunXored(Source, F, Dest, N);
    std::memcpy(F, Last, N);
}

// Runs Mode over Size bytes. F is the feedback and B the work block of the
// cipher (BufSize bytes each); both advance exactly as TCipher documents,
// including B, whose bytes pad a short ECB tail.
template <class TAlgorithm>
void RunChainingMode(TAlgorithm& Algorithm, uint8_t Mode, bool encipher, const uint8_t* source,
                     uint8_t* dest, int32_t size, uint8_t* F, uint8_t* B) {
    constexpr int32_t N = TAlgorithm::Size;
    const int32_t whole = size / N * N;

    // The tail of the block modes: B := E(F), data xor B, F := B xor F.
    auto Tail = [&](bool Writes) {
        if (whole == size) return;
        Algorithm.Encipher(F, B);
        if (Writes) XorBytes(source + whole, B, size - whole, dest + whole);
        Xor<N>(B, F, F);
    };

    switch (Mode) {
        case cmCTS:
        case cmCBC:
            if (!encipher) {
                if (Mode == cmCTS)
                    DecipherFeedbackChain(Algorithm, source, dest, whole, F);
                else
                    DecipherCipherChain(Algorithm, source, dest, whole, F);
            } else {
                for (int32_t I = 0; I < whole; I += N) {
                    Algorithm.EncipherXored(source + I, F, dest + I);
                    if (Mode == cmCTS)
                        Xor<N>(dest + I, F, F);
                    else
                        std::memcpy(F, dest + I, N);
                }
            }
            Tail(true);
            break;
        case cmCFB:
            for (int32_t I = 0; I < size; ++I) {
                Algorithm.Encipher(F, B);
                const uint8_t In = source[I];
                const uint8_t Out = In ^ B[0];
                dest[I] = Out;
                ShiftIn<N>(F, encipher ? Out : In);
            }
            break;
        case cmOFB:
            for (int32_t I = 0; I < size; ++I) {
                Algorithm.Encipher(F, B);
                dest[I] = source[I] ^ B[0];
                ShiftIn<N>(F, B[0]);
            }
            break;
        case cmECB:
            if (whole > 0) {
                if (encipher)
                    Algorithm.EncipherRun(source, dest, static_cast<size_t>(whole));
                else
                    Algorithm.DecipherRun(source, dest, static_cast<size_t>(whole));
            }
            if (whole < size) {
                // Never used by the engine: a short tail is padded with the work
                // block's previous bytes and always run forwards.
                std::memcpy(B, source + whole, static_cast<size_t>(size - whole));
                Algorithm.Encipher(B, B);
                std::memcpy(dest + whole, B, static_cast<size_t>(size - whole));
            }
            break;
        case cmCTSMAC:
        case cmCBCMAC:
            for (int32_t I = 0; I < whole; I += N) {
                Algorithm.EncipherXored(source + I, F, B);
                if (Mode == cmCTSMAC)
                    Xor<N>(B, F, F);
                else
                    std::memcpy(F, B, N);
            }
            Tail(false);
            break;
        case cmCFBMAC:
            for (int32_t I = 0; I < size; ++I) {
                Algorithm.Encipher(F, B);
                ShiftIn<N>(F, source[I] ^ B[0]);
            }
            break;
        default:
            break;
    }
}

}  // namespace cipher_chaining
