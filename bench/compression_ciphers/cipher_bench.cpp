// Enciphering and deciphering one 4096-byte page with each engine cipher
// type, paired with Crypto++ doing the nearest standard job on the same key
// length in the same run.
//
// - Page/<type>/encipher|decipher: the page code's path (the keyed-cipher
//   cache, chaining mode 0, a fresh chain per page) against Crypto++ CBC.
// - FreshKey/<type>: keying from the password for every page (hash, key
//   schedule, key-hiding pass) against the RIPEMD digest, the key schedule
//   and CBC in Crypto++.
// - Mode<m>/<type>/...: a TCipher in each other chaining mode against its
//   Crypto++ counterpart: CBC for mode 1, CFB with 8-bit feedback for modes 2
//   and 3 (Crypto++ has no 8-bit OFB; both run one block per byte), ECB for
//   mode 4, CBC-MAC for modes 5 and 6, 8-bit CFB for mode 7. The MAC modes and
//   OFB do the same work both ways and run once.
//
// Type 3's 24-byte block is three DES blocks with nine full DES passes; its
// reference is Crypto++'s DES-EDE3 (three raw passes per 8 bytes).
#include <cryptopp/aes.h>
#include <cryptopp/blowfish.h>
#include <cryptopp/cbcmac.h>
#include <cryptopp/config_ver.h>
#include <cryptopp/des.h>
#include <cryptopp/modes.h>
#include <cryptopp/ripemd.h>
#include <cryptopp/square.h>
#include <cryptopp/twofish.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/common/machine_header.h"
#include "bench/common/paired_benchmarks.h"
#include "db/foundation/protection/cipher_types.h"

namespace {

constexpr int32_t kPage = 4096;
const std::string kPassword = "Kennwort";
const uint8_t kKey[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                          17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
const uint8_t kVector[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

void PageRate(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPage);
}

// The Crypto++ side of one engine type.
struct TReference {
    virtual ~TReference() = default;
    virtual void CbcEncrypt(uint8_t* page) = 0;
    virtual void CbcDecrypt(uint8_t* page) = 0;
    virtual void Cfb8(uint8_t* page) = 0;
    virtual void EcbEncrypt(uint8_t* page) = 0;
    virtual void EcbDecrypt(uint8_t* page) = 0;
    virtual void CbcMac(const uint8_t* page) = 0;
    // Digest of the password, key schedule and CBC over the page.
    virtual void FreshKeyEncrypt(uint8_t* page) = 0;
};

template <class TAlgorithm, class THashAlgorithm, size_t KeyLength>
struct TReferenceOf : TReference {
    TReferenceOf() : CfbEnc(kKey, KeyLength, kVector, 1) {
        CbcEnc.SetKeyWithIV(kKey, KeyLength, kVector);
        CbcDec.SetKeyWithIV(kKey, KeyLength, kVector);
        EcbEnc.SetKey(kKey, KeyLength);
        EcbDec.SetKey(kKey, KeyLength);
        Mac.SetKey(kKey, KeyLength);
    }
    void CbcEncrypt(uint8_t* page) override {
        CbcEnc.Resynchronize(kVector);
        CbcEnc.ProcessData(page, page, kPage);
    }
    void CbcDecrypt(uint8_t* page) override {
        CbcDec.Resynchronize(kVector);
        CbcDec.ProcessData(page, page, kPage);
    }
    void Cfb8(uint8_t* page) override {
        CfbEnc.Resynchronize(kVector);
        CfbEnc.ProcessData(page, page, kPage);
    }
    void EcbEncrypt(uint8_t* page) override { EcbEnc.ProcessData(page, page, kPage); }
    void EcbDecrypt(uint8_t* page) override { EcbDec.ProcessData(page, page, kPage); }
    void CbcMac(const uint8_t* page) override { Mac.Update(page, kPage); }
    void FreshKeyEncrypt(uint8_t* page) override {
        THashAlgorithm hash;
        uint8_t digest[THashAlgorithm::DIGESTSIZE];
        hash.CalculateDigest(digest, reinterpret_cast<const uint8_t*>(kPassword.data()),
                             kPassword.size());
        typename CryptoPP::CBC_Mode<TAlgorithm>::Encryption cbc;
        cbc.SetKeyWithIV(digest, KeyLength, kVector);
        cbc.ProcessData(page, page, kPage);
    }

    typename CryptoPP::CBC_Mode<TAlgorithm>::Encryption CbcEnc;
    typename CryptoPP::CBC_Mode<TAlgorithm>::Decryption CbcDec;
    typename CryptoPP::CFB_Mode<TAlgorithm>::Encryption CfbEnc;
    typename CryptoPP::ECB_Mode<TAlgorithm>::Encryption EcbEnc;
    typename CryptoPP::ECB_Mode<TAlgorithm>::Decryption EcbDec;
    CryptoPP::CBC_MAC<TAlgorithm> Mac;
};

using CryptoPP::RIPEMD128;
using CryptoPP::RIPEMD256;

// Per type: the algorithm, the key hash and the key length the engine uses.
std::unique_ptr<TReference> ReferenceFor(uint8_t type) {
    switch (type) {
        case 0:
            return std::make_unique<TReferenceOf<CryptoPP::AES, RIPEMD128, 16>>();
        case 1:
            return std::make_unique<TReferenceOf<CryptoPP::AES, RIPEMD256, 32>>();
        case 2:
            return std::make_unique<TReferenceOf<CryptoPP::DES, RIPEMD128, 8>>();
        case 3:
            return std::make_unique<TReferenceOf<CryptoPP::DES_EDE3, RIPEMD128, 24>>();
        case 4:
            return std::make_unique<TReferenceOf<CryptoPP::Blowfish, RIPEMD256, 32>>();
        case 5:
            return std::make_unique<TReferenceOf<CryptoPP::Twofish, RIPEMD128, 16>>();
        case 6:
            return std::make_unique<TReferenceOf<CryptoPP::Twofish, RIPEMD256, 32>>();
        default:
            return std::make_unique<TReferenceOf<CryptoPP::Square, RIPEMD128, 16>>();
    }
}

const char* kCppName[] = {"AES-128",  "AES-256",     "DES",         "DES-EDE3",
                          "Blowfish", "Twofish-128", "Twofish-256", "Square"};

// A benchmark body over one page held by the case.
template <class TStep>
paired::TBody Body(TStep step) {
    return [step](benchmark::State& state) {
        std::vector<uint8_t> page(kPage, 0x5A);
        for (auto _ : state) {
            step(page.data());
            benchmark::DoNotOptimize(page.data());
        }
        PageRate(state);
    };
}

void RegisterType(uint8_t type) {
    const std::string name = CipherTypeName(type);
    const std::string cpp = std::string("Crypto++ ") + kCppName[type];
    std::shared_ptr<TReference> ref = ReferenceFor(type);
    auto fast = [](benchmark::internal::Benchmark* b) { b->MinTime(0.1); };

    paired::Pair("Page/" + name + "/encipher", cpp + " CBC",
                 Body([type](uint8_t* p) { EncipherWithCipherType(type, p, kPage, kPassword); }),
                 Body([ref](uint8_t* p) { ref->CbcEncrypt(p); }), paired::TClock::Cpu, fast);
    paired::Pair("Page/" + name + "/decipher", cpp + " CBC",
                 Body([type](uint8_t* p) { DecipherWithCipherType(type, p, kPage, kPassword); }),
                 Body([ref](uint8_t* p) { ref->CbcDecrypt(p); }), paired::TClock::Cpu, fast);
    paired::Pair("FreshKey/" + name + "/encipher", cpp + " RIPEMD, key, CBC",
                 Body([type](uint8_t* p) {
                     CreateEngineCipher(type, kPassword)->EncipherBuffer(p, p, kPage);
                 }),
                 Body([ref](uint8_t* p) { ref->FreshKeyEncrypt(p); }), paired::TClock::Cpu, fast);

    // One keyed object per mode and direction, the chain reset per page as
    // the page code does.
    struct TModeCase {
        uint8_t Mode;
        bool Encipher;
        const char* Label;
        const char* Reference;
        void (TReference::*Step)(uint8_t*);
    };
    const TModeCase modes[] = {
        {cmCBC, true, "Mode1/encipher", "CBC", &TReference::CbcEncrypt},
        {cmCBC, false, "Mode1/decipher", "CBC", &TReference::CbcDecrypt},
        {cmCFB, true, "Mode2/encipher", "CFB-8", &TReference::Cfb8},
        {cmCFB, false, "Mode2/decipher", "CFB-8", &TReference::Cfb8},
        {cmOFB, true, "Mode3", "CFB-8", &TReference::Cfb8},
        {cmECB, true, "Mode4/encipher", "ECB", &TReference::EcbEncrypt},
        {cmECB, false, "Mode4/decipher", "ECB", &TReference::EcbDecrypt},
        {cmCTSMAC, true, "Mode5", "CBC-MAC", nullptr},
        {cmCBCMAC, true, "Mode6", "CBC-MAC", nullptr},
        {cmCFBMAC, true, "Mode7", "CFB-8", &TReference::Cfb8},
    };
    for (const TModeCase& m : modes) {
        std::shared_ptr<TCipher> cipher = CreateEngineCipher(type, kPassword);
        cipher->Mode = m.Mode;
        const bool encipher = m.Encipher;
        paired::TBody ours = Body([cipher, encipher](uint8_t* p) {
            cipher->ResetChain();
            if (encipher)
                cipher->EncipherBuffer(p, p, kPage);
            else
                cipher->DecipherBuffer(p, p, kPage);
        });
        auto step = m.Step;
        paired::TBody theirs = step != nullptr
                                   ? Body([ref, step](uint8_t* p) { ((*ref).*step)(p); })
                                   : Body([ref](uint8_t* p) { ref->CbcMac(p); });
        paired::Pair(std::string(m.Label).insert(5, "/" + name), cpp + " " + m.Reference,
                     std::move(ours), std::move(theirs), paired::TClock::Cpu, fast);
    }
}

}  // namespace

int main(int argc, char** argv) {
    paired::AddHeaderLine("reference: Crypto++ " + std::to_string(CRYPTOPP_VERSION / 100) + "." +
                          std::to_string(CRYPTOPP_VERSION / 10 % 10) + "." + std::to_string(CRYPTOPP_VERSION % 10));
    for (uint8_t type = 0; type < EngineCipherTypeCount; ++type) RegisterType(type);
    return paired::Main(argc, argv);
}
