// The file kinds of the configuration windows.
#include "app/base/table_file_window.h"

namespace {

constexpr TTableFileKind kKinds[] = {
    {"TFormBrennstoffe", "FTB", 1}, {"TFormPrintText", "PRT", 2}, {"TFormadjust", "ATB", 3},
    {"TFormPrinter", "PTB", 4},     {"TFormdisplay", "DTB", 5},
};

}  // namespace

const TTableFileKind* FindTableFileKind(std::string_view ClassName) {
    // The last "::" counts, so nested namespaces are dropped as a whole.
    if (const auto Colon = ClassName.rfind("::"); Colon != std::string_view::npos) {
        ClassName.remove_prefix(Colon + 2);
    }
    for (const auto& Kind : kKinds) {
        // Compares the text, letter case included. The row belongs to the constant table, so the
        // pointer stays valid and is not to be freed.
        if (ClassName == Kind.ClassName) return &Kind;
    }
    return nullptr;
}
