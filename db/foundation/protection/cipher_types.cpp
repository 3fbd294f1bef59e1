// The engine's cipher types 0..7 and the keyed-cipher cache.
#include "db/foundation/protection/cipher_types.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <utility>

#include "platform/codepage/codepage.h"

namespace {

// One row of the type table. Several rows share a cipher class and differ only in KeyHash, because
// the digest length sets the key length: Rijndael gets a 16-byte key from RipeMD128 and a 32-byte
// key from RipeMD256.
struct TCipherTypeInfo {
    const char* Name;
    std::unique_ptr<TCipher> (*Create)();
    THashClass KeyHash;
};

template <class TClass>
std::unique_ptr<TCipher> MakeCipher() {
    return std::make_unique<TClass>();
}

// The row index is the stored type number, so reordering rows would change which cipher existing
// data is read with. Users of the table check the number against EngineCipherTypeCount before
// indexing.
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

// Held for the whole transform and not just the look-up, because a cached cipher carries chaining
// state that two threads must not advance at once.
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

bool TransformWithCipherType(uint8_t CipherType, void* Buffer, int32_t Size,
                             const std::string& password, bool Encipher) {
    // A null buffer passes when Size is 0; such a call still looks up or creates the cipher and
    // then transforms nothing.
    if (CipherType >= EngineCipherTypeCount || Size < 0 || (Buffer == nullptr && Size > 0)) {
        return false;
    }
    try {
        std::lock_guard<std::mutex> Guard(CacheLock);
        TLastUsed& Last = LastUsed;
        // The nil test must come first: after a failed creation only Cipher has been reset, and
        // Password may still point at a key the map has dropped.
        if (Last.Cipher == nullptr || Last.Type != CipherType || *Last.Password != password) {
            auto& cache = Cache();
            auto Key = std::make_pair(CipherType, password);
            auto Found = cache.find(Key);
            if (Found == cache.end()) {
                // The seventeenth distinct pair empties the whole map. LastUsed is then cleared
                // before the new cipher is created, so an exception from keying leaves no pointer
                // to a destroyed entry.
                if (cache.size() >= kMaxCachedCiphers) cache.clear();
                Last.Cipher = nullptr;
                Found =
                    cache.emplace(std::move(Key), CreateEngineCipher(CipherType, password)).first;
            }
            // Password points at the key inside the map, not at the caller's string, which may be
            // gone by the next call. Map entries stay where they are when others are inserted, so
            // both pointers hold until a clear.
            Last = {Found->second.get(), CipherType, &Found->first.second};
        }
        TCipher& cipher = *Last.Cipher;
        // Every buffer starts where a freshly keyed cipher would.
        cipher.ResetChain();
        if (Encipher) {
            cipher.EncipherBuffer(Buffer, Buffer, Size);
        } else {
            cipher.DecipherBuffer(Buffer, Buffer, Size);
        }
        // An exception skips this reset; the one before the transform then restores the chain for
        // the next caller.
        cipher.ResetChain();
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

std::string CipherTypeName(uint8_t CipherType) {
    return CipherType < EngineCipherTypeCount ? kCipherTypes[CipherType].Name : "";
}

std::unique_ptr<TCipher> CreateEngineCipher(uint8_t CipherType, const std::string& password) {
    if (CipherType >= EngineCipherTypeCount) {
        throw ECipherException(4, "Unknown cipher type " + std::to_string(CipherType));
    }
    const TCipherTypeInfo& Info = kCipherTypes[CipherType];
    std::unique_ptr<TCipher> cipher = Info.Create();
    // Must precede InitKey, which creates its hash object from the class set here.
    cipher->SetKeyHashClass(Info.KeyHash);
    // The cipher's own vector as the initialisation vector: keying wipes it to
    // all 0xFF before it is copied, which fixes the vector of every type.
    cipher->InitKey(password, cipher->Vector());
    return cipher;
}

bool EncipherWithCipherType(uint8_t CipherType, void* Buffer, int32_t Size,
                            const std::string& password) {
    return TransformWithCipherType(CipherType, Buffer, Size, password, true);
}

bool DecipherWithCipherType(uint8_t CipherType, void* Buffer, int32_t Size,
                            const std::string& password) {
    return TransformWithCipherType(CipherType, Buffer, Size, password, false);
}

void ClearEngineCipherCache() {
    std::lock_guard<std::mutex> Guard(CacheLock);
    // LastUsed points into the map, so both are emptied under the same lock.
    LastUsed = {};
    Cache().clear();
}

std::string CipherPasswordFromUtf16(std::u16string_view password) {
    std::string Bytes;
    for (size_t I = 0; I < password.size(); ++I) {
        char32_t CodePoint = password[I];
        if (CodePoint >= 0xD800 && CodePoint <= 0xDBFF && I + 1 < password.size() &&
            password[I + 1] >= 0xDC00 && password[I + 1] <= 0xDFFF) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. A
            // surrogate without its partner goes on to the conversion as it is.
            CodePoint = 0x10000 + ((CodePoint - 0xD800) << 10) + (password[I + 1] - 0xDC00);
        }
        std::optional<unsigned char> Byte = UnicodeToCp1252(CodePoint);
        if (!Byte) {
            char Text[120];
            // The reported position starts at 1 and counts UTF-16 units, so a surrogate pair
            // earlier in the password would count as two.
            std::snprintf(Text, sizeof(Text),
                          "The password contains the character U+%04X at position %zu, which code "
                          "page 1252 cannot hold.",
                          static_cast<unsigned>(CodePoint), I + 1);
            throw ECipherException(5, Text);
        }
        Bytes += static_cast<char>(*Byte);
        if (CodePoint > 0xFFFF) ++I;
    }
    return Bytes;
}
