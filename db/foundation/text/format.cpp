// The engine's typed Format.
#include "db/foundation/text/format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

// Builds text from a format string and a list of typed arguments. TryFormat walks the string once,
// copying plain characters and turning each directive into a field, with the helpers rendering
// currency, hex and unsigned values; a directive that doesn't fit its argument ends the run
// without a result, which Format turns into an exception. Each argument carries a kind that is
// checked before its value is read. Copying an argument must keep a one-character text pointing
// into the copy itself, since the source may be gone by the time it is read.
TFormatArg& TFormatArg::operator=(const TFormatArg& Other) {
    Kind = Other.Kind;
    Int = Other.Int;
    UInt = Other.UInt;
    Flt = Other.Flt;
    Chr = Other.Chr;
    Ptr = Other.Ptr;
    // A char argument views its own copy of the character.
    Str = (Other.Str.data() == &Other.Chr) ? std::string_view(&Chr, 1) : Other.Str;
    return *this;
}

namespace {

std::string Currency(long double Value, const TFormatSettings& S) {
    const std::string Number = FloatToStrFixed(std::fabs(Value), S.CurrencyDecimals,
                                               S.DecimalSeparator, S.ThousandSeparator);
    const std::string& C = S.CurrencyString;
    // The sign counts only if a nonzero digit survives rounding: -0.001 at two decimals gives
    // "0.00" and takes the positive pattern, not "-0.00".
    const bool Negative = Value < 0 && Number.find_first_not_of("0.,") != std::string::npos;
    if (!Negative) {
        switch (S.CurrencyFormat) {
            case 0:
                return C + Number;
            case 1:
                return Number + C;
            case 2:
                return C + " " + Number;
            default:
                return Number + " " + C;
        }
    }
    // Number holds the absolute value, so each pattern supplies the minus or parentheses itself.
    // With "$" and 1.50, pattern 8 gives "-1.50 $" and 14 gives "($ 1.50)"; 15 and above share the
    // default.
    switch (S.NegCurrFormat) {
        case 0:
            return "(" + C + Number + ")";
        case 1:
            return "-" + C + Number;
        case 2:
            return C + "-" + Number;
        case 3:
            return C + Number + "-";
        case 4:
            return "(" + Number + C + ")";
        case 5:
            return "-" + Number + C;
        case 6:
            return Number + "-" + C;
        case 7:
            return Number + C + "-";
        case 8:
            return "-" + Number + " " + C;
        case 9:
            return "-" + C + " " + Number;
        case 10:
            return Number + " " + C + "-";
        case 11:
            return C + " " + Number + "-";
        case 12:
            return C + " -" + Number;
        case 13:
            return Number + "- " + C;
        case 14:
            return "(" + C + " " + Number + ")";
        default:
            return "(" + Number + " " + C + ")";
    }
}

std::string Hex(uint64_t V, int MinDigits) {
    static const char Digits[] = "0123456789ABCDEF";
    std::string S;
    // Runs at least once, so zero yields "0". Digits come out lowest first and go in at the front:
    // 31 with MinDigits 4 gives "F", "1F", then "001F". A MinDigits of -1, meaning no precision
    // was given, pads nothing.
    do {
        S.insert(S.begin(), Digits[V & 15]);
        V >>= 4;
    } while (V);
    while (static_cast<int>(S.size()) < MinDigits) S.insert(S.begin(), '0');
    return S;
}

// Integer arguments as the 32/64-bit two's complement that %u and %x
// show: a negative value that fits 32 bits shows as 32 bits.
uint64_t AsUnsigned(const TFormatArg& A) {
    if (A.Kind == TFormatArg::TKind::Unsigned) return A.UInt;
    // -1 becomes 4294967295 (FFFFFFFF), while -2147483649 no longer fits and widens to
    // FFFFFFFF7FFFFFFF.
    if (A.Int < 0 && A.Int >= INT32_MIN) return static_cast<uint32_t>(A.Int);
    return static_cast<uint64_t>(A.Int);
}

bool IsIntegral(const TFormatArg& A) {
    return A.Kind == TFormatArg::TKind::Integer || A.Kind == TFormatArg::TKind::Unsigned;
}

}  // namespace

// Returns nullopt at the first bad directive and drops the text built so far. Arguments left over
// at the end are not an error.
std::optional<std::string> TryFormat(std::string_view Fmt, std::initializer_list<TFormatArg> Args,
                                     const TFormatSettings& Settings) {
    const TFormatArg* List = Args.begin();
    const std::size_t ArgCount = Args.size();
    std::size_t ArgIndex = 0;
    std::string Out;
    std::size_t I = 0;
    const std::size_t N = Fmt.size();

    // A number in the directive, or "*" taking it from the next integer argument.
    auto ReadNumber = [&](int& Value) -> bool {
        if (I < N && Fmt[I] == '*') {
            ++I;
            // Only a signed integer argument will do here; an unsigned one fails the whole format.
            if (ArgIndex >= ArgCount || List[ArgIndex].Kind != TFormatArg::TKind::Integer)
                return false;
            Value = static_cast<int>(List[ArgIndex++].Int);
            return true;
        }
        // No digits at all is a success with 0, so "%d" has width 0 and "%.f" precision 0.
        Value = 0;
        while (I < N && Fmt[I] >= '0' && Fmt[I] <= '9') {
            Value = Value * 10 + (Fmt[I] - '0');
            // Checked after each digit, so Value stays far below the int limit however many digits
            // follow.
            if (Value > 100000) return false;
            ++I;
        }
        return true;
    };

    while (I < N) {
        const char C = Fmt[I++];
        if (C != '%') {
            Out += C;
            continue;
        }
        if (I >= N) return std::nullopt;
        if (Fmt[I] == '%') {
            Out += '%';
            ++I;
            continue;
        }
        // Optional "index:".
        const std::size_t Save = I;
        const std::size_t SaveArg = ArgIndex;
        int Number = 0;
        bool HaveNumber = false;
        if (I < N && (Fmt[I] == '*' || (Fmt[I] >= '0' && Fmt[I] <= '9'))) {
            if (!ReadNumber(Number)) return std::nullopt;
            HaveNumber = true;
        }
        if (HaveNumber && I < N && Fmt[I] == ':') {
            ++I;
            if (Number < 0) return std::nullopt;
            // Later directives continue from here: in "%1:s %s" the second one takes argument 2.
            ArgIndex = static_cast<std::size_t>(Number);
        } else {
            // The number was a width, not an index, so it is read again below. The argument
            // position goes back too, or the "*" in "%*d" would use up two arguments.
            I = Save;
            ArgIndex = SaveArg;
        }
        bool LeftAlign = false;
        if (I < N && Fmt[I] == '-') {
            LeftAlign = true;
            ++I;
        }
        int Width = 0;
        if (!ReadNumber(Width)) return std::nullopt;
        // -1 stands for "not given" and differs from 0: "%f" shows two decimals, "%.0f" none.
        int Precision = -1;
        if (I < N && Fmt[I] == '.') {
            ++I;
            if (!ReadNumber(Precision)) return std::nullopt;
        }
        if (I >= N) return std::nullopt;
        // Setting this bit folds capitals to small letters, so "%D" works as "%d". "%x" and "%X"
        // both print capital hex digits.
        const char Type = static_cast<char>(Fmt[I] | 0x20);
        ++I;
        if (ArgIndex >= ArgCount) return std::nullopt;
        const TFormatArg& A = List[ArgIndex++];

        std::string Field;
        switch (Type) {
            case 'd': {
                if (!IsIntegral(A)) return std::nullopt;
                const bool Negative = A.Kind == TFormatArg::TKind::Integer && A.Int < 0;
                std::string Digits = A.Kind == TFormatArg::TKind::Unsigned ? std::to_string(A.UInt)
                                                                           : std::to_string(A.Int);
                // The sign comes off before padding and returns after it, so -7 under "%.3d" gives
                // "-007". Working on the text avoids negating the lowest integer, which would
                // overflow.
                if (Negative) Digits.erase(0, 1);
                while (static_cast<int>(Digits.size()) < Precision) Digits.insert(0, "0");
                Field = (Negative ? "-" : "") + Digits;
                break;
            }
            case 'u': {
                if (!IsIntegral(A)) return std::nullopt;
                Field = std::to_string(AsUnsigned(A));
                while (static_cast<int>(Field.size()) < Precision) Field.insert(0, "0");
                break;
            }
            case 'x':
                if (!IsIntegral(A)) return std::nullopt;
                Field = Hex(AsUnsigned(A), Precision);
                break;
            case 'p':
                if (A.Kind != TFormatArg::TKind::Pointer) return std::nullopt;
                Field = Hex(reinterpret_cast<uintptr_t>(A.Ptr), 2 * sizeof(void*));
                break;
            case 's':
                if (A.Kind != TFormatArg::TKind::Text) return std::nullopt;
                Field = std::string(A.Str);
                // Precision is a maximum here, counted in bytes: "%.3s" cuts "abcdef" to "abc".
                if (Precision >= 0 && static_cast<int>(Field.size()) > Precision)
                    Field.resize(Precision);
                break;
            case 'e':
            case 'f':
            case 'g':
            case 'n':
            case 'm': {
                if (A.Kind != TFormatArg::TKind::Float) return std::nullopt;
                const char Sep = Settings.DecimalSeparator;
                if (Type == 'e')
                    Field = FloatToStrScientific(
                        A.Flt, Precision < 0 || Precision > 18 ? 15 : std::max(1, Precision), 3,
                        Sep);
                else if (Type == 'f')
                    Field = FloatToStrFixed(A.Flt, Precision < 0 ? 2 : Precision, Sep);
                else if (Type == 'g')
                    Field = FloatToStrGeneral(A.Flt, Precision < 0 ? 15 : Precision, 3, Sep);
                else if (Type == 'n')
                    Field = FloatToStrFixed(A.Flt, Precision < 0 ? 2 : Precision, Sep,
                                            Settings.ThousandSeparator);
                else {
                    // A copy, so that a precision overrides the currency decimals for this
                    // directive alone.
                    TFormatSettings S = Settings;
                    if (Precision >= 0)
                        S.CurrencyDecimals = static_cast<uint8_t>(std::min(Precision, 18));
                    Field = Currency(A.Flt, S);
                }
                break;
            }
            default:
                return std::nullopt;
        }
        // Width only pads and never cuts. The signed comparison lets a negative width from "*" add
        // nothing; it does not switch to left alignment.
        if (static_cast<int>(Field.size()) < Width) {
            const std::string Pad(Width - Field.size(), ' ');
            Field = LeftAlign ? Field + Pad : Pad + Field;
        }
        Out += Field;
    }
    return Out;
}

// The throwing form of TryFormat, for callers that treat a bad format as an error; the message
// quotes the format string but not the arguments.
std::string Format(std::string_view Fmt, std::initializer_list<TFormatArg> Args,
                   const TFormatSettings& Settings) {
    auto Text = TryFormat(Fmt, Args, Settings);
    if (!Text)
        throw EConvertError("Format '" + std::string(Fmt) +
                            "' invalid or incompatible with argument");
    return *Text;
}
