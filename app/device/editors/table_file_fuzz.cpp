// Fuzz target: random bytes as a device table file (display configuration,
// printout table, settings, footer texts, fuel table), read as the windows
// load them: every reader takes the same lines. A file is refused whole or
// gives exactly its table: 64 display codes and 62 printout codes within a
// register field's range, ten footer texts and fuel descriptions of at most
// their width, none holding a line end.
#include <cstdint>
#include <string>
#include <vector>

#include "app/device/editors/table_file.h"
#include "app/device/fuel/fuel_record.h"
#include "fuzz/input_file.h"

namespace {

void Expect(bool Condition) {
    if (!Condition) __builtin_trap();
}

bool OneLine(const std::string& Text) {
    return Text.find_first_of("\r\n") == std::string::npos;
}

void ExpectCodes(const std::optional<std::vector<int32_t>>& Codes, size_t Count) {
    if (!Codes) return;
    Expect(Codes->size() == Count);
    for (int32_t Code : *Codes) Expect(Code >= MinTableCode && Code <= MaxTableCode);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string& Path = FuzzInputPath(".dtb");
    if (!WriteFuzzInput(Path, Data, Size)) return 0;
    const std::optional<std::vector<std::string>> Lines = ReadTableFile(Path);
    if (!Lines) {
        Expect(Size > MaxTableFileBytes);
        return 0;
    }
    for (const std::string& Line : *Lines) Expect(OneLine(Line));
    ExpectCodes(DisplayFileCodes(*Lines), DisplayLineCount);
    ExpectCodes(PrintoutFileCodes(*Lines), PrintoutEntryCount);
    (void)SettingsFileValues(*Lines);
    (void)SettingsFromLines(*Lines);
    if (const auto Texts = FooterFileTexts(*Lines)) {
        Expect(Texts->size() == static_cast<size_t>(FooterLineCount));
        for (const std::string& Text : *Texts) Expect(OneLine(Text));
    }
    if (const auto Fuels = FuelFileRecords(*Lines)) {
        Expect(Fuels->size() == Lines->size());
        for (const TFuelRecord& Fuel : *Fuels) {
            Expect(Fuel.Description.size() <= FuelDescriptionLength && OneLine(Fuel.Description));
            // A fuel written back reads as the same fuel's description.
            Expect(ParseFuelLine(FuelLine(Fuel)).Description == Fuel.Description);
        }
    }
    return 0;
}
