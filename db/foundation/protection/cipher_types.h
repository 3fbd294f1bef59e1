// The engine's cipher types 0..7: which cipher and which key hash each
// stored type number means, and the keyed-cipher cache of the page code.
//
// A type is keyed as the engine always did: key = the type's hash of the
// password's CP1252 bytes, cut to the algorithm's largest key; vector all
// 0xFF; chaining mode 0. Keying is the slow part of enciphering a page (the
// Blowfish and Twofish schedules), so keyed ciphers are kept per
// (type, password) and every buffer starts from the fresh chaining state.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "db/foundation/protection/ciphers.h"

inline constexpr int EngineCipherTypeCount = 8;

// "Rijndael_128", "Rijndael_256", "DES_Single", "DES_Triple", "Blowfish",
// "Twofish_128", "Twofish_256", "Square"; empty for an unknown type.
std::string CipherTypeName(uint8_t CipherType);

// A cipher of the type, keyed with the password as the engine keys it.
// An unknown type raises ECipherException.
std::unique_ptr<TCipher> CreateEngineCipher(uint8_t CipherType, const std::string& Password);

// Enciphers or deciphers Size bytes in place with the type's cipher, from a
// fresh chaining state, so every page can be read on its own. Answers false
// (never raises) for an unknown type or a cipher failure; callers raise with
// their own codes.
bool EncipherWithCipherType(uint8_t CipherType, void* Buffer, int32_t Size,
                            const std::string& Password);
bool DecipherWithCipherType(uint8_t CipherType, void* Buffer, int32_t Size,
                            const std::string& Password);

// Drops every cached keyed cipher (their key schedules are wiped).
void ClearEngineCipherCache();

// A password typed in Unicode as the CP1252 bytes the key is made from. A
// character that code page 1252 cannot hold would silently become '?' and
// key the database with a different password, so it is refused
// (ECipherException, ErrorCode 5) naming the character and its position.
std::string CipherPasswordFromUtf16(std::u16string_view Password);
