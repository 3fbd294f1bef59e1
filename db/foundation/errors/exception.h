// The database engine's one exception class.
//
// Every failure inside the engine is raised as EVDBException. Its message is
// the English text, " - Native error: " and the native error code, which names
// the raise site; handlers above the engine tell failures apart by
// NativeError. The codes and the messages several sites share are in
// error_codes.h.
//
//   throw EVDBException(30004, "Disk full");                 // "... 30004"
//   throw EVDBException::CreateFmt(30050, "Unknown DataType: '%s'", Name);
//
// Create pads the code with zeros ("00007"), CreateFmt with blanks (" 2156"),
// which only shows for the two four-digit codes of the SQL parser.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "db/foundation/text/format.h"

class EVDBException : public std::runtime_error {
public:
    // Create: Msg, the separator, the code as "%.5d".
    EVDBException(int32_t ErrorCode, std::string_view Msg);

    static EVDBException Create(int32_t ErrorCode, std::string_view Msg) {
        return EVDBException(ErrorCode, Msg);
    }

    // CreateFmt: Fmt filled in with Args, the separator, the code as "%5d".
    // A format that does not fit its arguments never hides the failure being
    // reported: the text is then Fmt plus " Arguments are invalid!".
    static EVDBException CreateFmt(int32_t ErrorCode, std::string_view Fmt,
                                   std::initializer_list<TFormatArg> Args);

    template <class... TArgs>
    static EVDBException CreateFmt(int32_t ErrorCode, std::string_view Fmt, const TArgs&... Args) {
        return CreateFmt(ErrorCode, Fmt, std::initializer_list<TFormatArg>{TFormatArg(Args)...});
    }

    // The whole message text (what() as a string).
    std::string Message() const { return what(); }

    // The native error code given at construction; never changes.
    const int32_t NativeError;

private:
    struct TComposed {};
    EVDBException(TComposed, int32_t ErrorCode, const std::string& Text);
};
