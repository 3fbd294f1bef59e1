// Fuzz target: random bytes as a report script, every line read and the
// whole script run against a small measurement and one record definition.
// Nothing may crash, hang or grow without bound, and a failed check names a
// column within its line.
#include <cstdint>
#include <string>
#include <vector>

#include "app/reports/script/script_file.h"
#include "app/reports/script/script_interpreter.h"

namespace {

const TScriptMemoryData& Measurement() {
    static const TScriptMemoryData Data = [] {
        TScriptMemoryData Made;
        Made.Id = 1;
        Made.Type = 1;
        Made.Fields = {{"Name", "Meier"}, {"Kommentar", "a\r\nb\r\nc"}};
        Made.Zeit = 46000.5;
        for (int32_t Nr = 1; Nr <= 30; ++Nr)
            Made.Values[Nr] = {"Wert " + std::to_string(Nr), std::to_string(Nr * 3) + ",5", "mbar"};
        return Made;
    }();
    return Data;
}

const TRecordDefinitions& Definitions() {
    static const TRecordDefinitions All = [] {
        TRecordDefinition Definition;
        Definition.TypeNo = 1;
        Definition.Fields.resize(40);
        Definition.Fields[2].PrintFlag = 2;
        TRecordDefinitions Made;
        Made.Add(Definition);
        return Made;
    }();
    return All;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string Text(reinterpret_cast<const char*>(Data), Size);
    std::vector<std::string> Lines;
    if (SplitScriptLines(Text, Lines)) return 0;
    for (const std::string& Line : Lines) {
        const TScriptStatement Statement = ParseScriptLine(Line);
        // A text left open at the line's end reads one column past it.
        if (Statement.Error && (Statement.Error->Column < 1 ||
                                static_cast<size_t>(Statement.Error->Column) >
                                    TrimScriptLine(Line).size() + 2)) {
            __builtin_trap();
        }
    }
    TRecordingPrintProducer Output;
    TScriptInterpreter Interpreter(Output, {&Measurement(), &Definitions(), "/report/"});
    Interpreter.Run(Lines, "fuzz.psc");
    return 0;
}
