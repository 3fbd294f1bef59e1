// Fuzz target: random bytes as the language texts' text source. A text is
// either refused whole, with one error that names its line and adds
// nothing, or read whole: every record then fits the language table's
// fields, holds no control character and is found again by its key.
#include <cstdint>
#include <string>
#include <string_view>

#include "app/lang/lang_store.h"
#include "app/lang/lang_tsv.h"

namespace {

void Expect(bool Condition) {
    if (!Condition) __builtin_trap();
}

bool Fits(const std::string& Text, std::size_t Size) {
    for (char C : Text) {
        if (static_cast<unsigned char>(C) < 32) return false;
    }
    return Text.size() <= Size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string_view Text(reinterpret_cast<const char*>(Data), Size);
    TLangTable Table;
    const std::optional<std::string> Error = ReadLangTsv(Text, Table);
    if (Error) {
        Expect(Table.Size() == 0 && Error->rfind("line ", 0) == 0);
        return 0;
    }
    Table.ForEach([&](const TLangRecord& Record) {
        Expect(Fits(Record.windowID, kLangWindowIdSize) && Fits(Record.ID, kLangTextSize));
        for (const std::string* Column : {&Record.DE, &Record.EN, &Record.IT, &Record.SP}) {
            Expect(Fits(*Column, kLangTextSize));
        }
        Expect(Table.FindKey(Record.windowID, Record.ID) == &Record);
    });
    return 0;
}
