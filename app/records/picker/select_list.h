// TFormSelectList logic: a generic record picker over any table, without
// widgets. The caller names the table, its order and the fields to show; the
// user narrows the rows with a filter text over one or all shown fields,
// may order by another index and confirms a row, whose fields then stand in
// LookupResult. The window forwards its edits, clicks and its 100 ms timer
// (Timer1Timer) here, so tests drive the filter delay with a tick they count.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TVDBTable;

// Ticks of 100 ms between a change and the refresh that applies the filter.
inline constexpr int32_t kSelectFilterDelay = 5;
inline constexpr int32_t kSelectFieldDelay = 2;
inline constexpr int32_t kSelectIndexDelay = 2;
inline constexpr int32_t kSelectClearDelay = 1;
// The window: the columns' widths plus this margin, never narrower than the
// minimum, so the filter row always fits.
inline constexpr int32_t kSelectWidthMargin = 70;
inline constexpr int32_t kSelectMinWidth = 418;
// A column the caller gives no width.
inline constexpr int32_t kSelectDefaultColumnWidth = 64;
// A shown field's name is kept up to this many characters.
inline constexpr size_t kSelectFieldNameMax = 50;
// Fields one call may show; more are refused before the table is touched.
inline constexpr size_t kSelectMaxFields = 256;

// The picker's own texts by key in the active language: "DE" gives German,
// every other language English.
std::string SelectListText(std::string_view LangCode, std::string_view Key);

struct TSelectListColumn {
    std::string FieldName;
    std::string Title;  // empty: the field's name
    int32_t Width = kSelectDefaultColumnWidth;
};

class TSelectList {
public:
    TSelectList();
    ~TSelectList();
    TSelectList(const TSelectList&) = delete;
    TSelectList& operator=(const TSelectList&) = delete;

    // Everything before the window shows: opens the table, builds the field
    // and index choices and the columns, sizes the window and empties
    // LookupResult. False, with Error set, when the arguments are unfit or
    // the table does not open; then the table is closed again.
    bool Prepare(const std::string& DatabaseName, const std::string& TableName,
                 const std::string& IndexFieldNames, const std::vector<std::string>& Titles,
                 const std::vector<int32_t>& Widths, const std::vector<std::string>& FieldNames,
                 const std::string& Caption);
    // After the window closed: closes the table, drops the columns, stops the
    // timer; returns whether a row was confirmed.
    bool Finish();

    TVDBTable& Table() { return *Table_; }

    // The active language's code ("DE", "EN", "IT", "SP").
    std::string LangCode = "DE";
    std::string Text(std::string_view Key) const { return SelectListText(LangCode, Key); }

    void EditFilterChange(const std::string& Text);
    void EditFilterDblClick();
    void EditFieldChange(int32_t Index);
    void EditIndexChange(int32_t Index);
    void Timer1Timer();
    // Stores the current row in LookupResult and ends the call with OK;
    // false (nothing stored) when the table shows no row.
    bool BtOkClick();
    void Cancel() { Confirmed_ = false; }

    const std::string& FilterText() const { return FilterText_; }
    const std::vector<std::string>& FieldChoice() const { return FieldChoice_; }
    int32_t FieldIndex() const { return FieldIndex_; }
    const std::vector<std::string>& IndexChoice() const { return IndexChoice_; }
    int32_t IndexIndex() const { return IndexIndex_; }
    const std::vector<std::string>& ShownFields() const { return ShownFields_; }
    const std::vector<TSelectListColumn>& Columns() const { return Columns_; }
    int32_t Width() const { return Width_; }
    const std::string& Caption() const { return Caption_; }
    bool TimerEnabled() const { return TimerEnabled_; }
    const std::string& Error() const { return Error_; }

    int32_t FilterDelay = 0;

private:
    void TableFilterRecord(bool& Accept);

    std::unique_ptr<TVDBTable> Table_;
    std::string FilterText_;
    // The filter in force since the last refresh.
    std::string ConvertedFilter_;
    int32_t FilterField_ = 0;
    std::vector<std::string> FieldChoice_;
    int32_t FieldIndex_ = 0;
    std::vector<std::string> IndexChoice_;
    int32_t IndexIndex_ = -1;
    std::vector<std::string> ShownFields_;
    std::vector<TSelectListColumn> Columns_;
    int32_t Width_ = kSelectMinWidth;
    std::string Caption_;
    bool TimerEnabled_ = false;
    bool Confirmed_ = false;
    std::string Error_;
};

// The program's one picker, created on first use.
TSelectList& SelectList();
