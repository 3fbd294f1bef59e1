// Value conversion: decode the source into a plain C++ value, encode that in
// the destination's layout. Comparison: promote, convert, compare by type.
#include "db/foundation/values/value_conversion.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "db/foundation/values/data_types.h"
#include "db/foundation/values/engine_datetime.h"
#include "db/foundation/streams/endian.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/text/format.h"
#include "db/foundation/containers/memory_manager.h"
#include "db/foundation/errors/runtime_errors.h"
#include "platform/codepage/codepage.h"

namespace {

// The pair has no conversion at all (30052, not wrapped into 30051).
struct TNoConversion {};

// Tests a range of type codes, so it depends on their numeric order. Callers name btCurrency
// separately where it should be treated like a float.
bool IsFloatType(uint8_t T) {
    return T >= btSingle && T <= btExtended;
}

// ---- Parsing text ---------------------------------------------------------

std::string_view TrimBlanks(std::string_view S) {
    while (!S.empty() && S.front() == ' ') S.remove_prefix(1);
    while (!S.empty() && S.back() == ' ') S.remove_suffix(1);
    return S;
}

// The engine's integer parse: optional blanks and sign, decimal
// digits or '$'/"0x" hexadecimal. Decimal values must fit the signed type of
// Bits; hexadecimal ones may use all its bits.
int64_t ParseInteger(std::string_view Text, int Bits) {
    // S shrinks as the parts are consumed, while Text stays whole for the error message.
    std::string_view S = Text;
    while (!S.empty() && S.front() == ' ') S.remove_prefix(1);
    bool Negative = false;
    if (!S.empty() && (S.front() == '-' || S.front() == '+')) {
        Negative = S.front() == '-';
        // The sign has to come off here: from_chars accepts no plus sign, and no minus sign either
        // when it reads into an unsigned type.
        S.remove_prefix(1);
    }
    int Base = 10;
    if (!S.empty() && S.front() == '$') {
        Base = 16;
        S.remove_prefix(1);
    } else if (S.size() > 1 && S[0] == '0' && (S[1] == 'x' || S[1] == 'X')) {
        Base = 16;
        S.remove_prefix(2);
    }
    uint64_t Magnitude = 0;
    auto [End, Error] = std::from_chars(S.data(), S.data() + S.size(), Magnitude, Base);
    // Stopping short of the end is an error, so "12abc" and "12 " are both refused; only leading
    // blanks are allowed.
    if (S.empty() || Error != std::errc() || End != S.data() + S.size())
        throw EConvertError("'" + std::string(Text) + "' is not a valid integer value");
    const uint64_t Signed = Bits == 64 ? uint64_t{1} << 63 : uint64_t{1} << 31;
    const uint64_t All = Bits == 64 ? UINT64_MAX : UINT32_MAX;
    // A negative number may reach one further than a positive one: in 32 bits "-2147483648" passes
    // and "2147483648" fails. Hexadecimal digits are a bit pattern and may fill the whole width.
    const bool Fits = Base == 16 ? Magnitude <= All : Magnitude < Signed + (Negative ? 1 : 0);
    if (!Fits) throw EConvertError("'" + std::string(Text) + "' is not a valid integer value");
    // Sign-extends a 32-bit pattern, so "$FFFFFFFF" yields -1 here, whereas a 64-bit parse leaves
    // it at 4294967295.
    if (Base == 16 && Bits == 32)
        Magnitude = static_cast<uint64_t>(static_cast<int32_t>(Magnitude));
    // The negation is done unsigned because a magnitude of 2^63 has no positive int64_t
    // counterpart.
    return Negative ? static_cast<int64_t>(0 - Magnitude) : static_cast<int64_t>(Magnitude);
}

// A float with the given decimal separator: blanks, sign, digits with at most
// one separator, an optional exponent, blanks. No thousands, no INF/NAN.
long double ParseFloat(std::string_view Text, char DecimalSeparator) {
    const std::string_view S = TrimBlanks(Text);
    // Core is the text rewritten into the one form from_chars reads: no plus sign in front, and
    // '.' as separator. With ',' as DecimalSeparator, " 1,5E+3 " becomes "1.5e+3" and yields 1500.
    std::string Core;
    std::size_t I = 0;
    auto Invalid = [&]() {
        return EConvertError("'" + std::string(Text) + "' is not a valid floating point value");
    };
    if (I < S.size() && (S[I] == '+' || S[I] == '-')) {
        if (S[I] == '-') Core += '-';
        ++I;
    }
    // Counts the digits on both sides of the separator together, so "5." and ".5" are valid while
    // a lone separator is not.
    int Digits = 0;
    while (I < S.size() && std::isdigit(static_cast<unsigned char>(S[I]))) Core += S[I++], ++Digits;
    if (I < S.size() && S[I] == DecimalSeparator) {
        Core += '.';
        ++I;
        while (I < S.size() && std::isdigit(static_cast<unsigned char>(S[I])))
            Core += S[I++], ++Digits;
    }
    if (Digits == 0) throw Invalid();
    if (I < S.size() && (S[I] == 'e' || S[I] == 'E')) {
        Core += 'e';
        ++I;
        if (I < S.size() && (S[I] == '+' || S[I] == '-')) Core += S[I++];
        int ExpDigits = 0;
        while (I < S.size() && std::isdigit(static_cast<unsigned char>(S[I])))
            Core += S[I++], ++ExpDigits;
        if (ExpDigits == 0) throw Invalid();
    }
    if (I != S.size()) throw Invalid();
    long double Value = 0;
    auto [End, Error] = std::from_chars(Core.data(), Core.data() + Core.size(), Value);
    // The syntax has been checked by now; what can still fail is the magnitude, as with "1e5000",
    // which lies outside the extended range.
    if (Error != std::errc() || End != Core.data() + Core.size()) throw Invalid();
    return Value;
}

// Rounds to four decimals by way of a whole number of ten-thousandths: 1.23456 becomes 12345.6,
// then 12346, then 1.2346.
long double RoundToCurrency(long double Value) {
    const long double Scaled = std::nearbyintl(Value * 10000);
    // The scaled amount has to stay within 64 bits, about 922 trillion before scaling. Written as
    // a negation, the test refuses NaN along with infinity.
    if (!(std::fabs(Scaled) < 9223372036854775807.0L))
        throw EInvalidOp("Invalid floating point operation");
    return Scaled / 10000;
}

// Any other text is false rather than an error, and blanks are not trimmed, so " 1" is false. The
// case does not matter, so the "True" that Encode writes reads back as true.
bool ParseLogical(std::string_view Text) {
    const std::string Upper = Cp1252UpperCase(Text);
    return Upper == "1" || Upper == "TRUE";
}

// ---- Number helpers -------------------------------------------------------

int64_t TruncToInt64(long double Value) {
    const long double T = std::truncl(Value);
    // Converting a float outside the integer's range is undefined in C++, so NaN, infinities and
    // values from 2^63 up have to be stopped before the cast.
    if (!(T >= -9223372036854775808.0L && T < 9223372036854775808.0L))
        throw EInvalidOp("Invalid floating point operation");
    return static_cast<int64_t>(T);
}

// Works on whole ten-thousandths, so the digits come from integer division: -1.5 becomes -15000,
// split into "-1" and "5000", and ends as "-1.5".
std::string CurrencyText(long double Value, const TFormatSettings& S) {
    const int64_t Scaled = TruncToInt64(std::nearbyintl(Value * 10000));
    // Negated as unsigned, because the lowest int64_t has no positive counterpart.
    const uint64_t Magnitude = Scaled < 0 ? 0 - static_cast<uint64_t>(Scaled) : Scaled;
    std::string Text = (Scaled < 0 ? "-" : "") + std::to_string(Magnitude / 10000);
    std::string Fraction = std::to_string(Magnitude % 10000);
    // Restores the leading zeros that to_string drops: for 0.05 the remainder 500 must read
    // "0500", or the result would be 0.5. Trailing zeros go afterwards, and with them the
    // separator if nothing is left.
    Fraction.insert(0, 4 - Fraction.size(), '0');
    while (!Fraction.empty() && Fraction.back() == '0') Fraction.pop_back();
    if (!Fraction.empty()) Text += S.DecimalSeparator + Fraction;
    return Text;
}

// ---- The decoded source ---------------------------------------------------

enum class TKind { Text, Wide, Integer, Float, Date, Time, DateTime, Logical, Currency };

// The form between Decode and Encode. Kind tells which member holds the value, and the others keep
// their defaults; Float serves both TKind::Float and TKind::Currency. Kind has no default, so each
// case of Decode has to set it.
struct TValue {
    TKind Kind;
    std::string Text;
    std::u16string Wide;
    int64_t Integer = 0;
    long double Float = 0;
    TEngineTimeStamp Stamp;  // Date uses Stamp.Date, Time uses Stamp.Time
    bool Logical = false;
};

// The most characters of Unit bytes a buffer of Size bytes holds; no bound
// for an unknown size (below 1).
std::size_t TextBound(int32_t Size, std::size_t Unit) {
    // An odd byte at the end is dropped: 5 bytes hold 2 wide characters.
    return Size >= 1 ? static_cast<std::size_t>(Size) / Unit : SIZE_MAX;
}

// Copies the value out of the source buffer, so the result stays valid without it. SourceSize
// below 1 means unknown: texts then end at their terminator, and fixed-size types are read at
// their full width without a check.
TValue Decode(const void* Source, int32_t SourceSize, uint8_t Type) {
    const auto* P = static_cast<const unsigned char*>(Source);
    // A known size too small for a fixed-size type would make the load below
    // read past the value.
    if (SourceSize >= 1 && !IsStringType(Type) && !IsBLOBType(Type) && Type >= btShortInt &&
        Type <= btLast && SourceSize < DataTypeSize(Type, 0))
        throw EConvertError("value of " + std::to_string(SourceSize) + " bytes is too short");
    TValue V;
    switch (Type) {
        case btChar:
        case btString:
            // A known size bounds the text: a damaged value without its
            // terminator ends at its buffer's end, not past it.
            V.Kind = TKind::Text;
            V.Text.assign(reinterpret_cast<const char*>(P), AnsiTextLength(P, TextBound(SourceSize, 1)));
            break;
        case btMemo:
            // With a known size a memo is taken whole, zero bytes included; unlike btChar and
            // btString, it is searched for a terminator only when the size is unknown.
            V.Kind = TKind::Text;
            V.Text.assign(
                reinterpret_cast<const char*>(P),
                SourceSize >= 1 ? static_cast<std::size_t>(SourceSize) : AnsiTextLength(P));
            break;
        case btWideChar:
        case btWideString:
            V.Kind = TKind::Wide;
            V.Wide = LoadWideText(P, WideTextLength(P, TextBound(SourceSize, 2)));
            break;
        case btWideMemo:
            V.Kind = TKind::Wide;
            // SourceSize counts bytes, hence the division to get 16-bit characters.
            V.Wide = LoadWideText(
                P, SourceSize >= 1 ? static_cast<std::size_t>(SourceSize) / 2 : WideTextLength(P));
            break;
        case btShortInt:
        case btSmallInt:
        case btInteger:
        case btLargeInt:
        case btByte:
        case btWord:
        case btCardinal:
            // Every integer type is widened to 64 bits, so Encode needs a single integer case.
            V.Kind = TKind::Integer, V.Integer = LoadIntegerField(P, Type);
            break;
        case btSingle:
            V.Kind = TKind::Float, V.Float = LoadSingle(P);
            break;
        case btFloat:
            V.Kind = TKind::Float, V.Float = LoadDouble(P);
            break;
        case btExtended:
            V.Kind = TKind::Float, V.Float = LoadExtended(P);
            break;
        case btDate:
            V.Kind = TKind::Date, V.Stamp.Date = LoadInt32(P);
            break;
        case btTime:
            V.Kind = TKind::Time, V.Stamp.Time = LoadInt32(P);
            break;
        case btDateTime:
            V.Kind = TKind::DateTime, V.Stamp = LoadEngineTimeStamp(P);
            break;
        case btLogical:
            // Any nonzero number counts as true, not just the -1 that PutLogical stores.
            V.Kind = TKind::Logical, V.Logical = LoadInt16(P) != 0;
            break;
        case btCurrency:
            V.Kind = TKind::Currency, V.Float = LoadDouble(P);
            break;
        default:
            throw TNoConversion{};
    }
    return V;
}

// ---- Encoding into a new block --------------------------------------------

struct TOutput {
    // Owned by this object until Release hands it over. If a conversion throws after allocating,
    // the destructor frees the block.
    void* Block = nullptr;
    int32_t Size = 0;
    ~TOutput() {
        if (Block) MemoryManager.FreeAndNillMem(Block);
    }
    unsigned char* Allocate(int32_t Bytes) {
        // May run only once per object: a second call would overwrite Block and lose the first
        // allocation. Each path through Encode ends in exactly one of the Put functions, which
        // keeps to this.
        Block = MemoryManager.GetMem(Bytes);
        Size = Bytes;
        return static_cast<unsigned char*>(Block);
    }
    void* Release() {
        void* B = Block;
        // Clearing the pointer keeps the destructor from freeing what the caller now owns. The
        // caller must free it through MemoryManager, as TConverted does.
        Block = nullptr;
        return B;
    }
};

// The reported size includes the terminator, so "abc" takes 4 bytes and an empty text 1. This
// holds for a text stored as btBlob too.
void PutText(TOutput& Out, std::string_view Text) {
    unsigned char* P = Out.Allocate(static_cast<int32_t>(Text.size() + 1));
    std::memcpy(P, Text.data(), Text.size());
    P[Text.size()] = 0;
}

// Two bytes per character and two for the terminator: "abc" takes 8 bytes.
void PutWide(TOutput& Out, std::u16string_view Text) {
    unsigned char* P = Out.Allocate(static_cast<int32_t>(2 * (Text.size() + 1)));
    for (std::size_t I = 0; I < Text.size(); ++I) StoreUInt16(P + 2 * I, Text[I]);
    StoreUInt16(P + 2 * Text.size(), 0);
}

// Integer to integer: cut to the destination's width, no range check.
void PutInteger(TOutput& Out, uint8_t Dest, int64_t V) {
    // 300 stored as btByte becomes 44, its low eight bits.
    StoreTruncatedInteger(Out.Allocate(DataTypeSize(Dest, 0)), Dest, V);
}

// Float to float; a finite value beyond the destination's range fails, as the
// floating-point unit's overflow does.
void PutFloat(TOutput& Out, uint8_t Dest, long double V) {
    // Infinity and NaN skip the check and are stored as they are. The check has to come before the
    // narrowing casts below, which are undefined for a finite value out of range.
    if (std::isfinite(V) && ((Dest == btSingle && std::fabs(V) > FLT_MAX) ||
                             ((Dest == btFloat || Dest == btCurrency) && std::fabs(V) > DBL_MAX)))
        throw EInvalidOp("Floating point overflow");
    unsigned char* P = Out.Allocate(DataTypeSize(Dest, 0));
    if (Dest == btSingle)
        StoreSingle(P, static_cast<float>(V));
    else if (Dest == btExtended)
        StoreExtended(P, V);
    else
        StoreDouble(P, static_cast<double>(V));
}

// Dates and times are each a single 32-bit number, so this serves btDate and btTime alike.
void PutInt32(TOutput& Out, int32_t V) {
    StoreInt32(Out.Allocate(4), V);
}

void PutStamp(TOutput& Out, TEngineTimeStamp V) {
    StoreEngineTimeStamp(Out.Allocate(8), V);
}

void PutLogical(TOutput& Out, bool V) {
    // True is stored as -1, all 16 bits set.
    StoreInt16(Out.Allocate(2), V ? -1 : 0);
}

// Text in the wide or ANSI destination layout, or a BLOB copy of it.
void PutAnyText(TOutput& Out, uint8_t Dest, const std::string& Text) {
    // Callers hand in text in the single-byte code page, so only the wide types need converting;
    // they must have made sure that Dest is a text type.
    if (Dest == btWideChar || Dest == btWideString)
        PutWide(Out, Cp1252ToUtf16(Text));
    else
        PutText(Out, Text);
}

// Days as the whole part and the time as a fraction of a day: date 10 with half of
// MSecsPerEngineDay gives 10.5. A null date counts as 0, leaving just the fraction.
double DateTimeOfStampAsNumber(TEngineTimeStamp S) {
    return (S.Date == NullEngineDate ? 0.0 : static_cast<double>(S.Date)) +
           static_cast<double>(S.Time) / MSecsPerEngineDay;
}

// Text (already narrowed for wide sources) to every non-text destination.
void PutFromText(TOutput& Out, uint8_t Source, uint8_t Dest, const std::string& Text) {
    const TFormatSettings& Settings = FormatSettings();
    // Only btChar and btString texts are tried as SQL date and time forms; memo and wide texts are
    // read by the format settings alone.
    const bool SqlForms = Source == btChar || Source == btString;
    double DT = 0;
    switch (Dest) {
        case btLargeInt:
        case btCardinal:
            // Parsed in 64 bits, so "4000000000" survives as a CARDINAL.
            PutInteger(Out, Dest, ParseInteger(Text, 64));
            return;
        case btShortInt:
        case btSmallInt:
        case btInteger:
        case btByte:
        case btWord:
            // Narrow types are parsed in 32 bits and then cut, so "70000" is accepted for btWord
            // and stored as 4464.
            PutInteger(Out, Dest, ParseInteger(Text, 32));
            return;
        case btSingle:
        case btFloat:
        case btExtended:
            // Floats are read with '.' whatever the settings say, whereas currency below uses the
            // separator of the settings and is rounded to four decimals.
            PutFloat(Out, Dest, ParseFloat(Text, '.'));
            return;
        case btCurrency:
            PutFloat(Out, Dest, RoundToCurrency(ParseFloat(Text, Settings.DecimalSeparator)));
            return;
        case btLogical:
            PutLogical(Out, ParseLogical(Text));
            return;
        case btDate:
            // The SQL forms go first, so a text that fits both readings is taken as SQL. The first
            // parser to succeed fills DT, and the error is raised only when all have failed.
            if (!(SqlForms && (TryStrToSQLTimeStamp(Text, DT) || TryStrToSQLDate(Text, DT))) &&
                !TryStrToDate(Text, DT, Settings))
                throw EConvertError("'" + Text + "' is not a valid date");
            PutInt32(Out, DateTimeToEngineDate(DT));
            return;
        case btTime:
            // Unlike the date cases, a full SQL timestamp is not tried for a time.
            if (!(SqlForms && TryStrToSQLTime(Text, DT)) && !TryStrToTime(Text, DT, Settings))
                throw EConvertError("'" + Text + "' is not a valid time");
            PutInt32(Out, DateTimeToEngineTime(DT));
            return;
        case btDateTime:
            // A bare SQL date is accepted as well as a full timestamp.
            if (!(SqlForms && (TryStrToSQLTimeStamp(Text, DT) || TryStrToSQLDate(Text, DT))) &&
                !TryStrToDateTime(Text, DT, Settings))
                throw EConvertError("'" + Text + "' is not a valid date and time");
            PutStamp(Out, DateTimeToEngineTimeStamp(DT));
            return;
        default:
            throw TNoConversion{};
    }
}

// Picks the Put function by the kind of the source and the type of the destination. Texts are
// settled in the first switch; the second handles numbers, dates and logicals, and there the last
// return of a case is often reached by elimination, so a new destination type needs its own line
// before it.
void Encode(TOutput& Out, const TValue& V, uint8_t Source, uint8_t Dest) {
    // btBlob is missing from this list because texts can become one; the other kinds are refused
    // it after the first switch.
    if (Dest == btNone || Dest == btMemo || Dest == btWideMemo || Dest == btBytes ||
        Dest == btVarBytes || Dest > btLast)
        throw TNoConversion{};
    const TFormatSettings& Settings = FormatSettings();
    const bool TextDest = IsStringType(Dest);
    switch (V.Kind) {
        case TKind::Text:
            // Wide destinations must be tested before TextDest, or their text would be written
            // with one byte per character.
            if (Dest == btWideChar || Dest == btWideString)
                return PutWide(Out, Cp1252ToUtf16(V.Text));
            if (TextDest || Dest == btBlob) return PutText(Out, V.Text);
            return PutFromText(Out, Source, Dest, V.Text);
        case TKind::Wide:
            // Going to a BLOB, wide text keeps its 16-bit characters, whereas a single-byte text
            // is stored as single bytes.
            if (Dest == btWideChar || Dest == btWideString || Dest == btBlob)
                return PutWide(Out, V.Wide);
            if (TextDest) return PutText(Out, Utf16ToCp1252(V.Wide));
            // The parsers work on single-byte text, so wide text is narrowed first. Source still
            // names the wide type, which switches the SQL forms off.
            return PutFromText(Out, Source, Dest, Utf16ToCp1252(V.Wide));
        default:
            break;
    }
    if (Dest == btBlob) throw TNoConversion{};
    switch (V.Kind) {
        case TKind::Integer:
            if (TextDest) return PutAnyText(Out, Dest, std::to_string(V.Integer));
            if (IsIntegerBaseType(Dest)) return PutInteger(Out, Dest, V.Integer);
            if (IsFloatType(Dest) || Dest == btCurrency) return PutFloat(Out, Dest, V.Integer);
            // The number is taken as the raw engine date or time, cut to 32 bits.
            if (Dest == btDate || Dest == btTime)
                return PutInt32(Out, static_cast<int32_t>(V.Integer));
            if (Dest == btDateTime) return PutStamp(Out, {static_cast<int32_t>(V.Integer), 0});
            // Reached by elimination: texts, integers, floats, currency, dates and times have
            // returned above.
            return PutLogical(Out, V.Integer != 0);
        case TKind::Float:
        case TKind::Currency: {
            const bool IsCurrency = V.Kind == TKind::Currency;
            if (TextDest)
                return PutAnyText(
                    Out, Dest,
                    IsCurrency ? CurrencyText(V.Float, Settings) : FloatToStr(V.Float, Settings));
            // The fraction is cut, not rounded: 2.7 gives 2 and -2.7 gives -2. A value outside 64
            // bits fails instead of wrapping.
            if (IsIntegerBaseType(Dest)) return PutInteger(Out, Dest, TruncToInt64(V.Float));
            if (IsFloatType(Dest) || Dest == btCurrency) return PutFloat(Out, Dest, V.Float);
            if (Dest == btLogical) return PutLogical(Out, V.Float != 0);
            // A currency amount has no meaning as a date or time, so only plain floats go further.
            if (IsCurrency) throw TNoConversion{};
            // Also the range check for the three cases below: NaN or a value beyond 64 bits fails
            // here.
            const int64_t Whole = TruncToInt64(V.Float);
            if (Dest == btDate) return PutInt32(Out, static_cast<int32_t>(Whole));
            // For a time the whole part counts as milliseconds, wrapped to a single day; the
            // fraction is ignored.
            if (Dest == btTime)
                return PutInt32(Out, static_cast<int32_t>(Whole % MSecsPerEngineDay));
            // The reverse of DateTimeOfStampAsNumber: 10.25 gives date 10 and a quarter of
            // MSecsPerEngineDay as time.
            return PutStamp(Out, {static_cast<int32_t>(Whole),
                                  static_cast<int32_t>(TruncToInt64(
                                      (V.Float - std::truncl(V.Float)) * MSecsPerEngineDay))});
        }
        case TKind::Date: {
            // NullEngineDate marks the absence of a date: it becomes an empty text and a false
            // logical, while numeric destinations receive the marker's own number.
            const int32_t D = V.Stamp.Date;
            if (TextDest)
                return PutAnyText(
                    Out, Dest,
                    D == NullEngineDate ? "" : DateToStr(EngineDateToDateTime(D), Settings));
            if (IsIntegerBaseType(Dest)) return PutInteger(Out, Dest, D);
            if (IsFloatType(Dest) || Dest == btCurrency) return PutFloat(Out, Dest, D);
            if (Dest == btDate) return PutInt32(Out, D);
            if (Dest == btTime) return PutInt32(Out, D % MSecsPerEngineDay);
            if (Dest == btDateTime) return PutStamp(Out, {D, 0});
            return PutLogical(Out, D != NullEngineDate);
        }
        case TKind::Time: {
            // Zero doubles as "no time", so midnight becomes an empty text and a false logical.
            const int32_t T = V.Stamp.Time;
            if (TextDest)
                return PutAnyText(Out, Dest,
                                  T == 0 ? "" : TimeToStr(EngineTimeToDateTime(T), Settings));
            if (IsIntegerBaseType(Dest)) return PutInteger(Out, Dest, T);
            if (IsFloatType(Dest) || Dest == btCurrency) return PutFloat(Out, Dest, T);
            if (Dest == btDate || Dest == btTime) return PutInt32(Out, T);
            // The null date marks a stamp that carries only a time, so that
            // DateTimeOfStampAsNumber does not count any days for it.
            if (Dest == btDateTime) return PutStamp(Out, {NullEngineDate, T});
            return PutLogical(Out, T != 0);
        }
        case TKind::DateTime: {
            // Null date and zero time together mean an empty stamp; if either part is set, the
            // stamp has a text and counts as true.
            const TEngineTimeStamp S = V.Stamp;
            if (TextDest)
                return PutAnyText(Out, Dest,
                                  S.Date == NullEngineDate && S.Time == 0
                                      ? ""
                                      : DateTimeToStr(EngineTimeStampToDateTime(S), Settings));
            // Integers receive just the date part and lose the time; floats and currency below
            // keep it as a fraction.
            if (IsIntegerBaseType(Dest)) return PutInteger(Out, Dest, S.Date);
            if (IsFloatType(Dest)) return PutFloat(Out, Dest, DateTimeOfStampAsNumber(S));
            // Unlike a plain float, the fraction of the day is rounded to four decimals here.
            if (Dest == btCurrency)
                return PutFloat(Out, Dest, RoundToCurrency(DateTimeOfStampAsNumber(S)));
            if (Dest == btDate) return PutInt32(Out, S.Date);
            if (Dest == btTime) return PutInt32(Out, S.Time);
            if (Dest == btDateTime) return PutStamp(Out, S);
            return PutLogical(Out, S.Date != NullEngineDate || S.Time != 0);
        }
        case TKind::Logical:
            if (TextDest) return PutAnyText(Out, Dest, V.Logical ? "True" : "False");
            if (IsIntegerBaseType(Dest)) return PutInteger(Out, Dest, V.Logical ? 1 : 0);
            if (IsFloatType(Dest)) return PutFloat(Out, Dest, V.Logical ? 1.0L : 0.0L);
            // Currency, dates and times cannot be made from a logical and end in the throw below.
            if (Dest == btLogical) return PutLogical(Out, V.Logical);
            throw TNoConversion{};
        default:
            throw TNoConversion{};
    }
}

// Both failures share one message naming the two types; the code tells a pair that cannot be
// converted from a value that could not be.
[[noreturn]] void RaiseCast(int32_t Code, uint8_t Source, uint8_t Dest) {
    throw EVDBException::CreateFmt(Code, VDBMsg::CannotCast, BaseTypeToName(Source),
                                   BaseTypeToName(Dest));
}

}  // namespace

void* ConvertValue(const void* Source, int32_t SourceSize, uint8_t SourceType, uint8_t DestType,
                   int32_t& DestSize) {
    // Set before anything can fail, so a caller that catches the exception finds 0. SourceSize is
    // a copy, so the caller may pass the same variable for both sizes.
    DestSize = 0;
    // Declared outside the try block so that it outlives it: on success the block is released
    // below, on an exception it is freed.
    TOutput Out;
    try {
        if (!Source) throw EConvertError("no value");
        if (SourceType == btBlob || SourceType == btBytes || SourceType == btVarBytes)
            throw TNoConversion{};
        // Decode runs to its end before Encode allocates, so a source that cannot be read never
        // costs an allocation.
        Encode(Out, Decode(Source, SourceSize, SourceType), SourceType, DestType);
    } catch (const TNoConversion&) {
        // TNoConversion does not derive from std::exception, which keeps it out of the general
        // handler below.
        RaiseCast(VDBError::ConvertUnsupported, SourceType, DestType);
    } catch (const std::exception&) {
        // Parse errors, overflows and a missing source all end up here, and their own messages are
        // replaced by the one naming the types.
        RaiseCast(VDBError::ConvertFailed, SourceType, DestType);
    }
    DestSize = Out.Size;
    return Out.Release();
}

namespace {

// Promotion for arithmetic (left operand down, right across, 1..24); 0 = none.
// For comparison the table is the same except that a string meets a date or
// time as that date or time.
constexpr uint8_t PromotionTable[24][24] = {
    {1, 2, 3, 4, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 2, 1, 1, 0, 0},
    {2, 2, 2, 4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 0, 2, 2, 2, 2, 0, 0},
    {3, 2, 3, 4, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 0, 3, 4, 3, 3, 0, 0},
    {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 0, 4, 4, 4, 4, 0, 0},
    {1, 2, 3, 4, 5, 6, 7, 8, 6, 10, 11, 12, 13, 14, 15, 16, 17, 0, 0, 0, 5, 22, 0, 0},
    {1, 2, 3, 4, 6, 6, 7, 8, 6, 10, 11, 12, 13, 14, 15, 16, 17, 0, 0, 0, 6, 22, 0, 0},
    {1, 2, 3, 4, 7, 7, 7, 8, 7, 7, 8, 12, 13, 14, 15, 16, 17, 0, 0, 0, 7, 22, 0, 0},
    {1, 2, 3, 4, 8, 8, 8, 8, 8, 8, 8, 12, 13, 14, 15, 16, 17, 0, 0, 0, 8, 22, 0, 0},
    {1, 2, 3, 4, 6, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 0, 0, 0, 9, 22, 0, 0},
    {1, 2, 3, 4, 7, 7, 7, 8, 10, 10, 11, 12, 13, 14, 15, 16, 17, 0, 0, 0, 10, 22, 0, 0},
    {1, 2, 3, 4, 8, 8, 8, 8, 11, 11, 11, 12, 13, 14, 15, 16, 17, 0, 0, 0, 11, 22, 0, 0},
    {1, 2, 3, 4, 12, 12, 12, 12, 12, 12, 12, 12, 13, 14, 15, 16, 17, 0, 0, 0, 12, 22, 0, 0},
    {1, 2, 3, 4, 13, 13, 13, 13, 13, 13, 13, 13, 13, 14, 15, 16, 17, 0, 0, 0, 13, 22, 0, 0},
    {1, 2, 3, 4, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 15, 16, 17, 0, 0, 0, 14, 22, 0, 0},
    {1, 2, 3, 4, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 17, 17, 0, 0, 0, 0, 0, 0, 0},
    {1, 2, 3, 4, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 17, 16, 17, 0, 0, 0, 0, 0, 0, 0},
    {1, 2, 3, 4, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0},
    {2, 2, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 0, 0, 0, 0},
    {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0, 0, 0, 0, 0, 0, 21, 0, 0, 0},
    {1, 2, 3, 4, 22, 22, 22, 22, 22, 22, 22, 12, 13, 14, 0, 0, 0, 0, 0, 0, 0, 22, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

}  // namespace

uint8_t GetPromotedDataType(uint8_t Type1, uint8_t Type2, bool ForComparison) {
    // The table is indexed from code 1; any code outside it gives the same 0 as a pair without a
    // promotion.
    if (Type1 < 1 || Type1 > 24 || Type2 < 1 || Type2 > 24) return 0;
    if (ForComparison) {
        // Comparing by date rather than by text makes the order chronological and independent of
        // how the string is written. The string side is then parsed, and the comparison fails if
        // it is no valid date or time.
        if (IsStringType(Type1) && IsDateTimeType(Type2)) return Type2;
        if (IsDateTimeType(Type1) && IsStringType(Type2)) return Type1;
    }
    // The order of the operands matters, as the table is not symmetric: types 5 and 10 give 10,
    // but 10 and 5 give 7.
    return PromotionTable[Type1 - 1][Type2 - 1];
}

// Promotes the base types, then finds an advanced type for the result. If the result is the base
// type of an operand, that operand's own advanced type is kept, the first one winning when both
// match; the general mapping would lose that distinction.
uint8_t GetPromotedAdvancedType(uint8_t Advanced1, uint8_t Advanced2, bool ForComparison) {
    const uint8_t Base1 = AdvancedTypeToBaseType(Advanced1);
    const uint8_t Base2 = AdvancedTypeToBaseType(Advanced2);
    const uint8_t Promoted = GetPromotedDataType(Base1, Base2, ForComparison);
    if (Promoted == Base1) return Advanced1;
    if (Promoted == Base2) return Advanced2;
    return BaseTypeToAdvancedType(Promoted);
}

namespace {

int Order(bool Less, bool Greater) {
    return Less ? CompareLess : Greater ? CompareGreater : CompareEqual;
}

// Needs nothing but operator< from the type; for bool this puts false before true.
template <class T>
int OrderOf(T A, T B) {
    return Order(A < B, B < A);
}

// A buffer converted for the comparison, freed when the comparison ends.
struct TConverted {
    // Each side has its own holder, so the first block is freed even when converting the second
    // one throws.
    void* Block = nullptr;
    ~TConverted() {
        if (Block) MemoryManager.FreeAndNillMem(Block);
    }
};

// SizeA and SizeB bound the texts: a text is read up to its terminator,
// its buffer's end, or PartialLength characters, whichever comes first.
int CompareTyped(const void* A, std::size_t SizeA, const void* B, std::size_t SizeB, uint8_t T,
                 int32_t PartialLength, bool CaseInsensitive, uint32_t Locale) {
    // A negative PartialLength means no limit. It counts characters, not bytes.
    const std::size_t Limit =
        PartialLength < 0 ? SIZE_MAX : static_cast<std::size_t>(PartialLength);
    switch (T) {
        case btChar:
        case btString:
        // Byte fields are compared as text too, so they end at the first zero byte and follow the
        // rules of the locale.
        case btBytes: {
            const int R = EngineCompareStringA(
                Locale, SORT_STRINGSORT | (CaseInsensitive ? NORM_IGNORECASE : 0),
                static_cast<const char*>(A),
                static_cast<int>(AnsiTextLength(A, std::min(Limit, SizeA))),
                static_cast<const char*>(B),
                static_cast<int>(AnsiTextLength(B, std::min(Limit, SizeB))));
            // The three valid results are the consecutive numbers 1 to 3. Windows signals failure
            // with 0, which would otherwise pass for "greater" in the return below.
            if (R < CSTR_LESS_THAN || R > CSTR_GREATER_THAN)
                throw EVDBException::CreateFmt(VDBError::CompareUnknownReturnCode,
                                               "Unknown return code: %d", R);
            return R == CSTR_LESS_THAN ? CompareLess
                   : R == CSTR_EQUAL   ? CompareEqual
                                       : CompareGreater;
        }
        case btWideChar:
        case btWideString: {
            // The sizes are in bytes, hence the halving; an unknown size stays so large that the
            // terminator or the partial length decides. Copying into strings also gives the call
            // properly aligned characters.
            const std::u16string WA = LoadWideText(A, WideTextLength(A, std::min(Limit, SizeA / 2)));
            const std::u16string WB = LoadWideText(B, WideTextLength(B, std::min(Limit, SizeB / 2)));
            const int R = WideCompareStringFunc(
                Locale, SORT_STRINGSORT | (CaseInsensitive ? NORM_IGNORECASE : 0), WA.data(),
                static_cast<int>(WA.size()), WB.data(), static_cast<int>(WB.size()));
            if (R < CSTR_LESS_THAN || R > CSTR_GREATER_THAN)
                throw EVDBException(
                    VDBError::CompareNoWideSupport,
                    "Unicode is not supported by your Windows. Please download Microsoft Layer for "
                    "Unicode on Windows 95/98/Me Systems from http://www.microsoft.com/downloads "
                    "and put \"unicows.dll\" file to the folder with your application");
            return R == CSTR_LESS_THAN ? CompareLess
                   : R == CSTR_EQUAL   ? CompareEqual
                                       : CompareGreater;
        }
        case btShortInt:
            return OrderOf(LoadInt8(A), LoadInt8(B));
        case btSmallInt:
            return OrderOf(LoadInt16(A), LoadInt16(B));
        case btInteger:
        case btDate:
        case btTime:
            // Dates and times are plain numbers, so the integer order is also the order in time.
            return OrderOf(LoadInt32(A), LoadInt32(B));
        case btLargeInt:
            return OrderOf(LoadInt64(A), LoadInt64(B));
        case btByte:
            return OrderOf(LoadUInt8(A), LoadUInt8(B));
        case btWord:
            return OrderOf(LoadUInt16(A), LoadUInt16(B));
        case btCardinal:
            return OrderOf(LoadUInt32(A), LoadUInt32(B));
        case btDateTime: {
            const TEngineTimeStamp SA = LoadEngineTimeStamp(A), SB = LoadEngineTimeStamp(B);
            // The time decides only between equal dates.
            if (SA.Date != SB.Date) return OrderOf(SA.Date, SB.Date);
            return OrderOf(SA.Time, SB.Time);
        }
        // Unordered values (NaN) compare equal: neither is less nor greater.
        case btSingle:
            return OrderOf(LoadSingle(A), LoadSingle(B));
        case btFloat:
        case btCurrency:
            return OrderOf(LoadDouble(A), LoadDouble(B));
        case btExtended:
            return OrderOf(LoadExtended(A), LoadExtended(B));
        case btLogical:
            // Compares truth, not the stored numbers, so -1 and 1 are equal.
            return OrderOf(LoadInt16(A) != 0, LoadInt16(B) != 0);
        default:
            throw EVDBException::CreateFmt(VDBError::CompareUnknownType, VDBMsg::UnknownDataType,
                                           BaseTypeToName(T));
    }
}

}  // namespace

int CompareValueBuffers(const void* Buffer1, const void* Buffer2, uint8_t Type1, uint8_t Type2,
                        bool IsNull1, bool IsNull2, int32_t PartialLength, bool CaseInsensitive,
                        uint32_t Locale) {
    // A size of -1 means unknown, so a text is bounded only by its terminator or PartialLength.
    return CompareSizedValueBuffers(Buffer1, -1, Buffer2, -1, Type1, Type2, IsNull1, IsNull2,
                                    PartialLength, CaseInsensitive, Locale);
}

int CompareSizedValueBuffers(const void* Buffer1, int32_t Size1, const void* Buffer2,
                             int32_t Size2, uint8_t Type1, uint8_t Type2, bool IsNull1,
                             bool IsNull2, int32_t PartialLength, bool CaseInsensitive,
                             uint32_t Locale) {
    // Has to come before any use of the buffers, since a null value may come without one.
    if (IsNull1 || IsNull2)
        return IsNull1 && IsNull2 ? CompareBothNull
               : IsNull1          ? CompareFirstNull
                                  : CompareSecondNull;
    uint8_t T = Type1;
    // Own the converted buffers that A and B may point to below, so they have to live until
    // CompareTyped has returned.
    TConverted C1, C2;
    const void* A = Buffer1;
    const void* B = Buffer2;
    // Memos are converted even when both sides have the same type, because CompareTyped has no
    // case for them.
    if (Type1 != Type2 || Type1 == btMemo || Type1 == btWideMemo) {
        T = GetPromotedDataType(Type1, Type2, true);
        if (T == 0)
            throw EVDBException::CreateFmt(VDBError::CompareIncompatibleTypes,
                                           "Cannot compare Incompatible DataTypes: '%s' and '%s'",
                                           BaseTypeToName(Type1), BaseTypeToName(Type2));
        // Only a text's size is handed on (it bounds the text); the other
        // types convert as they always did, whatever size they came with.
        if (Type1 != T && A) {
            // Size1 goes in as the source size and comes back as the size of the new block, so the
            // bound passed on below belongs to the buffer A now points to.
            A = C1.Block = ConvertValue(A, IsStringType(Type1) ? Size1 : -1, Type1, T, Size1);
        }
        if (Type2 != T && B) {
            B = C2.Block = ConvertValue(B, IsStringType(Type2) ? Size2 : -1, Type2, T, Size2);
        }
    }
    // Catches a missing buffer whose null flag was not set; the conversions above skip such a side
    // so that this error is raised instead of a failed cast.
    if (!A || !B) throw EVDBException(VDBError::CompareValueIsNull, VDBMsg::ValueIsNull);
    const auto Bound = [](int32_t Size) {
        return Size >= 1 ? static_cast<std::size_t>(Size) : SIZE_MAX;
    };
    return CompareTyped(A, Bound(Size1), B, Bound(Size2), T, PartialLength, CaseInsensitive,
                        Locale);
}

// Reduces the detailed result to the usual -1, 0 and 1 by sorting nulls before all values.
int32_t CompareValues(const void* Buffer1, const void* Buffer2, uint8_t Type1, uint8_t Type2,
                      bool IsNull1, bool IsNull2, int32_t PartialLength, bool CaseInsensitive,
                      uint32_t Locale) {
    switch (CompareValueBuffers(Buffer1, Buffer2, Type1, Type2, IsNull1, IsNull2, PartialLength,
                                CaseInsensitive, Locale)) {
        case CompareLess:
        case CompareFirstNull:
            return -1;
        case CompareGreater:
        case CompareSecondNull:
            return 1;
        // Equal values and two nulls both count as equal.
        default:
            return 0;
    }
}
