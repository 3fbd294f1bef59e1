// The editor's logic.
#include "app/reports/script/script_editor.h"

#include "app/reports/script/script_file.h"
#include "platform/paths/paths.h"

namespace {

// A script that has no name has no file either; one whose name reaches out
// of the report folder is refused before any file is touched.
std::optional<std::string> CheckName(const std::string& Name, const std::string& Path) {
    // Tested first, because IsPlainScriptName refuses an empty name too and would lead to the
    // other message.
    if (Name.empty()) return MissingScriptMessage(Path);
    if (!IsPlainScriptName(Name)) return InvalidScriptNameMessage(Name);
    return std::nullopt;
}

}  // namespace

void TScriptEditor::SetScript(const std::string& Name, const std::string& Lang) {
    Name_ = Name;
    // SetScript accepts every name without complaint; Load, Save and RunFromFile each check it
    // before they touch a file.
    Path_ = Name.empty() ? std::string() : ScriptFilePath(Lang, Name);
}

std::optional<std::string> TScriptEditor::Load(std::string& Text) const {
    if (auto Error = CheckName(Name_, Path_)) return Error;
    return ReadScriptText(Path_, Text);
}

std::optional<std::string> TScriptEditor::Save(const std::string& Text) const {
    if (auto Error = CheckName(Name_, Path_)) return Error;
    // The memo hands over bare LF line ends, while the file is kept with CR LF.
    return WriteScriptText(Path_, WithCrLf(Text));
}

std::optional<std::string> TScriptEditor::RunFromFile() {
    if (auto Error = CheckName(Name_, Path_)) return Error;
    std::vector<std::string> Lines;
    if (auto Error = ReadScriptLines(Path_, Lines)) return Error;
    TScriptInterpreter Interpreter(Output_, Environment_);
    // Reached only with all lines read, so an unreadable script leaves the output untouched. The
    // name goes along as the report's title.
    return Interpreter.Run(Lines, Name_);
}

std::string TScriptEditor::CaretText(int Line, int Column) {
    return std::to_string(Line + 1) + "/" + std::to_string(Column + 1);
}

std::string TScriptEditor::HelpPath(const std::string& Lang) {
    return ResolvePath(JoinPath(AppDir(), "Help", Lang, "VostralScript.pdf"));
}
