// printf-like formatting of engine messages, typed and checked.
//
// Engine messages are written with the directives of Format:
// "%" [index ":"] ["-"] [width] ["." precision] type, with the types
// d u x e f g n m p s and "%%". Each argument carries its kind, so a directive
// that does not fit its argument (a %d given text, too few arguments) is
// detected instead of reading garbage: TryFormat then gives nothing, Format
// throws EConvertError. Extra arguments are ignored, as Format does.
//
// Floats use the decimal and thousand separators of the given settings, by
// default the engine's FormatSettings().
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "db/foundation/errors/runtime_errors.h"
#include "platform/format/float_text.h"
#include "platform/format/format_settings.h"

// One argument of a format, as an open-array element: a kind and a value.
// Text arguments are viewed, not copied; they must outlive the call.
class TFormatArg {
public:
    enum class TKind : uint8_t { Integer, Unsigned, Float, Text, Pointer };

    template <class T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T> &&
                                            !std::is_same_v<T, char>,
                                        int> = 0>
    TFormatArg(T V) : Kind(TKind::Integer), Int(V) {}
    template <class T, std::enable_if_t<std::is_integral_v<T> && std::is_unsigned_v<T> &&
                                            !std::is_same_v<T, char> && !std::is_same_v<T, bool>,
                                        int> = 0>
    TFormatArg(T V) : Kind(TKind::Unsigned), UInt(V) {}
    TFormatArg(bool V) : Kind(TKind::Integer), Int(V ? 1 : 0) {}
    TFormatArg(char V) : Kind(TKind::Text), Chr(V), Str(&Chr, 1) {}
    TFormatArg(float V) : Kind(TKind::Float), Flt(V) {}
    TFormatArg(double V) : Kind(TKind::Float), Flt(V) {}
    TFormatArg(long double V) : Kind(TKind::Float), Flt(V) {}
    TFormatArg(const char* V) : Kind(TKind::Text), Str(V ? V : "") {}
    TFormatArg(const std::string& V) : Kind(TKind::Text), Str(V) {}
    TFormatArg(std::string_view V) : Kind(TKind::Text), Str(V) {}
    TFormatArg(const void* V) : Kind(TKind::Pointer), Ptr(V) {}

    TFormatArg(const TFormatArg& Other) { *this = Other; }
    TFormatArg& operator=(const TFormatArg& Other);

    TKind Kind;
    int64_t Int = 0;
    uint64_t UInt = 0;
    long double Flt = 0;
    char Chr = 0;
    std::string_view Str;
    const void* Ptr = nullptr;
};

std::optional<std::string> TryFormat(std::string_view Fmt, std::initializer_list<TFormatArg> Args,
                                     const TFormatSettings& Settings = FormatSettings());
std::string Format(std::string_view Fmt, std::initializer_list<TFormatArg> Args,
                   const TFormatSettings& Settings = FormatSettings());
