// Record-definition files: how the instrument's stored measurement records
// are laid out, one file per measurement type and variant.
//
// A file is plain CP1252 text, one definition per file, read line by line.
// The first character of a line selects its kind; the content starts at
// column 3 (columns are 1-based):
//
//   M  type number            columns 3..202, a whole number
//   V  subtype (variant)      columns 3..202, a whole number
//   T  title                  columns 3..52, trimmed
//   R  report script          columns 3..202, trimmed (a file name under report/<lang>/)
//   A  next coded-value text  columns 3..52, trimmed, at most 30 characters, 20 kept
//   F  next field             fixed columns (below), 100 kept
//   anything else is a comment.
//
// F line columns: 3-5 Position, 7-9 Length, 11-30 Name, 32-33 Decimals,
// 35-40 Unit, 43-44 Code, 47-51 Factor, 54-56 PrintFlag. Columns from 60 on
// are free for comments in every kind of line but R.
//
// The files ship beside the program and are edited by hand and by the
// language editor, so they are read as hostile input: the file size and the
// line length are capped, a NUL byte or a field with a negative position or
// length is refused, and the first fault is one error naming the file and
// the line. Columns that are missing read as empty texts and zero numbers;
// surplus A and F lines are dropped, as the instrument's layouts never need
// more.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int32_t kMaxRecordDefinitions = 20;
inline constexpr int32_t kMaxRecordFields = 100;
inline constexpr int32_t kMaxRecordTexts = 20;
inline constexpr size_t kRecordTitleWidth = 60;
inline constexpr size_t kRecordScriptWidth = 128;
inline constexpr size_t kRecordTextWidth = 30;
inline constexpr size_t kRecordFieldNameWidth = 20;
inline constexpr size_t kRecordFieldUnitWidth = 10;
// A definition file is a few kilobytes; anything near these is not one.
inline constexpr size_t kMaxRecordDefinitionFileBytes = 256u << 10;
inline constexpr size_t kMaxRecordDefinitionLine = 1024;
// The files of one language folder: "QL730_*.rdf" in any letter case.
inline constexpr const char* kRecordDefinitionPattern = "QL730_*.rdf";

// One field of a measurement record.
struct TRecordField {
    // 0-based offset of the field's text in the record text: the text starts
    // at character Position + 1 and is Length characters long.
    int32_t Position = 0;
    int32_t Length = 0;
    // Decimals with which a number value is written.
    int32_t Decimals = 0;
    // Number values are divided by it. Never 0: a blank or zero factor
    // column reads as 1.
    double Factor = 1;
    std::string Name;  // at most 20 characters
    std::string Unit;  // at most 10 characters
    // The two-letter value code ("NE", "NU", "MU", "LB", "TM", "MT", "FN",
    // "FT", "MW", "JN", "HR", "MM", "GF", "MZ", "NF", "EA", "DT"), taken as
    // written; a short line gives a shorter code.
    std::string Code;
    // 2: the report's value list puts an empty line before this value.
    int32_t PrintFlag = 0;

    // Whether the field takes a number among the measurement's stored
    // values. Fields that only steer the reading (the emission unit, the
    // divisor, the extension record and the date) take none, so the value
    // numbers run behind the field numbers after the first of them.
    bool TakesValueNumber() const {
        return Code != "MM" && Code != "GF" && Code != "DT" && Code != "EA";
    }
};

// One loaded file.
struct TRecordDefinition {
    int32_t TypeNo = 0;
    int32_t SubType = 0;
    std::string Title;         // at most 60 characters
    std::string ReportScript;  // at most 128 characters
    // Texts of the "FT" code, numbered from 0 in file order; at most 20.
    std::vector<std::string> Texts;
    // In file order; at most 100.
    std::vector<TRecordField> Fields;

    int32_t TextCount() const { return static_cast<int32_t>(Texts.size()); }
    int32_t FieldCount() const { return static_cast<int32_t>(Fields.size()); }
};

// Reads one file's text (CP1252, lines ended by LF or CR LF). On a fault
// returns "Zeile N: ..." and leaves Definition untouched.
std::optional<std::string> ParseRecordDefinition(std::string_view Text,
                                                 TRecordDefinition& Definition);

// Reads the file at Path (a file-system path); errors name the file.
std::optional<std::string> ReadRecordDefinitionFile(const std::string& Path,
                                                    TRecordDefinition& Definition);

// The names of the definition files in Folder (a file-system path), matched
// without regard to letter case and sorted by their upper-case form (then
// byte for byte), so that which of two files for one type is loaded first
// does not depend on the directory's order. Empty when the folder is missing.
std::vector<std::string> FindRecordDefinitionFiles(const std::string& Folder);

// The definitions of one language, as the measurement window holds them.
class TRecordDefinitions {
public:
    void Clear() { Definitions_.clear(); }

    // Clears, then loads every definition file of Folder in the order of
    // FindRecordDefinitionFiles. Loading stops at the first file that cannot
    // be read or is refused; the definitions loaded before it stay, and its
    // error (naming the file) is returned.
    std::optional<std::string> LoadFolder(const std::string& Folder);
    // The folder Default/<Lang>/ of the program directory.
    std::optional<std::string> LoadLanguage(std::string_view Lang);

    // Reads one file and keeps its definition in the next slot. A file that
    // describes type 0 (an empty file, or one without an M line) is read but
    // not kept, so it cannot take the slot of a real type. When all slots
    // are taken the file is not read.
    std::optional<std::string> LoadFile(const std::string& Path);
    // Keeps an already parsed definition under the same rules; false when it
    // was not kept.
    bool Add(TRecordDefinition Definition);

    int32_t Count() const { return static_cast<int32_t>(Definitions_.size()); }
    const TRecordDefinition& At(int32_t Index) const {
        return Definitions_.at(static_cast<size_t>(Index));
    }
    const std::vector<TRecordDefinition>& All() const { return Definitions_; }

    // For parsing a record: the first definition, in load order, whose type
    // and subtype both match.
    const TRecordDefinition* FindForRecord(int32_t TypeNo, int32_t SubType) const;
    // For printing and the report's value list: the first definition whose
    // type matches (a stored measurement keeps only its type).
    const TRecordDefinition* FindForType(int32_t TypeNo) const;

private:
    std::vector<TRecordDefinition> Definitions_;
};
