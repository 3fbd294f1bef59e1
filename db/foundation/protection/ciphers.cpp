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
std::vector<uint8_t> PaddedKey(const uint8_t* key, int32_t size, int32_t Length) {
    // A key longer than Length is cut and a shorter one keeps the zeros behind it: 16 bytes into a
    // Length of 24 leave eight zero bytes at the end.
    std::vector<uint8_t> Padded(static_cast<size_t>(Length), 0);
    std::memcpy(Padded.data(), key, static_cast<size_t>(std::min(size, Length)));
    return Padded;
}

// AES and Twofish take 16, 24 or 32 key bytes; a shorter key is zero-padded.
int32_t AesStyleKeyLength(int32_t size) {
    // Rounds up to the next accepted length: 0 to 16 bytes give 16, 20 give 24, 25 give 32. Init
    // has already limited the size to the cipher's largest key.
    return size <= 16 ? 16 : size <= 24 ? 24 : 32;
}
}  // namespace

// ---- TCipher --------------------------------------------------------------------

TCipher::TCipher(int32_t BufSize, int32_t KeySize, int32_t UserSize, TBlockFactory blockFactory)
    : BlockFactory(blockFactory),
      BlockBytes(BufSize),
      KeySizeBytes(KeySize),
      UserBytes(UserSize),
      HashClass(THash_RipeMD256::Create),
      BufferBytes(static_cast<size_t>(BufSize)),
      VectorBytes(static_cast<size_t>(BufSize)),
      FeedbackBytes(static_cast<size_t>(BufSize)) {
    // Puts a new object into the same unkeyed state that Init starts from; until a key is set,
    // RequireReady makes every transform throw.
    WipeKeyMaterial();
}

TCipher::~TCipher() {
    // The block classes wipe their schedules when their members go.
    std::fill(BufferBytes.begin(), BufferBytes.end(), 0);
    std::fill(VectorBytes.begin(), VectorBytes.end(), 0);
    std::fill(FeedbackBytes.begin(), FeedbackBytes.end(), 0);
}

void TCipher::KeyFromPassword(const std::string& Password) {
    // An empty password leaves the cipher unkeyed. The algorithm classes call this from their own
    // constructor bodies because Init needs their PrepareKey, which is not reachable while the
    // base constructor runs. The null vector makes FinishKeySetup derive one from the key.
    if (!Password.empty()) InitKey(Password, nullptr);
}

void TCipher::SetKeyHashClass(THashClass hashClass) {
    if (hashClass == nullptr) hashClass = THash_RipeMD256::Create;
    // Keeping the same class keeps the hash object. A change drops it so that the next InitKey
    // creates the right one; a key already set stays in force until then.
    if (hashClass == HashClass) return;
    Hash.reset();
    HashClass = hashClass;
}

void TCipher::InitKey(const std::string& Password, const void* IVector) {
    if (!Hash) Hash = HashClass();
    Hash->StartDigest();
    Hash->UpdateDigest(Password.data(), static_cast<int32_t>(Password.size()));
    Hash->FinishDigest();
    const int32_t DigestSize = Hash->GetDigestSize();
    std::vector<uint8_t> Digest(Hash->GetDigest(), Hash->GetDigest() + DigestSize);
    // Only as much of the digest as the algorithm can use becomes the key: single DES takes 8 of
    // 16 bytes, while Blowfish, which allows 56, takes all 32 bytes of a RipeMD256 digest.
    Init(Digest.data(), std::min(DigestSize, KeySizeBytes), IVector);
    // The digest is the key: run it through the cipher and drop the hash state.
    EncipherBuffer(Digest.data(), Digest.data(), DigestSize);
    std::fill(Digest.begin(), Digest.end(), 0);
    Hash->StartDigest();
    ResetChain();
    // Set last because the wipe inside Init clears this flag together with KeyScheduleReady.
    FlagBits |= KeyedByInitKey;
}

void TCipher::Init(const void* key, int32_t size, const void* IVector) {
    FlagBits &= ~KeyScheduleReady;
    // The vector may be our own, which the wipe sets to all 0xFF first.
    WipeKeyMaterial();
    size = std::clamp(size, 0, KeySizeBytes);
    std::vector<uint8_t> Raw(static_cast<size_t>(size));
    // The guard lets a caller pass a null key with size 0; PrepareKey then supplies the padding
    // for an empty key.
    if (size > 0) std::memcpy(Raw.data(), key, static_cast<size_t>(size));
    std::vector<uint8_t> Prepared = PrepareKey(Raw.data(), size);
    // Every keying gets a new block object. TCryptoAlgorithm builds its decryption schedule once
    // and keeps it, so setting a second key on a used object would leave deciphering on the old
    // key.
    Block = BlockFactory();
    Block->SetKey(Prepared);
    std::fill(Prepared.begin(), Prepared.end(), 0);
    std::fill(Raw.begin(), Raw.end(), 0);
    FinishKeySetup(IVector);
}

void TCipher::FinishKeySetup(const void* IVector) {
    if (IVector != nullptr) {
        // IVector must supply BlockBytes bytes. It may be VectorBytes itself, and memmove allows
        // that overlap where memcpy does not.
        std::memmove(VectorBytes.data(), IVector, static_cast<size_t>(BlockBytes));
    } else {
        // Without a given vector, the 0xFF block left by the wipe is enciphered with the new key
        // and becomes the vector. This is why the block must be keyed before this method runs.
        EncipherBlock(VectorBytes.data());
    }
    FeedbackBytes = VectorBytes;
    // Raised only when schedule, vector and feedback are all in place, so an exception during
    // keying leaves a cipher that RequireReady rejects.
    FlagBits |= KeyScheduleReady;
}

// Runs twice for every page of the cipher cache: the three blocks are all
// BlockBytes long, so they are compared and copied as such.
void TCipher::ResetChain() {
    const auto Bytes = static_cast<size_t>(BlockBytes);
    // A chain that has not moved costs one comparison. Otherwise the feedback it had reached is
    // left in BufferBytes before the vector is restored.
    if (std::memcmp(FeedbackBytes.data(), VectorBytes.data(), Bytes) != 0) {
        std::memcpy(BufferBytes.data(), FeedbackBytes.data(), Bytes);
        std::memcpy(FeedbackBytes.data(), VectorBytes.data(), Bytes);
    }
}

void TCipher::WipeKeyMaterial() {
    FlagBits &= ~(KeyedByInitKey | KeyScheduleReady);
    // The two patterns are bit complements, so each bit is written both as 0 and as 1 before the
    // resting values go in.
    for (uint8_t Fill : {uint8_t{0xAA}, uint8_t{0x55}}) {
        std::fill(VectorBytes.begin(), VectorBytes.end(), Fill);
        std::fill(FeedbackBytes.begin(), FeedbackBytes.end(), Fill);
        std::fill(BufferBytes.begin(), BufferBytes.end(), Fill);
    }
    // These resting values are part of the stored format: the engine's types use this 0xFF block
    // as their vector, so another value would make existing data unreadable wherever the mode uses
    // the vector.
    std::fill(VectorBytes.begin(), VectorBytes.end(), 0xFF);
    std::fill(FeedbackBytes.begin(), FeedbackBytes.end(), 0xFF);
    std::fill(BufferBytes.begin(), BufferBytes.end(), 0x00);
    // The block object wipes its schedule as it goes.
    Block.reset();
}

void TCipher::RequireReady() const {
    // Keying through Init alone is enough; KeyedByInitKey is not consulted here.
    if ((FlagBits & KeyScheduleReady) == 0) {
        throw ECipherException(
            3, std::string(ClassName()) + " is not initialized call Init() or InitKey() before.");
    }
}

void TCipher::EncipherBuffer(const void* Source, void* Dest, int32_t size) {
    Transform(static_cast<const uint8_t*>(Source), static_cast<uint8_t*>(Dest), size, true);
}

void TCipher::DecipherBuffer(const void* Source, void* Dest, int32_t size) {
    Transform(static_cast<const uint8_t*>(Source), static_cast<uint8_t*>(Dest), size, false);
}

void TCipher::Transform(const uint8_t* Source, uint8_t* Dest, int32_t size, bool encipher) {
    // The order matters to callers: an unkeyed cipher throws even for an empty buffer, while a bad
    // mode is noticed only when there are bytes to process. Both checks come before Dest is
    // touched.
    RequireReady();
    if (size <= 0) return;
    if (Mode > cmCFBMAC) {
        throw ECipherException(
            4, std::string(ClassName()) + ": invalid cipher mode " + std::to_string(Mode));
    }
    // The feedback is handed over for the mode to update, so consecutive calls continue one chain.
    // Data that must be readable on its own needs a ResetChain in between.
    Block->RunMode(Mode, encipher, Source, Dest, size, FeedbackBytes.data(), BufferBytes.data());
}

void TCipher::StartCoding(TPAction Action) {
    RequireReady();
    if (Action == paEncode || Action == paDecode || Action == paScramble) {
        ResetChain();
    } else if (Action == paWipe) {
        // Wiping mixes time-seeded random bytes into the feedback, so the output is not meant to
        // be deciphered again. Actions not named here leave the chain as it is.
        RndXORBuffer(RndTimeSeed(), FeedbackBytes.data(), BlockBytes);
    }
    TProtection::StartCoding(Action);
}

void TCipher::FinishCoding(TPAction Action) {
    // The base class finishes first, the reverse of StartCoding, so it runs before the chain is
    // reset.
    TProtection::FinishCoding(Action);
    RequireReady();
    if (Action == paEncode || Action == paDecode || Action == paScramble) {
        ResetChain();
    } else if (Action == paWipe) {
        RndXORBuffer(RndTimeSeed(), FeedbackBytes.data(), BlockBytes);
    }
}

void TCipher::TransformChunk(uint8_t* Buffer, int32_t size, TPAction Action) {
    // Decoding must undo the layers in reverse. Encoding runs the base class's transformation
    // first and the cipher last, so decoding takes the cipher off before the base class sees the
    // data. A disabled action skips only the cipher step.
    if (Action == paDecode) {
        if (IsActionEnabled(Action)) DecipherBuffer(Buffer, Buffer, size);
        TProtection::TransformChunk(Buffer, size, Action);
    } else {
        TProtection::TransformChunk(Buffer, size, Action);
        if (IsActionEnabled(Action)) EncipherBuffer(Buffer, Buffer, size);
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

    void SetKey(const uint8_t* key, size_t Length) {
        // The key is kept because the decryption schedule may be built much later, when the
        // caller's copy has already been wiped. SecByteBlock clears its memory when it is
        // released.
        Key.Assign(key, Length);
        Enc.SetKey(key, Length);
    }
    void Encipher(const uint8_t* In, uint8_t* Out) { Enc.ProcessAndXorBlock(In, nullptr, Out); }
    void Decipher(const uint8_t* In, uint8_t* Out) {
        Decryption().ProcessAndXorBlock(In, nullptr, Out);
    }
    // Without BT_AllowParallel the library takes the blocks one after the
    // other, each read after the one before it is stored: the chains rely on it.
    void EncipherRunXored(const uint8_t* In, const uint8_t* X, uint8_t* Out, size_t Bytes) {
        Enc.AdvancedProcessBlocks(In, X, Out, Bytes, BlockTransformation::BT_XorInput);
    }
    // Folds all input into the single block F: F = E(F xor In) for each block. The data goes in as
    // the XOR operand, which advances, while the flag holds the input and output pointers at F.
    void EncipherFolded(uint8_t* F, const uint8_t* In, size_t Bytes) {
        Enc.AdvancedProcessBlocks(
            F, In, F, Bytes,
            BlockTransformation::BT_XorInput | BlockTransformation::BT_DontIncrementInOutPointers);
    }
    // Each block depends only on itself, so the library may process several at once.
    void EncipherRun(const uint8_t* In, uint8_t* Out, size_t Bytes) {
        Enc.AdvancedProcessBlocks(In, nullptr, Out, Bytes, BlockTransformation::BT_AllowParallel);
    }
    void DecipherRun(const uint8_t* In, uint8_t* Out, size_t Bytes) {
        Decryption().AdvancedProcessBlocks(In, nullptr, Out, Bytes,
                                           BlockTransformation::BT_AllowParallel);
    }
    // Computes Out = D(In) xor X. Without BT_XorInput the library applies X after the block
    // function, not before it.
    void DecipherRunXored(const uint8_t* In, const uint8_t* X, uint8_t* Out, size_t Bytes) {
        Decryption().AdvancedProcessBlocks(In, X, Out, Bytes,
                                           BlockTransformation::BT_AllowParallel);
    }
    // Gives the same result as DecipherRunXored but starts at the last block. That allows CBC
    // deciphering in place: with X one block behind In, block 3 is combined with ciphertext block
    // 2 before block 2 is itself overwritten.
    void DecipherRunXoredBackward(const uint8_t* In, const uint8_t* X, uint8_t* Out, size_t Bytes) {
        Decryption().AdvancedProcessBlocks(
            In, X, Out, Bytes,
            BlockTransformation::BT_ReverseDirection | BlockTransformation::BT_AllowParallel);
    }

private:
    typename TAlgorithm::Decryption& Decryption() {
        if (!DecKeyed) {
            Dec.SetKey(Key.data(), Key.size());
            // Set after the schedule is built, so an exception from SetKey leads to another
            // attempt on the next call.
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

    // The length is ignored, so the key must have 24 bytes; PrepareKey of TCipher_3DES guarantees
    // that. Bytes 0 to 7 are K1, 8 to 15 K2 and 16 to 23 K3.
    void SetKey(const uint8_t* key, size_t) {
        for (int K = 0; K < 3; ++K) Keys[K].SetKey(key + 8 * K, 8);
    }
    void Encipher(const uint8_t* In, uint8_t* Out) {
        // All passes work inside Out, so the input is copied there first. For an in-place call the
        // copy is skipped, since memcpy must not be given overlapping memory.
        if (In != Out) std::memcpy(Out, In, Size);
        Pass(Out, true);
    }
    void Decipher(const uint8_t* In, uint8_t* Out) {
        if (In != Out) std::memcpy(Out, In, Size);
        Pass(Out, false);
    }
    void EncipherRunXored(const uint8_t* In, const uint8_t* X, uint8_t* Out, size_t Bytes) {
        // Bytes must be a multiple of 24 in this and the other run methods; a remainder would make
        // the last step go past the end of the buffer.
        for (size_t K = 0; K < Bytes; K += Size) {
            cipher_chaining::Xor<Size>(In + K, X + K, Out + K);
            Pass(Out + K, true);
        }
    }
    void EncipherFolded(uint8_t* F, const uint8_t* In, size_t Bytes) {
        for (size_t K = 0; K < Bytes; K += Size) {
            // F is both the running value and the result: every input block is mixed in and
            // enciphered before the next one is read.
            cipher_chaining::Xor<Size>(F, In + K, F);
            Pass(F, true);
        }
    }
    void EncipherRun(const uint8_t* In, uint8_t* Out, size_t Bytes) {
        for (size_t K = 0; K < Bytes; K += Size) Encipher(In + K, Out + K);
    }
    void DecipherRun(const uint8_t* In, uint8_t* Out, size_t Bytes) {
        for (size_t K = 0; K < Bytes; K += Size) Decipher(In + K, Out + K);
    }
    void DecipherRunXored(const uint8_t* In, const uint8_t* X, uint8_t* Out, size_t Bytes) {
        for (size_t K = 0; K < Bytes; K += Size) {
            Decipher(In + K, Out + K);
            // X is read only after the block has been written to Out, so X must not be the same
            // memory as Out.
            cipher_chaining::Xor<Size>(Out + K, X + K, Out + K);
        }
    }
    void DecipherRunXoredBackward(const uint8_t* In, const uint8_t* X, uint8_t* Out, size_t Bytes) {
        // K marks the end of the current block: for 72 bytes it runs 72, 48, 24 and handles
        // offsets 48, 24 and 0. K is unsigned, so with a length that is no multiple of 24 it would
        // wrap around instead of reaching 0.
        for (size_t K = Bytes; K > 0; K -= Size) {
            Decipher(In + K - Size, Out + K - Size);
            cipher_chaining::Xor<Size>(Out + K - Size, X + K - Size, Out + K - Size);
        }
    }

private:
    void Pass(uint8_t* block, bool encipher) {
        for (int Step = 0; Step < 3; ++Step) {
            // Enciphering uses K1, K2, K3 and deciphering K3, K2, K1.
            TCryptoAlgorithm<CryptoPP::DES>& key = Keys[encipher ? Step : 2 - Step];
            // The middle step runs against the direction of the outer two: enciphering gives true,
            // false, true and deciphering false, true, false. Together with the reversed keys,
            // each deciphering step undoes the matching enciphering step.
            const bool Forward = (Step != 1) == encipher;
            for (int B = 0; B < 3; ++B) {
                if (Forward)
                    key.Encipher(block + 8 * B, block + 8 * B);
                else
                    key.Decipher(block + 8 * B, block + 8 * B);
            }
            // There are only two exchanges, between the passes. One after the last pass would have
            // to be undone before deciphering could start.
            if (Step < 2) ExchangeMiddleWords(block);
        }
    }
    // Swaps bytes 4 to 7 with bytes 8 to 11, the second half of the first DES block with the first
    // half of the second; bytes 16 to 23 stay where they are. Doing it twice restores the block,
    // so both directions share it.
    static void ExchangeMiddleWords(uint8_t* block) {
        uint8_t Word[4];
        std::memcpy(Word, block + 4, 4);
        std::memcpy(block + 4, block + 8, 4);
        std::memcpy(block + 8, Word, 4);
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
    // The virtual call happens once per buffer. Inside, the chaining code is compiled for the
    // concrete algorithm, so the work on single blocks needs no further virtual calls. A new
    // algorithm must offer the same methods and Size as the two classes above.
    void RunMode(uint8_t mode, bool encipher, const uint8_t* Source, uint8_t* Dest, int32_t size,
                 uint8_t* Feedback, uint8_t* Buffer) override {
        cipher_chaining::RunChainingMode(Algorithm, mode, encipher, Source, Dest, size, Feedback,
                                         Buffer);
    }

private:
    TAlgorithm Algorithm;
};

// Each instantiation is a plain function that the constructors below pass as the block factory;
// Init calls it for every new key.
template <class TAlgorithm>
std::unique_ptr<TCipher::TBlockFunctions> MakeBlock() {
    return std::make_unique<TBlockFunctionsOf<TAlgorithm>>();
}

}  // namespace

// ---- the algorithm classes ----------------------------------------------------------

TCipher_Rijndael::TCipher_Rijndael(const std::string& Password)
    : TCipher(16, 32, 480, MakeBlock<TCryptoAlgorithm<CryptoPP::Rijndael>>) {
    KeyFromPassword(Password);
}

std::vector<uint8_t> TCipher_Rijndael::PrepareKey(const uint8_t* key, int32_t size) {
    int32_t Length = AesStyleKeyLength(size);
    // Gives 10, 12 or 14 rounds for 16, 24 or 32 key bytes. The value is only recorded: the block
    // receives just the key, and Crypto++ works out the rounds from its length.
    Rounds = Length / 4 + 6;
    return PaddedKey(key, size, Length);
}

TCipher_1DES::TCipher_1DES(const std::string& Password)
    : TCipher(8, 8, 256, MakeBlock<TCryptoAlgorithm<CryptoPP::DES>>) {
    KeyFromPassword(Password);
}

std::vector<uint8_t> TCipher_1DES::PrepareKey(const uint8_t* key, int32_t size) {
    // For a type keyed through InitKey with RipeMD128, these are the first 8 bytes of the 16-byte
    // digest.
    return PaddedKey(key, size, 8);
}

TCipher_3DES::TCipher_3DES(const std::string& Password)
    : TCipher_3DES(8, MakeBlock<TCryptoAlgorithm<CryptoPP::DES_EDE3>>) {
    KeyFromPassword(Password);
}

// Sets up sizes and factory without keying, so that TCipher_3TDES can reuse the class with its
// 24-byte block and key itself once its own constructor body runs.
TCipher_3DES::TCipher_3DES(int32_t BufSize, TBlockFactory blockFactory)
    : TCipher(BufSize, 24, 768, blockFactory) {}

std::vector<uint8_t> TCipher_3DES::PrepareKey(const uint8_t* key, int32_t size) {
    // A 16-byte digest fills the first two DES keys and the third stays zero. Stored data depends
    // on this padding.
    return PaddedKey(key, size, 24);
}

TCipher_3TDES::TCipher_3TDES(const std::string& Password)
    : TCipher_3DES(24, MakeBlock<TWideTripleDes>) {
    KeyFromPassword(Password);
}

TCipher_Blowfish::TCipher_Blowfish(const std::string& Password)
    : TCipher(8, 56, 4168, MakeBlock<TCryptoAlgorithm<CryptoPP::Blowfish>>) {
    KeyFromPassword(Password);
}

std::vector<uint8_t> TCipher_Blowfish::PrepareKey(const uint8_t* key, int32_t size) {
    // Blowfish cycles its key over the 72 bytes of the P-array. Repeating a
    // short key to 4 or 6 bytes (both divide 72) keys exactly as the short key
    // would; no key at all leaves the P-array as XOR with zeros does.
    if (size == 0) return std::vector<uint8_t>(4, 0);
    // Lengths of 4 and more are used unchanged, because Crypto++ accepts Blowfish keys from 4
    // bytes up. One byte a becomes aaaa, ab becomes abab and abc becomes abcabc.
    int32_t Length = size >= 4 ? size : (size == 3 ? 6 : 4);
    std::vector<uint8_t> Cycled;
    // The early return for an empty key also protects this line, where I % size would divide by
    // zero.
    for (int32_t I = 0; I < Length; ++I) Cycled.push_back(key[I % size]);
    return Cycled;
}

TCipher_Twofish::TCipher_Twofish(const std::string& Password)
    : TCipher(16, 32, 4256, MakeBlock<TCryptoAlgorithm<CryptoPP::Twofish>>) {
    KeyFromPassword(Password);
}

std::vector<uint8_t> TCipher_Twofish::PrepareKey(const uint8_t* key, int32_t size) {
    // The digest length selects the variant: 16 bytes stay a 128-bit key and 32 bytes a 256-bit
    // key, with no padding in either case.
    return PaddedKey(key, size, AesStyleKeyLength(size));
}

TCipher_Square::TCipher_Square(const std::string& Password)
    : TCipher(16, 16, 288, MakeBlock<TCryptoAlgorithm<CryptoPP::Square>>) {
    KeyFromPassword(Password);
}

std::vector<uint8_t> TCipher_Square::PrepareKey(const uint8_t* key, int32_t size) {
    // Square has one key length, which a RipeMD128 digest fills exactly; shorter keys passed to
    // Init get zeros at the end.
    return PaddedKey(key, size, 16);
}
