// The texts of the record-level result codes and the error that carries them.
#include "db/components/local/engine_error.h"

namespace {

struct TEngineErrorEntry {
    int32_t Code;
    const char* Text;
};

// Code -8 has no row because its text comes from the caller. A new code needs a row here, or its
// message ends after the number.
constexpr TEngineErrorEntry EngineErrorTexts[] = {
    {-1, "Error adding record"},
    {-2, "Error updating record"},
    {-3, "Error deleting record"},
    {-4, "Error updating record - record was modified by other process"},
    {-5, "Error deleting record - record was modified by other process"},
    {-6, "Error updating record - record was deleted by other process"},
    {-7, "Error deleting record - record was deleted by other process"},
    {-9, "Cannot update record in temporary mode"},
    {-10, "Cannot delete record in temporary mode"},
    {-11, "Cannot cancel operation in temporary mode"},
    {-12, "Record is locked"},
    {-13, "Table is locked"},
};

// Code -12 gives "Database Engine Error # -12 Record is locked". An empty text leaves the space
// after the number at the end.
std::string EngineErrorMessage(int32_t ErrorCode, const std::string& ErrorText) {
    return "Database Engine Error # " + std::to_string(ErrorCode) + " " + ErrorText;
}

}  // namespace

std::string EngineErrorText(int32_t ErrorCode, const std::string& Text) {
    // Tested before the table, since the search would find no row for -8 and lose the caller's
    // text.
    if (ErrorCode == VDBEngineResult::CheckFailed) return Text;
    for (const TEngineErrorEntry& Entry : EngineErrorTexts) {
        if (Entry.Code == ErrorCode) return Entry.Text;
    }
    return {};
}

// The text is looked up twice because the base class is built before the ErrorText member exists.
EVDBEngineError::EVDBEngineError(int32_t ErrorCode, const std::string& Text)
    : EDatabaseError(EngineErrorMessage(ErrorCode, EngineErrorText(ErrorCode, Text))),
      ErrorCode(ErrorCode),
      ErrorText(EngineErrorText(ErrorCode, Text)) {}

void RaiseEngineError(int32_t ErrorCode, const std::string& Text) {
    throw EVDBEngineError(ErrorCode, Text);
}

void CheckEngineError(int32_t ErrorCode, const std::string& Text) {
    // Any value other than 0 throws, including positive ones and codes without a row.
    if (ErrorCode != VDBEngineResult::OK) RaiseEngineError(ErrorCode, Text);
}
