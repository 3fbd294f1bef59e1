// Block ciphers keyed from a password, with the eight chaining modes.
#include "db/foundation/protection/ciphers.h"

#include <cryptopp/blowfish.h>
#include <cryptopp/des.h>
#include <cryptopp/rijndael.h>
#include <cryptopp/square.h>
#include <cryptopp/twofish.h>

#include <algorithm>
#include <cstring>

namespace {

// The largest block of the algorithms here (the 24-byte triple-DES block).
constexpr int32_t kMaxBlock = 32;

// Copies Size key bytes into a zero-filled key of Length bytes.
std::vector<uint8_t> PaddedKey(const uint8_t* key, int32_t size, int32_t length) {
    std::vector<uint8_t> padded(static_cast<size_t>(length), 0);
    std::memcpy(padded.data(), key, static_cast<size_t>(std::min(size, length)));
    return padded;
}

// AES and Twofish take 16, 24 or 32 key bytes; a shorter key is zero-padded.
int32_t AesStyleKeyLength(int32_t size) {
    return size <= 16 ? 16 : size <= 24 ? 24 : 32;
}

void ShiftIn(uint8_t* feedback, int32_t n, uint8_t value) {
    std::memmove(feedback, feedback + 1, static_cast<size_t>(n - 1));
    feedback[n - 1] = value;
}

}  // namespace

// ---- TCipher --------------------------------------------------------------------

TCipher::TCipher(int32_t bufSize, int32_t keySize, int32_t userSize, TBlockFactory blockFactory)
    : BlockFactory(blockFactory),
      Block(blockFactory()),
      BlockBytes(bufSize),
      KeySizeBytes(keySize),
      UserBytes(userSize),
      HashClass(THash_RipeMD256::Create),
      BufferBytes(static_cast<size_t>(bufSize)),
      VectorBytes(static_cast<size_t>(bufSize)),
      FeedbackBytes(static_cast<size_t>(bufSize)) {
    WipeKeyMaterial();
}

TCipher::~TCipher() {
    // The block classes wipe their schedules when their members go.
    std::fill(BufferBytes.begin(), BufferBytes.end(), 0);
    std::fill(VectorBytes.begin(), VectorBytes.end(), 0);
    std::fill(FeedbackBytes.begin(), FeedbackBytes.end(), 0);
}

void TCipher::KeyFromPassword(const std::string& password) {
    if (!password.empty()) InitKey(password, nullptr);
}

void TCipher::SetKeyHashClass(THashClass hashClass) {
    if (hashClass == nullptr) hashClass = THash_RipeMD256::Create;
    if (hashClass == HashClass) return;
    Hash.reset();
    HashClass = hashClass;
}

void TCipher::InitKey(const std::string& password, const void* iVector) {
    if (!Hash) Hash = HashClass();
    Hash->StartDigest();
    Hash->UpdateDigest(password.data(), static_cast<int32_t>(password.size()));
    Hash->FinishDigest();
    const int32_t digestSize = Hash->GetDigestSize();
    std::vector<uint8_t> digest(Hash->GetDigest(), Hash->GetDigest() + digestSize);
    Init(digest.data(), std::min(digestSize, KeySizeBytes), iVector);
    // The digest is the key: run it through the cipher and drop the hash state.
    EncipherBuffer(digest.data(), digest.data(), digestSize);
    std::fill(digest.begin(), digest.end(), 0);
    Hash->StartDigest();
    ResetChain();
    FlagBits |= KeyedByInitKey;
}

void TCipher::Init(const void* key, int32_t size, const void* iVector) {
    FlagBits &= ~KeyScheduleReady;
    // The vector may be our own, which the wipe sets to all 0xFF first.
    WipeKeyMaterial();
    size = std::clamp(size, 0, KeySizeBytes);
    std::vector<uint8_t> raw(static_cast<size_t>(size));
    if (size > 0) std::memcpy(raw.data(), key, static_cast<size_t>(size));
    std::vector<uint8_t> prepared = PrepareKey(raw.data(), size);
    Block->SetKey(prepared);
    std::fill(prepared.begin(), prepared.end(), 0);
    std::fill(raw.begin(), raw.end(), 0);
    FinishKeySetup(iVector);
}

void TCipher::FinishKeySetup(const void* iVector) {
    if (iVector != nullptr) {
        std::memmove(VectorBytes.data(), iVector, static_cast<size_t>(BlockBytes));
    } else {
        EncipherBlock(VectorBytes.data());
    }
    FeedbackBytes = VectorBytes;
    FlagBits |= KeyScheduleReady;
}

void TCipher::ResetChain() {
    if (FeedbackBytes != VectorBytes) {
        BufferBytes = FeedbackBytes;
        FeedbackBytes = VectorBytes;
    }
}

void TCipher::WipeKeyMaterial() {
    FlagBits &= ~(KeyedByInitKey | KeyScheduleReady);
    for (uint8_t fill : {uint8_t{0xAA}, uint8_t{0x55}}) {
        std::fill(VectorBytes.begin(), VectorBytes.end(), fill);
        std::fill(FeedbackBytes.begin(), FeedbackBytes.end(), fill);
        std::fill(BufferBytes.begin(), BufferBytes.end(), fill);
    }
    std::fill(VectorBytes.begin(), VectorBytes.end(), 0xFF);
    std::fill(FeedbackBytes.begin(), FeedbackBytes.end(), 0xFF);
    std::fill(BufferBytes.begin(), BufferBytes.end(), 0x00);
    // A fresh, unkeyed block object; the old one wipes its schedule as it goes.
    Block = BlockFactory();
}

void TCipher::RequireReady() const {
    if ((FlagBits & KeyScheduleReady) == 0) {
        throw ECipherException(
            3, std::string(ClassName()) + " is not initialized call Init() or InitKey() before.");
    }
}

void TCipher::EncipherBuffer(const void* source, void* dest, int32_t size) {
    Transform(static_cast<const uint8_t*>(source), static_cast<uint8_t*>(dest), size, true);
}

void TCipher::DecipherBuffer(const void* source, void* dest, int32_t size) {
    Transform(static_cast<const uint8_t*>(source), static_cast<uint8_t*>(dest), size, false);
}

void TCipher::Transform(const uint8_t* source, uint8_t* dest, int32_t size, bool encipher) {
    RequireReady();
    if (size <= 0) return;
    const int32_t n = BlockBytes;
    uint8_t* F = FeedbackBytes.data();
    uint8_t* B = BufferBytes.data();
    uint8_t work[kMaxBlock];
    uint8_t saved[kMaxBlock];
    int32_t i = 0;

    // The tail of the block modes: B := E(F), data xor B, F := B xor F.
    auto tail = [&](bool writes) {
        std::memcpy(B, F, n);
        EncipherBlock(B);
        if (writes) XORBuffers(source + i, B, size - i, dest + i);
        XORBuffers(B, F, n, F);
    };

    switch (Mode) {
        case cmCTS:
        case cmCBC:
            for (; i + n <= size; i += n) {
                if (encipher) {
                    XORBuffers(source + i, F, n, work);
                    EncipherBlock(work);
                    std::memcpy(dest + i, work, n);
                    if (Mode == cmCTS)
                        XORBuffers(work, F, n, F);
                    else
                        std::memcpy(F, work, n);
                } else {
                    std::memcpy(saved, source + i, n);
                    std::memcpy(work, saved, n);
                    DecipherBlock(work);
                    XORBuffers(work, F, n, dest + i);
                    if (Mode == cmCTS)
                        XORBuffers(saved, F, n, F);
                    else
                        std::memcpy(F, saved, n);
                }
            }
            if (i < size) tail(true);
            break;
        case cmCFB:
            for (; i < size; ++i) {
                std::memcpy(B, F, n);
                EncipherBlock(B);
                uint8_t in = source[i];
                uint8_t out = in ^ B[0];
                dest[i] = out;
                ShiftIn(F, n, encipher ? out : in);
            }
            break;
        case cmOFB:
            for (; i < size; ++i) {
                std::memcpy(B, F, n);
                EncipherBlock(B);
                dest[i] = source[i] ^ B[0];
                ShiftIn(F, n, B[0]);
            }
            break;
        case cmECB:
            for (; i + n <= size; i += n) {
                std::memcpy(work, source + i, n);
                if (encipher)
                    EncipherBlock(work);
                else
                    DecipherBlock(work);
                std::memcpy(dest + i, work, n);
            }
            if (i < size) {
                // Never used by the engine: a short tail is padded with the work
                // block's previous bytes and always run forwards.
                std::memcpy(B, source + i, size - i);
                EncipherBlock(B);
                std::memcpy(dest + i, B, size - i);
            }
            break;
        case cmCTSMAC:
        case cmCBCMAC:
            for (; i + n <= size; i += n) {
                XORBuffers(source + i, F, n, B);
                EncipherBlock(B);
                if (Mode == cmCTSMAC)
                    XORBuffers(B, F, n, F);
                else
                    std::memcpy(F, B, n);
            }
            if (i < size) tail(false);
            break;
        case cmCFBMAC:
            for (; i < size; ++i) {
                std::memcpy(B, F, n);
                EncipherBlock(B);
                ShiftIn(F, n, source[i] ^ B[0]);
            }
            break;
        default:
            throw ECipherException(
                4, std::string(ClassName()) + ": invalid cipher mode " + std::to_string(Mode));
    }
}

void TCipher::StartCoding(TPAction action) {
    RequireReady();
    if (action == paEncode || action == paDecode || action == paScramble) {
        ResetChain();
    } else if (action == paWipe) {
        RndXORBuffer(RndTimeSeed(), FeedbackBytes.data(), BlockBytes);
    }
    TProtection::StartCoding(action);
}

void TCipher::FinishCoding(TPAction action) {
    TProtection::FinishCoding(action);
    RequireReady();
    if (action == paEncode || action == paDecode || action == paScramble) {
        ResetChain();
    } else if (action == paWipe) {
        RndXORBuffer(RndTimeSeed(), FeedbackBytes.data(), BlockBytes);
    }
}

void TCipher::TransformChunk(uint8_t* buffer, int32_t size, TPAction action) {
    if (action == paDecode) {
        if (IsActionEnabled(action)) DecipherBuffer(buffer, buffer, size);
        TProtection::TransformChunk(buffer, size, action);
    } else {
        TProtection::TransformChunk(buffer, size, action);
        if (IsActionEnabled(action)) EncipherBuffer(buffer, buffer, size);
    }
}

// ---- block functions --------------------------------------------------------------

namespace {

// Crypto++ keyed encryption and decryption objects of one algorithm.
template <class TAlgorithm>
class TCryptoBlock : public TCipher::TBlockFunctions {
public:
    void SetKey(const std::vector<uint8_t>& key) override {
        Enc.SetKey(key.data(), key.size());
        Dec.SetKey(key.data(), key.size());
    }
    void Encipher(uint8_t* block) override { Enc.ProcessBlock(block); }
    void Decipher(uint8_t* block) override { Dec.ProcessBlock(block); }

private:
    typename TAlgorithm::Encryption Enc;
    typename TAlgorithm::Decryption Dec;
};

// Three DES keys; the 8-byte triple-DES block or the 24-byte wide block.
class TTripleDesBlock : public TCipher::TBlockFunctions {
public:
    explicit TTripleDesBlock(bool wide) : Wide(wide) {}
    void SetKey(const std::vector<uint8_t>& key) override {
        for (int k = 0; k < 3; ++k) {
            Keys[k].SetKey(std::vector<uint8_t>(key.begin() + 8 * k, key.begin() + 8 * k + 8));
        }
    }
    void Encipher(uint8_t* block) override { Pass(block, true); }
    void Decipher(uint8_t* block) override { Pass(block, false); }

private:
    // Encipher: E with K1, D with K2, E with K3; decipher the reverse. The
    // wide block runs each pass over its three DES blocks and exchanges its
    // second and third words between passes, so the blocks mix.
    void Pass(uint8_t* block, bool encipher) {
        const int blocks = Wide ? 3 : 1;
        for (int step = 0; step < 3; ++step) {
            const int key = encipher ? step : 2 - step;
            const bool forward = (step != 1) == encipher;
            for (int b = 0; b < blocks; ++b) {
                if (forward)
                    Keys[key].Encipher(block + 8 * b);
                else
                    Keys[key].Decipher(block + 8 * b);
            }
            if (Wide && step < 2) ExchangeMiddleWords(block);
        }
    }
    static void ExchangeMiddleWords(uint8_t* block) {
        uint8_t word[4];
        std::memcpy(word, block + 4, 4);
        std::memcpy(block + 4, block + 8, 4);
        std::memcpy(block + 8, word, 4);
    }

    bool Wide;
    TCryptoBlock<CryptoPP::DES> Keys[3];
};

template <class TBlock>
std::unique_ptr<TCipher::TBlockFunctions> MakeBlock() {
    return std::make_unique<TBlock>();
}
std::unique_ptr<TCipher::TBlockFunctions> MakeTripleDes() {
    return std::make_unique<TTripleDesBlock>(false);
}
std::unique_ptr<TCipher::TBlockFunctions> MakeWideTripleDes() {
    return std::make_unique<TTripleDesBlock>(true);
}

}  // namespace

// ---- the algorithm classes ----------------------------------------------------------

TCipher_Rijndael::TCipher_Rijndael(const std::string& password)
    : TCipher(16, 32, 480, MakeBlock<TCryptoBlock<CryptoPP::Rijndael>>) {
    KeyFromPassword(password);
}

std::vector<uint8_t> TCipher_Rijndael::PrepareKey(const uint8_t* key, int32_t size) {
    int32_t length = AesStyleKeyLength(size);
    Rounds = length / 4 + 6;
    return PaddedKey(key, size, length);
}

TCipher_1DES::TCipher_1DES(const std::string& password)
    : TCipher(8, 8, 256, MakeBlock<TCryptoBlock<CryptoPP::DES>>) {
    KeyFromPassword(password);
}

std::vector<uint8_t> TCipher_1DES::PrepareKey(const uint8_t* key, int32_t size) {
    return PaddedKey(key, size, 8);
}

TCipher_3DES::TCipher_3DES(const std::string& password) : TCipher_3DES(8, MakeTripleDes) {
    KeyFromPassword(password);
}

TCipher_3DES::TCipher_3DES(int32_t bufSize, TBlockFactory blockFactory)
    : TCipher(bufSize, 24, 768, blockFactory) {}

std::vector<uint8_t> TCipher_3DES::PrepareKey(const uint8_t* key, int32_t size) {
    return PaddedKey(key, size, 24);
}

TCipher_3TDES::TCipher_3TDES(const std::string& password) : TCipher_3DES(24, MakeWideTripleDes) {
    KeyFromPassword(password);
}

TCipher_Blowfish::TCipher_Blowfish(const std::string& password)
    : TCipher(8, 56, 4168, MakeBlock<TCryptoBlock<CryptoPP::Blowfish>>) {
    KeyFromPassword(password);
}

std::vector<uint8_t> TCipher_Blowfish::PrepareKey(const uint8_t* key, int32_t size) {
    // Blowfish cycles its key over the 72 bytes of the P-array. Repeating a
    // short key to 4 or 6 bytes (both divide 72) keys exactly as the short key
    // would; no key at all leaves the P-array as XOR with zeros does.
    if (size == 0) return std::vector<uint8_t>(4, 0);
    int32_t length = size >= 4 ? size : (size == 3 ? 6 : 4);
    std::vector<uint8_t> cycled;
    for (int32_t i = 0; i < length; ++i) cycled.push_back(key[i % size]);
    return cycled;
}

TCipher_Twofish::TCipher_Twofish(const std::string& password)
    : TCipher(16, 32, 4256, MakeBlock<TCryptoBlock<CryptoPP::Twofish>>) {
    KeyFromPassword(password);
}

std::vector<uint8_t> TCipher_Twofish::PrepareKey(const uint8_t* key, int32_t size) {
    return PaddedKey(key, size, AesStyleKeyLength(size));
}

TCipher_Square::TCipher_Square(const std::string& password)
    : TCipher(16, 16, 288, MakeBlock<TCryptoBlock<CryptoPP::Square>>) {
    KeyFromPassword(password);
}

std::vector<uint8_t> TCipher_Square::PrepareKey(const uint8_t* key, int32_t size) {
    return PaddedKey(key, size, 16);
}
