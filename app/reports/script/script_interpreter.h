// Runs a report script for one measurement: every statement becomes print
// command lines for the print output engine.
//
// A run clears the report, names it after the script ("TI"), sets a left
// margin of 20 mm ("ML020") and a 0.2 mm pen ("Lw002"), then reads the lines
// in order. The first failed check ends the run: the report is not finished,
// so no output window comes up, and the lines added so far stay until the
// next report clears them. A run that reaches the end finishes the report.
//
// The interpreter keeps its own X column, in mm from the left margin: where
// the current print line has got to. Texts of several lines (the task, the
// comment and the measurement number) print each further line at the column
// where the value began.
//
// Numbers go into the print lines as three digits with leading zeros. A
// number the script gives outside 0..999 is taken as the nearest of the two:
// a wider number would push the columns after it out of place. Every print
// line is one line a saved print file can hold again: control characters in
// the texts (a #13, ^M or a line break in a value) print as blanks, and a
// line is cut to kMaxPrintFileLine characters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/instrument/recorddefs/record_definitions.h"
#include "app/reports/print/print_producer.h"
#include "app/reports/script/script_data.h"
#include "app/reports/script/script_statement.h"

// A text of several lines prints at most this many of them.
inline constexpr size_t kScriptMaxTextLines = 200;

struct TScriptEnvironment {
    // The measurement being printed; null: one without record or values.
    const TScriptData* Data = nullptr;
    // The loaded record definitions; null when there are none.
    const TRecordDefinitions* Definitions = nullptr;
    // Where pictures are found: the program folder's "report/" with a
    // trailing separator, as the print line names it.
    std::string PictureFolder;
};

// The message shown for a failed check: "Line n, Col c" CR "Error: message".
std::string ScriptErrorText(int32_t LineNumber, const TScriptError& Error);

// Text as a print line carries it: every control character a blank.
std::string PrintableText(std::string Text);

// "XX" + x as three digits and the like: the number limited to 0..999.
std::string ScriptNumber3(int32_t Value);

// The lines of a text of several lines (CR LF, CR or LF between them; a
// line end at the very end starts no further line), at most
// kScriptMaxTextLines. An empty text is one empty line, so that its box is
// printed and the line keeps its place.
std::vector<std::string> SplitTextLines(const std::string& Text);

class TScriptInterpreter {
public:
    TScriptInterpreter(TPrintProducer& Output, TScriptEnvironment Environment)
        : Output_(Output), Environment_(std::move(Environment)) {}

    // Runs the script lines as the report ScriptName. Returns the error text
    // of the first failed check, or nothing when the report was finished.
    std::optional<std::string> Run(const std::vector<std::string>& Lines,
                                   const std::string& ScriptName);

private:
    // One statement's print lines; the error when a check fails.
    std::optional<TScriptError> Execute(const TScriptStatement& Statement);
    void Add(const std::string& Line);
    void AddBox(char Box, int32_t Length, const std::string& Text);
    void AddValue(const TScriptStatement& Statement, const std::string& Text);
    void AddValueTable(const TScriptStatement& Statement);
    void AddDiagram(const TScriptStatement& Statement);
    std::string MeasurementFieldText(int32_t Number) const;
    std::optional<TScriptValue> StoredValue(int32_t Number) const;
    // The measurement; one without record or values when none was given.
    const TScriptData& Data() const;

    TPrintProducer& Output_;
    TScriptEnvironment Environment_;
    int32_t XColumn_ = 0;
};
