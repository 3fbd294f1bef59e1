// The hashes that turn a database password into a cipher key.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include "db/foundation/protection/hashes.h"

#include <cryptopp/md4.h>
#include <cryptopp/ripemd.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Computes MD4, RIPEMD-128 and RIPEMD-256 digests and lets a hash serve as a step in a protection
// chain. The three share the buffering, padding and byte order of THash_MD4 and differ in their
// starting words and block function. A digest runs through StartDigest, UpdateDigest in pieces of
// any length, FinishDigest and then GetDigest. In a chain the running digest doubles as state: it
// collects a MAC, replaces data by its hash, or feeds a key stream.
void LoadWords(const uint8_t* Block, uint32_t* Words) {
    for (int I = 0; I < 16; ++I) {
        Words[I] = static_cast<uint32_t>(Block[4 * I]) |
                   static_cast<uint32_t>(Block[4 * I + 1]) << 8 |
                   static_cast<uint32_t>(Block[4 * I + 2]) << 16 |
                   static_cast<uint32_t>(Block[4 * I + 3]) << 24;
    }
}

}  // namespace

// ---- THash in protection chains ------------------------------------------------

void THash::StartCoding(TPAction Action) {
    StartDigest();
    // For a wipe the starting state is first passed through RndXORBuffer with a time seed, so the
    // overwriting bytes do not follow from the fixed initial words alone.
    if (Action == paWipe && GetDigestSize() > 0) {
        std::string Noise(reinterpret_cast<const char*>(GetDigest()), GetDigestSize());
        RndXORBuffer(RndTimeSeed(), reinterpret_cast<uint8_t*>(Noise.data()), GetDigestSize());
        SetDigestBytes(reinterpret_cast<const uint8_t*>(Noise.data()));
    }
    TProtection::StartCoding(Action);
}

void THash::FinishCoding(TPAction Action) {
    TProtection::FinishCoding(Action);
    // A MAC has to stay readable after the run, so it is completed here; for other actions the
    // state is reset.
    if (Action == paCalcMAC) {
        FinishDigest();
    } else {
        StartDigest();
    }
}

void THash::TransformChunk(uint8_t* buffer, int32_t Size, TPAction Action) {
    // The inherited step comes first except when decoding, where it comes last, so that steps are
    // undone in reverse order.
    if (Action != paDecode) TProtection::TransformChunk(buffer, Size, Action);
    const int32_t DigestSize = GetDigestSize();
    if (IsActionEnabled(Action) && buffer != nullptr && DigestSize > 0) {
        if (Action == paCalcMAC) {
            UpdateDigest(buffer, Size);
        } else {
            for (int32_t Done = 0; Done < Size; Done += DigestSize) {
                int32_t N = std::min(DigestSize, Size - Done);
                if (Action == paScramble || Action == paWipe) {
                    UpdateDigest(buffer + Done, N);
                    FinishDigest();
                    std::memcpy(buffer + Done, GetDigest(), N);
                } else {
                    // A key stream: the digest of the previous digest.
                    uint8_t Previous[40];
                    std::memcpy(Previous, GetDigest(), DigestSize);
                    UpdateDigest(Previous, DigestSize);
                    FinishDigest();
                    // The stream depends on the earlier digests and not on the data, so the same
                    // XOR encodes and decodes. Each call begins with a new digest, so chunks that
                    // are not multiples of DigestSize must be cut at the same places both ways.
                    XORBuffers(buffer + Done, GetDigest(), N, buffer + Done);
                }
            }
        }
    }
    if (Action == paDecode) TProtection::TransformChunk(buffer, Size, Action);
}

// ---- MD4 framework -----------------------------------------------------------

THash_MD4::THash_MD4() {
    // While this constructor runs, virtual calls stop at this class, so the longer state of a
    // derived hash is set only by a later StartDigest.
    StartDigest();
}

THash_MD4::~THash_MD4() {
    // Key material must not linger in freed memory.
    volatile uint8_t* Bytes = DigestBytes;
    // Writes through a volatile pointer must be carried out, while a plain memset of a dying
    // object may be optimised away.
    for (size_t I = 0; I < sizeof(DigestBytes); ++I) Bytes[I] = 0;
    volatile uint32_t* Words = Digest;
    for (size_t I = 0; I < 10; ++I) Words[I] = 0;
}

std::unique_ptr<THash> THash_MD4::Create() {
    return std::make_unique<THash_MD4>();
}
std::unique_ptr<THash> THash_RipeMD128::Create() {
    return std::make_unique<THash_RipeMD128>();
}
std::unique_ptr<THash> THash_RipeMD256::Create() {
    return std::make_unique<THash_RipeMD256>();
}

void THash_MD4::InitialState(uint32_t* State) const {
    State[0] = 0x67452301u;
    State[1] = 0xEFCDAB89u;
    State[2] = 0x98BADCFEu;
    State[3] = 0x10325476u;
}

void THash_RipeMD256::InitialState(uint32_t* State) const {
    THash_MD4::InitialState(State);
    State[4] = 0x76543210u;
    State[5] = 0xFEDCBA98u;
    State[6] = 0x89ABCDEFu;
    State[7] = 0x01234567u;
}

void THash_MD4::StartDigest() {
    std::memset(Buffer, 0, sizeof(Buffer));
    Count = 0;
    std::memset(Digest, 0, sizeof(Digest));
    // Must follow the clearing, since it fills only the first four or eight words.
    InitialState(Digest);
}

void THash_MD4::UpdateDigest(const void* Data, int32_t Size) {
    if (Size <= 0 || Data == nullptr) return;
    const uint8_t* Bytes = static_cast<const uint8_t*>(Data);
    int32_t Pending = Count & 63;
    Count = static_cast<int32_t>(static_cast<uint32_t>(Count) + static_cast<uint32_t>(Size));
    if (Pending > 0) {
        // Tops up a partly filled block first. With 60 bytes pending and 10 new ones, 4 complete
        // the block and the other 6 start the next.
        int32_t N = std::min(64 - Pending, Size);
        std::memcpy(Buffer + Pending, Bytes, N);
        Bytes += N;
        Size -= N;
        if (Pending + N < 64) return;
        TransformBlock(Buffer);
    }
    // Whole blocks straight from the caller's data.
    for (; Size >= 64; Bytes += 64, Size -= 64) TransformBlock(Bytes);
    if (Size > 0) std::memcpy(Buffer, Bytes, Size);
}

void THash_MD4::FinishDigest() {
    int32_t Pending = Count & 63;
    Buffer[Pending++] = 0x80;
    // The length needs the last 8 bytes. With 55 bytes pending the 0x80 mark still fits before it;
    // with 56 an extra block is needed.
    if (Pending > 56) {
        std::memset(Buffer + Pending, 0, 64 - Pending);
        TransformBlock(Buffer);
        Pending = 0;
    }
    std::memset(Buffer + Pending, 0, 56 - Pending);
    uint32_t Bits = static_cast<uint32_t>(Count) * 8u;
    for (int I = 0; I < 4; ++I) Buffer[56 + I] = static_cast<uint8_t>(Bits >> (8 * I));
    std::memset(Buffer + 60, 0, 4);
    TransformBlock(Buffer);
    std::memset(Buffer, 0, sizeof(Buffer));
}

const uint8_t* THash_MD4::GetDigest() {
    for (int W = 0; W < 10; ++W) {
        for (int I = 0; I < 4; ++I)
            DigestBytes[4 * W + I] = static_cast<uint8_t>(Digest[W] >> (8 * I));
    }
    // Points into the object, so the next GetDigest overwrites it and it ends with the hash.
    return DigestBytes;
}

void THash_MD4::SetDigestBytes(const uint8_t* Bytes) {
    const int32_t Words = GetDigestSize() / 4;
    for (int W = 0; W < Words; ++W) {
        Digest[W] = static_cast<uint32_t>(Bytes[4 * W]) |
                    static_cast<uint32_t>(Bytes[4 * W + 1]) << 8 |
                    static_cast<uint32_t>(Bytes[4 * W + 2]) << 16 |
                    static_cast<uint32_t>(Bytes[4 * W + 3]) << 24;
    }
}

void THash_MD4::TransformBlock(const uint8_t* Block) {
    uint32_t Words[16];
    // Words are assembled from bytes in little-endian order, so digests are the same on any
    // processor.
    LoadWords(Block, Words);
    CryptoPP::Weak::MD4::Transform(Digest, Words);
}

void THash_RipeMD128::TransformBlock(const uint8_t* Block) {
    uint32_t Words[16];
    LoadWords(Block, Words);
    CryptoPP::RIPEMD128::Transform(Digest, Words);
}

void THash_RipeMD256::TransformBlock(const uint8_t* Block) {
    uint32_t Words[16];
    LoadWords(Block, Words);
    CryptoPP::RIPEMD256::Transform(Digest, Words);
}

std::string HashDigest(THashClass HashClass, const void* Data, int32_t Size) {
    std::unique_ptr<THash> Hash = HashClass();
    Hash->StartDigest();
    Hash->UpdateDigest(Data, Size);
    Hash->FinishDigest();
    // The explicit length matters, because a digest may contain zero bytes.
    return std::string(reinterpret_cast<const char*>(Hash->GetDigest()), Hash->GetDigestSize());
}
