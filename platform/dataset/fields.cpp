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

template <class T>
bool ReadNative(TField& field, T& value, bool nativeFormat = true) {
    unsigned char bytes[sizeof(T)];
    if (!field.GetData(bytes, nativeFormat)) {
        value = T{};
        return false;
    }
    std::memcpy(&value, bytes, sizeof value);
    return true;
}

std::string Trimmed(const std::string& s) {
    std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

}  // namespace

// ------------------------------------------------------------------ strings

TStringField::TStringField(TComponent* owner, int size) : TField(owner, ftString, size) {}

std::string TStringField::GetAsString() {
    int size = DataSize();
    char small[256];
    std::string large;
    char* buffer = small;
    if (size > static_cast<int>(sizeof small)) {
        large.resize(static_cast<std::size_t>(size));
        buffer = large.data();
    }
    if (!GetData(buffer)) return {};
    std::string text(buffer, strnlen(buffer, static_cast<std::size_t>(Size())));
    if (FixedChar)
        while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

void TStringField::SetAsStringValue(const std::string& v) {
    std::string buffer(static_cast<std::size_t>(DataSize()), '\0');
    std::memcpy(buffer.data(), v.data(), std::min(v.size(), static_cast<std::size_t>(Size())));
    SetData(buffer.data());
}

std::int32_t TStringField::GetAsInteger() {
    std::int64_t v = GetAsLargeInt();
    if (v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max())
        ConvertError(GetAsString());
    return static_cast<std::int32_t>(v);
}

std::int64_t TStringField::GetAsLargeInt() {
    std::string text = GetAsString();
    std::int64_t v = 0;
    if (Trimmed(text).empty()) return 0;
    if (!TryTextToInt64(text, v)) ConvertError(text);
    return v;
}

double TStringField::GetAsFloat() {
    std::string text = GetAsString();
    double v = 0;
    if (Trimmed(text).empty()) return 0;
    if (!TryTextToFloat(text, v)) ConvertError(text);
    return v;
}

void TStringField::SetAsFloatValue(double v) {
    SetAsString(FloatToDisplayText(v, FormatSettings()));
}

double TStringField::GetAsDateTime() {
    std::string text = GetAsString();
    if (Trimmed(text).empty()) return 0;
    auto v = TextToDateTime(text, FormatSettings());
    if (!v) ConvertError(text);
    return *v;
}

void TStringField::SetAsDateTimeValue(double v) {
    SetAsString(FormatDateTime("c", v, FormatSettings()));
}

bool TStringField::GetAsBoolean() {
    std::string text = Cp1252UpperCase(Trimmed(GetAsString()));
    if (text.empty() || text == "FALSE" || text == "F" || text == "NO" || text == "N" ||
        text == "0")
        return false;
    if (text == "TRUE" || text == "T" || text == "YES" || text == "Y" || text == "1") return true;
    ConvertError(GetAsString());
}

TVariant TStringField::GetAsVariantValue() {
    return TVariant(GetAsString());
}

std::string TWideStringField::GetAsString() {
    std::u16string buffer(static_cast<std::size_t>(Size() + 1), u'\0');
    if (!GetData(buffer.data())) return {};
    buffer.resize(std::char_traits<char16_t>::length(buffer.c_str()));
    return Utf16ToCp1252(buffer);
}

void TWideStringField::SetAsStringValue(const std::string& v) {
    std::u16string text = Cp1252ToUtf16(v);
    text.resize(std::min(text.size(), static_cast<std::size_t>(Size())));
    std::u16string buffer(static_cast<std::size_t>(Size() + 1), u'\0');
    std::copy(text.begin(), text.end(), buffer.begin());
    SetData(buffer.data());
}

// ------------------------------------------------------------------ integers

void TIntegerField::TypeRange(std::int64_t& min, std::int64_t& max) const {
    if (MinValue != 0 || MaxValue != 0) {
        min = MinValue;
        max = MaxValue;
        return;
    }
    switch (DataType()) {
        case ftSmallint:
            min = -32768, max = 32767;
            break;
        case ftWord:
            min = 0, max = 65535;
            break;
        case ftLargeint:
            min = std::numeric_limits<std::int64_t>::min();
            max = std::numeric_limits<std::int64_t>::max();
            break;
        default:
            min = std::numeric_limits<std::int32_t>::min();
            max = std::numeric_limits<std::int32_t>::max();
    }
}

bool TIntegerField::ReadValue(std::int64_t& value) {
    bool present = false;
    switch (DataType()) {
        case ftSmallint: {
            std::int16_t v;
            present = ReadNative(*this, v);
            value = v;
            break;
        }
        case ftWord: {
            std::uint16_t v;
            present = ReadNative(*this, v);
            value = v;
            break;
        }
        case ftLargeint:
            present = ReadNative(*this, value);
            break;
        default: {
            std::int32_t v;
            present = ReadNative(*this, v);
            value = v;
        }
    }
    return present;
}

std::int64_t TIntegerField::GetAsLargeInt() {
    std::int64_t v = 0;
    ReadValue(v);
    return v;
}

std::int32_t TIntegerField::GetAsInteger() {
    std::int64_t v = GetAsLargeInt();
    if (v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max())
        RangeError(std::to_string(v), std::to_string(std::numeric_limits<std::int32_t>::min()),
                   std::to_string(std::numeric_limits<std::int32_t>::max()));
    return static_cast<std::int32_t>(v);
}

void TIntegerField::SetAsLargeIntValue(std::int64_t v) {
    std::int64_t min, max;
    TypeRange(min, max);
    if (v < min || v > max) RangeError(std::to_string(v), std::to_string(min), std::to_string(max));
    switch (DataType()) {
        case ftSmallint: {
            auto n = static_cast<std::int16_t>(v);
            SetData(&n);
            break;
        }
        case ftWord: {
            auto n = static_cast<std::uint16_t>(v);
            SetData(&n);
            break;
        }
        case ftLargeint:
            SetData(&v);
            break;
        default: {
            auto n = static_cast<std::int32_t>(v);
            SetData(&n);
        }
    }
}

void TIntegerField::SetAsFloatValue(double v) {
    if (!std::isfinite(v) || v < -9.2e18 || v > 9.2e18) ConvertError(FloatToPlainText(v));
    SetAsLargeIntValue(Round(v));
}

std::string TIntegerField::GetAsString() {
    std::int64_t v = 0;
    return ReadValue(v) ? std::to_string(v) : std::string();
}

void TIntegerField::SetAsStringValue(const std::string& v) {
    if (Trimmed(v).empty()) {
        Clear();
        return;
    }
    std::int64_t n = 0;
    if (!TryTextToInt64(v, n)) ConvertError(v);
    SetAsLargeIntValue(n);
}

TVariant TIntegerField::GetAsVariantValue() {
    return TVariant(GetAsLargeInt());
}

std::string TIntegerField::GetText(bool displayText) {
    // One read for presence and value: grids ask for every cell.
    std::int64_t v = 0;
    if (!ReadValue(v)) return {};
    const std::string& format = displayText ? DisplayFormat : EditFormat;
    if (format.empty()) return std::to_string(v);
    return FormatFloat(format, static_cast<double>(v), FormatSettings());
}

// ------------------------------------------------------------------ floats

double TFloatField::GetAsFloat() {
    double v;
    ReadNative(*this, v);
    return v;
}

void TFloatField::SetAsFloatValue(double v) {
    if (!std::isfinite(v)) ConvertError(FloatToPlainText(v));
    if ((MinValue != 0 || MaxValue != 0) && (v < MinValue || v > MaxValue))
        RangeError(FloatToDisplayText(v, FormatSettings()),
                   FloatToDisplayText(MinValue, FormatSettings()),
                   FloatToDisplayText(MaxValue, FormatSettings()));
    SetData(&v);
}

std::int32_t TFloatField::GetAsInteger() {
    double v = GetAsFloat();
    if (v < -2147483648.5 || v > 2147483647.5) ConvertError(FloatToPlainText(v));
    return static_cast<std::int32_t>(Round(v));
}

std::int64_t TFloatField::GetAsLargeInt() {
    double v = GetAsFloat();
    if (v < -9.2e18 || v > 9.2e18) ConvertError(FloatToPlainText(v));
    return Round(v);
}

std::string TFloatField::GetAsString() {
    double v = 0;
    return ReadNative(*this, v) ? FloatToDisplayText(v, FormatSettings()) : std::string();
}

void TFloatField::SetAsStringValue(const std::string& v) {
    if (Trimmed(v).empty()) {
        Clear();
        return;
    }
    double d = 0;
    if (!TryTextToFloat(v, d)) ConvertError(v);
    SetAsFloatValue(d);
}

TVariant TFloatField::GetAsVariantValue() {
    return TVariant(GetAsFloat());
}

std::string TFloatField::GetText(bool displayText) {
    double v = 0;
    if (!ReadNative(*this, v)) return {};
    const std::string& format = displayText ? DisplayFormat : EditFormat;
    if (format.empty()) return FloatToDisplayText(v, FormatSettings());
    return FormatFloat(format, v, FormatSettings());
}

// ------------------------------------------------------------------ booleans

namespace {
void SplitDisplayValues(const std::string& values, std::string& yes, std::string& no) {
    auto p = values.find(';');
    yes = p == std::string::npos ? values : values.substr(0, p);
    no = p == std::string::npos ? std::string() : values.substr(p + 1);
}
}  // namespace

bool TBooleanField::GetAsBoolean() {
    std::uint16_t v;
    ReadNative(*this, v);
    return v != 0;
}

void TBooleanField::SetAsBooleanValue(bool v) {
    std::uint16_t n = v ? 1 : 0;
    SetData(&n);
}

std::string TBooleanField::GetAsString() {
    if (IsNull()) return {};
    std::string yes, no;
    SplitDisplayValues(DisplayValues, yes, no);
    return GetAsBoolean() ? yes : no;
}

void TBooleanField::SetAsStringValue(const std::string& v) {
    std::string text = Cp1252UpperCase(Trimmed(v));
    if (text.empty()) {
        Clear();
        return;
    }
    std::string yes, no;
    SplitDisplayValues(DisplayValues, yes, no);
    if (text == Cp1252UpperCase(yes) || text == "TRUE")
        SetAsBooleanValue(true);
    else if (text == Cp1252UpperCase(no) || text == "FALSE")
        SetAsBooleanValue(false);
    else
        ConvertError(v);
}

TVariant TBooleanField::GetAsVariantValue() {
    return TVariant(GetAsBoolean());
}

// ------------------------------------------------------------------ dates and times

double TDateTimeField::GetAsDateTime() {
    double v;
    ReadNative(*this, v, false);
    return v;
}

void TDateTimeField::SetAsDateTimeValue(double v) {
    if (!std::isfinite(v) || v < MinDateTime || v >= MaxDateTime + 1)
        ConvertError(FloatToPlainText(v));
    SetData(&v, false);
}

void TDateTimeField::SetAsStringValue(const std::string& v) {
    if (Trimmed(v).empty()) {
        Clear();
        return;
    }
    std::optional<double> value =
        DataType() == ftTime ? TextToTime(v) : TextToDateTime(v, FormatSettings());
    if (!value) ConvertError(v);
    SetAsDateTimeValue(*value);
}

TVariant TDateTimeField::GetAsVariantValue() {
    return TVariant::DateTime(GetAsDateTime());
}

std::string TDateTimeField::GetText(bool displayText) {
    if (IsNull()) return {};
    const TFormatSettings& settings = FormatSettings();
    std::string format = displayText ? DisplayFormat : std::string();
    if (format.empty())
        format = DataType() == ftDate   ? settings.ShortDateFormat
                 : DataType() == ftTime ? settings.LongTimeFormat
                                        : std::string("c");
    return FormatDateTime(format, GetAsDateTime(), settings);
}

// ------------------------------------------------------------------ bytes

std::string TBytesField::GetAsString() {
    std::string buffer(static_cast<std::size_t>(DataSize()), '\0');
    if (!GetData(buffer.data())) return {};
    if (DataType() == ftBytes) return buffer;
    std::uint16_t length;
    std::memcpy(&length, buffer.data(), sizeof length);
    length = std::min<std::uint16_t>(length, static_cast<std::uint16_t>(Size()));
    return buffer.substr(2, length);
}

void TBytesField::SetAsStringValue(const std::string& v) {
    std::string buffer(static_cast<std::size_t>(DataSize()), '\0');
    std::size_t n = std::min(v.size(), static_cast<std::size_t>(Size()));
    if (DataType() == ftBytes) {
        std::memcpy(buffer.data(), v.data(), n);
    } else {
        auto length = static_cast<std::uint16_t>(n);
        std::memcpy(buffer.data(), &length, sizeof length);
        std::memcpy(buffer.data() + 2, v.data(), n);
    }
    SetData(buffer.data());
}

TVariant TBytesField::GetAsVariantValue() {
    return TVariant(GetAsString());
}

// ------------------------------------------------------------------ BLOBs

std::int64_t TBlobField::BlobSize() {
    if (DataSet() == nullptr || DataSet()->GetActiveRecordBuffer() == nullptr) return 0;
    return DataSet()->CreateBlobStream(this, bmRead)->Size();
}

void TBlobField::LoadFromStream(TStream& stream) {
    std::string bytes = stream.ReadAll();
    DataSet()->CreateBlobStream(this, bmWrite)->WriteAll(bytes);
}

void TBlobField::SaveToStream(TStream& stream) {
    std::string bytes = GetAsString();
    if (!bytes.empty()) stream.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

std::string TBlobField::GetAsString() {
    if (DataSet() == nullptr || DataSet()->GetActiveRecordBuffer() == nullptr) return {};
    return DataSet()->CreateBlobStream(this, bmRead)->ReadAll();
}

void TBlobField::SetAsStringValue(const std::string& v) {
    if (DataSet() == nullptr) DatabaseError("Field '" + DisplayName() + "' has no dataset");
    DataSet()->CreateBlobStream(this, bmWrite)->WriteAll(v);
}

TVariant TBlobField::GetAsVariantValue() {
    return TVariant(GetAsString());
}

std::string TBlobField::GetText(bool displayText) {
    if (!displayText) return GetAsString();
    return IsNull() ? "(blob)" : "(BLOB)";
}

std::string TMemoField::GetText(bool displayText) {
    if (!displayText) return GetAsString();
    return IsNull() ? "(memo)" : "(MEMO)";
}
