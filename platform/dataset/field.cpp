// TField: binding, identity, the value protocol shared by all field classes.
#include "platform/dataset/field.h"

#include "platform/dataset/dataset.h"
#include "platform/dataset/fields.h"

TField::TField(TComponent* owner) : TComponent(owner) {}

TField::TField(TComponent* owner, TFieldType type, int size)
    : TComponent(owner), dataType_(type), size_(size) {}

TField::~TField() {
    BeginDestroy();
    if (dataSet_ != nullptr) dataSet_->RemoveField(this);
}

void TField::Notification(TComponent* component, TOperation operation) {
    if (operation == TOperation::opRemove && component == LookupDataSet) LookupDataSet = nullptr;
}

void TField::SetDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_) return;
    if (dataSet_ != nullptr) dataSet_->CheckInactive();
    if (dataSet != nullptr) dataSet->CheckInactive();
    if (dataSet_ != nullptr) dataSet_->RemoveField(this);
    if (dataSet != nullptr) dataSet->AddField(this);
}

void TField::SetFieldName(const std::string& name) {
    if (dataSet_ != nullptr) {
        dataSet_->CheckInactive();
        TField* other = dataSet_->FindField(name);
        if (other != nullptr && other != this)
            DatabaseError("Duplicate field name '" + name + "'", dataSet_);
    }
    fieldName_ = name;
}

void TField::SetFieldKind(TFieldKind kind) {
    if (dataSet_ != nullptr) dataSet_->CheckInactive();
    fieldKind_ = kind;
}

void TField::SetSize(int size) {
    if (dataSet_ != nullptr) dataSet_->CheckInactive();
    if (size < 0) DatabaseError("Invalid field size for field '" + fieldName_ + "'");
    size_ = size;
}

void TField::SetLookupDataSet(TDataSet* dataSet) {
    if (LookupDataSet != nullptr) RemoveFreeNotification(LookupDataSet);
    LookupDataSet = dataSet;
    if (dataSet != nullptr) FreeNotification(dataSet);
}

int TField::DataSize() const {
    return NativeFieldSize(dataType_, size_);
}

int NativeFieldSize(TFieldType type, int size_) {
    switch (type) {
        case ftString:
        case ftFixedChar:
        case ftGuid:
            return size_ + 1;
        case ftWideString:
            return (size_ + 1) * 2;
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
            return size_;
        case ftVarBytes:
            return size_ + 2;
        default:
            return 0;
    }
}

int TField::Index() const {
    return dataSet_ != nullptr ? dataSet_->Fields().IndexOf(this) : -1;
}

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

bool TField::GetData(void* buffer, bool nativeFormat) {
    if (dataSet_ == nullptr) DatabaseError("Field '" + DisplayName() + "' has no dataset");
    return dataSet_->ReadFieldData(this, buffer, nativeFormat);
}

void TField::SetData(const void* buffer, bool nativeFormat) {
    if (dataSet_ == nullptr) DatabaseError("Field '" + DisplayName() + "' has no dataset");
    dataSet_->WriteFieldData(this, buffer, nativeFormat);
}

bool TField::IsNull() {
    if (dataSet_ == nullptr || dataSet_->GetActiveRecordBuffer() == nullptr) return true;
    return !GetData(nullptr);
}

void TField::Validate(const void* buffer) {
    if (OnValidate) OnValidate(*this, buffer);
}

void TField::Change() {
    if (OnChange) OnChange(*this);
}

bool TField::IsIndexField() {
    return dataSet_ != nullptr && fieldKind_ == fkData && dataSet_->GetIsIndexField(this);
}

bool TField::CanModify() {
    return !ReadOnly && fieldKind_ == fkData && dataSet_ != nullptr && dataSet_->CanModify();
}

void TField::FocusControl() {
    if (dataSet_ != nullptr) dataSet_->DataEvent(deFocusControl, this);
}

TVariant TField::AsVariant() {
    return IsNull() ? TVariant() : GetAsVariantValue();
}

void TField::SetAsVariant(const TVariant& v) {
    if (v.IsNull())
        Clear();
    else
        SetVariantValue(v);
}

void TField::SetVariantValue(const TVariant& v) {
    switch (v.GetKind()) {
        case TVariant::vkBoolean:
            SetAsBoolean(v.AsBoolean());
            break;
        case TVariant::vkInteger:
            SetAsLargeInt(v.AsInteger());
            break;
        case TVariant::vkFloat:
            SetAsFloat(v.AsFloat());
            break;
        case TVariant::vkDateTime:
            SetAsDateTime(v.AsFloat());
            break;
        case TVariant::vkString:
            SetAsString(v.AsString());
            break;
        default:
            AccessError("Variant");
    }
}

std::string TField::TextOf(bool displayText) {
    if (OnGetText) {
        std::string text;
        OnGetText(*this, text, displayText);
        return text;
    }
    return GetText(displayText);
}

std::string TField::GetText(bool) {
    return GetAsString();
}

void TField::SetText(const std::string& text) {
    if (OnSetText)
        OnSetText(*this, text);
    else
        SetAsString(text);
}

void TField::AccessError(const char* typeName) const {
    DatabaseError("Cannot access field '" + DisplayName() + "' as type " + typeName, dataSet_);
}

void TField::ConvertError(const std::string& text) const {
    DatabaseError("'" + text + "' is not a valid value for field '" + DisplayName() + "'",
                  dataSet_);
}

void TField::RangeError(const std::string& value, const std::string& min,
                        const std::string& max) const {
    DatabaseError(value + " is not a valid value for field '" + DisplayName() +
                      "'. The allowed range is " + min + " to " + max,
                  dataSet_);
}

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

TField* TFields::FindField(const std::string& name) const {
    for (TField* field : fields_)
        if (SameText(field->FieldName(), name)) return field;
    return nullptr;
}

int TFields::IndexOf(const TField* field) const {
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i] == field) return static_cast<int>(i);
    return -1;
}

namespace {

// A formatted memo is text like a memo, but keeps its own type, so that a
// dataset whose field definition says FmtMemo finds a field of that type.
class TFmtMemoField : public TMemoField {
public:
    explicit TFmtMemoField(TComponent* owner) : TMemoField(owner) { SetDataType(ftFmtMemo); }
};

}  // namespace

std::unique_ptr<TField> CreateFieldForType(TFieldType type, TComponent* owner) {
    switch (type) {
        case ftString:
            return std::make_unique<TStringField>(owner);
        case ftFixedChar: {
            auto f = std::make_unique<TStringField>(owner);
            f->FixedChar = true;
            return f;
        }
        case ftWideString:
            return std::make_unique<TWideStringField>(owner);
        case ftGuid:
            return std::make_unique<TGuidField>(owner);
        case ftSmallint:
            return std::make_unique<TSmallintField>(owner);
        case ftInteger:
            return std::make_unique<TIntegerField>(owner);
        case ftWord:
            return std::make_unique<TWordField>(owner);
        case ftAutoInc:
            return std::make_unique<TAutoIncField>(owner);
        case ftLargeint:
            return std::make_unique<TLargeintField>(owner);
        case ftBoolean:
            return std::make_unique<TBooleanField>(owner);
        case ftFloat:
            return std::make_unique<TFloatField>(owner);
        case ftCurrency:
            return std::make_unique<TCurrencyField>(owner);
        case ftBCD:
            return std::make_unique<TBCDField>(owner);
        case ftDate:
            return std::make_unique<TDateField>(owner);
        case ftTime:
            return std::make_unique<TTimeField>(owner);
        case ftDateTime:
        case ftTimeStamp:
            return std::make_unique<TDateTimeField>(owner);
        case ftBytes:
            return std::make_unique<TBytesField>(owner);
        case ftVarBytes:
            return std::make_unique<TVarBytesField>(owner);
        case ftBlob:
            return std::make_unique<TBlobField>(owner);
        case ftMemo:
            return std::make_unique<TMemoField>(owner);
        case ftFmtMemo:
            return std::make_unique<TFmtMemoField>(owner);
        case ftWideMemo:
            return std::make_unique<TWideMemoField>(owner);
        case ftGraphic:
            return std::make_unique<TGraphicField>(owner);
        default:
            return nullptr;
    }
}

const char* FieldTypeName(TFieldType type) {
    static const char* const names[] = {
        "Unknown",  "String", "Smallint",  "Integer", "Word",     "Boolean",   "Float",
        "Currency", "BCD",    "Date",      "Time",    "DateTime", "Bytes",     "VarBytes",
        "AutoInc",  "Blob",   "Memo",      "Graphic", "FmtMemo",  "FixedChar", "WideString",
        "Largeint", "Guid",   "TimeStamp", "WideMemo"};
    return names[type];
}

bool IsBlobType(TFieldType type) {
    switch (type) {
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
