// The hashes that turn a database password into a cipher key: MD4,
// RIPEMD-128 and RIPEMD-256.
//
// Buffering, padding and the 32-bit message length are ours; the block
// transforms are Crypto++'s. As protections the hashes can also sit in a
// protection chain, where the state runs on from chunk to chunk.
#pragma once

#include <cstdint>
#include <memory>

#include "db/foundation/protection/protection.h"

class THash : public TProtection {
public:
    using TProtection::TProtection;

    virtual void StartDigest() {}
    // Size <= 0 digests nothing.
    virtual void UpdateDigest(const void* /*data*/, int32_t /*size*/) {}
    virtual void FinishDigest() {}
    // The first GetDigestSize() bytes of the current state.
    virtual const uint8_t* GetDigest() { return nullptr; }
    virtual int32_t GetDigestSize() const { return 0; }

    void StartCoding(TPAction Action) override;
    void FinishCoding(TPAction Action) override;
    void TransformChunk(uint8_t* buffer, int32_t Size, TPAction Action) override;

protected:
    // Overwrites the digest bytes (noise seeding for paWipe).
    virtual void SetDigestBytes(const uint8_t* /*bytes*/) {}
};

// Creates a hash object of one class; the function's address names the class.
using THashClass = std::unique_ptr<THash> (*)();

class THash_MD4 : public THash {
public:
    THash_MD4();
    ~THash_MD4() override;

    void StartDigest() override;
    void UpdateDigest(const void* Data, int32_t Size) override;
    void FinishDigest() override;
    const uint8_t* GetDigest() override;
    int32_t GetDigestSize() const override { return 16; }

    static std::unique_ptr<THash> Create();

protected:
    virtual void InitialState(uint32_t* State) const;
    // One 64-byte block into the chaining state.
    virtual void TransformBlock(const uint8_t* Block);
    void SetDigestBytes(const uint8_t* Bytes) override;

    int32_t Count = 0;  // bytes digested since the start; the bit length is 32-bit
    uint8_t Buffer[64] = {};
    uint32_t Digest[10] = {};
    uint8_t DigestBytes[40] = {};
};

class THash_RipeMD128 : public THash_MD4 {
public:
    static std::unique_ptr<THash> Create();

protected:
    void TransformBlock(const uint8_t* Block) override;
};

class THash_RipeMD256 : public THash_MD4 {
public:
    int32_t GetDigestSize() const override { return 32; }
    static std::unique_ptr<THash> Create();

protected:
    void InitialState(uint32_t* State) const override;
    void TransformBlock(const uint8_t* Block) override;
};

// The digest of Data with one hash class (start, one update, finish).
std::string HashDigest(THashClass HashClass, const void* Data, int32_t Size);
