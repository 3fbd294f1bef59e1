// The hashes that turn a database password into a cipher key.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include "db/foundation/protection/hashes.h"

#include <cryptopp/md4.h>
#include <cryptopp/ripemd.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

void LoadWords(const uint8_t* block, uint32_t* words) {
    for (int i = 0; i < 16; ++i) {
        words[i] = static_cast<uint32_t>(block[4 * i]) |
                   static_cast<uint32_t>(block[4 * i + 1]) << 8 |
                   static_cast<uint32_t>(block[4 * i + 2]) << 16 |
                   static_cast<uint32_t>(block[4 * i + 3]) << 24;
    }
}

}  // namespace

// ---- THash in protection chains ------------------------------------------------

void THash::StartCoding(TPAction action) {
    StartDigest();
    if (action == paWipe && GetDigestSize() > 0) {
        std::string noise(reinterpret_cast<const char*>(GetDigest()), GetDigestSize());
        RndXORBuffer(RndTimeSeed(), reinterpret_cast<uint8_t*>(noise.data()), GetDigestSize());
        SetDigestBytes(reinterpret_cast<const uint8_t*>(noise.data()));
    }
    TProtection::StartCoding(action);
}

void THash::FinishCoding(TPAction action) {
    TProtection::FinishCoding(action);
    if (action == paCalcMAC) {
        FinishDigest();
    } else {
        StartDigest();
    }
}

void THash::TransformChunk(uint8_t* buffer, int32_t size, TPAction action) {
    if (action != paDecode) TProtection::TransformChunk(buffer, size, action);
    const int32_t digestSize = GetDigestSize();
    if (IsActionEnabled(action) && buffer != nullptr && digestSize > 0) {
        if (action == paCalcMAC) {
            UpdateDigest(buffer, size);
        } else {
            for (int32_t done = 0; done < size; done += digestSize) {
                int32_t n = std::min(digestSize, size - done);
                if (action == paScramble || action == paWipe) {
                    UpdateDigest(buffer + done, n);
                    FinishDigest();
                    std::memcpy(buffer + done, GetDigest(), n);
                } else {
                    // A key stream: the digest of the previous digest.
                    uint8_t previous[40];
                    std::memcpy(previous, GetDigest(), digestSize);
                    UpdateDigest(previous, digestSize);
                    FinishDigest();
                    XORBuffers(buffer + done, GetDigest(), n, buffer + done);
                }
            }
        }
    }
    if (action == paDecode) TProtection::TransformChunk(buffer, size, action);
}

// ---- MD4 framework -----------------------------------------------------------

THash_MD4::THash_MD4() {
    StartDigest();
}

THash_MD4::~THash_MD4() {
    // Key material must not linger in freed memory.
    volatile uint8_t* bytes = DigestBytes;
    for (size_t i = 0; i < sizeof(DigestBytes); ++i) bytes[i] = 0;
    volatile uint32_t* words = Digest;
    for (size_t i = 0; i < 10; ++i) words[i] = 0;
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

void THash_MD4::InitialState(uint32_t* state) const {
    state[0] = 0x67452301u;
    state[1] = 0xEFCDAB89u;
    state[2] = 0x98BADCFEu;
    state[3] = 0x10325476u;
}

void THash_RipeMD256::InitialState(uint32_t* state) const {
    THash_MD4::InitialState(state);
    state[4] = 0x76543210u;
    state[5] = 0xFEDCBA98u;
    state[6] = 0x89ABCDEFu;
    state[7] = 0x01234567u;
}

void THash_MD4::StartDigest() {
    std::memset(Buffer, 0, sizeof(Buffer));
    Count = 0;
    std::memset(Digest, 0, sizeof(Digest));
    InitialState(Digest);
}

void THash_MD4::UpdateDigest(const void* data, int32_t size) {
    if (size <= 0 || data == nullptr) return;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    int32_t pending = Count & 63;
    Count = static_cast<int32_t>(static_cast<uint32_t>(Count) + static_cast<uint32_t>(size));
    if (pending > 0) {
        int32_t n = std::min(64 - pending, size);
        std::memcpy(Buffer + pending, bytes, n);
        bytes += n;
        size -= n;
        if (pending + n < 64) return;
        TransformBlock(Buffer);
    }
    // Whole blocks straight from the caller's data.
    for (; size >= 64; bytes += 64, size -= 64) TransformBlock(bytes);
    if (size > 0) std::memcpy(Buffer, bytes, size);
}

void THash_MD4::FinishDigest() {
    int32_t pending = Count & 63;
    Buffer[pending++] = 0x80;
    if (pending > 56) {
        std::memset(Buffer + pending, 0, 64 - pending);
        TransformBlock(Buffer);
        pending = 0;
    }
    std::memset(Buffer + pending, 0, 56 - pending);
    uint32_t bits = static_cast<uint32_t>(Count) * 8u;
    for (int i = 0; i < 4; ++i) Buffer[56 + i] = static_cast<uint8_t>(bits >> (8 * i));
    std::memset(Buffer + 60, 0, 4);
    TransformBlock(Buffer);
    std::memset(Buffer, 0, sizeof(Buffer));
}

const uint8_t* THash_MD4::GetDigest() {
    for (int w = 0; w < 10; ++w) {
        for (int i = 0; i < 4; ++i)
            DigestBytes[4 * w + i] = static_cast<uint8_t>(Digest[w] >> (8 * i));
    }
    return DigestBytes;
}

void THash_MD4::SetDigestBytes(const uint8_t* bytes) {
    const int32_t words = GetDigestSize() / 4;
    for (int w = 0; w < words; ++w) {
        Digest[w] = static_cast<uint32_t>(bytes[4 * w]) |
                    static_cast<uint32_t>(bytes[4 * w + 1]) << 8 |
                    static_cast<uint32_t>(bytes[4 * w + 2]) << 16 |
                    static_cast<uint32_t>(bytes[4 * w + 3]) << 24;
    }
}

void THash_MD4::TransformBlock(const uint8_t* block) {
    uint32_t words[16];
    LoadWords(block, words);
    CryptoPP::Weak::MD4::Transform(Digest, words);
}

void THash_RipeMD128::TransformBlock(const uint8_t* block) {
    uint32_t words[16];
    LoadWords(block, words);
    CryptoPP::RIPEMD128::Transform(Digest, words);
}

void THash_RipeMD256::TransformBlock(const uint8_t* block) {
    uint32_t words[16];
    LoadWords(block, words);
    CryptoPP::RIPEMD256::Transform(Digest, words);
}

std::string HashDigest(THashClass hashClass, const void* data, int32_t size) {
    std::unique_ptr<THash> hash = hashClass();
    hash->StartDigest();
    hash->UpdateDigest(data, size);
    hash->FinishDigest();
    return std::string(reinterpret_cast<const char*>(hash->GetDigest()), hash->GetDigestSize());
}
