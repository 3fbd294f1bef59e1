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

std::string_view TrimBlanksAndTabs(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// A line break would make a line of its own on the next read.
std::string OneLine(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return std::string(TrimBlanksAndTabs(out));
}

bool SameText(std::string_view a, std::string_view b) {
    return Cp1252SameText(a, b);
}

bool ParseInt32(std::string_view text, int32_t& out) {
    text = TrimBlanksAndTabs(text);
    if (!text.empty() && text.front() == '$') {
        uint32_t hex = 0;
        const auto* end = text.data() + text.size();
        auto [ptr, ec] = std::from_chars(text.data() + 1, end, hex, 16);
        if (ec != std::errc() || ptr != end || text.size() == 1) return false;
        out = static_cast<int32_t>(hex);
        return true;
    }
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const auto* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out, 10);
    return ec == std::errc() && ptr == end && !text.empty();
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

TIniFile::TIniFile(std::string_view fileName) : fileName_(ResolvePath(fileName)) {
    std::ifstream in(fileName_, std::ios::binary | std::ios::ate);
    if (!in) return;
    const std::streamoff size = in.tellg();
    if (size <= 0 || size > kMaxFileSize) return;
    in.seekg(0);
    std::string text(static_cast<size_t>(size), '\0');
    if (!in.read(text.data(), size)) return;
    Parse(text);
}

void TIniFile::Parse(std::string_view text) {
    sections_.push_back({});
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        const std::string_view trimmed = TrimBlanksAndTabs(line);
        if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
            sections_.push_back(
                {std::string(TrimBlanksAndTabs(trimmed.substr(1, trimmed.size() - 2))), true, {}});
            continue;
        }
        Entry entry;
        const size_t eq = line.find('=');
        if (eq != std::string_view::npos && !trimmed.starts_with(';') &&
            !trimmed.starts_with('#') && !TrimBlanksAndTabs(line.substr(0, eq)).empty()) {
            entry.isPair = true;
            entry.key = TrimBlanksAndTabs(line.substr(0, eq));
            entry.value = TrimBlanksAndTabs(line.substr(eq + 1));
        } else {
            entry.raw = line;
        }
        sections_.back().entries.push_back(std::move(entry));
    }
}

const TIniFile::Section* TIniFile::FindSection(std::string_view name) const {
    for (const auto& s : sections_) {
        if (s.hasHeader && SameText(s.name, name)) return &s;
    }
    return nullptr;
}

TIniFile::Section* TIniFile::FindSection(std::string_view name) {
    return const_cast<Section*>(std::as_const(*this).FindSection(name));
}

const TIniFile::Entry* TIniFile::FindEntry(std::string_view section, std::string_view key) const {
    const Section* s = FindSection(section);
    if (!s) return nullptr;
    for (const auto& e : s->entries) {
        if (e.isPair && SameText(e.key, key)) return &e;
    }
    return nullptr;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const {
    const Entry* e = FindEntry(section, key);
    return std::string(e ? std::string_view(e->value) : defaultValue);
}

int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key,
                              int32_t defaultValue) const {
    const Entry* e = FindEntry(section, key);
    int32_t value = 0;
    return e && ParseInt32(e->value, value) ? value : defaultValue;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteString(std::string_view sectionName, std::string_view keyName,
                           std::string_view value) {
    const std::string section = OneLine(sectionName);
    const std::string key = OneLine(keyName);
    std::string clean = OneLine(value);
    if (auto* e = const_cast<Entry*>(FindEntry(section, key))) {
        e->value = std::move(clean);
        return;
    }
    Section* s = FindSection(section);
    if (!s) {
        if (sections_.empty()) sections_.push_back({});
        sections_.push_back({section, true, {}});
        s = &sections_.back();
    }
    // After the last pair, so that blank lines stay between the sections.
    auto pos = s->entries.end();
    while (pos != s->entries.begin() && !std::prev(pos)->isPair &&
           TrimBlanksAndTabs(std::prev(pos)->raw).empty()) {
        --pos;
    }
    s->entries.insert(pos, Entry{true, key, std::move(clean), {}});
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::SectionExists(std::string_view section) const {
    return FindSection(section) != nullptr;
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
    return FindEntry(section, key) != nullptr;
}

std::vector<std::string> TIniFile::ReadSections() const {
    std::vector<std::string> names;
    for (const auto& s : sections_) {
        if (s.hasHeader) names.push_back(s.name);
    }
    return names;
}

std::vector<std::string> TIniFile::ReadSectionKeys(std::string_view section) const {
    std::vector<std::string> keys;
    if (const Section* s = FindSection(section)) {
        for (const auto& e : s->entries) {
            if (e.isPair) keys.push_back(e.key);
        }
    }
    return keys;
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
    Section* s = FindSection(section);
    if (!s) return;
    std::erase_if(s->entries, [&](const Entry& e) { return e.isPair && SameText(e.key, key); });
}

void TIniFile::EraseSection(std::string_view section) {
    std::erase_if(sections_,
                  [&](const Section& s) { return s.hasHeader && SameText(s.name, section); });
}

std::string TIniFile::ToText() const {
    std::string text;
    for (const auto& s : sections_) {
        if (s.hasHeader) text += "[" + s.name + "]\r\n";
        for (const auto& e : s.entries) {
            text += e.isPair ? e.key + "=" + e.value : e.raw;
            text += "\r\n";
        }
    }
    return text;
}

bool TIniFile::UpdateFile() const {
    const std::string text = ToText();
    std::string temp = fileName_ + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;

    struct stat old {};
    const mode_t mode = ::stat(fileName_.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(temp.c_str(), fileName_.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}
