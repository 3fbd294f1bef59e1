// Names for temporary databases, tables, indexes and result fields.
#pragma once

#include <cstdint>
#include <string>

// Prefix followed by a pseudo-random number 0..999999 without leading zeros.
std::string MakeRandomName(const std::string& Prefix);

// Re-seeds the generator, so tests can expect fixed names.
void SeedRandomNames(uint32_t Seed);
