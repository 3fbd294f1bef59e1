// TDataSet: filter settings, the record-filter handler, and the key matching
// that concrete datasets use for Locate, Lookup and the find operations.
#include "platform/codepage/codepage.h"
#include "platform/dataset/dataset.h"
#include "platform/scope/scope_exit.h"

// Keeps the filter text, options, flag and handler of a dataset and compares records with search
// keys. On an open dataset the setters first leave any edit through CheckBrowseMode, then switch
// the filters and go to the first record, since the old position may be hidden now. On a closed
// one they only store the setting. Searching itself is left to derived classes: the versions here
// raise an error, while KeyValueList and RecordMatchesKeys supply the key handling.
void TDataSet::SetFilterData(const std::string& Text, TFilterOptions Options) {
    if (Active()) CheckBrowseMode();
    std::string OldText = filterText_;
    TFilterOptions OldOptions = filterOptions_;
    filterText_ = Text;
    filterOptions_ = Options;
    if (Active() && filtered_) {
        try {
            ActivateFilters();
        } catch (...) {
            // A filter text that does not parse leaves the old filter in force.
            filterText_ = OldText;
            filterOptions_ = OldOptions;
            // The failed attempt may have left the filter half set up, so the restored text is
            // activated again before the error goes on to the caller.
            ActivateFilters();
            throw;
        }
        First();
    }
}

void TDataSet::SetFiltered(bool Value) {
    if (!Active()) {
        filtered_ = Value;
        return;
    }
    CheckBrowseMode();
    if (Value != filtered_) {
        filtered_ = Value;
        // Runs only when an exception leaves this block. The flag is known to have changed, so
        // !Value is its old value.
        TScopeFail Restore([this, Value] { filtered_ = !Value; });
        if (Value)
            ActivateFilters();
        else
            DeactivateFilters();
    }
    First();
}

// Replacing one handler by another leaves the filter switched as it is and needs just the return
// to the first record. Only gaining or losing a handler goes through ActivateFilters or
// DeactivateFilters.
void TDataSet::SetOnFilterRecord(TFilterRecordEvent Handler) {
    if (!Active()) {
        onFilterRecord_ = std::move(Handler);
        return;
    }
    CheckBrowseMode();
    bool Had = static_cast<bool>(onFilterRecord_);
    onFilterRecord_ = std::move(Handler);
    if (Had != static_cast<bool>(onFilterRecord_)) {
        if (filtered_)
            ActivateFilters();
        else
            DeactivateFilters();
    }
    if (filtered_) First();
}

bool TDataSet::RecordFilter(TRecordBuffer Buffer) {
    if (!onFilterRecord_) return true;
    // A handler that never assigns accepts the record. One that throws leaves the value it had set
    // by then, and that value decides.
    bool Accept = true;
    TFilterScope Scope(*this, Buffer);
    try {
        onFilterRecord_(*this, Accept);
    } catch (...) {
        // One failing record must not stop the scan; the user hears of it.
        HandleApplicationException(std::current_exception());
    }
    return Accept;
}

// DatabaseError throws, so this method and the two below need no return value.
bool TDataSet::FindRecord(bool, bool) {
    DatabaseError("Find operations are not supported by this dataset", this);
}

bool TDataSet::Locate(const std::string&, const TVariant&, TLocateOptions) {
    DatabaseError("Locate is not supported by this dataset", this);
}

TVariant TDataSet::Lookup(const std::string&, const TVariant&, const std::string&) {
    DatabaseError("Lookup is not supported by this dataset", this);
}

// Returns one value per key field. A single value stands for a list of one, so the key 1 for the
// two fields "ID;Name" is an error.
std::vector<TVariant> TDataSet::KeyValueList(const TVariant& KeyValues, std::size_t Count) {
    if (KeyValues.GetKind() == TVariant::vkArray) {
        const std::vector<TVariant>& Items = KeyValues.AsArray();
        if (Items.size() != Count)
            DatabaseError("The number of key values does not match the number of key fields");
        return Items;
    }
    if (Count != 1)
        DatabaseError("The number of key values does not match the number of key fields");
    return {KeyValues};
}

namespace {

bool IsTextType(TFieldType Type) {
    switch (Type) {
        case ftString:
        case ftFixedChar:
        case ftWideString:
        case ftGuid:
        case ftMemo:
        case ftFmtMemo:
        case ftWideMemo:
            return true;
        default:
            return false;
    }
}

// Removes blanks only; tabs and other white space stay.
std::string TrimRight(std::string S) {
    while (!S.empty() && S.back() == ' ') S.pop_back();
    return S;
}

// All fields must match. Values needs at least as many entries as Fields, because it is indexed
// without a check.
bool FieldsMatchKeys(const std::vector<TField*>& Fields, const std::vector<TVariant>& Values,
                     TLocateOptions Options) {
    for (std::size_t I = 0; I < Fields.size(); ++I) {
        TField* Field = Fields[I];
        const TVariant& Key = Values[I];
        bool FieldNull = Field->IsNull();
        // Null matches only null; an empty text is not null here. Handling this first keeps the
        // conversions below away from null values.
        if (Key.IsNull() || FieldNull) {
            if (Key.IsNull() != FieldNull) return false;
            continue;
        }
        TFieldType Type = Field->DataType();
        if (IsTextType(Type)) {
            std::string Have = TrimRight(Field->AsString());
            std::string Want = TrimRight(Key.AsString());
            if ((Options & loCaseInsensitive) != 0) {
                Have = Cp1252UpperCase(Have);
                Want = Cp1252UpperCase(Want);
            }
            // A partial key compares the start of the field, so "Schm" finds "Schmidt". An empty
            // key then matches any text that is not null.
            bool Match = (Options & loPartialKey) != 0 ? Have.compare(0, Want.size(), Want) == 0
                                                       : Have == Want;
            if (!Match) return false;
        } else if (Type == ftBoolean) {
            if (Field->AsBoolean() != Key.AsBoolean()) return false;
        } else if (Type == ftDate || Type == ftTime || Type == ftDateTime || Type == ftTimeStamp) {
            if (Field->AsDateTime() != Key.AsFloat()) return false;
        } else if (Type == ftFloat || Type == ftCurrency || Type == ftBCD) {
            if (Field->AsFloat() != Key.AsFloat()) return false;
        } else if (Key.GetKind() == TVariant::vkFloat) {
            // The field is widened instead of the key being rounded: 3.0 finds 3, but 3.5 finds
            // nothing.
            if (static_cast<double>(Field->AsLargeInt()) != Key.AsFloat()) return false;
        } else {
            if (Field->AsLargeInt() != Key.AsInteger()) return false;
        }
    }
    return true;
}

}  // namespace

bool TDataSet::RecordMatchesKeys(const std::vector<TField*>& fields,
                                 const std::vector<TVariant>& values, TLocateOptions Options) {
    // The comparison converts keys to the field's type. ConvertVariant passes a failed conversion
    // on as a database error.
    return ConvertVariant([&] { return FieldsMatchKeys(fields, values, Options); });
}
