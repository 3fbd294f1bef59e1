// The record picker's logic: choices, filter, delays and the confirmed row.
#include "app/records/picker/select_list.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "app/base/text/text_helpers.h"
#include "app/records/picker/lookup_result.h"
#include "db/components/datasets/vdb_table.h"
#include "db/foundation/errors/engine_log.h"
#include "platform/dataset/field.h"
#include "platform/dataset/field_defs.h"

namespace {

// Runs one pick from a table. Prepare resets the state, opens the table and builds the choices;
// the edit handlers note the input and start a countdown in FilterDelay; Timer1Timer counts it
// down and refreshes the rows. BtOkClick copies the current row into LookupResult, and Finish
// closes the table and tells whether a row was confirmed. TableFilterRecord reads ConvertedFilter_
// and FilterField_, which change at a refresh or in Prepare, not the text and field still being
// edited.
struct TSelectText {
    const char* Key;
    const char* German;
    const char* English;
};

constexpr TSelectText kSelectTexts[] = {
    {"@AlleFelder", "Alle Felder", "All fields"},
    {"Caption", "Auswahl", "Selection"},
    {"LabelFilter", "Suchen:", "Search:"},
    {"LabelField", "in Feld:", "in field:"},
    {"LabelIndex", "Sortierung:", "Order:"},
    {"BtOk", "OK", "OK"},
    {"BtNein", "Abbrechen", "Cancel"},
};

std::string Lower(std::string_view Text) {
    std::string Result(Text);
    // The cast matters for bytes above 0x7F: where char is signed they are negative, and tolower
    // is undefined for such values.
    for (char& C : Result) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    return Result;
}

bool IsNumberType(TFieldType Type) {
    switch (Type) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftLargeint:
        case ftFloat:
        case ftCurrency:
        case ftBCD:
        case ftAutoInc:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string SelectListText(std::string_view LangCode, std::string_view Key) {
    const bool German = Lower(LangCode) == "de";
    for (const TSelectText& Entry : kSelectTexts)
        if (Key == Entry.Key) return German ? Entry.German : Entry.English;
    // An unknown key comes back as its own text, so a missing entry shows up by name.
    return std::string(Key);
}

TSelectList::TSelectList() : Table_(std::make_unique<TVDBTable>()) {
    Table_->SetName("table");
    Table_->SetSessionName("Default");
    // The handler keeps this pointer for the table's life; that holds because the picker cannot be
    // copied and owns the table.
    Table_->SetOnFilterRecord([this](TDataSet&, bool& Accept) { TableFilterRecord(Accept); });
}

TSelectList::~TSelectList() {
    try {
        Table_->Close();
    } catch (...) {
        // Closing at the program's end: nothing is left to report to.
    }
}

bool TSelectList::Prepare(const std::string& DatabaseName, const std::string& TableName,
                          const std::string& IndexFieldNames,
                          const std::vector<std::string>& Titles,
                          const std::vector<int32_t>& Widths,
                          const std::vector<std::string>& FieldNames, const std::string& Caption) {
    Error_.clear();
    Confirmed_ = false;
    FilterDelay = 0;
    FilterText_.clear();
    // Must be empty before Open below: the filter is already switched on there, and a text left
    // from the last call would hide rows.
    ConvertedFilter_.clear();
    FieldChoice_.clear();
    FieldIndex_ = 0;
    FilterField_ = 0;
    IndexChoice_.clear();
    IndexIndex_ = -1;
    ShownFields_.clear();
    Columns_.clear();
    // The last result goes at every call, even one that fails or is cancelled.
    LookupResult().Init(0);
    if (FieldNames.empty() || FieldNames.size() > kSelectMaxFields) {
        Error_ = "Unfit number of fields to show";
        return false;
    }
    try {
        Table_->Close();
        Table_->SetDatabaseName(DatabaseName);
        Table_->SetTableName(TableName);
        Table_->SetIndexFieldNames(IndexFieldNames);
        Table_->SetFiltered(true);
        Table_->Open();
    } catch (const std::exception& E) {
        Error_ = E.what();
        LogIfRaises([this] { Table_->Close(); });
        return false;
    }

    // Entry 0 stands for all fields, so choice K belongs to ShownFields_[K - 1]. The loop keeps
    // this offset by adding to both lists or to neither: with KndNr, Fehlt, AName and no Fehlt in
    // the table, choice 2 is AName, at ShownFields_[1].
    FieldChoice_.push_back(Text("@AlleFelder"));
    int32_t Total = 0;
    for (size_t K = 0; K < FieldNames.size(); ++K) {
        const std::string& Name = FieldNames[K];
        const bool HasTitle = K < Titles.size();
        if (Table_->FindField(Name) != nullptr) {
            ShownFields_.push_back(Name.substr(0, kSelectFieldNameMax));
            FieldChoice_.push_back(HasTitle ? Titles[K] : Name);
        }
        TSelectListColumn Column;
        Column.FieldName = Name;
        if (HasTitle) Column.Title = Titles[K];
        // A width outside a screen's reach is the caller's slip: the default.
        if (K < Widths.size() && Widths[K] > 0 && Widths[K] <= 10000) Column.Width = Widths[K];
        // Cannot overflow: at most 256 columns of at most 10000 each.
        Total += Column.Width;
        Columns_.push_back(std::move(Column));
    }
    // Widths 100, 200, 200, 200 give 700 + 70 = 770; a single 100 gives 170 and is raised to 418.
    Width_ = std::max(Total + kSelectWidthMargin, kSelectMinWidth);
    Caption_ = Caption;
    FieldIndex_ = 0;
    LookupResult().Init(Table_->FieldCount());
    TimerEnabled_ = true;

    const TIndexDefs& Defs = Table_->IndexDefs();
    const std::string Wanted = Lower(IndexFieldNames);
    for (int32_t I = 0; I < Defs.Count(); ++I) {
        IndexChoice_.push_back(Defs[I].Fields);
        // The first index whose field list begins with the wanted order is preselected, ignoring
        // case. An empty order would be a prefix of every list, so it selects none and IndexIndex_
        // stays -1.
        if (IndexIndex_ < 0 && !Wanted.empty() && Lower(Defs[I].Fields).rfind(Wanted, 0) == 0)
            IndexIndex_ = I;
    }
    return true;
}

bool TSelectList::Finish() {
    try {
        Table_->Close();
    } catch (const std::exception& E) {
        // A failed close is only noted; the row was copied at the confirm, so the answer below
        // still stands.
        Error_ = E.what();
    }
    Columns_.clear();
    TimerEnabled_ = false;
    return Confirmed_;
}

void TSelectList::EditFilterChange(const std::string& Text) {
    FilterText_ = Text;
    // Each change restarts the count, so the rows are not refreshed while the user keeps typing.
    FilterDelay = kSelectFilterDelay;
}

void TSelectList::EditFilterDblClick() {
    FilterText_.clear();
    FilterDelay = kSelectClearDelay;
}

void TSelectList::EditFieldChange(int32_t Index) {
    if (Index < 0 || Index >= static_cast<int32_t>(FieldChoice_.size())) return;
    FieldIndex_ = Index;
    // Replaces a count already running: a text typed just before is applied along with the field,
    // after 2 ticks instead of 5.
    FilterDelay = kSelectFieldDelay;
}

void TSelectList::EditIndexChange(int32_t Index) {
    if (Index < 0 || Index >= static_cast<int32_t>(IndexChoice_.size())) return;
    IndexIndex_ = Index;
    Table_->SetIndexFieldNames(IndexChoice_[static_cast<size_t>(Index)]);
    FilterDelay = kSelectIndexDelay;
}

void TSelectList::Timer1Timer() {
    if (!TimerEnabled_ || FilterDelay <= 0) return;
    --FilterDelay;
    // A count that runs out while the table is closed is spent without effect.
    if (FilterDelay != 0 || !Table_->Active()) return;
    // The rows change only here: the cursor asks the filter again on every
    // move, so the text and field in force are taken over at the refresh.
    ConvertedFilter_ = NormalizeForSearch(FilterText_);
    FilterField_ = FieldIndex_;
    Table_->Refresh();
}

void TSelectList::TableFilterRecord(bool& Accept) {
    Accept = true;
    if (ConvertedFilter_.empty()) return;
    auto Holds = [&](const std::string& Name) {
        TField* Field = Table_->FindField(Name);
        return Field != nullptr &&
               NormalizeForSearch(Field->AsString()).find(ConvertedFilter_) != std::string::npos;
    };
    // FilterField_ counts from 1 here: 3 tests ShownFields_[2] alone, while 0 goes on to the
    // search over all shown fields.
    if (FilterField_ > 0 && FilterField_ <= static_cast<int32_t>(ShownFields_.size())) {
        Accept = Holds(ShownFields_[static_cast<size_t>(FilterField_ - 1)]);
        return;
    }
    // With no shown field found in the table, a non-empty filter rejects every row.
    Accept = std::any_of(ShownFields_.begin(), ShownFields_.end(), Holds);
}

bool TSelectList::BtOkClick() {
    // With no row shown there is nothing to choose: confirming would report a
    // choice of empty values as success.
    if (!Table_->Active() || Table_->IsEmpty()) return false;
    TLookuptableResult& Result = LookupResult();
    const int32_t Count = Table_->FieldCount();
    Result.Init(Count);
    // Copies every field of the table, not just the shown ones, so the caller can ask for others
    // by name.
    for (int32_t I = 0; I < Count; ++I) {
        TField* Field = Table_->Fields()[I];
        TVariant Value;
        // A null number is stored as 0 and any other null as empty text, so no value stored for a
        // null field is itself null.
        if (Field->IsNull())
            Value =
                IsNumberType(Field->DataType()) ? TVariant(int64_t{0}) : TVariant(std::string());
        else
            Value = Field->AsVariant();
        Result.SetItem(I, TVariant(Field->FieldName()), Value);
    }
    Confirmed_ = true;
    return true;
}

TSelectList& SelectList() {
    static TSelectList Picker;
    return Picker;
}
