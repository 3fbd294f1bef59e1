// The field classes, one per family of data types. Each knows its native
// layout (see field.h), how it converts to the other value kinds, and how it
// shows itself as text.
#pragma once

#include "platform/dataset/field.h"

// Converts one stored value of a dataset record to and from text, integers, floats, dates,
// booleans and variants, one class per family of native types. Each family overrides the
// conversion hooks that make sense for it, and the small inline hooks forward to one central
// getter or setter, so range checks and rounding sit in one place. Public constructors fix the
// data type and pass it to a protected constructor, which lets a subclass reuse a family under
// another type code. Display text takes its own route through GetText, where formats and display
// values come in.
class TStringField : public TField {
public:
    explicit TStringField(TComponent* Owner = nullptr, int size = 20);
    bool FixedChar = false;  // compare and show with trailing blanks
protected:
    TStringField(TComponent* Owner, TFieldType Type, int size) : TField(Owner, Type, size) {}
    std::string GetAsString() override;
    void SetAsStringValue(const std::string& V) override;
    std::int32_t GetAsInteger() override;
    void SetAsIntegerValue(std::int32_t V) override { SetAsString(std::to_string(V)); }
    std::int64_t GetAsLargeInt() override;
    void SetAsLargeIntValue(std::int64_t V) override { SetAsString(std::to_string(V)); }
    double GetAsFloat() override;
    void SetAsFloatValue(double V) override;
    double GetAsDateTime() override;
    void SetAsDateTimeValue(double V) override;
    bool GetAsBoolean() override;
    void SetAsBooleanValue(bool V) override { SetAsString(V ? "True" : "False"); }
    TVariant GetAsVariantValue() override;
};

class TGuidField : public TStringField {
public:
    // A GUID in braces is 38 characters long: 32 hex digits, 4 hyphens and 2 braces.
    explicit TGuidField(TComponent* Owner = nullptr) : TStringField(Owner, ftGuid, 38) {}
};

class TWideStringField : public TStringField {
public:
    explicit TWideStringField(TComponent* Owner = nullptr, int size = 20)
        : TStringField(Owner, ftWideString, size) {}
    // Two bytes for each 16-bit unit plus a terminating unit, so the default size of 20 needs a
    // buffer of 42 bytes.
    int DataSize() const override { return (Size() + 1) * 2; }

protected:
    std::string GetAsString() override;
    void SetAsStringValue(const std::string& V) override;
};

// Shared by the number fields: display and edit formats, right alignment.
class TNumericField : public TField {
public:
    // Applies to display text only: with "0.0" the value 10.35 is shown rounded, while Text()
    // still gives "10,35" for editing.
    std::string DisplayFormat;
    std::string EditFormat;

protected:
    TNumericField(TComponent* Owner, TFieldType Type) : TField(Owner, Type, 0) {}
};

// Integer families: smallint, integer, word, autoinc; range checked on write.
class TIntegerField : public TNumericField {
public:
    explicit TIntegerField(TComponent* Owner = nullptr) : TIntegerField(Owner, ftInteger) {}
    // Because the pair 0 and 0 means unset, a limit of exactly 0 to 0 cannot be expressed; 0 to
    // 100 can.
    std::int64_t MinValue = 0, MaxValue = 0;  // both 0: the type's own range
    // The values the field takes: MinValue to MaxValue, or its type's range.
    void TypeRange(std::int64_t& Min, std::int64_t& Max) const;
protected:
    TIntegerField(TComponent* Owner, TFieldType Type) : TNumericField(Owner, Type) {}
    std::string GetAsString() override;
    void SetAsStringValue(const std::string& V) override;
    std::int32_t GetAsInteger() override;
    // Widening first sends 32-bit input through the same range check as 64-bit input, so 40000 is
    // refused for a smallint and not cut to 16 bits.
    void SetAsIntegerValue(std::int32_t V) override { SetAsLargeIntValue(V); }
    std::int64_t GetAsLargeInt() override;
    void SetAsLargeIntValue(std::int64_t V) override;
    // A double holds whole numbers exactly only up to 2^53, so a large 64-bit value can be rounded
    // here: 9007199254740993 comes out as 9007199254740992.
    double GetAsFloat() override { return static_cast<double>(GetAsLargeInt()); }
    // Halves are rounded to the even neighbour, so 2.5 is stored as 2.
    void SetAsFloatValue(double V) override;
    bool GetAsBoolean() override { return GetAsLargeInt() != 0; }
    void SetAsBooleanValue(bool V) override { SetAsLargeIntValue(V ? 1 : 0); }
    TVariant GetAsVariantValue() override;
    std::string GetText(bool DisplayText) override;
    // The value in the record; false when null.
    bool ReadValue(std::int64_t& Value);
};

class TSmallintField : public TIntegerField {
public:
    explicit TSmallintField(TComponent* Owner = nullptr) : TIntegerField(Owner, ftSmallint) {}
};
class TWordField : public TIntegerField {
public:
    explicit TWordField(TComponent* Owner = nullptr) : TIntegerField(Owner, ftWord) {}
};
class TAutoIncField : public TIntegerField {
public:
    explicit TAutoIncField(TComponent* Owner = nullptr) : TIntegerField(Owner, ftAutoInc) {}
};
// The family's central getter and setter work in std::int64_t, so the widest type needs nothing
// beyond its type code.
class TLargeintField : public TIntegerField {
public:
    explicit TLargeintField(TComponent* Owner = nullptr) : TIntegerField(Owner, ftLargeint) {}
};

class TFloatField : public TNumericField {
public:
    explicit TFloatField(TComponent* Owner = nullptr) : TFloatField(Owner, ftFloat) {}
    // Any decimal text of up to 15 significant digits survives the trip through a double; further
    // digits may not.
    int Precision = 15;
    double MinValue = 0, MaxValue = 0;  // both 0: no range check
protected:
    TFloatField(TComponent* Owner, TFieldType Type) : TNumericField(Owner, Type) {}
    std::string GetAsString() override;
    void SetAsStringValue(const std::string& V) override;
    std::int32_t GetAsInteger() override;
    // Every 32-bit integer is exact in a double, so nothing is lost on this path, unlike the
    // 64-bit one below, which rounds beyond 2^53.
    void SetAsIntegerValue(std::int32_t V) override { SetAsFloatValue(V); }
    std::int64_t GetAsLargeInt() override;
    void SetAsLargeIntValue(std::int64_t V) override { SetAsFloatValue(static_cast<double>(V)); }
    double GetAsFloat() override;
    void SetAsFloatValue(double V) override;
    TVariant GetAsVariantValue() override;
    std::string GetText(bool DisplayText) override;
};

class TCurrencyField : public TFloatField {
public:
    explicit TCurrencyField(TComponent* Owner = nullptr) : TFloatField(Owner, ftCurrency) {}
};
// Values take the double path of TFloatField, so a decimal fraction such as 0.1 is held as its
// nearest binary value.
class TBCDField : public TFloatField {
public:
    explicit TBCDField(TComponent* Owner = nullptr) : TFloatField(Owner, ftBCD) {}
};

class TBooleanField : public TField {
public:
    explicit TBooleanField(TComponent* Owner = nullptr) : TField(Owner, ftBoolean, 0) {}
    // "True;False": the texts shown and accepted for the two values.
    std::string DisplayValues = "True;False";

protected:
    std::string GetAsString() override;
    void SetAsStringValue(const std::string& V) override;
    bool GetAsBoolean() override;
    void SetAsBooleanValue(bool V) override;
    std::int32_t GetAsInteger() override { return GetAsBoolean() ? 1 : 0; }
    // Any nonzero number becomes true, so 5 written here reads back as 1.
    void SetAsIntegerValue(std::int32_t V) override { SetAsBooleanValue(V != 0); }
    TVariant GetAsVariantValue() override;
};

// Date, time and date-time fields; the value outside is a TDateTime.
class TDateTimeField : public TField {
public:
    explicit TDateTimeField(TComponent* Owner = nullptr) : TField(Owner, ftDateTime, 0) {}
    std::string DisplayFormat;

protected:
    TDateTimeField(TComponent* Owner, TFieldType Type) : TField(Owner, Type, 0) {}
    // AsString and the edit text share one formatter, so a change in GetText(false) shows up in
    // both.
    std::string GetAsString() override { return GetText(false); }
    void SetAsStringValue(const std::string& V) override;
    double GetAsDateTime() override;
    void SetAsDateTimeValue(double V) override;
    // A TDateTime is already a double: whole days from 30.12.1899 plus the time as a fraction, so
    // 1.5 is noon on 31.12.1899 and no conversion is needed.
    double GetAsFloat() override { return GetAsDateTime(); }
    void SetAsFloatValue(double V) override { SetAsDateTimeValue(V); }
    TVariant GetAsVariantValue() override;
    std::string GetText(bool DisplayText) override;
};

class TDateField : public TDateTimeField {
public:
    explicit TDateField(TComponent* Owner = nullptr) : TDateTimeField(Owner, ftDate) {}
};
class TTimeField : public TDateTimeField {
public:
    explicit TTimeField(TComponent* Owner = nullptr) : TDateTimeField(Owner, ftTime) {}
};

// Fixed and counted byte strings; AsString gives the bytes as they are.
class TBytesField : public TField {
public:
    explicit TBytesField(TComponent* Owner = nullptr, int size = 16)
        : TBytesField(Owner, ftBytes, size) {}

protected:
    TBytesField(TComponent* Owner, TFieldType Type, int size) : TField(Owner, Type, size) {}
    std::string GetAsString() override;
    void SetAsStringValue(const std::string& V) override;
    TVariant GetAsVariantValue() override;
};
// Bytes beyond the declared size are dropped: five bytes written to a field of size 4 read back as
// the first four.
class TVarBytesField : public TBytesField {
public:
    explicit TVarBytesField(TComponent* Owner = nullptr, int size = 16)
        : TBytesField(Owner, ftVarBytes, size) {}
};

// BLOB, memo and graphic fields: values go through the dataset's BLOB stream.
class TBlobField : public TField {
public:
    explicit TBlobField(TComponent* Owner = nullptr) : TBlobField(Owner, ftBlob) {}
    // With TMemoryDataSet the record must be in edit or insert state, since it refuses to open a
    // writing BLOB stream otherwise.
    void LoadFromStream(TStream& Stream);
    void SaveToStream(TStream& Stream);
    std::int64_t BlobSize();

protected:
    // The size is 0 because the record does not hold the value itself; TMemoryDataSet keeps a
    // 4-byte handle in its place.
    TBlobField(TComponent* Owner, TFieldType Type) : TField(Owner, Type, 0) {}
    std::string GetAsString() override;
    void SetAsStringValue(const std::string& V) override;
    TVariant GetAsVariantValue() override;
    std::string GetText(bool DisplayText) override;
};
class TMemoField : public TBlobField {
public:
    explicit TMemoField(TComponent* Owner = nullptr) : TBlobField(Owner, ftMemo) {}

protected:
    std::string GetText(bool DisplayText) override;
};
class TWideMemoField : public TMemoField {
public:
    // TMemoField offers only a constructor that fixes ftMemo, so the type code is corrected once
    // the base part is built.
    explicit TWideMemoField(TComponent* Owner = nullptr) : TMemoField(Owner) {
        SetDataType(ftWideMemo);
    }
};
class TGraphicField : public TBlobField {
public:
    explicit TGraphicField(TComponent* Owner = nullptr) : TBlobField(Owner, ftGraphic) {}
};
