// EVDBEngineError: the record-level outcome of a cursor operation, raised by
// the dataset layer.
//
// The local cursor's record operations (begin edit, post, delete) never
// raise on a conflict: they leave a code from -1 to -13 in the cursor's
// LastErrorCode. After each call the dataset layer hands that code to
// CheckEngineError. The error is an EDatabaseError, so the dataset
// framework's error handlers (OnEditError, OnPostError, OnDeleteError) see
// it like any other refusal of a dataset; it is not an EVDBException.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dataset/database_error.h"

// Record-level result codes of the local cursor.
namespace VDBEngineResult {
inline constexpr int32_t OK = 0;
inline constexpr int32_t InsertFailed = -1;
inline constexpr int32_t UpdateFailed = -2;
inline constexpr int32_t DeleteFailed = -3;
inline constexpr int32_t ModifiedOnUpdate = -4;
inline constexpr int32_t ModifiedOnDelete = -5;
inline constexpr int32_t DeletedOnUpdate = -6;
inline constexpr int32_t DeletedOnDelete = -7;
inline constexpr int32_t CheckFailed = -8;
inline constexpr int32_t TemporaryUpdate = -9;
inline constexpr int32_t TemporaryDelete = -10;
inline constexpr int32_t TemporaryCancel = -11;
inline constexpr int32_t RecordLocked = -12;
inline constexpr int32_t TableLocked = -13;
}  // namespace VDBEngineResult

class EVDBEngineError : public EDatabaseError {
public:
    // Text is used only by code -8 (the message of the check that failed).
    EVDBEngineError(int32_t ErrorCode, const std::string& Text);

    const int32_t ErrorCode;
    const std::string ErrorText;
};

// The fixed text of a code; -8 takes Text, a code outside the table gives "".
std::string EngineErrorText(int32_t ErrorCode, const std::string& Text);

[[noreturn]] void RaiseEngineError(int32_t ErrorCode, const std::string& Text);
// Nothing for 0, otherwise RaiseEngineError.
void CheckEngineError(int32_t ErrorCode, const std::string& Text);
