// The common base of the engine's ciphers and hashes.
//
// A protection transforms data in place by an action and may be chained to a
// second protection: the chained one runs before it when encoding and after
// it when decoding, so a chain decodes in the reverse order of its encoding.
// The page encryption calls the cipher operations directly; the chain and the
// whole-buffer and string transforms are the general base the ciphers and
// hashes override.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "db/foundation/streams/stream.h"

// What a protection does to the data (bit N of TProtection::Actions enables
// action N).
enum TPAction : uint8_t {
    paEncode = 0,    // cipher: encipher; hash: XOR with a key stream from the digest
    paDecode = 1,    // cipher: decipher; hash: the same key stream XOR
    paScramble = 2,  // cipher: encipher, not meant to be reversed; hash: replace by digests
    paCalcMAC = 3,   // run the data through without writing it (check value / digest)
    paWipe = 4,      // like paScramble after seeding the state with time-based noise
};

constexpr uint8_t AllProtectionActions = 0x1F;

class EProtection : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TProtection {
public:
    explicit TProtection(std::shared_ptr<TProtection> chained = nullptr);
    virtual ~TProtection() = default;
    TProtection(const TProtection&) = delete;
    TProtection& operator=(const TProtection&) = delete;

    // Refuses (EProtection) a protection whose chain leads back to this one.
    void SetChained(std::shared_ptr<TProtection> chained);
    const std::shared_ptr<TProtection>& GetChained() const { return Chained; }

    uint8_t Actions = AllProtectionActions;
    bool IsActionEnabled(TPAction action) const { return (Actions >> action) & 1u; }

    virtual void StartCoding(TPAction action);
    virtual void FinishCoding(TPAction action);
    virtual void TransformChunk(uint8_t* Buffer, int32_t size, TPAction action);

    // Transforms Size bytes of Source (all of it from the start when Size is
    // negative) in 4096-byte chunks into Dest, or in place when Dest is null;
    // paCalcMAC only reads. Source and Dest keep separate running positions,
    // so they may be one stream.
    virtual void TransformStream(TVDBStream* Source, TVDBStream* Dest, int64_t Size,
                                 TPAction Action);
    // Transforms a whole file into DestName, or in place when DestName is
    // blank or names the same file.
    virtual void TransformFile(const std::string& SourceName, const std::string& DestName,
                               TPAction Action);

    // StartCoding, TransformChunk and FinishCoding (also when the chunk fails).
    virtual int32_t TransformBuffer(uint8_t* Buffer, int32_t size, TPAction action);

    // For paDecode, Source is text in the string format FormatId and the result
    // raw bytes; for the other actions Source is raw bytes and the result text.
    virtual std::string TransformString(const std::string& source, TPAction action,
                                        int32_t FormatId);

protected:
    std::shared_ptr<TProtection> Chained;
};

// Progress of stream transforms (done, total); none is installed by the engine.
using TProtectionProgress = void (*)(int64_t Done, int64_t Total);
extern TProtectionProgress ProtectionProgress;

// Dest[i] := Source1[i] xor Source2[i]; Dest may be either source.
void XORBuffers(const uint8_t* Source1, const uint8_t* Source2, int32_t size, uint8_t* dest);

// A seed from the time of day (UTC, in milliseconds) xor a high-resolution counter.
uint32_t RndTimeSeed();

// Replaces every byte by noise derived from the running seed and the byte;
// returns the final seed.
uint32_t RndXORBuffer(uint32_t Seed, uint8_t* Buffer, int32_t size);

inline uint32_t ROL(uint32_t Value, unsigned Shift) {
    Shift &= 31;
    return Shift == 0 ? Value : (Value << Shift) | (Value >> (32 - Shift));
}
inline uint32_t ROR(uint32_t Value, unsigned Shift) {
    Shift &= 31;
    return Shift == 0 ? Value : (Value >> Shift) | (Value << (32 - Shift));
}
uint32_t SwapInteger(uint32_t Value);
