// The field classes: native layouts, conversions and texts per data type.
#include "platform/dataset/fields.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/codepage/codepage.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/field_format.h"
#include "platform/dataset/stream.h"
#include "platform/datetime/datetime.h"

namespace {

// Converts between the raw bytes of a record and the integers, floats, texts, booleans, dates and
// variants that callers ask for, one field class per family of data types. Getters fetch the bytes
// with GetData, whose false result means there is no value; setters check and narrow the value,
// then hand a buffer in the same layout to SetData. Text setters of the numeric, boolean and date
// fields parse first and then go through the typed setter, so its range checks apply there too.
// BLOB fields bypass these buffers and work through streams of the dataset.
template <class T>
bool ReadNative(TField& Field, T& Value, bool NativeFormat = true) {
    unsigned char Bytes[sizeof(T)];
    if (!Field.GetData(Bytes, NativeFormat)) {
        // Callers that ignore the result thus read a missing value as zero, and may pass an
        // uninitialised variable.
        Value = T{};
        return false;
    }
    // The type T must have the size of the field's stored form, since GetData is given no length.
    std::memcpy(&Value, Bytes, sizeof Value);
    return true;
}

// Strips blanks only; tabs and line breaks stay.
std::string Trimmed(const std::string& S) {
    std::size_t B = S.find_first_not_of(' ');
    if (B == std::string::npos) return {};
    return S.substr(B, S.find_last_not_of(' ') - B + 1);
}

}  // namespace

// ------------------------------------------------------------------ strings

TStringField::TStringField(TComponent* Owner, int size) : TField(Owner, ftString, size) {}

std::string TStringField::GetAsString() {
    int size = DataSize();
    char Small[256];
    std::string Large;
    char* Buffer = Small;
    // GetData is not told the buffer's size, so the buffer must hold DataSize() bytes. Up to 256
    // the stack array does and saves an allocation.
    if (size > static_cast<int>(sizeof Small)) {
        Large.resize(static_cast<std::size_t>(size));
        Buffer = Large.data();
    }
    if (!GetData(Buffer)) return {};
    // The text ends at the first NUL, or after Size() bytes if there is none.
    std::string Text(Buffer, strnlen(Buffer, static_cast<std::size_t>(Size())));
    if (FixedChar)
        while (!Text.empty() && Text.back() == ' ') Text.pop_back();
    return Text;
}

void TStringField::SetAsStringValue(const std::string& V) {
    // The zero fill ends shorter texts and leaves no stray bytes in the record. Longer texts are
    // cut without an error: with Size() 5, "Berlin" is stored as "Berli".
    std::string Buffer(static_cast<std::size_t>(DataSize()), '\0');
    std::memcpy(Buffer.data(), V.data(), std::min(V.size(), static_cast<std::size_t>(Size())));
    SetData(Buffer.data());
}

// Goes through the 64-bit conversion so that a number too large for 32 bits is reported instead of
// being cut by the cast.
std::int32_t TStringField::GetAsInteger() {
    std::int64_t V = GetAsLargeInt();
    if (V < std::numeric_limits<std::int32_t>::min() ||
        V > std::numeric_limits<std::int32_t>::max())
        ConvertError(GetAsString());
    return static_cast<std::int32_t>(V);
}

std::int64_t TStringField::GetAsLargeInt() {
    std::string Text = GetAsString();
    std::int64_t V = 0;
    // Blank text, and so a missing value, reads as 0 instead of failing; GetAsFloat and
    // GetAsDateTime do the same.
    if (Trimmed(Text).empty()) return 0;
    if (!TryTextToInt64(Text, V)) ConvertError(Text);
    return V;
}

double TStringField::GetAsFloat() {
    std::string Text = GetAsString();
    double V = 0;
    if (Trimmed(Text).empty()) return 0;
    if (!TryTextToFloat(Text, V)) ConvertError(Text);
    return V;
}

void TStringField::SetAsFloatValue(double V) {
    SetAsString(FloatToDisplayText(V, FormatSettings()));
}

double TStringField::GetAsDateTime() {
    std::string Text = GetAsString();
    if (Trimmed(Text).empty()) return 0;
    auto V = TextToDateTime(Text, FormatSettings());
    if (!V) ConvertError(Text);
    // Relies on ConvertError not returning, as V is empty after a failed parse.
    return *V;
}

void TStringField::SetAsDateTimeValue(double V) {
    // The text holds just what the short date and long time formats show; finer parts of the value
    // are lost.
    SetAsString(FormatDateTime("c", V, FormatSettings()));
}

// A missing value or blank text is false. Case is ignored, and text outside the two lists is a
// conversion error rather than false.
bool TStringField::GetAsBoolean() {
    std::string Text = Cp1252UpperCase(Trimmed(GetAsString()));
    if (Text.empty() || Text == "FALSE" || Text == "F" || Text == "NO" || Text == "N" ||
        Text == "0")
        return false;
    if (Text == "TRUE" || Text == "T" || Text == "YES" || Text == "Y" || Text == "1") return true;
    ConvertError(GetAsString());
}

TVariant TStringField::GetAsVariantValue() {
    return TVariant(GetAsString());
}

std::string TWideStringField::GetAsString() {
    // Size() counts UTF-16 units here, with one more for the terminating zero.
    std::u16string Buffer(static_cast<std::size_t>(Size() + 1), u'\0');
    if (!GetData(Buffer.data())) return {};
    Buffer.resize(std::char_traits<char16_t>::length(Buffer.c_str()));
    return Utf16ToCp1252(Buffer);
}

void TWideStringField::SetAsStringValue(const std::string& V) {
    std::u16string Text = Cp1252ToUtf16(V);
    // Cut to Size() units so that the copy below leaves the buffer's last unit zero, which
    // GetAsString needs to find the end.
    Text.resize(std::min(Text.size(), static_cast<std::size_t>(Size())));
    std::u16string Buffer(static_cast<std::size_t>(Size() + 1), u'\0');
    std::copy(Text.begin(), Text.end(), Buffer.begin());
    SetData(Buffer.data());
}

// ------------------------------------------------------------------ integers

void TIntegerField::TypeRange(std::int64_t& Min, std::int64_t& Max) const {
    // Both limits at 0 mean that none are set. Otherwise both apply and replace the type's range:
    // MaxValue 100 alone allows 0 to 100. They must lie within the type, because
    // SetAsLargeIntValue narrows after checking against them.
    if (MinValue != 0 || MaxValue != 0) {
        Min = MinValue;
        Max = MaxValue;
        return;
    }
    switch (DataType()) {
        case ftSmallint:
            Min = -32768, Max = 32767;
            break;
        case ftWord:
            Min = 0, Max = 65535;
            break;
        case ftLargeint:
            Min = std::numeric_limits<std::int64_t>::min();
            Max = std::numeric_limits<std::int64_t>::max();
            break;
        default:
            Min = std::numeric_limits<std::int32_t>::min();
            Max = std::numeric_limits<std::int32_t>::max();
    }
}

// Reads the width that belongs to the data type and widens it to 64 bits, so the other methods
// handle one type. Returns false and sets Value to 0 if there is no value.
bool TIntegerField::ReadValue(std::int64_t& Value) {
    bool Present = false;
    switch (DataType()) {
        case ftSmallint: {
            std::int16_t V;
            Present = ReadNative(*this, V);
            Value = V;
            break;
        }
        case ftWord: {
            // Read unsigned, so a stored 65535 does not turn into -1.
            std::uint16_t V;
            Present = ReadNative(*this, V);
            Value = V;
            break;
        }
        case ftLargeint:
            Present = ReadNative(*this, Value);
            break;
        default: {
            std::int32_t V;
            Present = ReadNative(*this, V);
            Value = V;
        }
    }
    return Present;
}

std::int64_t TIntegerField::GetAsLargeInt() {
    std::int64_t V = 0;
    ReadValue(V);
    return V;
}

std::int32_t TIntegerField::GetAsInteger() {
    std::int64_t V = GetAsLargeInt();
    // Matters for ftLargeint, whose values can exceed 32 bits.
    if (V < std::numeric_limits<std::int32_t>::min() ||
        V > std::numeric_limits<std::int32_t>::max())
        RangeError(std::to_string(V), std::to_string(std::numeric_limits<std::int32_t>::min()),
                   std::to_string(std::numeric_limits<std::int32_t>::max()));
    return static_cast<std::int32_t>(V);
}

void TIntegerField::SetAsLargeIntValue(std::int64_t V) {
    std::int64_t Min, Max;
    TypeRange(Min, Max);
    // Has to precede the casts below, which would wrap silently: 40000 does not fit ftSmallint and
    // would be stored as -25536.
    if (V < Min || V > Max) RangeError(std::to_string(V), std::to_string(Min), std::to_string(Max));
    switch (DataType()) {
        case ftSmallint: {
            auto N = static_cast<std::int16_t>(V);
            SetData(&N);
            break;
        }
        case ftWord: {
            auto N = static_cast<std::uint16_t>(V);
            SetData(&N);
            break;
        }
        case ftLargeint:
            SetData(&V);
            break;
        default: {
            auto N = static_cast<std::int32_t>(V);
            SetData(&N);
        }
    }
}

void TIntegerField::SetAsFloatValue(double V) {
    // The bounds lie just inside the 64-bit range, about 9.22e18, so the rounded value fits. NaN
    // needs the isfinite test because it passes both comparisons.
    if (!std::isfinite(V) || V < -9.2e18 || V > 9.2e18) ConvertError(FloatToPlainText(V));
    SetAsLargeIntValue(Round(V));
}

std::string TIntegerField::GetAsString() {
    std::int64_t V = 0;
    // A missing value gives an empty text, which keeps it apart from a stored 0.
    return ReadValue(V) ? std::to_string(V) : std::string();
}

void TIntegerField::SetAsStringValue(const std::string& V) {
    if (Trimmed(V).empty()) {
        // Blank input empties the field instead of storing 0.
        Clear();
        return;
    }
    std::int64_t N = 0;
    if (!TryTextToInt64(V, N)) ConvertError(V);
    SetAsLargeIntValue(N);
}

TVariant TIntegerField::GetAsVariantValue() {
    return TVariant(GetAsLargeInt());
}

std::string TIntegerField::GetText(bool DisplayText) {
    // One read for presence and value: grids ask for every cell.
    std::int64_t V = 0;
    if (!ReadValue(V)) return {};
    const std::string& Format = DisplayText ? DisplayFormat : EditFormat;
    if (Format.empty()) return std::to_string(V);
    // FormatFloat takes a double, which is exact for integers up to 2^53; beyond that the last
    // digits may differ. Without a format the text above is exact.
    return FormatFloat(Format, static_cast<double>(V), FormatSettings());
}

// ------------------------------------------------------------------ floats

double TFloatField::GetAsFloat() {
    double V;
    ReadNative(*this, V);
    return V;
}

void TFloatField::SetAsFloatValue(double V) {
    if (!std::isfinite(V)) ConvertError(FloatToPlainText(V));
    // As with the integer fields, two zero limits mean no limit, and one non-zero limit puts both
    // in force.
    if ((MinValue != 0 || MaxValue != 0) && (V < MinValue || V > MaxValue))
        RangeError(FloatToDisplayText(V, FormatSettings()),
                   FloatToDisplayText(MinValue, FormatSettings()),
                   FloatToDisplayText(MaxValue, FormatSettings()));
    SetData(&V);
}

std::int32_t TFloatField::GetAsInteger() {
    double V = GetAsFloat();
    if (V < -2147483648.5 || V > 2147483647.5) ConvertError(FloatToPlainText(V));
    return static_cast<std::int32_t>(Round(V));
}

std::int64_t TFloatField::GetAsLargeInt() {
    double V = GetAsFloat();
    if (V < -9.2e18 || V > 9.2e18) ConvertError(FloatToPlainText(V));
    return Round(V);
}

std::string TFloatField::GetAsString() {
    double V = 0;
    return ReadNative(*this, V) ? FloatToDisplayText(V, FormatSettings()) : std::string();
}

void TFloatField::SetAsStringValue(const std::string& V) {
    if (Trimmed(V).empty()) {
        Clear();
        return;
    }
    double D = 0;
    if (!TryTextToFloat(V, D)) ConvertError(V);
    SetAsFloatValue(D);
}

TVariant TFloatField::GetAsVariantValue() {
    return TVariant(GetAsFloat());
}

// Reads once for presence and value. The display text and the text for editing have separate
// formats, and either may be empty.
std::string TFloatField::GetText(bool DisplayText) {
    double V = 0;
    if (!ReadNative(*this, V)) return {};
    const std::string& Format = DisplayText ? DisplayFormat : EditFormat;
    if (Format.empty()) return FloatToDisplayText(V, FormatSettings());
    return FormatFloat(Format, V, FormatSettings());
}

// ------------------------------------------------------------------ booleans

namespace {
// "Ja;Nein" gives "Ja" and "Nein". Without a semicolon the whole text stands for true and false
// has an empty text.
void SplitDisplayValues(const std::string& Values, std::string& Yes, std::string& No) {
    auto P = Values.find(';');
    Yes = P == std::string::npos ? Values : Values.substr(0, P);
    No = P == std::string::npos ? std::string() : Values.substr(P + 1);
}
}  // namespace

bool TBooleanField::GetAsBoolean() {
    std::uint16_t V;
    ReadNative(*this, V);
    // Stored as a 16-bit word in which any non-zero value counts as true; the setter writes 1 or
    // 0.
    return V != 0;
}

void TBooleanField::SetAsBooleanValue(bool V) {
    std::uint16_t N = V ? 1 : 0;
    SetData(&N);
}

std::string TBooleanField::GetAsString() {
    // Asked first because GetAsBoolean returns false both for a missing value and for a stored
    // false.
    if (IsNull()) return {};
    std::string Yes, No;
    SplitDisplayValues(DisplayValues, Yes, No);
    return GetAsBoolean() ? Yes : No;
}

void TBooleanField::SetAsStringValue(const std::string& V) {
    std::string Text = Cp1252UpperCase(Trimmed(V));
    if (Text.empty()) {
        Clear();
        return;
    }
    std::string Yes, No;
    SplitDisplayValues(DisplayValues, Yes, No);
    // Besides the field's own display values, "TRUE" and "FALSE" are accepted in any case. Text is
    // not blank here, so an empty text for false cannot match by accident.
    if (Text == Cp1252UpperCase(Yes) || Text == "TRUE")
        SetAsBooleanValue(true);
    else if (Text == Cp1252UpperCase(No) || Text == "FALSE")
        SetAsBooleanValue(false);
    else
        ConvertError(V);
}

TVariant TBooleanField::GetAsVariantValue() {
    return TVariant(GetAsBoolean());
}

// ------------------------------------------------------------------ dates and times

double TDateTimeField::GetAsDateTime() {
    double V;
    // The false flag asks for the value as a double instead of the native form; the setter must
    // pass the same flag.
    ReadNative(*this, V, false);
    return V;
}

void TDateTimeField::SetAsDateTimeValue(double V) {
    // NaN would pass both comparisons, so isfinite has to catch it. The upper limit itself is
    // excluded.
    if (!std::isfinite(V) || V < MinDateTime || V >= MaxDateTime + 1)
        ConvertError(FloatToPlainText(V));
    SetData(&V, false);
}

void TDateTimeField::SetAsStringValue(const std::string& V) {
    if (Trimmed(V).empty()) {
        Clear();
        return;
    }
    // A time field takes a bare h:n[:s]; the other types need a date, with a time allowed after
    // it.
    std::optional<double> Value =
        DataType() == ftTime ? TextToTime(V) : TextToDateTime(V, FormatSettings());
    if (!Value) ConvertError(V);
    SetAsDateTimeValue(*Value);
}

TVariant TDateTimeField::GetAsVariantValue() {
    return TVariant::DateTime(GetAsDateTime());
}

std::string TDateTimeField::GetText(bool DisplayText) {
    if (IsNull()) return {};
    const TFormatSettings& Settings = FormatSettings();
    // The text for editing ignores DisplayFormat and uses the settings' formats, whose day, month
    // and year order TextToDateTime follows when the text is read back.
    std::string Format = DisplayText ? DisplayFormat : std::string();
    if (Format.empty())
        Format = DataType() == ftDate   ? Settings.ShortDateFormat
                 : DataType() == ftTime ? Settings.LongTimeFormat
                                        : std::string("c");
    return FormatDateTime(Format, GetAsDateTime(), Settings);
}

// ------------------------------------------------------------------ bytes

std::string TBytesField::GetAsString() {
    std::string Buffer(static_cast<std::size_t>(DataSize()), '\0');
    if (!GetData(Buffer.data())) return {};
    // ftBytes has no length of its own, so the whole buffer is returned, zero bytes included. The
    // other layout starts with a 16-bit length, followed by the data.
    if (DataType() == ftBytes) return Buffer;
    std::uint16_t Length;
    std::memcpy(&Length, Buffer.data(), sizeof Length);
    // Limits a stored length to the field's size before it is used.
    Length = std::min<std::uint16_t>(Length, static_cast<std::uint16_t>(Size()));
    return Buffer.substr(2, Length);
}

void TBytesField::SetAsStringValue(const std::string& V) {
    std::string Buffer(static_cast<std::size_t>(DataSize()), '\0');
    // Longer input is cut to Size(). Shorter input leaves zeros behind it, and the length word
    // holds the count after the cut.
    std::size_t N = std::min(V.size(), static_cast<std::size_t>(Size()));
    if (DataType() == ftBytes) {
        std::memcpy(Buffer.data(), V.data(), N);
    } else {
        auto Length = static_cast<std::uint16_t>(N);
        std::memcpy(Buffer.data(), &Length, sizeof Length);
        std::memcpy(Buffer.data() + 2, V.data(), N);
    }
    SetData(Buffer.data());
}

TVariant TBytesField::GetAsVariantValue() {
    return TVariant(GetAsString());
}

// ------------------------------------------------------------------ BLOBs

std::int64_t TBlobField::BlobSize() {
    // Without a dataset or an active record there is nothing to open a stream on, so the size is
    // 0.
    if (DataSet() == nullptr || DataSet()->GetActiveRecordBuffer() == nullptr) return 0;
    return DataSet()->CreateBlobStream(this, bmRead)->Size();
}

void TBlobField::LoadFromStream(TStream& Stream) {
    // The source is read to its end before the write stream is opened, so an exception while
    // reading leaves the field as it was.
    std::string Bytes = Stream.ReadAll();
    DataSet()->CreateBlobStream(this, bmWrite)->WriteAll(Bytes);
}

void TBlobField::SaveToStream(TStream& Stream) {
    std::string Bytes = GetAsString();
    // Nothing is written for an empty BLOB, nor if there is no active record.
    if (!Bytes.empty()) Stream.Write(Bytes.data(), static_cast<std::int64_t>(Bytes.size()));
}

std::string TBlobField::GetAsString() {
    if (DataSet() == nullptr || DataSet()->GetActiveRecordBuffer() == nullptr) return {};
    return DataSet()->CreateBlobStream(this, bmRead)->ReadAll();
}

void TBlobField::SetAsStringValue(const std::string& V) {
    if (DataSet() == nullptr) DatabaseError("Field '" + DisplayName() + "' has no dataset");
    // Empty text is written as such and does not go through Clear(), unlike in the number and date
    // fields.
    DataSet()->CreateBlobStream(this, bmWrite)->WriteAll(V);
}

TVariant TBlobField::GetAsVariantValue() {
    return TVariant(GetAsString());
}

std::string TBlobField::GetText(bool DisplayText) {
    if (!DisplayText) return GetAsString();
    // Display shows a marker in place of the content, in lower case for a missing value; the
    // content itself is returned for editing.
    return IsNull() ? "(blob)" : "(BLOB)";
}

std::string TMemoField::GetText(bool DisplayText) {
    if (!DisplayText) return GetAsString();
    return IsNull() ? "(memo)" : "(MEMO)";
}
