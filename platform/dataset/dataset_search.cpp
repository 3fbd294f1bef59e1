// TDataSet: filter settings, the record-filter handler, and the key matching
// that concrete datasets use for Locate, Lookup and the find operations.
#include "platform/codepage/codepage.h"
#include "platform/dataset/dataset.h"

void TDataSet::SetFilterData(const std::string& text, TFilterOptions options) {
    if (Active()) CheckBrowseMode();
    std::string oldText = filterText_;
    TFilterOptions oldOptions = filterOptions_;
    filterText_ = text;
    filterOptions_ = options;
    if (Active() && filtered_) {
        try {
            ActivateFilters();
        } catch (...) {
            // A filter text that does not parse leaves the old filter in force.
            filterText_ = oldText;
            filterOptions_ = oldOptions;
            ActivateFilters();
            throw;
        }
        First();
    }
}

void TDataSet::SetFiltered(bool value) {
    if (!Active()) {
        filtered_ = value;
        return;
    }
    CheckBrowseMode();
    if (value != filtered_) {
        filtered_ = value;
        try {
            if (value)
                ActivateFilters();
            else
                DeactivateFilters();
        } catch (...) {
            filtered_ = !value;
            throw;
        }
    }
    First();
}

void TDataSet::SetOnFilterRecord(TFilterRecordEvent handler) {
    if (!Active()) {
        onFilterRecord_ = std::move(handler);
        return;
    }
    CheckBrowseMode();
    bool had = static_cast<bool>(onFilterRecord_);
    onFilterRecord_ = std::move(handler);
    if (had != static_cast<bool>(onFilterRecord_)) {
        if (filtered_)
            ActivateFilters();
        else
            DeactivateFilters();
    }
    if (filtered_) First();
}

bool TDataSet::RecordFilter(TRecordBuffer buffer) {
    if (!onFilterRecord_) return true;
    bool accept = true;
    TFilterScope scope(*this, buffer);
    try {
        onFilterRecord_(*this, accept);
    } catch (...) {
        // One failing record must not stop the scan; the user hears of it.
        HandleApplicationException(std::current_exception());
    }
    return accept;
}

bool TDataSet::FindRecord(bool, bool) {
    DatabaseError("Find operations are not supported by this dataset", this);
}

bool TDataSet::Locate(const std::string&, const TVariant&, TLocateOptions) {
    DatabaseError("Locate is not supported by this dataset", this);
}

TVariant TDataSet::Lookup(const std::string&, const TVariant&, const std::string&) {
    DatabaseError("Lookup is not supported by this dataset", this);
}

std::vector<TVariant> TDataSet::KeyValueList(const TVariant& keyValues, std::size_t count) {
    if (keyValues.GetKind() == TVariant::vkArray) {
        const std::vector<TVariant>& items = keyValues.AsArray();
        if (items.size() != count)
            DatabaseError("The number of key values does not match the number of key fields");
        return items;
    }
    if (count != 1)
        DatabaseError("The number of key values does not match the number of key fields");
    return {keyValues};
}

namespace {

bool IsTextType(TFieldType type) {
    switch (type) {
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

std::string TrimRight(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

bool FieldsMatchKeys(const std::vector<TField*>& fields, const std::vector<TVariant>& values,
                     TLocateOptions options) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        TField* field = fields[i];
        const TVariant& key = values[i];
        bool fieldNull = field->IsNull();
        if (key.IsNull() || fieldNull) {
            if (key.IsNull() != fieldNull) return false;
            continue;
        }
        TFieldType type = field->DataType();
        if (IsTextType(type)) {
            std::string have = TrimRight(field->AsString());
            std::string want = TrimRight(key.AsString());
            if ((options & loCaseInsensitive) != 0) {
                have = Cp1252UpperCase(have);
                want = Cp1252UpperCase(want);
            }
            bool match = (options & loPartialKey) != 0 ? have.compare(0, want.size(), want) == 0
                                                       : have == want;
            if (!match) return false;
        } else if (type == ftBoolean) {
            if (field->AsBoolean() != key.AsBoolean()) return false;
        } else if (type == ftDate || type == ftTime || type == ftDateTime || type == ftTimeStamp) {
            if (field->AsDateTime() != key.AsFloat()) return false;
        } else if (type == ftFloat || type == ftCurrency || type == ftBCD) {
            if (field->AsFloat() != key.AsFloat()) return false;
        } else if (key.GetKind() == TVariant::vkFloat) {
            if (static_cast<double>(field->AsLargeInt()) != key.AsFloat()) return false;
        } else {
            if (field->AsLargeInt() != key.AsInteger()) return false;
        }
    }
    return true;
}

}  // namespace

bool TDataSet::RecordMatchesKeys(const std::vector<TField*>& fields,
                                 const std::vector<TVariant>& values, TLocateOptions options) {
    return ConvertVariant([&] { return FieldsMatchKeys(fields, values, options); });
}
