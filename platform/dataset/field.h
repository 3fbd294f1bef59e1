// TField: one column of a dataset's current record, and TFields, the list of
// a dataset's field objects.
//
// A field does not hold its value: it reads and writes it in the dataset's
// record buffer of the current state, through the dataset's GetFieldData and
// SetFieldData in the field's native layout:
//   string, fixed char    Size + 1 bytes, CP1252, zero-terminated
//   smallint / word       int16 / uint16        boolean   uint16 (0 or 1)
//   integer, autoinc      int32                 largeint  int64
//   float, currency, BCD  double
//   date                  int32 days, 0001-01-01 is day 1
//   time                  int32 milliseconds since midnight
//   date-time, timestamp  double milliseconds since 0001-01-01 00:00 less one day
//   bytes                 Size bytes;  var bytes  uint16 length + Size bytes
//   BLOB and memo types   no buffer: read and written through a BLOB stream
// Values are copied with memcpy, so buffers need no alignment.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dataset/component.h"
#include "platform/dataset/dataset_types.h"
#include "platform/variant/variant.h"

class TDataSet;
class TStream;

class TField : public TComponent {
public:
    explicit TField(TComponent* Owner = nullptr);
    ~TField() override;

    TDataSet* DataSet() const { return dataSet_; }
    // Binds the field to a dataset (closed), or unbinds it with null.
    void SetDataSet(TDataSet* dataSet);

    const std::string& FieldName() const { return fieldName_; }
    void SetFieldName(const std::string& Name);
    // 1-based position of the data field in the record; negative for
    // calculated and lookup fields; 0 while not bound.
    int FieldNo() const { return fieldNo_; }
    TFieldKind FieldKind() const { return fieldKind_; }
    void SetFieldKind(TFieldKind Kind);
    bool IsCalcOrLookup() const { return fieldKind_ == fkCalculated || fieldKind_ == fkLookup; }
    TFieldType DataType() const { return dataType_; }
    int Size() const { return size_; }
    void SetSize(int size);
    // Bytes of the native value in a record buffer.
    virtual int DataSize() const;
    // Position of a calculated or lookup field's slot in the calculated area.
    int Offset() const { return offset_; }
    int Index() const;  // position among the dataset's fields, -1 when unbound

    bool Required = false;
    bool ReadOnly = false;
    bool Visible = true;
    int DisplayWidth = 0;  // characters; 0 gives the size's default
    std::string DisplayLabel;
    const std::string& DisplayName() const {
        return DisplayLabel.empty() ? fieldName_ : DisplayLabel;
    }
    int EffectiveDisplayWidth() const;

    // Lookup fields: KeyFields of this dataset matched against LookupKeyFields
    // of LookupDataSet; the value is LookupResultField there.
    TDataSet* LookupDataSet = nullptr;
    std::string KeyFields;
    std::string LookupKeyFields;
    std::string LookupResultField;
    void SetLookupDataSet(TDataSet* dataSet);

    // Set when a BLOB was written through a stream; cleared by the dataset on post or cancel.
    bool Modified = false;

    std::function<void(TField&)> OnChange;
    std::function<void(TField&, const void* NativeBuffer)> OnValidate;
    std::function<void(TField&, std::string& text, bool displayText)> OnGetText;
    std::function<void(TField&, const std::string& text)> OnSetText;

    // Values. Reading a null field gives the type's empty value (0, "", false).
    std::string AsString() { return GetAsString(); }
    void SetAsString(const std::string& V) { SetAsStringValue(V); }
    std::int32_t AsInteger() { return GetAsInteger(); }
    void SetAsInteger(std::int32_t V) { SetAsIntegerValue(V); }
    std::int64_t AsLargeInt() { return GetAsLargeInt(); }
    void SetAsLargeInt(std::int64_t V) { SetAsLargeIntValue(V); }
    double AsFloat() { return GetAsFloat(); }
    void SetAsFloat(double V) { SetAsFloatValue(V); }
    double AsDateTime() { return GetAsDateTime(); }
    void SetAsDateTime(double V) { SetAsDateTimeValue(V); }
    bool AsBoolean() { return GetAsBoolean(); }
    void SetAsBoolean(bool V) { SetAsBooleanValue(V); }
    TVariant AsVariant();
    void SetAsVariant(const TVariant& V);

    virtual bool IsNull();
    void Clear() { SetData(nullptr); }

    // What a grid shows, and what an edit control shows and accepts.
    std::string DisplayText() { return TextOf(true); }
    std::string Text() { return TextOf(false); }
    void SetText(const std::string& text);

    // The native value of the current record; false when null. A null buffer only asks.
    bool GetData(void* Buffer, bool NativeFormat = true);
    void SetData(const void* Buffer, bool NativeFormat = true);
    // Runs OnValidate with the value about to be stored.
    void Validate(const void* Buffer);
    void Change();

    bool IsBlob() const { return IsBlobType(dataType_); }
    bool IsIndexField();
    bool CanModify();
    // Asks the controls bound to this field to take the focus.
    void FocusControl();

protected:
    TField(TComponent* Owner, TFieldType Type, int size);
    void SetDataType(TFieldType Type) { dataType_ = Type; }

    virtual std::string GetAsString();
    virtual void SetAsStringValue(const std::string& V);
    virtual std::int32_t GetAsInteger();
    virtual void SetAsIntegerValue(std::int32_t V);
    virtual std::int64_t GetAsLargeInt() { return GetAsInteger(); }
    virtual void SetAsLargeIntValue(std::int64_t V);
    virtual double GetAsFloat();
    virtual void SetAsFloatValue(double V);
    virtual double GetAsDateTime();
    virtual void SetAsDateTimeValue(double V);
    virtual bool GetAsBoolean();
    virtual void SetAsBooleanValue(bool V);
    virtual TVariant GetAsVariantValue();
    virtual void SetVariantValue(const TVariant& V);
    virtual std::string GetText(bool displayText);

    void Notification(TComponent* Component, TOperation Operation) override;

    [[noreturn]] void AccessError(const char* TypeName) const;
    [[noreturn]] void ConvertError(const std::string& text) const;
    [[noreturn]] void RangeError(const std::string& Value, const std::string& Min,
                                 const std::string& Max) const;

private:
    friend class TDataSet;
    friend class TFields;
    std::string TextOf(bool displayText);

    TDataSet* dataSet_ = nullptr;
    std::string fieldName_;
    int fieldNo_ = 0;
    TFieldKind fieldKind_ = fkData;
    TFieldType dataType_ = ftUnknown;
    int size_ = 0;
    int offset_ = 0;
};

// The field objects of a dataset, in column order. It does not own them: the
// dataset owns the fields it created from its definitions, the form (or any
// owner) the ones created in code.
class TFields {
public:
    int Count() const { return static_cast<int>(fields_.size()); }
    TField* operator[](int index) const { return fields_.at(static_cast<std::size_t>(index)); }
    TField* FindField(const std::string& Name) const;
    int IndexOf(const TField* Field) const;
    std::vector<TField*>::const_iterator begin() const { return fields_.begin(); }
    std::vector<TField*>::const_iterator end() const { return fields_.end(); }

private:
    friend class TDataSet;
    std::vector<TField*> fields_;
};

// Bytes of a value of the type in the native layout (0 for BLOB types).
int NativeFieldSize(TFieldType Type, int size);

// Field class for a data type (what default fields are made of).
std::unique_ptr<TField> CreateFieldForType(TFieldType Type, TComponent* Owner = nullptr);
