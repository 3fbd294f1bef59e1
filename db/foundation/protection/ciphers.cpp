// Block ciphers keyed from a password, with the eight chaining modes.
#include "db/foundation/protection/ciphers.h"

#include <cryptopp/blowfish.h>
#include <cryptopp/des.h>
#include <cryptopp/rijndael.h>
#include <cryptopp/secblock.h>
#include <cryptopp/square.h>
#include <cryptopp/twofish.h>

#include <algorithm>
#include <cstring>

#include "db/foundation/protection/cipher_chaining.h"

namespace {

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
}  // namespace

// ---- TCipher --------------------------------------------------------------------

TCipher::TCipher(int32_t bufSize, int32_t keySize, int32_t userSize, TBlockFactory blockFactory)
    : BlockFactory(blockFactory),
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
    Block = BlockFactory();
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
    // The block object wipes its schedule as it goes.
    Block.reset();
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
    if (Mode > cmCFBMAC) {
        throw ECipherException(
            4, std::string(ClassName()) + ": invalid cipher mode " + std::to_string(Mode));
    }
    Block->RunMode(Mode, encipher, source, dest, size, FeedbackBytes.data(), BufferBytes.data());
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

using CryptoPP::BlockTransformation;

// One Crypto++ algorithm. The decryption schedule is built on first use: a
// page that is only enciphered (and a key made per page) pays for one
// schedule, which for Blowfish is most of the keying.
template <class TAlgorithm>
class TCryptoAlgorithm {
public:
    static constexpr int32_t Size = TAlgorithm::BLOCKSIZE;

    void SetKey(const uint8_t* key, size_t length) {
        Key.Assign(key, length);
        Enc.SetKey(key, length);
    }
    void Encipher(const uint8_t* in, uint8_t* out) { Enc.ProcessAndXorBlock(in, nullptr, out); }
    void Decipher(const uint8_t* in, uint8_t* out) {
        Decryption().ProcessAndXorBlock(in, nullptr, out);
    }
    void EncipherXored(const uint8_t* in, const uint8_t* x, uint8_t* out) {
        Enc.AdvancedProcessBlocks(in, x, out, Size, BlockTransformation::BT_XorInput);
    }
    void EncipherRun(const uint8_t* in, uint8_t* out, size_t bytes) {
        Enc.AdvancedProcessBlocks(in, nullptr, out, bytes, BlockTransformation::BT_AllowParallel);
    }
    void DecipherRun(const uint8_t* in, uint8_t* out, size_t bytes) {
        Decryption().AdvancedProcessBlocks(in, nullptr, out, bytes,
                                           BlockTransformation::BT_AllowParallel);
    }
    void DecipherRunXored(const uint8_t* in, const uint8_t* x, uint8_t* out, size_t bytes) {
        Decryption().AdvancedProcessBlocks(in, x, out, bytes,
                                           BlockTransformation::BT_AllowParallel);
    }

private:
    typename TAlgorithm::Decryption& Decryption() {
        if (!DecKeyed) {
            Dec.SetKey(Key.data(), Key.size());
            DecKeyed = true;
        }
        return Dec;
    }

    typename TAlgorithm::Encryption Enc;
    typename TAlgorithm::Decryption Dec;
    CryptoPP::SecByteBlock Key;
    bool DecKeyed = false;
};

// The 24-byte block: three DES blocks, each pass over all three with one of
// the keys, the second and third words exchanged between passes so the
// blocks mix. Encipher: E with K1, D with K2, E with K3; decipher the reverse.
class TWideTripleDes {
public:
    static constexpr int32_t Size = 24;

    void SetKey(const uint8_t* key, size_t) {
        for (int k = 0; k < 3; ++k) Keys[k].SetKey(key + 8 * k, 8);
    }
    void Encipher(const uint8_t* in, uint8_t* out) {
        if (in != out) std::memcpy(out, in, Size);
        Pass(out, true);
    }
    void Decipher(const uint8_t* in, uint8_t* out) {
        if (in != out) std::memcpy(out, in, Size);
        Pass(out, false);
    }
    void EncipherXored(const uint8_t* in, const uint8_t* x, uint8_t* out) {
        cipher_chaining::Xor<Size>(in, x, out);
        Pass(out, true);
    }
    void EncipherRun(const uint8_t* in, uint8_t* out, size_t bytes) {
        for (size_t k = 0; k < bytes; k += Size) Encipher(in + k, out + k);
    }
    void DecipherRun(const uint8_t* in, uint8_t* out, size_t bytes) {
        for (size_t k = 0; k < bytes; k += Size) Decipher(in + k, out + k);
    }
    void DecipherRunXored(const uint8_t* in, const uint8_t* x, uint8_t* out, size_t bytes) {
        for (size_t k = 0; k < bytes; k += Size) {
            Decipher(in + k, out + k);
            cipher_chaining::Xor<Size>(out + k, x + k, out + k);
        }
    }

private:
    void Pass(uint8_t* block, bool encipher) {
        for (int step = 0; step < 3; ++step) {
            TCryptoAlgorithm<CryptoPP::DES>& key = Keys[encipher ? step : 2 - step];
            const bool forward = (step != 1) == encipher;
            for (int b = 0; b < 3; ++b) {
                if (forward)
                    key.Encipher(block + 8 * b, block + 8 * b);
                else
                    key.Decipher(block + 8 * b, block + 8 * b);
            }
            if (step < 2) ExchangeMiddleWords(block);
        }
    }
    static void ExchangeMiddleWords(uint8_t* block) {
        uint8_t word[4];
        std::memcpy(word, block + 4, 4);
        std::memcpy(block + 4, block + 8, 4);
        std::memcpy(block + 8, word, 4);
    }

    TCryptoAlgorithm<CryptoPP::DES> Keys[3];
};

// An algorithm behind the cipher's one virtual door.
template <class TAlgorithm>
class TBlockFunctionsOf : public TCipher::TBlockFunctions {
public:
    void SetKey(const std::vector<uint8_t>& key) override {
        Algorithm.SetKey(key.data(), key.size());
    }
    void Encipher(uint8_t* block) override { Algorithm.Encipher(block, block); }
    void Decipher(uint8_t* block) override { Algorithm.Decipher(block, block); }
    void RunMode(uint8_t mode, bool encipher, const uint8_t* source, uint8_t* dest, int32_t size,
                 uint8_t* feedback, uint8_t* buffer) override {
        cipher_chaining::RunChainingMode(Algorithm, mode, encipher, source, dest, size, feedback,
                                         buffer);
    }

private:
    TAlgorithm Algorithm;
};

template <class TAlgorithm>
std::unique_ptr<TCipher::TBlockFunctions> MakeBlock() {
    return std::make_unique<TBlockFunctionsOf<TAlgorithm>>();
}

}  // namespace

// ---- the algorithm classes ----------------------------------------------------------

TCipher_Rijndael::TCipher_Rijndael(const std::string& password)
    : TCipher(16, 32, 480, MakeBlock<TCryptoAlgorithm<CryptoPP::Rijndael>>) {
    KeyFromPassword(password);
}

std::vector<uint8_t> TCipher_Rijndael::PrepareKey(const uint8_t* key, int32_t size) {
    int32_t length = AesStyleKeyLength(size);
    Rounds = length / 4 + 6;
    return PaddedKey(key, size, length);
}

TCipher_1DES::TCipher_1DES(const std::string& password)
    : TCipher(8, 8, 256, MakeBlock<TCryptoAlgorithm<CryptoPP::DES>>) {
    KeyFromPassword(password);
}

std::vector<uint8_t> TCipher_1DES::PrepareKey(const uint8_t* key, int32_t size) {
    return PaddedKey(key, size, 8);
}

TCipher_3DES::TCipher_3DES(const std::string& password)
    : TCipher_3DES(8, MakeBlock<TCryptoAlgorithm<CryptoPP::DES_EDE3>>) {
    KeyFromPassword(password);
}

TCipher_3DES::TCipher_3DES(int32_t bufSize, TBlockFactory blockFactory)
    : TCipher(bufSize, 24, 768, blockFactory) {}

std::vector<uint8_t> TCipher_3DES::PrepareKey(const uint8_t* key, int32_t size) {
    return PaddedKey(key, size, 24);
}

TCipher_3TDES::TCipher_3TDES(const std::string& password)
    : TCipher_3DES(24, MakeBlock<TWideTripleDes>) {
    KeyFromPassword(password);
}

TCipher_Blowfish::TCipher_Blowfish(const std::string& password)
    : TCipher(8, 56, 4168, MakeBlock<TCryptoAlgorithm<CryptoPP::Blowfish>>) {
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
    : TCipher(16, 32, 4256, MakeBlock<TCryptoAlgorithm<CryptoPP::Twofish>>) {
    KeyFromPassword(password);
}

std::vector<uint8_t> TCipher_Twofish::PrepareKey(const uint8_t* key, int32_t size) {
    return PaddedKey(key, size, AesStyleKeyLength(size));
}

TCipher_Square::TCipher_Square(const std::string& password)
    : TCipher(16, 16, 288, MakeBlock<TCryptoAlgorithm<CryptoPP::Square>>) {
    KeyFromPassword(password);
}

std::vector<uint8_t> TCipher_Square::PrepareKey(const uint8_t* key, int32_t size) {
    return PaddedKey(key, size, 16);
}
