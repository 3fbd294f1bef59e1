// The program's INI file (Vostral.ini): sections of key=value lines.
//
// Sections and keys compare without regard to letter case (CP1252 rules), so
// a file edited by hand still matches. Keys, values and the file are CP1252
// bytes, written with CR LF line ends; lines read may end in LF or CR LF.
// Comments, blank lines and the order of sections and keys survive a rewrite.
//
// Changes are held in memory until UpdateFile, which writes a temporary file
// beside the real one and renames it over it, so a crash or a full disk never
// leaves a half-written file behind.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TIniFile {
public:
    // Reads the file (its path resolved without regard to case). A missing,
    // unreadable or oversized file gives an empty INI; every read then
    // answers its default.
    explicit TIniFile(std::string_view fileName);

    const std::string& FileName() const { return fileName_; }

    std::string ReadString(std::string_view section, std::string_view Key,
                           std::string_view DefaultValue) const;
    // Decimal or "$" hexadecimal; the default when the value is missing or
    // is not a whole number in the int32 range.
    int32_t ReadInteger(std::string_view section, std::string_view Key, int32_t DefaultValue) const;
    // "0" is false, any other number true; the default otherwise.
    bool ReadBool(std::string_view section, std::string_view Key, bool DefaultValue) const;

    void WriteString(std::string_view section, std::string_view Key, std::string_view Value);
    void WriteInteger(std::string_view section, std::string_view Key, int32_t Value);
    void WriteBool(std::string_view section, std::string_view Key, bool Value);

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view Key) const;
    std::vector<std::string> ReadSections() const;
    std::vector<std::string> ReadSectionKeys(std::string_view section) const;
    void DeleteKey(std::string_view section, std::string_view Key);
    void EraseSection(std::string_view section);

    // Writes the file safely (temporary file, then rename). Returns false when
    // the write failed; the old file is then unchanged.
    bool UpdateFile() const;

    // The whole text as UpdateFile writes it.
    std::string ToText() const;

private:
    struct Entry {
        bool isPair = false;
        std::string key;    // for a pair
        std::string value;  // for a pair
        std::string raw;    // a comment, blank or other line, kept as it was
    };
    struct Section {
        std::string name;  // empty for the lines before the first section
        bool hasHeader = false;
        std::vector<Entry> entries;
    };

    void Parse(std::string_view Text);
    const Section* FindSection(std::string_view Name) const;
    Section* FindSection(std::string_view Name);
    const Entry* FindEntry(std::string_view section, std::string_view Key) const;

    std::string fileName_;
    std::vector<Section> sections_;
};
