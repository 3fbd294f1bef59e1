// The delivered databases' schemas as text (format: data/db/README.md).
//
// The schema files are hand-edited, so they are read as hostile input: the
// size is capped before any work, every line's whole shape is checked
// (keyword, word count, names, type words and sizes, index fields that
// exist, names not taken twice) and the first fault ends the reading with
// one error that names the line. Nothing is added then.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Caps of a schema: nothing delivered comes near them.
inline constexpr std::size_t kSchemaMaxBytes = 256u << 10;
inline constexpr std::size_t kSchemaMaxLineBytes = 512;
inline constexpr std::size_t kSchemaMaxNameLength = 64;
inline constexpr std::size_t kSchemaMaxTables = 64;
inline constexpr std::size_t kSchemaMaxFields = 256;
inline constexpr std::size_t kSchemaMaxIndexes = 32;
inline constexpr std::size_t kSchemaMaxIndexColumns = 16;
inline constexpr int32_t kSchemaMaxFieldSize = 8192;

struct TSchemaField {
    std::string Name;
    uint8_t AdvancedType = 0;
    int32_t Size = 0;  // characters or bytes of a sized type, else 0
};

struct TSchemaIndex {
    std::string Name;
    std::vector<std::string> Fields;
    bool Primary = false;
    bool Unique = false;  // set for a primary index too
    bool CaseInsensitive = false;
};

struct TSchemaTable {
    std::string Name;
    std::vector<TSchemaField> Fields;
    std::vector<TSchemaIndex> Indexes;
};

struct TDatabaseSchema {
    std::vector<TSchemaTable> Tables;
    // The table of that name, letter case ignored; null when none.
    const TSchemaTable* FindTable(std::string_view Name) const;
};

// Reads Text into Schema. On a fault returns "line N: what" and leaves
// Schema as it was.
std::optional<std::string> ReadSchemaText(std::string_view Text, TDatabaseSchema& Schema);

// Reads the file at Path; errors name the file.
std::optional<std::string> LoadSchemaFile(const std::string& Path, TDatabaseSchema& Schema);

// The type word of a field's advanced type as schemas write it.
std::string SchemaTypeName(uint8_t AdvancedType);
