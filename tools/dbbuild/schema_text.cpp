// Reading a database schema from its text, checked line by line.
#include "tools/dbbuild/schema_text.h"

#include <algorithm>
#include <fstream>

#include "db/foundation/values/data_types.h"

namespace {

// Turns schema text into tables, fields and indexes, or into one message about the first fault it
// meets. ReadSchemaText cuts and numbers the lines; ReadLine checks a line's bytes, splits it into
// words and passes field and index lines to ReadField and ReadIndex, which add to the table
// declared last. So a table line must precede its fields, and a field the indexes that name it.
// The readers return nothing on success and otherwise a message without its place: ReadSchemaText
// adds the line number and LoadSchemaFile the path.
std::string LineError(std::size_t Line, const std::string& What) {
    return "line " + std::to_string(Line) + ": " + What;
}

// Folds the ASCII letters alone and does not depend on a locale. KndNr and Kndnr are the same
// name, so a table cannot declare both as fields.
bool SameName(std::string_view A, std::string_view B) {
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
               auto Lower = [](char C) { return C >= 'A' && C <= 'Z' ? char(C - 'A' + 'a') : C; };
               return Lower(X) == Lower(Y);
           });
}

// The underscore counts as a letter, so a name may begin with it: _id passes, 1id does not.
bool IsLetter(char C) {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_';
}

bool IsDigit(char C) {
    return C >= '0' && C <= '9';
}

// Name must not be empty, because its first character is read unasked. The callers pass words from
// SplitWords, which yields no empty ones.
std::optional<std::string> CheckName(std::string_view What, std::string_view Name) {
    if (Name.size() > kSchemaMaxNameLength) {
        return std::string(What) + " name is " + std::to_string(Name.size()) +
               " characters long, at most " + std::to_string(kSchemaMaxNameLength) + " are allowed";
    }
    if (!IsLetter(Name.front()) ||
        !std::all_of(Name.begin(), Name.end(), [](char C) { return IsLetter(C) || IsDigit(C); })) {
        return std::string(What) + " name \"" + std::string(Name) +
               "\" is not made of letters, digits and _ beginning with a letter";
    }
    return std::nullopt;
}

// The words are views into Line and live no longer than the text behind it; whatever the readers
// keep they copy into a std::string.
std::vector<std::string_view> SplitWords(std::string_view Line) {
    std::vector<std::string_view> Words;
    std::size_t Pos = 0;
    while (Pos < Line.size()) {
        while (Pos < Line.size() && (Line[Pos] == ' ' || Line[Pos] == '\t')) ++Pos;
        const std::size_t Start = Pos;
        while (Pos < Line.size() && Line[Pos] != ' ' && Line[Pos] != '\t') ++Pos;
        // Blanks at the end of a line leave Pos at Start, and no word is added for them.
        if (Pos > Start) Words.push_back(Line.substr(Start, Pos - Start));
    }
    return Words;
}

// The advanced type of a type word: its first row in the engine's type
// table. 0 for a word no row holds.
uint8_t TypeOfWord(std::string_view Word) {
    for (const TSQLFieldType& Row : SQLFieldTypes) {
        // Letter case counts here, unlike in names: the word must be written as in the engine's
        // table.
        if (Word == Row.TypeName) return Row.AdvancedType;
    }
    return 0;
}

std::optional<std::string> ReadSize(std::string_view Word, int32_t& Size) {
    // Digits alone, so a sign is refused, and at most five of them: the largest value is 99999,
    // which std::stoi can take without overflow. The range is checked after that.
    if (Word.empty() || Word.size() > 5 || !std::all_of(Word.begin(), Word.end(), IsDigit)) {
        return "the size \"" + std::string(Word) + "\" is not a number";
    }
    Size = std::stoi(std::string(Word));
    if (Size < 1 || Size > kSchemaMaxFieldSize) {
        return "the size " + std::to_string(Size) + " is not between 1 and " +
               std::to_string(kSchemaMaxFieldSize);
    }
    return std::nullopt;
}

std::optional<std::string> ReadField(const std::vector<std::string_view>& Words,
                                     TSchemaTable& Table) {
    if (Words.size() < 3 || Words.size() > 4) {
        return std::string("a field line is: field <name> <TYPE> [<size>]");
    }
    if (auto Fault = CheckName("the field", Words[1])) return Fault;
    for (const TSchemaField& Other : Table.Fields) {
        if (SameName(Other.Name, Words[1])) {
            return "the field " + std::string(Words[1]) + " is already in table " + Table.Name;
        }
    }
    // Tested before the field is added, so a table may hold exactly kSchemaMaxFields. The field
    // itself goes in as the last step, after its type and size have passed.
    if (Table.Fields.size() >= kSchemaMaxFields) {
        return "table " + Table.Name + " has more than " + std::to_string(kSchemaMaxFields) +
               " fields";
    }
    TSchemaField Field;
    Field.Name = std::string(Words[1]);
    Field.AdvancedType = TypeOfWord(Words[2]);
    if (Field.AdvancedType == 0) {
        return "\"" + std::string(Words[2]) + "\" is not a type word of the engine";
    }
    // A size is demanded or forbidden by type: "Name STRING 20" and "ID INTEGER" pass, "Name
    // STRING" and "ID INTEGER 4" do not.
    if (IsSizedAdvancedType(Field.AdvancedType)) {
        if (Words.size() != 4)
            return "the field " + Field.Name + " of type " + std::string(Words[2]) +
                   " needs its size";
        if (auto Fault = ReadSize(Words[3], Field.Size)) return Fault;
    } else if (Words.size() == 4) {
        return "the field " + Field.Name + " of type " + std::string(Words[2]) + " takes no size";
    }
    Table.Fields.push_back(std::move(Field));
    return std::nullopt;
}

// Takes the list apart at its semicolons. For "KndNr;Zeit" the first End is 5, giving KndNr; Start
// moves to 6, no further semicolon is found, and the rest, Zeit, is the last name.
std::optional<std::string> ReadIndexFields(std::string_view List, const TSchemaTable& Table,
                                           TSchemaIndex& Index) {
    std::size_t Start = 0;
    while (true) {
        const std::size_t End = List.find(';', Start);
        const std::string_view Name = List.substr(
            Start, End == std::string_view::npos ? std::string_view::npos : End - Start);
        // Catches ";A", "A;;B" and "A;". In the last case Start equals the length of the list,
        // where substr still returns an empty view instead of throwing.
        if (Name.empty()) return "the index " + Index.Name + " names an empty field";
        auto Field = std::find_if(Table.Fields.begin(), Table.Fields.end(),
                                  [&](const TSchemaField& F) { return SameName(F.Name, Name); });
        if (Field == Table.Fields.end()) {
            return "the index " + Index.Name + " names the field " + std::string(Name) +
                   ", which is not declared above it";
        }
        if (!IsComparableAdvancedType(Field->AdvancedType) ||
            IsBLOBAdvancedType(Field->AdvancedType)) {
            return "the index " + Index.Name + " names the field " + Field->Name +
                   ", whose type cannot be indexed";
        }
        for (const std::string& Taken : Index.Fields) {
            if (SameName(Taken, Name)) {
                return "the index " + Index.Name + " names the field " + Field->Name + " twice";
            }
        }
        if (Index.Fields.size() >= kSchemaMaxIndexColumns) {
            return "the index " + Index.Name + " has more than " +
                   std::to_string(kSchemaMaxIndexColumns) + " fields";
        }
        // Stores the spelling of the field's declaration, not that of the index line, so kndnr in
        // an index over KndNr is kept as KndNr.
        Index.Fields.push_back(Field->Name);
        if (End == std::string_view::npos) return std::nullopt;
        Start = End + 1;
    }
}

std::optional<std::string> ReadIndex(const std::vector<std::string_view>& Words,
                                     TSchemaTable& Table) {
    // Six words at most: the keyword, the name, the field list and three options. The list is one
    // word, so "KndNr; Zeit" with a blank inside is refused for its empty second field.
    if (Words.size() < 3 || Words.size() > 6) {
        return std::string(
            "an index line is: index <name> <field>[;<field>...] [primary] [unique] [nocase]");
    }
    if (auto Fault = CheckName("the index", Words[1])) return Fault;
    for (const TSchemaIndex& Other : Table.Indexes) {
        if (SameName(Other.Name, Words[1])) {
            return "the index " + std::string(Words[1]) + " is already in table " + Table.Name;
        }
    }
    if (Table.Indexes.size() >= kSchemaMaxIndexes) {
        return "table " + Table.Name + " has more than " + std::to_string(kSchemaMaxIndexes) +
               " indexes";
    }
    TSchemaIndex Index;
    Index.Name = std::string(Words[1]);
    if (auto Fault = ReadIndexFields(Words[2], Table, Index)) return Fault;
    for (std::size_t I = 3; I < Words.size(); ++I) {
        // Points at the flag the word stands for, so that one check and one assignment serve the
        // three options, in whatever order they come.
        bool* Option = Words[I] == "primary"  ? &Index.Primary
                       : Words[I] == "unique" ? &Index.Unique
                       : Words[I] == "nocase" ? &Index.CaseInsensitive
                                              : nullptr;
        if (Option == nullptr) {
            return "\"" + std::string(Words[I]) +
                   "\" is not an index option (primary, unique, nocase)";
        }
        if (*Option) return "the option " + std::string(Words[I]) + " is given twice";
        *Option = true;
    }
    if (Index.Primary) {
        for (const TSchemaIndex& Other : Table.Indexes) {
            if (Other.Primary) {
                return "table " + Table.Name + " already has the primary index " + Other.Name;
            }
        }
        // Set after the options are read: done inside the loop, it would make "primary unique"
        // look like an option given twice.
        Index.Unique = true;
    }
    Table.Indexes.push_back(std::move(Index));
    return std::nullopt;
}

// A table is complete when the next table line or the end of the text arrives, so this is asked at
// both places. The fault therefore bears the number of that later line, not of the table's own.
std::optional<std::string> CheckLastTableHasFields(const TDatabaseSchema& Schema) {
    if (Schema.Tables.empty() || !Schema.Tables.back().Fields.empty()) return std::nullopt;
    return "the table " + Schema.Tables.back().Name + " has no field";
}

std::optional<std::string> ReadLine(std::string_view Line, TDatabaseSchema& Schema) {
    for (char C : Line) {
        // char may be signed, which would make bytes from 0x80 up negative and let them slip under
        // the upper limit. The check covers comment lines too, so an umlaut is refused even there.
        const auto B = static_cast<unsigned char>(C);
        if ((B < 0x20 && C != '\t') || B >= 0x7F) {
            return std::string("holds a byte that is not printable ASCII");
        }
    }
    const std::vector<std::string_view> Words = SplitWords(Line);
    // A # opens a comment as the first character of the first word alone. After a declaration it
    // is a word like others: "field A DATE # x" has five words and is refused.
    if (Words.empty() || Words[0].front() == '#') return std::nullopt;
    if (Words[0] == "table") {
        if (Words.size() != 2) return std::string("a table line is: table <name>");
        if (auto Fault = CheckLastTableHasFields(Schema)) return Fault;
        if (auto Fault = CheckName("the table", Words[1])) return Fault;
        if (Schema.FindTable(Words[1]) != nullptr) {
            return "the table " + std::string(Words[1]) + " is already declared";
        }
        if (Schema.Tables.size() >= kSchemaMaxTables) {
            return "the schema has more than " + std::to_string(kSchemaMaxTables) + " tables";
        }
        Schema.Tables.push_back(TSchemaTable{std::string(Words[1]), {}, {}});
        return std::nullopt;
    }
    if (Words[0] != "field" && Words[0] != "index") {
        return "\"" + std::string(Words[0]) + "\" is not a keyword (table, field, index)";
    }
    if (Schema.Tables.empty()) {
        return "the " + std::string(Words[0]) + " line comes before any table line";
    }
    TSchemaTable& Table = Schema.Tables.back();
    return Words[0] == "field" ? ReadField(Words, Table) : ReadIndex(Words, Table);
}

}  // namespace

// The pointer leads into Tables and holds until a table is added or removed; null means that no
// table has the name in whatever case.
const TSchemaTable* TDatabaseSchema::FindTable(std::string_view Name) const {
    for (const TSchemaTable& Table : Tables) {
        if (SameName(Table.Name, Name)) return &Table;
    }
    return nullptr;
}

std::optional<std::string> ReadSchemaText(std::string_view Text, TDatabaseSchema& Schema) {
    if (Text.size() > kSchemaMaxBytes) {
        return "the schema is " + std::to_string(Text.size()) + " bytes, at most " +
               std::to_string(kSchemaMaxBytes) + " are read";
    }
    // Filled in place of the caller's schema, which is replaced at the very end and so stays as it
    // was after a fault.
    TDatabaseSchema Read;
    std::size_t Number = 0;
    while (!Text.empty()) {
        ++Number;
        const std::size_t End = Text.find('\n');
        std::string_view Line = Text.substr(0, End);
        // The last line may lack its newline: End is then npos and the whole rest is taken. A
        // newline at the very end does not count as a further, empty line.
        Text.remove_prefix(End == std::string_view::npos ? Text.size() : End + 1);
        // Drops one carriage return so that files with Windows line ends are read too; one
        // elsewhere in the line fails the byte check. The length limit below does not count the
        // line end.
        if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);
        if (Line.size() > kSchemaMaxLineBytes) {
            return LineError(Number, "is " + std::to_string(Line.size()) + " bytes long, at most " +
                                         std::to_string(kSchemaMaxLineBytes) + " are allowed");
        }
        if (auto Fault = ReadLine(Line, Read)) return LineError(Number, *Fault);
    }
    if (auto Fault = CheckLastTableHasFields(Read)) return LineError(Number, *Fault);
    if (Read.Tables.empty()) return std::string("line 1: the schema declares no table");
    Schema = std::move(Read);
    return std::nullopt;
}

std::optional<std::string> LoadSchemaFile(const std::string& Path, TDatabaseSchema& Schema) {
    std::ifstream File(Path, std::ios::binary);
    if (!File) return Path + ": cannot be opened";
    // The size is found and checked before memory is taken for the text. Binary mode keeps it
    // equal to the number of bytes that read delivers.
    File.seekg(0, std::ios::end);
    const std::streamoff Size = File.tellg();
    // tellg gives -1 when the position cannot be told. An empty file passes with 0 and is refused
    // later for declaring no table.
    if (Size < 0) return Path + ": cannot be read";
    if (static_cast<std::size_t>(Size) > kSchemaMaxBytes) {
        return Path + ": is " + std::to_string(Size) + " bytes, at most " +
               std::to_string(kSchemaMaxBytes) + " are read";
    }
    File.seekg(0);
    std::string Text(static_cast<std::size_t>(Size), '\0');
    if (!File.read(Text.data(), Size)) return Path + ": cannot be read";
    if (auto Fault = ReadSchemaText(Text, Schema)) return Path + ": " + *Fault;
    return std::nullopt;
}

// The way back from TypeOfWord. Where several words share a type, the one in the first row is
// returned, so the result may differ from the word in the schema; an unknown type gives an empty
// string.
std::string SchemaTypeName(uint8_t AdvancedType) {
    for (const TSQLFieldType& Row : SQLFieldTypes) {
        if (Row.AdvancedType == AdvancedType) return Row.TypeName;
    }
    return std::string();
}
