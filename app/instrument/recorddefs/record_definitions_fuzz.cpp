// Fuzz target: random bytes as a record-definition file. Nothing may crash,
// and a file that is accepted must give a definition within the limits the
// measurement parser relies on: at most 100 fields and 20 texts, every text
// within its width, no negative position, length or decimals, no zero factor.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/instrument/recorddefs/record_definitions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TRecordDefinition definition;
    if (ParseRecordDefinition(text, definition)) return 0;
    if (definition.FieldCount() > kMaxRecordFields || definition.TextCount() > kMaxRecordTexts ||
        definition.Title.size() > kRecordTitleWidth ||
        definition.ReportScript.size() > kRecordScriptWidth)
        std::abort();
    for (const std::string& t : definition.Texts) {
        if (t.size() > kRecordTextWidth) std::abort();
    }
    for (const TRecordField& f : definition.Fields) {
        if (f.Position < 0 || f.Length < 0 || f.Decimals < 0 || f.Factor == 0 ||
            f.Name.size() > kRecordFieldNameWidth || f.Unit.size() > kRecordFieldUnitWidth ||
            f.Code.size() > 2)
            std::abort();
    }
    TRecordDefinitions definitions;
    const int32_t type = definition.TypeNo, subtype = definition.SubType;
    const bool kept = definitions.Add(std::move(definition));
    if (kept != (type != 0) || (kept && definitions.FindForRecord(type, subtype) == nullptr))
        std::abort();
    return 0;
}
