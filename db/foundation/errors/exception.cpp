// Message composition of the engine exception.
#include "db/foundation/errors/exception.h"

#include <cstdio>

#include "db/foundation/errors/error_codes.h"

namespace {

// Sixteen bytes hold any int32_t under both patterns used here: the longest text, -2147483648,
// takes 11 characters plus the terminator.
std::string CodeText(const char* Pattern, int32_t Code) {
    char Buffer[16];
    std::snprintf(Buffer, sizeof Buffer, Pattern, Code);
    return Buffer;
}

}  // namespace

EVDBException::EVDBException(int32_t ErrorCode, std::string_view Msg)
    : std::runtime_error(std::string(Msg) + NativeErrorSeparator + CodeText("%.5d", ErrorCode)),
      NativeError(ErrorCode) {}

// Takes Text as already complete, so CreateFmt can pad the code its own way without the public
// constructor appending a second separator and code.
EVDBException::EVDBException(TComposed, int32_t ErrorCode, const std::string& Text)
    : std::runtime_error(Text), NativeError(ErrorCode) {}

EVDBException EVDBException::CreateFmt(int32_t ErrorCode, std::string_view Fmt,
                                       std::initializer_list<TFormatArg> Args) {
    std::optional<std::string> Text = TryFormat(Fmt, Args);
    if (!Text) Text = std::string(Fmt) + " Arguments are invalid!";
    return EVDBException(TComposed{}, ErrorCode,
                         *Text + NativeErrorSeparator + CodeText("%5d", ErrorCode));
}
