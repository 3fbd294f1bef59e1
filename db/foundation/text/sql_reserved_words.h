// The SQL reserved-word table. The lexer turns a word into its keyword id
// (its index here) and the parsers compare tokens by id, so the order of
// this table is part of the query language's interface: never reorder it.
#pragma once

#include <cstdint>
#include <string_view>

// Number of reserved words; also the id a token gets when it is no keyword.
inline constexpr int32_t SQLReservedWordCount = 292;
inline constexpr int32_t SQLNoReservedWord = SQLReservedWordCount;

// Upper-case words, indexed by keyword id.
extern const char* const SQLReservedWords[SQLReservedWordCount];

// Keyword id of Word, matched without regard to (ASCII) letter case;
// SQLNoReservedWord when the word is not in the table.
int32_t GetSQLReservedWordId(std::string_view Word);
