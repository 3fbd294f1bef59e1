// INI file parsing, lookup and the safe rewrite.
#include "platform/ini/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <utility>

#include "platform/codepage/codepage.h"
#include "platform/paths/paths.h"

namespace {

// An INI file of the program holds a few lines; anything this large is not one.
constexpr std::streamoff kMaxFileSize = 4 * 1024 * 1024;

// Only narrows the view; the result still points into the caller's bytes, which must outlive it. A
// CR is not cut, so Parse takes it off itself.
std::string_view TrimBlanksAndTabs(std::string_view S) {
    while (!S.empty() && (S.front() == ' ' || S.front() == '\t')) S.remove_prefix(1);
    while (!S.empty() && (S.back() == ' ' || S.back() == '\t')) S.remove_suffix(1);
    return S;
}

// A line break would make a line of its own on the next read.
std::string OneLine(std::string_view Text) {
    std::string Out(Text);
    for (char& C : Out) {
        if (C == '\r' || C == '\n') C = ' ';
    }
    // Trimmed as Parse trims, so that a value reads the same before and after a rewrite.
    return std::string(TrimBlanksAndTabs(Out));
}

bool SameText(std::string_view A, std::string_view B) {
    return Cp1252SameText(A, B);
}

// The whole text must be used up (ptr == End), so "12x" fails, and from_chars itself reports a
// number out of range.
bool ParseInt32(std::string_view Text, int32_t& Out) {
    Text = TrimBlanksAndTabs(Text);
    if (!Text.empty() && Text.front() == '$') {
        uint32_t Hex = 0;
        const auto* End = Text.data() + Text.size();
        auto [ptr, ec] = std::from_chars(Text.data() + 1, End, Hex, 16);
        if (ec != std::errc() || ptr != End || Text.size() == 1) return false;
        // Hex digits fill all 32 bits, so "$FFFFFFFF" is taken and gives -1.
        Out = static_cast<int32_t>(Hex);
        return true;
    }
    if (!Text.empty() && Text.front() == '+') Text.remove_prefix(1);
    const auto* End = Text.data() + Text.size();
    auto [ptr, ec] = std::from_chars(Text.data(), End, Out, 10);
    return ec == std::errc() && ptr == End && !Text.empty();
}

// write may take fewer bytes than it was given, so the loop goes on with the rest; EINTR means a
// signal came before any byte was written, and the call is repeated.
bool WriteAll(int Fd, std::string_view Data) {
    while (!Data.empty()) {
        const ssize_t N = ::write(Fd, Data.data(), Data.size());
        if (N < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        Data.remove_prefix(static_cast<size_t>(N));
    }
    return true;
}

}  // namespace

// Keeps the resolved path, so UpdateFile replaces the file that was read. Each early return leaves
// sections_ empty, a state WriteString allows for.
TIniFile::TIniFile(std::string_view FileName) : fileName_(ResolvePath(FileName)) {
    std::ifstream In(fileName_, std::ios::binary | std::ios::ate);
    if (!In) return;
    const std::streamoff Size = In.tellg();
    if (Size <= 0 || Size > kMaxFileSize) return;
    In.seekg(0);
    std::string Text(static_cast<size_t>(Size), '\0');
    if (!In.read(Text.data(), Size)) return;
    Parse(Text);
}

void TIniFile::Parse(std::string_view Text) {
    // This first section has no header and takes the lines before the first "[...]"; because of it
    // back() below is valid from the start.
    sections_.push_back({});
    while (!Text.empty()) {
        size_t End = Text.find('\n');
        std::string_view Line = Text.substr(0, End);
        // Without a line feed the rest of the text is the last line; a line feed at the very end
        // starts no further line.
        Text.remove_prefix(End == std::string_view::npos ? Text.size() : End + 1);
        if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);

        const std::string_view Trimmed = TrimBlanksAndTabs(Line);
        // "[]" is a section with an empty name, which is why hasHeader and not the name tells the
        // leading lines apart.
        if (Trimmed.size() >= 2 && Trimmed.front() == '[' && Trimmed.back() == ']') {
            sections_.push_back(
                {std::string(TrimBlanksAndTabs(Trimmed.substr(1, Trimmed.size() - 2))), true, {}});
            continue;
        }
        Entry entry;
        // Splits at the first "=", so a value may hold more of them: "a=b=c" is key "a", value
        // "b=c". Comments and lines with nothing before the "=" stay raw.
        const size_t Eq = Line.find('=');
        if (Eq != std::string_view::npos && !Trimmed.starts_with(';') &&
            !Trimmed.starts_with('#') && !TrimBlanksAndTabs(Line.substr(0, Eq)).empty()) {
            entry.isPair = true;
            entry.key = TrimBlanksAndTabs(Line.substr(0, Eq));
            entry.value = TrimBlanksAndTabs(Line.substr(Eq + 1));
        } else {
            entry.raw = Line;
        }
        sections_.back().entries.push_back(std::move(entry));
    }
}

// The first match wins; a later section of the same name is listed and written back, but its keys
// are not found.
const TIniFile::Section* TIniFile::FindSection(std::string_view Name) const {
    for (const auto& S : sections_) {
        if (S.hasHeader && SameText(S.name, Name)) return &S;
    }
    return nullptr;
}

TIniFile::Section* TIniFile::FindSection(std::string_view Name) {
    return const_cast<Section*>(std::as_const(*this).FindSection(Name));
}

const TIniFile::Entry* TIniFile::FindEntry(std::string_view section, std::string_view Key) const {
    const Section* S = FindSection(section);
    if (!S) return nullptr;
    for (const auto& E : S->entries) {
        if (E.isPair && SameText(E.key, Key)) return &E;
    }
    return nullptr;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view Key,
                                 std::string_view DefaultValue) const {
    const Entry* E = FindEntry(section, Key);
    // A key with an empty value counts as found and gives the empty text, not the default.
    return std::string(E ? std::string_view(E->value) : DefaultValue);
}

int32_t TIniFile::ReadInteger(std::string_view section, std::string_view Key,
                              int32_t DefaultValue) const {
    const Entry* E = FindEntry(section, Key);
    int32_t Value = 0;
    return E && ParseInt32(E->value, Value) ? Value : DefaultValue;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view Key, bool DefaultValue) const {
    return ReadInteger(section, Key, DefaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteString(std::string_view SectionName, std::string_view KeyName,
                           std::string_view Value) {
    const std::string section = OneLine(SectionName);
    const std::string Key = OneLine(KeyName);
    std::string Clean = OneLine(Value);
    if (auto* E = const_cast<Entry*>(FindEntry(section, Key))) {
        E->value = std::move(Clean);
        return;
    }
    Section* S = FindSection(section);
    if (!S) {
        if (sections_.empty()) sections_.push_back({});
        sections_.push_back({section, true, {}});
        // Taken after the push_back, which may move the sections.
        S = &sections_.back();
    }
    // After the last pair, so that blank lines stay between the sections.
    auto Pos = S->entries.end();
    // Steps back over blank lines only; a comment at the section's end stays above the new pair.
    while (Pos != S->entries.begin() && !std::prev(Pos)->isPair &&
           TrimBlanksAndTabs(std::prev(Pos)->raw).empty()) {
        --Pos;
    }
    S->entries.insert(Pos, Entry{true, Key, std::move(Clean), {}});
}

void TIniFile::WriteInteger(std::string_view section, std::string_view Key, int32_t Value) {
    WriteString(section, Key, std::to_string(Value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view Key, bool Value) {
    WriteString(section, Key, Value ? "1" : "0");
}

bool TIniFile::SectionExists(std::string_view section) const {
    return FindSection(section) != nullptr;
}

bool TIniFile::ValueExists(std::string_view section, std::string_view Key) const {
    return FindEntry(section, Key) != nullptr;
}

std::vector<std::string> TIniFile::ReadSections() const {
    std::vector<std::string> Names;
    for (const auto& S : sections_) {
        if (S.hasHeader) Names.push_back(S.name);
    }
    return Names;
}

std::vector<std::string> TIniFile::ReadSectionKeys(std::string_view section) const {
    std::vector<std::string> Keys;
    if (const Section* S = FindSection(section)) {
        for (const auto& E : S->entries) {
            if (E.isPair) Keys.push_back(E.key);
        }
    }
    return Keys;
}

void TIniFile::DeleteKey(std::string_view section, std::string_view Key) {
    Section* S = FindSection(section);
    if (!S) return;
    // Removes each pair of that name in the section; otherwise a duplicate further down would
    // become the value read.
    std::erase_if(S->entries, [&](const Entry& E) { return E.isPair && SameText(E.key, Key); });
}

// Takes all sections of the name, with the comments in them, so that no later one comes into view.
void TIniFile::EraseSection(std::string_view section) {
    std::erase_if(sections_,
                  [&](const Section& S) { return S.hasHeader && SameText(S.name, section); });
}

std::string TIniFile::ToText() const {
    std::string Text;
    for (const auto& S : sections_) {
        if (S.hasHeader) Text += "[" + S.name + "]\r\n";
        for (const auto& E : S.entries) {
            Text += E.isPair ? E.key + "=" + E.value : E.raw;
            Text += "\r\n";
        }
    }
    return Text;
}

bool TIniFile::UpdateFile() const {
    const std::string Text = ToText();
    // In the same folder, because rename cannot move a file across file systems. mkstemp fills in
    // the X's in place.
    std::string Temp = fileName_ + ".XXXXXX";
    const int Fd = ::mkstemp(Temp.data());
    if (Fd < 0) return false;

    struct stat Old {};
    // mkstemp makes the file for its owner only, so it takes over the old file's mode, or 0644
    // when there is none.
    const mode_t Mode = ::stat(fileName_.c_str(), &Old) == 0 ? (Old.st_mode & 07777) : 0644;
    // fsync comes before the rename, so that the name does not lead to contents that have not
    // reached the disk.
    bool Ok = ::fchmod(Fd, Mode) == 0 && WriteAll(Fd, Text) && ::fsync(Fd) == 0;
    // close stands first in the condition, so the descriptor is closed even after a failed step.
    Ok = (::close(Fd) == 0) && Ok;
    if (Ok) Ok = ::rename(Temp.c_str(), fileName_.c_str()) == 0;
    if (!Ok) ::unlink(Temp.c_str());
    return Ok;
}
