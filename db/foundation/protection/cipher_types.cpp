// The engine's cipher types 0..7 and the keyed-cipher cache.
#include "db/foundation/protection/cipher_types.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <utility>

#include "platform/codepage/codepage.h"

namespace {

struct TCipherTypeInfo {
    const char* Name;
    std::unique_ptr<TCipher> (*Create)();
    THashClass KeyHash;
};

template <class TClass>
std::unique_ptr<TCipher> MakeCipher() {
    return std::make_unique<TClass>();
}

const TCipherTypeInfo kCipherTypes[EngineCipherTypeCount] = {
    {"Rijndael_128", MakeCipher<TCipher_Rijndael>, THash_RipeMD128::Create},
    {"Rijndael_256", MakeCipher<TCipher_Rijndael>, THash_RipeMD256::Create},
    {"DES_Single", MakeCipher<TCipher_1DES>, THash_RipeMD128::Create},
    {"DES_Triple", MakeCipher<TCipher_3TDES>, THash_RipeMD128::Create},
    {"Blowfish", MakeCipher<TCipher_Blowfish>, THash_RipeMD256::Create},
    {"Twofish_128", MakeCipher<TCipher_Twofish>, THash_RipeMD128::Create},
    {"Twofish_256", MakeCipher<TCipher_Twofish>, THash_RipeMD256::Create},
    {"Square", MakeCipher<TCipher_Square>, THash_RipeMD128::Create},
};

// A handful of passwords is the most one process meets; the bound only keeps
// a long-running program from collecting schedules.
constexpr size_t kMaxCachedCiphers = 16;

std::mutex CacheLock;
std::map<std::pair<uint8_t, std::string>, std::unique_ptr<TCipher>>& Cache() {
    static std::map<std::pair<uint8_t, std::string>, std::unique_ptr<TCipher>> cache;
    return cache;
}

// Pages come one after another with the same type and password: the last
// cipher used answers without a look-up in the map. Guarded by CacheLock;
// nil whenever the map may have dropped it.
struct TLastUsed {
    TCipher* Cipher = nullptr;
    uint8_t Type = 0;
    const std::string* Password = nullptr;
} LastUsed;

bool TransformWithCipherType(uint8_t cipherType, void* buffer, int32_t size,
                             const std::string& password, bool encipher) {
    if (cipherType >= EngineCipherTypeCount || size < 0 || (buffer == nullptr && size > 0)) {
        return false;
    }
    try {
        std::lock_guard<std::mutex> guard(CacheLock);
        TLastUsed& last = LastUsed;
        if (last.Cipher == nullptr || last.Type != cipherType || *last.Password != password) {
            auto& cache = Cache();
            auto key = std::make_pair(cipherType, password);
            auto found = cache.find(key);
            if (found == cache.end()) {
                if (cache.size() >= kMaxCachedCiphers) cache.clear();
                last.Cipher = nullptr;
                found =
                    cache.emplace(std::move(key), CreateEngineCipher(cipherType, password)).first;
            }
            last = {found->second.get(), cipherType, &found->first.second};
        }
        TCipher& cipher = *last.Cipher;
        // Every buffer starts where a freshly keyed cipher would.
        cipher.ResetChain();
        if (encipher) {
            cipher.EncipherBuffer(buffer, buffer, size);
        } else {
            cipher.DecipherBuffer(buffer, buffer, size);
        }
        cipher.ResetChain();
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

std::string CipherTypeName(uint8_t cipherType) {
    return cipherType < EngineCipherTypeCount ? kCipherTypes[cipherType].Name : "";
}

std::unique_ptr<TCipher> CreateEngineCipher(uint8_t cipherType, const std::string& password) {
    if (cipherType >= EngineCipherTypeCount) {
        throw ECipherException(4, "Unknown cipher type " + std::to_string(cipherType));
    }
    const TCipherTypeInfo& info = kCipherTypes[cipherType];
    std::unique_ptr<TCipher> cipher = info.Create();
    cipher->SetKeyHashClass(info.KeyHash);
    // The cipher's own vector as the initialisation vector: keying wipes it to
    // all 0xFF before it is copied, which fixes the vector of every type.
    cipher->InitKey(password, cipher->Vector());
    return cipher;
}

bool EncipherWithCipherType(uint8_t cipherType, void* buffer, int32_t size,
                            const std::string& password) {
    return TransformWithCipherType(cipherType, buffer, size, password, true);
}

bool DecipherWithCipherType(uint8_t cipherType, void* buffer, int32_t size,
                            const std::string& password) {
    return TransformWithCipherType(cipherType, buffer, size, password, false);
}

void ClearEngineCipherCache() {
    std::lock_guard<std::mutex> guard(CacheLock);
    LastUsed = {};
    Cache().clear();
}

std::string CipherPasswordFromUtf16(std::u16string_view password) {
    std::string bytes;
    for (size_t i = 0; i < password.size(); ++i) {
        char32_t codePoint = password[i];
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF && i + 1 < password.size() &&
            password[i + 1] >= 0xDC00 && password[i + 1] <= 0xDFFF) {
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (password[i + 1] - 0xDC00);
        }
        std::optional<unsigned char> byte = UnicodeToCp1252(codePoint);
        if (!byte) {
            char text[120];
            std::snprintf(text, sizeof(text),
                          "The password contains the character U+%04X at position %zu, which code "
                          "page 1252 cannot hold.",
                          static_cast<unsigned>(codePoint), i + 1);
            throw ECipherException(5, text);
        }
        bytes += static_cast<char>(*byte);
        if (codePoint > 0xFFFF) ++i;
    }
    return bytes;
}
