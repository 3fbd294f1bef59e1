// One digest of many outcome records (a token list, a tree, an error), for
// the tests that pin what the lexer and the parsers make of many texts:
// FNV-1a over each record's bytes with a separator after each record.
#pragma once

#include <cstdint>
#include <string>

#include "db/foundation/errors/exception.h"

inline constexpr uint64_t kOutcomeDigestStart = 14695981039346656037ull;

inline uint64_t FoldOutcome(uint64_t Digest, const std::string& Record) {
    for (const char C : Record) {
        Digest ^= static_cast<unsigned char>(C);
        Digest *= 1099511628211ull;
    }
    return (Digest ^ 0xff) * 1099511628211ull;
}

// The record of a text that was refused: its code and message.
inline std::string ErrorOutcome(const EVDBException& E) {
    return "error " + std::to_string(E.NativeError) + ": " + E.Message();
}
