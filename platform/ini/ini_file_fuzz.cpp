// Fuzz target: random bytes as Vostral.ini. The file is read as start-up
// reads it (section "Main", its four paths), the sections and keys listed,
// one path written back as the file-path dialog writes it, and the rewrite
// read again: it holds the path written, every other value as read, and a
// second rewrite gives the same text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/input_file.h"
#include "platform/ini/ini_file.h"

namespace {

void Expect(bool Condition) {
    if (!Condition) __builtin_trap();
}

TIniFile Read(std::string_view Text) {
    const std::string& Path = FuzzInputPath(".ini");
    if (!WriteFuzzInput(Path, Text.data(), Text.size())) std::abort();
    return TIniFile(Path);
}

constexpr const char* kKeys[] = {"HexFile_RAM", "HexFile", "Hfile", "TextdbFile"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    // The last line of the input is the path the dialog writes back.
    const std::string_view Input(reinterpret_cast<const char*>(Data), Size);
    const size_t Split = Input.rfind('\n');
    const std::string_view Text = Split == std::string_view::npos ? Input : Input.substr(0, Split);
    const std::string_view Written =
        Split == std::string_view::npos ? std::string_view() : Input.substr(Split + 1);

    TIniFile Ini = Read(Text);
    for (const char* Key : kKeys) (void)Ini.ReadString("Main", Key, "default");
    (void)Ini.ReadInteger("Main", "Number", 7);
    for (const std::string& Section : Ini.ReadSections()) {
        for (const std::string& Key : Ini.ReadSectionKeys(Section)) {
            Expect(Ini.ValueExists(Section, Key));
        }
    }
    Ini.WriteString("Main", "HexFile", Written);
    const std::string Rewrite = Ini.ToText();
    const TIniFile Again = Read(Rewrite);
    const std::string Path = Again.ReadString("Main", "HexFile", "missing");
    Expect(Path == Ini.ReadString("Main", "HexFile", "other"));
    Expect(Path.find_first_of("\r\n") == std::string::npos);
    for (const char* Key : kKeys) {
        Expect(Again.ReadString("Main", Key, "default") == Ini.ReadString("Main", Key, "default"));
    }
    Expect(Again.ToText() == Rewrite);
    return 0;
}
