// The eight chaining modes of TCipher, written once over any block algorithm.
//
// A page is 256 AES blocks; reaching the algorithm through a virtual call per
// block cost more than the algorithm itself. RunChainingMode is instantiated
// per algorithm, so the block calls inline or go straight to the library, and
// the modes that allow it hand whole runs of blocks to the library's
// multi-block path (which pipelines AES-NI): deciphering modes 0 and 1, whose
// feedback before each block follows from the cipher text alone, and ECB.
// Enciphering chains one block into the next, so the library takes a run only
// through its own chaining forms (see EncipherRunXored and EncipherFolded).
//
// TAlgorithm provides:
//   static constexpr int32_t Size;                         block bytes, a multiple of 8
//   void Encipher(const uint8_t* in, uint8_t* out);        out := E(in)
//   void EncipherRunXored(const uint8_t* in, const uint8_t* x, uint8_t* out, size_t bytes);
//                                                          out[i] := E(in[i] xor x[i]), one
//                                                          block after the other, so x may be
//                                                          out - Size (the CBC chain)
//   void EncipherFolded(uint8_t* f, const uint8_t* in, size_t bytes);
//                                                          f := E(f xor in[i]) per block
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

// Bytes per library call where a run goes through a scratch run first: a
// whole page, whose scratch run still sits in the first-level cache.
inline constexpr int32_t RunBytes = 4096;

// One block held in registers. 16 bytes are one vector register, so a block
// moves as one load and store (see XorChunks); 8 bytes one word.
template <int32_t N>
struct TBlockWords {
    uint64_t W[N / 8];
    TBlockWords& operator^=(const TBlockWords& Other) {
        for (int32_t K = 0; K < N / 8; ++K) W[K] ^= Other.W[K];
        return *this;
    }
    friend TBlockWords operator^(TBlockWords A, const TBlockWords& B) { return A ^= B; }
};
template <int32_t N>
using TBlockWord = std::conditional_t<N == 16, uint64_t __attribute__((vector_size(16))),
                                      std::conditional_t<N == 8, uint64_t, TBlockWords<N>>>;

template <int32_t N>
inline TBlockWord<N> LoadBlock(const uint8_t* From) {
    TBlockWord<N> Word;
    static_assert(sizeof Word == N);
    std::memcpy(&Word, From, N);
    return Word;
}

template <int32_t N>
inline void StoreBlock(uint8_t* To, const TBlockWord<N>& Word) {
    std::memcpy(To, &Word, N);
}

// Enciphers blocks of mode 0: C := E(P xor F), then F := F xor C.
//
// The library chains blocks only as CBC does, xoring each block's input with
// the cipher block it has just stored. Since F before block i is F before
// block i-1 xor C(i-1), block i's input is P(i) xor F(i-1) xor C(i-1): with
// P(i) xor F(i-1) written over the block's place in Dest, the library's own
// CBC chain adds C(i-1). P(i) xor F(i-1) needs the cipher blocks up to i-2
// only, so two blocks go in each call: the library's dispatch is paid per
// two blocks, and the block just enciphered reaches the next one through the
// library's own xor, as in its CBC. The first block goes against F itself,
// as Dest holds no cipher block before it.
template <class TAlgorithm>
void EncipherFeedbackChain(TAlgorithm& Algorithm, const uint8_t* Source, uint8_t* Dest,
                           int32_t Bytes, uint8_t* F) {
    constexpr int32_t N = TAlgorithm::Size;
    if (Bytes <= 0) return;
    TBlockWord<N> Before = LoadBlock<N>(F);  // F before the block before block I
    Algorithm.EncipherRunXored(Source, F, Dest, N);
    int32_t I = N;
    for (; I + N < Bytes; I += 2 * N) {
        const TBlockWord<N> First = LoadBlock<N>(Source + I) ^ Before;
        const TBlockWord<N> Feedback = Before ^ LoadBlock<N>(Dest + I - N);
        const TBlockWord<N> Second = LoadBlock<N>(Source + I + N) ^ Feedback;
        StoreBlock<N>(Dest + I, First);
        StoreBlock<N>(Dest + I + N, Second);
        Algorithm.EncipherRunXored(Dest + I, Dest + I - N, Dest + I, 2 * N);
        Before = Feedback ^ LoadBlock<N>(Dest + I);
    }
    if (I < Bytes) {
        StoreBlock<N>(Dest + I, LoadBlock<N>(Source + I) ^ Before);
        Before ^= LoadBlock<N>(Dest + I - N);
        Algorithm.EncipherRunXored(Dest + I, Dest + I - N, Dest + I, N);
    }
    StoreBlock<N>(F, Before ^ LoadBlock<N>(Dest + Bytes - N));
}

// Writes the feedback before each block of Cipher (Bytes, whole blocks of N)
// into Before and leaves F as the feedback after them: F := F xor C per
// block. Eight blocks go at a time, their running xor made apart from F, so
// F waits on one xor per eight blocks: xored block by block, each xor waits
// for the one before it, which took two and a half times as long.
template <int32_t N>
inline void FeedbackRun(const uint8_t* Cipher, uint8_t* Before, int32_t Bytes, TBlockWord<N>& F) {
    int32_t K = 0;
    for (; K + 8 * N <= Bytes; K += 8 * N) {
        TBlockWord<N> Group = LoadBlock<N>(Cipher + K);
        StoreBlock<N>(Before + K, F);
#pragma GCC unroll 8
        for (int32_t B = N; B < 8 * N; B += N) {
            StoreBlock<N>(Before + K + B, F ^ Group);
            Group ^= LoadBlock<N>(Cipher + K + B);
        }
        F ^= Group;
    }
    for (; K < Bytes; K += N) {
        StoreBlock<N>(Before + K, F);
        F ^= LoadBlock<N>(Cipher + K);
    }
}

// The same for 16-byte blocks, F in and out through memory. Built twice and
// chosen when the program loads: with AVX the xor reads its block straight
// from memory at any alignment (a page's data starts 8 bytes off), one
// instruction a block less.
void FeedbackRun16(const uint8_t* Cipher, uint8_t* Before, int32_t Bytes, uint8_t* F);

template <int32_t N>
inline void FeedbackRunAt(const uint8_t* Cipher, uint8_t* Before, int32_t Bytes, uint8_t* F) {
    if constexpr (N == 16) {
        FeedbackRun16(Cipher, Before, Bytes, F);
    } else {
        TBlockWord<N> Feedback = LoadBlock<N>(F);
        FeedbackRun<N>(Cipher, Before, Bytes, Feedback);
        StoreBlock<N>(F, Feedback);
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
    for (int32_t Done = 0; Done < Bytes; Done += Run) {
        const int32_t Length = Bytes - Done < Run ? Bytes - Done : Run;
        FeedbackRunAt<N>(Source + Done, Before, Length, F);
        Algorithm.DecipherRunXored(Source + Done, Before, Dest + Done, static_cast<size_t>(Length));
    }
}

// The MAC over mode 0: the cipher blocks go into a scratch run, which the
// chain reads back; B is left as the last of them.
template <class TAlgorithm>
void FeedbackMac(TAlgorithm& Algorithm, const uint8_t* Source, int32_t Bytes, uint8_t* F,
                 uint8_t* B) {
    constexpr int32_t N = TAlgorithm::Size;
    constexpr int32_t Run = (RunBytes / N) * N;
    alignas(16) uint8_t Cipher[Run];
    for (int32_t Done = 0; Done < Bytes; Done += Run) {
        const int32_t Length = Bytes - Done < Run ? Bytes - Done : Run;
        EncipherFeedbackChain(Algorithm, Source + Done, Cipher, Length, F);
        if (Done + Length == Bytes) std::memcpy(B, Cipher + Length - N, N);
    }
}

// Enciphers blocks of mode 1 in one library call, as its own CBC does: the
// first block against F, every later one against the cipher block before it.
template <class TAlgorithm>
void EncipherCipherChain(TAlgorithm& Algorithm, const uint8_t* Source, uint8_t* Dest, int32_t Bytes,
                         uint8_t* F) {
    constexpr int32_t N = TAlgorithm::Size;
    if (Bytes <= 0) return;
    Algorithm.EncipherRunXored(Source, F, Dest, N);
    if (Bytes > N) {
        Algorithm.EncipherRunXored(Source + N, Dest, Dest + N, static_cast<size_t>(Bytes - N));
    }
    std::memcpy(F, Dest + Bytes - N, N);
}

// Deciphers blocks of mode 1 as the library's own CBC does: a block's
// feedback is the cipher block before it, read where it stands, so one call
// takes every block but the first, from the last one back (an in-place
// decipher has not yet overwritten the block a later one is xored with),
// and no scratch run is written.
template <class TAlgorithm>
void DecipherCipherChain(TAlgorithm& Algorithm, const uint8_t* Source, uint8_t* Dest, int32_t Bytes,
                         uint8_t* F) {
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
                if (Mode == cmCTS)
                    EncipherFeedbackChain(Algorithm, source, dest, whole, F);
                else
                    EncipherCipherChain(Algorithm, source, dest, whole, F);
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
            FeedbackMac(Algorithm, source, whole, F, B);
            Tail(false);
            break;
        case cmCBCMAC:
            // The library's own CBC-MAC: F := E(F xor P) block after block in
            // one call; B ends as the last cipher block, which F then is.
            if (whole > 0) {
                Algorithm.EncipherFolded(F, source, static_cast<size_t>(whole));
                std::memcpy(B, F, N);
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
