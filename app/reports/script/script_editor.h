// The report-script editor's logic, without widgets: which script it holds,
// loading and saving it, running it from its file, the caret field and the
// help file. TFormPScript (form_pscript.h) is the thin window over it.
//
// A run always goes through the file: the editor saves a changed text
// first, then reads the script back, so what prints is what is stored.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/reports/print/print_producer.h"
#include "app/reports/script/script_interpreter.h"

class TScriptEditor {
public:
    // Where the report goes, and what the script reaches of the measurement.
    TScriptEditor(TPrintProducer& Output, TScriptEnvironment Environment)
        : Output_(Output), Environment_(std::move(Environment)) {}

    // The script Name (CP1252) of the language Lang: LabelFname shows the
    // name, the path is report/<Lang>/<Name> in the program folder. An empty
    // name leaves the path empty.
    void SetScript(const std::string& Name, const std::string& Lang);
    const std::string& ScriptName() const { return Name_; }
    const std::string& ScriptPath() const { return Path_; }

    // The script's text (CP1252); the message when it cannot be read
    // ("File ... does not exist" for a missing one).
    std::optional<std::string> Load(std::string& Text) const;
    // Saves the text (line ends become CR LF); the message when it fails.
    std::optional<std::string> Save(const std::string& Text) const;
    // Reads the script lines from the file and runs them; the message to
    // show when the file cannot be read or a check fails.
    std::optional<std::string> RunFromFile();

    // LabelPos: caret line + 1, "/", caret column + 1 (both 0-based in).
    static std::string CaretText(int Line, int Column);
    // The script manual: Help/<Lang>/VostralScript.pdf in the program folder.
    static std::string HelpPath(const std::string& Lang);

private:
    TPrintProducer& Output_;
    TScriptEnvironment Environment_;
    std::string Name_;
    std::string Path_;
};
