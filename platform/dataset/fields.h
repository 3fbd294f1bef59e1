// The field classes, one per family of data types. Each knows its native
// layout (see field.h), how it converts to the other value kinds, and how it
// shows itself as text.
#pragma once

#include "platform/dataset/field.h"

class TStringField : public TField {
public:
    explicit TStringField(TComponent* owner = nullptr, int size = 20);
    bool FixedChar = false;  // compare and show with trailing blanks
protected:
    TStringField(TComponent* owner, TFieldType type, int size) : TField(owner, type, size) {}
    std::string GetAsString() override;
    void SetAsStringValue(const std::string& v) override;
    std::int32_t GetAsInteger() override;
    void SetAsIntegerValue(std::int32_t v) override { SetAsString(std::to_string(v)); }
    std::int64_t GetAsLargeInt() override;
    void SetAsLargeIntValue(std::int64_t v) override { SetAsString(std::to_string(v)); }
    double GetAsFloat() override;
    void SetAsFloatValue(double v) override;
    double GetAsDateTime() override;
    void SetAsDateTimeValue(double v) override;
    bool GetAsBoolean() override;
    void SetAsBooleanValue(bool v) override { SetAsString(v ? "True" : "False"); }
    TVariant GetAsVariantValue() override;
};

class TGuidField : public TStringField {
public:
    explicit TGuidField(TComponent* owner = nullptr) : TStringField(owner, ftGuid, 38) {}
};

class TWideStringField : public TStringField {
public:
    explicit TWideStringField(TComponent* owner = nullptr, int size = 20)
        : TStringField(owner, ftWideString, size) {}
    int DataSize() const override { return (Size() + 1) * 2; }

protected:
    std::string GetAsString() override;
    void SetAsStringValue(const std::string& v) override;
};

// Shared by the number fields: display and edit formats, right alignment.
class TNumericField : public TField {
public:
    std::string DisplayFormat;
    std::string EditFormat;

protected:
    TNumericField(TComponent* owner, TFieldType type) : TField(owner, type, 0) {}
};

// Integer families: smallint, integer, word, autoinc; range checked on write.
class TIntegerField : public TNumericField {
public:
    explicit TIntegerField(TComponent* owner = nullptr) : TIntegerField(owner, ftInteger) {}
    std::int64_t MinValue = 0, MaxValue = 0;  // both 0: the type's own range
protected:
    TIntegerField(TComponent* owner, TFieldType type) : TNumericField(owner, type) {}
    std::string GetAsString() override;
    void SetAsStringValue(const std::string& v) override;
    std::int32_t GetAsInteger() override;
    void SetAsIntegerValue(std::int32_t v) override { SetAsLargeIntValue(v); }
    std::int64_t GetAsLargeInt() override;
    void SetAsLargeIntValue(std::int64_t v) override;
    double GetAsFloat() override { return static_cast<double>(GetAsLargeInt()); }
    void SetAsFloatValue(double v) override;
    bool GetAsBoolean() override { return GetAsLargeInt() != 0; }
    void SetAsBooleanValue(bool v) override { SetAsLargeIntValue(v ? 1 : 0); }
    TVariant GetAsVariantValue() override;
    std::string GetText(bool displayText) override;
    void TypeRange(std::int64_t& min, std::int64_t& max) const;
    // The value in the record; false when null.
    bool ReadValue(std::int64_t& value);
};

class TSmallintField : public TIntegerField {
public:
    explicit TSmallintField(TComponent* owner = nullptr) : TIntegerField(owner, ftSmallint) {}
};
class TWordField : public TIntegerField {
public:
    explicit TWordField(TComponent* owner = nullptr) : TIntegerField(owner, ftWord) {}
};
class TAutoIncField : public TIntegerField {
public:
    explicit TAutoIncField(TComponent* owner = nullptr) : TIntegerField(owner, ftAutoInc) {}
};
class TLargeintField : public TIntegerField {
public:
    explicit TLargeintField(TComponent* owner = nullptr) : TIntegerField(owner, ftLargeint) {}
};

class TFloatField : public TNumericField {
public:
    explicit TFloatField(TComponent* owner = nullptr) : TFloatField(owner, ftFloat) {}
    int Precision = 15;
    double MinValue = 0, MaxValue = 0;  // both 0: no range check
protected:
    TFloatField(TComponent* owner, TFieldType type) : TNumericField(owner, type) {}
    std::string GetAsString() override;
    void SetAsStringValue(const std::string& v) override;
    std::int32_t GetAsInteger() override;
    void SetAsIntegerValue(std::int32_t v) override { SetAsFloatValue(v); }
    std::int64_t GetAsLargeInt() override;
    void SetAsLargeIntValue(std::int64_t v) override { SetAsFloatValue(static_cast<double>(v)); }
    double GetAsFloat() override;
    void SetAsFloatValue(double v) override;
    TVariant GetAsVariantValue() override;
    std::string GetText(bool displayText) override;
};

class TCurrencyField : public TFloatField {
public:
    explicit TCurrencyField(TComponent* owner = nullptr) : TFloatField(owner, ftCurrency) {}
};
class TBCDField : public TFloatField {
public:
    explicit TBCDField(TComponent* owner = nullptr) : TFloatField(owner, ftBCD) {}
};

class TBooleanField : public TField {
public:
    explicit TBooleanField(TComponent* owner = nullptr) : TField(owner, ftBoolean, 0) {}
    // "True;False": the texts shown and accepted for the two values.
    std::string DisplayValues = "True;False";

protected:
    std::string GetAsString() override;
    void SetAsStringValue(const std::string& v) override;
    bool GetAsBoolean() override;
    void SetAsBooleanValue(bool v) override;
    std::int32_t GetAsInteger() override { return GetAsBoolean() ? 1 : 0; }
    void SetAsIntegerValue(std::int32_t v) override { SetAsBooleanValue(v != 0); }
    TVariant GetAsVariantValue() override;
};

// Date, time and date-time fields; the value outside is a TDateTime.
class TDateTimeField : public TField {
public:
    explicit TDateTimeField(TComponent* owner = nullptr) : TField(owner, ftDateTime, 0) {}
    std::string DisplayFormat;

protected:
    TDateTimeField(TComponent* owner, TFieldType type) : TField(owner, type, 0) {}
    std::string GetAsString() override { return GetText(false); }
    void SetAsStringValue(const std::string& v) override;
    double GetAsDateTime() override;
    void SetAsDateTimeValue(double v) override;
    double GetAsFloat() override { return GetAsDateTime(); }
    void SetAsFloatValue(double v) override { SetAsDateTimeValue(v); }
    TVariant GetAsVariantValue() override;
    std::string GetText(bool displayText) override;
};

class TDateField : public TDateTimeField {
public:
    explicit TDateField(TComponent* owner = nullptr) : TDateTimeField(owner, ftDate) {}
};
class TTimeField : public TDateTimeField {
public:
    explicit TTimeField(TComponent* owner = nullptr) : TDateTimeField(owner, ftTime) {}
};

// Fixed and counted byte strings; AsString gives the bytes as they are.
class TBytesField : public TField {
public:
    explicit TBytesField(TComponent* owner = nullptr, int size = 16)
        : TBytesField(owner, ftBytes, size) {}

protected:
    TBytesField(TComponent* owner, TFieldType type, int size) : TField(owner, type, size) {}
    std::string GetAsString() override;
    void SetAsStringValue(const std::string& v) override;
    TVariant GetAsVariantValue() override;
};
class TVarBytesField : public TBytesField {
public:
    explicit TVarBytesField(TComponent* owner = nullptr, int size = 16)
        : TBytesField(owner, ftVarBytes, size) {}
};

// BLOB, memo and graphic fields: values go through the dataset's BLOB stream.
class TBlobField : public TField {
public:
    explicit TBlobField(TComponent* owner = nullptr) : TBlobField(owner, ftBlob) {}
    void LoadFromStream(TStream& stream);
    void SaveToStream(TStream& stream);
    std::int64_t BlobSize();

protected:
    TBlobField(TComponent* owner, TFieldType type) : TField(owner, type, 0) {}
    std::string GetAsString() override;
    void SetAsStringValue(const std::string& v) override;
    TVariant GetAsVariantValue() override;
    std::string GetText(bool displayText) override;
};
class TMemoField : public TBlobField {
public:
    explicit TMemoField(TComponent* owner = nullptr) : TBlobField(owner, ftMemo) {}

protected:
    std::string GetText(bool displayText) override;
};
class TWideMemoField : public TMemoField {
public:
    explicit TWideMemoField(TComponent* owner = nullptr) : TMemoField(owner) {
        SetDataType(ftWideMemo);
    }
};
class TGraphicField : public TBlobField {
public:
    explicit TGraphicField(TComponent* owner = nullptr) : TBlobField(owner, ftGraphic) {}
};
