// Block ciphers keyed from a password, with the eight chaining modes.
//
// TCipher keys a block algorithm through a hash of the password, keeps an
// initialisation vector and a chaining register, and transforms buffers of
// any length. The raw block functions come from Crypto++; key set-up,
// chaining, tails and the 24-byte triple-DES block are ours, because the
// stored pages of encrypted databases depend on them byte for byte.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/foundation/protection/hashes.h"
#include "db/foundation/protection/protection.h"

class ECipherException : public std::runtime_error {
public:
    ECipherException(int32_t errorCode, const std::string& Message)
        : std::runtime_error(Message), ErrorCode(errorCode) {}
    const int32_t ErrorCode;
};

// Chaining modes (TCipher::Mode).
enum TCipherMode : uint8_t {
    cmCTS = 0,  // feedback-xor chaining (the engine's mode)
    cmCBC = 1,
    cmCFB = 2,  // 8-bit
    cmOFB = 3,  // 8-bit
    cmECB = 4,
    cmCTSMAC = 5,  // mode-0 MAC
    cmCBCMAC = 6,
    cmCFBMAC = 7,  // 8-bit
};

class TCipher : public TProtection {
public:
    ~TCipher() override;

    // Flags bits.
    static constexpr int32_t KeyedByInitKey = 1;
    static constexpr int32_t KeyScheduleReady = 2;

    // Nil means the default key hash, RIPEMD-256. Takes effect at the next InitKey.
    void SetKeyHashClass(THashClass hashClass);
    THashClass GetKeyHashClass() const { return HashClass; }

    // Keys the cipher from the hash of the password's bytes; IVector (BufSize
    // bytes) or, when nil, the enciphered wiped vector becomes the vector.
    void InitKey(const std::string& Password, const void* IVector);
    // The algorithm's key schedule from raw key bytes (cut to KeySize).
    void Init(const void* Key, int32_t Size, const void* IVector);
    void ResetChain();
    void WipeKeyMaterial();

    // Source and Dest may be the same buffer.
    void EncipherBuffer(const void* Source, void* Dest, int32_t Size);
    void DecipherBuffer(const void* Source, void* Dest, int32_t Size);

    void StartCoding(TPAction Action) override;
    void FinishCoding(TPAction Action) override;
    void TransformChunk(uint8_t* Buffer, int32_t Size, TPAction Action) override;

    uint8_t Mode = cmCTS;
    int32_t KeySize() const { return KeySizeBytes; }
    int32_t BufSize() const { return BlockBytes; }
    int32_t UserSize() const { return UserBytes; }
    int32_t Flags() const { return FlagBits; }
    const uint8_t* Vector() const { return VectorBytes.data(); }
    uint8_t* Vector() { return VectorBytes.data(); }
    const uint8_t* Feedback() const { return FeedbackBytes.data(); }

    // The class name used in messages.
    virtual const char* ClassName() const = 0;

    // The raw block functions of one algorithm (Crypto++ underneath), and the
    // chaining modes run over them: one virtual call per buffer, not per block.
    class TBlockFunctions {
    public:
        virtual ~TBlockFunctions() = default;
        virtual void SetKey(const std::vector<uint8_t>& Key) = 0;
        virtual void Encipher(uint8_t* block) = 0;
        virtual void Decipher(uint8_t* block) = 0;
        // Mode over Size bytes; Feedback and Buffer are the cipher's
        // BufSize-byte chaining register and work block.
        virtual void RunMode(uint8_t mode, bool encipher, const uint8_t* Source, uint8_t* Dest,
                             int32_t Size, uint8_t* feedback, uint8_t* Buffer) = 0;
    };
    using TBlockFactory = std::unique_ptr<TBlockFunctions> (*)();

protected:
    TCipher(int32_t bufSize, int32_t keySize, int32_t userSize, TBlockFactory blockFactory);
    // Keys with Password when not empty (each class's constructor calls it,
    // once its key preparation can be dispatched to).
    void KeyFromPassword(const std::string& Password);

    void EncipherBlock(uint8_t* block) { Block->Encipher(block); }
    void DecipherBlock(uint8_t* block) { Block->Decipher(block); }
    // The key as the block algorithm takes it, from Size (0..KeySize) raw
    // bytes: each algorithm pads short keys its own way.
    virtual std::vector<uint8_t> PrepareKey(const uint8_t* Key, int32_t Size) = 0;

private:
    void FinishKeySetup(const void* IVector);
    void RequireReady() const;
    void Transform(const uint8_t* Source, uint8_t* Dest, int32_t Size, bool encipher);

    TBlockFactory BlockFactory;
    // Nil while unkeyed: keying makes a fresh one, wiping drops the old one.
    std::unique_ptr<TBlockFunctions> Block;
    int32_t BlockBytes;
    int32_t KeySizeBytes;
    int32_t UserBytes;
    int32_t FlagBits = 0;
    THashClass HashClass;
    std::unique_ptr<THash> Hash;
    std::vector<uint8_t> BufferBytes, VectorBytes, FeedbackBytes;
};

// AES: 10 rounds for keys up to 16 bytes, 12 up to 24, 14 above; short keys
// are zero-padded.
class TCipher_Rijndael : public TCipher {
public:
    explicit TCipher_Rijndael(const std::string& Password = {});
    const char* ClassName() const override { return "TCipher_Rijndael"; }
    int32_t Rounds = 0;

protected:
    std::vector<uint8_t> PrepareKey(const uint8_t* Key, int32_t Size) override;
};

// DES; the key's parity bits are ignored.
class TCipher_1DES : public TCipher {
public:
    explicit TCipher_1DES(const std::string& Password = {});
    const char* ClassName() const override { return "TCipher_1DES"; }

protected:
    std::vector<uint8_t> PrepareKey(const uint8_t* Key, int32_t Size) override;
};

// Encrypt-decrypt-encrypt with K1, K2, K3 (the 24 key bytes, missing ones zero).
class TCipher_3DES : public TCipher {
public:
    explicit TCipher_3DES(const std::string& Password = {});
    const char* ClassName() const override { return "TCipher_3DES"; }

protected:
    TCipher_3DES(int32_t bufSize, TBlockFactory blockFactory);
    std::vector<uint8_t> PrepareKey(const uint8_t* Key, int32_t Size) override;
};

// A 24-byte block made of three DES blocks whose middle words are exchanged
// between the three passes.
class TCipher_3TDES : public TCipher_3DES {
public:
    explicit TCipher_3TDES(const std::string& Password = {});
    const char* ClassName() const override { return "TCipher_3TDES"; }
};

// Blowfish, 16 rounds, keys of up to 56 bytes.
class TCipher_Blowfish : public TCipher {
public:
    explicit TCipher_Blowfish(const std::string& Password = {});
    const char* ClassName() const override { return "TCipher_Blowfish"; }

protected:
    std::vector<uint8_t> PrepareKey(const uint8_t* Key, int32_t Size) override;
};

// Twofish with a 128-, 192- or 256-bit schedule; short keys are zero-padded.
class TCipher_Twofish : public TCipher {
public:
    explicit TCipher_Twofish(const std::string& Password = {});
    const char* ClassName() const override { return "TCipher_Twofish"; }

protected:
    std::vector<uint8_t> PrepareKey(const uint8_t* Key, int32_t Size) override;
};

// Square, 8 rounds, 16-byte key.
class TCipher_Square : public TCipher {
public:
    explicit TCipher_Square(const std::string& Password = {});
    const char* ClassName() const override { return "TCipher_Square"; }

protected:
    std::vector<uint8_t> PrepareKey(const uint8_t* Key, int32_t Size) override;
};
