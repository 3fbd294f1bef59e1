// TField: binding, identity, the value protocol shared by all field classes.
#include "platform/dataset/field.h"

#include "platform/dataset/dataset.h"
#include "platform/dataset/fields.h"

// Binds a field to its dataset and passes values between callers and the dataset's record buffer.
// The setters that change binding, name, kind or size first make the dataset check that it is
// inactive. Reads and writes of native values end in GetData and SetData, which leave the work to
// the dataset, while typed access goes through virtual methods that raise an error here unless a
// field class overrides them. The rest maps a field type to its buffer size, field class, name and
// BLOB status, and looks fields up in a dataset's list.
TField::TField(TComponent* Owner) : TComponent(Owner) {}

TField::TField(TComponent* Owner, TFieldType Type, int Size)
    : TComponent(Owner), dataType_(Type), size_(Size) {}

// The dataset's list holds plain pointers, so a bound field must take itself out before it goes,
// or the list would keep a pointer to a destroyed object.
TField::~TField() {
    BeginDestroy();
    if (dataSet_ != nullptr) dataSet_->RemoveField(this);
}

// LookupDataSet is not owned by the field. The notification requested in SetLookupDataSet arrives
// here when that dataset goes away, and the pointer is cleared so that it never dangles.
void TField::Notification(TComponent* Component, TOperation Operation) {
    if (Operation == TOperation::opRemove && Component == LookupDataSet) LookupDataSet = nullptr;
}

void TField::SetDataSet(TDataSet* DataSet) {
    if (DataSet == dataSet_) return;
    // Both datasets are checked before either list is touched. If a check throws, the field is
    // still bound exactly as it was.
    if (dataSet_ != nullptr) dataSet_->CheckInactive();
    if (DataSet != nullptr) DataSet->CheckInactive();
    if (dataSet_ != nullptr) dataSet_->RemoveField(this);
    if (DataSet != nullptr) DataSet->AddField(this);
}

void TField::SetFieldName(const std::string& Name) {
    if (dataSet_ != nullptr) {
        dataSet_->CheckInactive();
        TField* Other = dataSet_->FindField(Name);
        // Finding this very field is no conflict, so a bound field can be given its own name
        // again. An unbound field skips the check, as there are no siblings to compare with.
        if (Other != nullptr && Other != this)
            DatabaseError("Duplicate field name '" + Name + "'", dataSet_);
    }
    fieldName_ = Name;
}

void TField::SetFieldKind(TFieldKind Kind) {
    if (dataSet_ != nullptr) dataSet_->CheckInactive();
    fieldKind_ = Kind;
}

void TField::SetSize(int Size) {
    if (dataSet_ != nullptr) dataSet_->CheckInactive();
    if (Size < 0) DatabaseError("Invalid field size for field '" + fieldName_ + "'");
    size_ = Size;
}

void TField::SetLookupDataSet(TDataSet* DataSet) {
    // The request on the old dataset is withdrawn before the pointer is replaced, since afterwards
    // nothing here would remember which dataset it was made on.
    if (LookupDataSet != nullptr) RemoveFreeNotification(LookupDataSet);
    LookupDataSet = DataSet;
    if (DataSet != nullptr) FreeNotification(DataSet);
}

int TField::DataSize() const {
    return NativeFieldSize(dataType_, size_);
}

// Size counts only for strings and byte types; the others have a fixed width. With Size 20 a
// string takes 21 bytes with its terminator, a wide string 42, and var bytes 22 because of the
// two-byte length in front. BLOB types and ftUnknown give 0.
int NativeFieldSize(TFieldType Type, int Size) {
    switch (Type) {
        case ftString:
        case ftFixedChar:
        case ftGuid:
            return Size + 1;
        case ftWideString:
            return (Size + 1) * 2;
        case ftSmallint:
        case ftWord:
        case ftBoolean:
            return 2;
        case ftInteger:
        case ftAutoInc:
        case ftDate:
        case ftTime:
            return 4;
        case ftLargeint:
        case ftFloat:
        case ftCurrency:
        case ftBCD:
        case ftDateTime:
        case ftTimeStamp:
            return 8;
        case ftBytes:
            return Size;
        case ftVarBytes:
            return Size + 2;
        default:
            return 0;
    }
}

int TField::Index() const {
    return dataSet_ != nullptr ? dataSet_->Fields().IndexOf(this) : -1;
}

// A positive DisplayWidth wins; zero or less falls back to the type. A string of Size 30 is then
// 30 characters wide, an integer 10.
int TField::EffectiveDisplayWidth() const {
    if (DisplayWidth > 0) return DisplayWidth;
    switch (dataType_) {
        case ftString:
        case ftFixedChar:
        case ftWideString:
        case ftGuid:
            return size_;
        case ftBoolean:
            return 5;
        case ftDateTime:
        case ftTimeStamp:
            return 18;
        default:
            return 10;
    }
}

bool TField::GetData(void* Buffer, bool NativeFormat) {
    if (dataSet_ == nullptr) DatabaseError("Field '" + DisplayName() + "' has no dataset");
    return dataSet_->ReadFieldData(this, Buffer, NativeFormat);
}

void TField::SetData(const void* Buffer, bool NativeFormat) {
    if (dataSet_ == nullptr) DatabaseError("Field '" + DisplayName() + "' has no dataset");
    dataSet_->WriteFieldData(this, Buffer, NativeFormat);
}

// Being unbound or having no active record counts as null. Testing this first matters, because
// GetData raises an error on an unbound field. The null buffer then asks for presence without
// copying a value.
bool TField::IsNull() {
    if (dataSet_ == nullptr || dataSet_->GetActiveRecordBuffer() == nullptr) return true;
    return !GetData(nullptr);
}

void TField::Validate(const void* Buffer) {
    if (OnValidate) OnValidate(*this, Buffer);
}

void TField::Change() {
    if (OnChange) OnChange(*this);
}

bool TField::IsIndexField() {
    return dataSet_ != nullptr && fieldKind_ == fkData && dataSet_->GetIsIndexField(this);
}

// Calculated and lookup fields are refused here whatever ReadOnly says, as only fkData passes. The
// dataset has the last word.
bool TField::CanModify() {
    return !ReadOnly && fieldKind_ == fkData && dataSet_ != nullptr && dataSet_->CanModify();
}

void TField::FocusControl() {
    if (dataSet_ != nullptr) dataSet_->DataEvent(deFocusControl, this);
}

// Keeps null apart from an empty value: a null integer field gives an empty variant here, while
// AsInteger gives 0.
TVariant TField::AsVariant() {
    return IsNull() ? TVariant() : GetAsVariantValue();
}

void TField::SetAsVariant(const TVariant& V) {
    // A null variant is stored by clearing the field, so SetVariantValue does not have to handle
    // null when called from here.
    if (V.IsNull())
        Clear();
    else
        SetVariantValue(V);
}

// The variant's kind picks the setter, not the field's type. The field class behind that setter
// then converts the value or refuses it.
void TField::SetVariantValue(const TVariant& V) {
    switch (V.GetKind()) {
        case TVariant::vkBoolean:
            SetAsBoolean(V.AsBoolean());
            break;
        case TVariant::vkInteger:
            // Integers take the 64-bit setter so that large values are not cut to 32 bits on the
            // way.
            SetAsLargeInt(V.AsInteger());
            break;
        case TVariant::vkFloat:
            SetAsFloat(V.AsFloat());
            break;
        case TVariant::vkDateTime:
            SetAsDateTime(V.AsFloat());
            break;
        case TVariant::vkString:
            SetAsString(V.AsString());
            break;
        default:
            AccessError("Variant");
    }
}

std::string TField::TextOf(bool DisplayText) {
    if (OnGetText) {
        // The handler replaces GetText entirely. Text starts empty, so a handler that leaves it
        // alone shows an empty string.
        std::string Text;
        OnGetText(*this, Text, DisplayText);
        return Text;
    }
    return GetText(DisplayText);
}

// The flag is ignored here, so shown text and edited text are the same unless a field class
// overrides this.
std::string TField::GetText(bool) {
    return GetAsString();
}

void TField::SetText(const std::string& Text) {
    // With a handler set, nothing is stored here; the handler itself must write the value to the
    // field.
    if (OnSetText)
        OnSetText(*this, Text);
    else
        SetAsString(Text);
}

void TField::AccessError(const char* TypeName) const {
    DatabaseError("Cannot access field '" + DisplayName() + "' as type " + TypeName, dataSet_);
}

void TField::ConvertError(const std::string& Text) const {
    FieldValueError("'" + Text + "' is not a valid value for field '" + DisplayName() + "'",
                    DisplayName(), Text, dataSet_);
}

void TField::RangeError(const std::string& Value, const std::string& Min,
                        const std::string& Max) const {
    FieldValueError(Value + " is not a valid value for field '" + DisplayName() +
                        "'. The allowed range is " + Min + " to " + Max,
                    DisplayName(), Value, dataSet_);
}

// This and the following accessors are the defaults for conversions a field class does not
// support. They need no return statement because AccessError never returns.
std::string TField::GetAsString() {
    AccessError("String");
}
void TField::SetAsStringValue(const std::string&) {
    AccessError("String");
}
std::int32_t TField::GetAsInteger() {
    AccessError("Integer");
}
void TField::SetAsIntegerValue(std::int32_t) {
    AccessError("Integer");
}
// Reading a large integer falls back to GetAsInteger, but writing has no such fallback. A class
// that should accept integer variants must override this setter.
void TField::SetAsLargeIntValue(std::int64_t) {
    AccessError("Largeint");
}
double TField::GetAsFloat() {
    AccessError("Float");
}
void TField::SetAsFloatValue(double) {
    AccessError("Float");
}
double TField::GetAsDateTime() {
    AccessError("DateTime");
}
void TField::SetAsDateTimeValue(double) {
    AccessError("DateTime");
}
bool TField::GetAsBoolean() {
    AccessError("Boolean");
}
void TField::SetAsBooleanValue(bool) {
    AccessError("Boolean");
}
TVariant TField::GetAsVariantValue() {
    AccessError("Variant");
}

// ------------------------------------------------------------------ TFields

TField* TFields::FindField(const std::string& Name) const {
    for (TField* Field : fields_)
        if (SameText(Field->FieldName(), Name)) return Field;
    return nullptr;
}

int TFields::IndexOf(const TField* Field) const {
    for (std::size_t I = 0; I < fields_.size(); ++I)
        if (fields_[I] == Field) return static_cast<int>(I);
    return -1;
}

namespace {

// A formatted memo is text like a memo, but keeps its own type, so that a
// dataset whose field definition says FmtMemo finds a field of that type.
class TFmtMemoField : public TMemoField {
public:
    // The base constructor runs first, so the type set here is the one that remains.
    explicit TFmtMemoField(TComponent* Owner) : TMemoField(Owner) { SetDataType(ftFmtMemo); }
};

}  // namespace

std::unique_ptr<TField> CreateFieldForType(TFieldType Type, TComponent* Owner) {
    switch (Type) {
        case ftString:
            return std::make_unique<TStringField>(Owner);
        case ftFixedChar: {
            auto F = std::make_unique<TStringField>(Owner);
            // Fixed-length text shares the string class and differs only by this flag.
            F->FixedChar = true;
            return F;
        }
        case ftWideString:
            return std::make_unique<TWideStringField>(Owner);
        case ftGuid:
            return std::make_unique<TGuidField>(Owner);
        case ftSmallint:
            return std::make_unique<TSmallintField>(Owner);
        case ftInteger:
            return std::make_unique<TIntegerField>(Owner);
        case ftWord:
            return std::make_unique<TWordField>(Owner);
        case ftAutoInc:
            return std::make_unique<TAutoIncField>(Owner);
        case ftLargeint:
            return std::make_unique<TLargeintField>(Owner);
        case ftBoolean:
            return std::make_unique<TBooleanField>(Owner);
        case ftFloat:
            return std::make_unique<TFloatField>(Owner);
        case ftCurrency:
            return std::make_unique<TCurrencyField>(Owner);
        case ftBCD:
            return std::make_unique<TBCDField>(Owner);
        case ftDate:
            return std::make_unique<TDateField>(Owner);
        case ftTime:
            return std::make_unique<TTimeField>(Owner);
        case ftDateTime:
        // Both types share one class; their native values are the same eight-byte double.
        case ftTimeStamp:
            return std::make_unique<TDateTimeField>(Owner);
        case ftBytes:
            return std::make_unique<TBytesField>(Owner);
        case ftVarBytes:
            return std::make_unique<TVarBytesField>(Owner);
        case ftBlob:
            return std::make_unique<TBlobField>(Owner);
        case ftMemo:
            return std::make_unique<TMemoField>(Owner);
        case ftFmtMemo:
            return std::make_unique<TFmtMemoField>(Owner);
        case ftWideMemo:
            return std::make_unique<TWideMemoField>(Owner);
        case ftGraphic:
            return std::make_unique<TGraphicField>(Owner);
        default:
            // Types without a field class, such as ftUnknown, give null, so callers must test the
            // result.
            return nullptr;
    }
}

const char* FieldTypeName(TFieldType Type) {
    // Indexed by the enumeration's value, so the order must follow TFieldType exactly: ftInteger
    // is 3 and finds "Integer". A new type needs its name at the same position.
    static const char* const Names[] = {
        "Unknown",  "String", "Smallint",  "Integer", "Word",     "Boolean",   "Float",
        "Currency", "BCD",    "Date",      "Time",    "DateTime", "Bytes",     "VarBytes",
        "AutoInc",  "Blob",   "Memo",      "Graphic", "FmtMemo",  "FixedChar", "WideString",
        "Largeint", "Guid",   "TimeStamp", "WideMemo"};
    return Names[Type];
}

// Each type listed here has native size 0 in NativeFieldSize, as its value goes through a stream;
// the two switches must stay in step.
bool IsBlobType(TFieldType Type) {
    switch (Type) {
        case ftBlob:
        case ftMemo:
        case ftGraphic:
        case ftFmtMemo:
        case ftWideMemo:
            return true;
        default:
            return false;
    }
}
