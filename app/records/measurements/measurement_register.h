// TMeasurementRegister: the logic of the measurement window, without widgets.
//
// It shows table messung (the current measurements) or archiv through one
// table component, TableMessung, whose table name switches with the view,
// and their measured values through TableMesswert, a detail by ID. Reading
// the instrument, archiving, deleting, assigning a customer, the clipboard
// lines, printing through the type's report script and clearing the
// instrument's memory live here; the window forwards its clicks and its
// 100 ms timer (Timer1Timer), so tests drive the view delays with a tick
// they count.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/instrument/link/device_link.h"
#include "app/instrument/measurements/measurement_read.h"
#include "app/instrument/recorddefs/record_definitions.h"

class TDataSource;
class TTableWatch;
class TVDBTable;

inline constexpr const char* kCurrentTableName = "Messung";
inline constexpr const char* kArchiveTableName = "Archiv";
// Ticks of 100 ms from a change to the view that shows it.
inline constexpr int32_t kMeasurementFilterDelay = 7;
inline constexpr int32_t kCurrentViewDelay = 1;
inline constexpr int32_t kArchiveViewDelay = 2;
inline constexpr int32_t kFilterClearedDelay = 2;
inline constexpr int32_t kCustomerChosenDelay = 3;
// The instrument clears its measurement memory only with this code.
inline constexpr const char* kClearMeasurementsCommand = "W304150462";
// The clipboard text this window writes begins so, then the type in two
// characters.
inline constexpr const char* kClipboardMark = "Vostral ";
// The type whose print and double click open the heating check.
inline constexpr int32_t kHeatingCheckType = 15;

struct TMeasurementRegisterHooks {
    std::string DatabaseName = kMeasurementDatabaseName;
    // The instrument link; null: neither the read nor the clearing starts.
    TDeviceLink* Link = nullptr;
    // The record definitions' folder (file-system path); empty: those of
    // language LangCode in the program folder.
    std::string DefinitionFolder;
    std::string LangCode = "DE";
    // The window's texts by key ("@Qarchiv1"); empty: the language texts of
    // window "FormMData".
    std::function<std::string(std::string_view Id)> Text;
    // Hourglass and a disabled window while true; may be empty.
    std::function<void(bool Busy)> SetBusy;
    // One line for the program's log (records the read skipped).
    std::function<void(const std::string& Line)> Log;
    // The record picker over the customers (table, index, titles, widths,
    // fields, caption); true when a row was chosen, its fields then in
    // LookupResult. Empty: nothing is chosen.
    std::function<bool(const std::string& TableName, const std::string& IndexFieldNames,
                       const std::vector<std::string>& Titles, const std::vector<int32_t>& Widths,
                       const std::vector<std::string>& FieldNames, const std::string& Caption)>
        SelectRecord;
    // Opens the customer window on a customer number.
    std::function<void(const std::string& CustomerNumber)> ShowCustomers;
    // Opens the heating check of a type-15 measurement: the measurements
    // table positioned on it and its values. Empty: nothing happens.
    std::function<void(TVDBTable& Measurements, TVDBTable& Values)> ShowHeatingCheck;
    // Runs the report script of the measurement; ScriptBox: edit it first.
    // Empty: the program's script window on the program's output window.
    std::function<void(const std::string& ScriptName, TVDBTable& Measurements, TVDBTable& Values,
                       const TRecordDefinitions& Definitions, bool ScriptBox)>
        RunReport;
    // The clipboard: its text (CP1252), nothing when it holds no text; and
    // its replacement.
    std::function<std::optional<std::string>()> ClipboardText;
    std::function<void(const std::string& Text)> SetClipboardText;
    // The view, caption, filter text or buttons changed.
    std::function<void()> ControlsChanged;
};

class TMeasurementRegister {
public:
    explicit TMeasurementRegister(TMeasurementRegisterHooks Hooks);
    ~TMeasurementRegister();
    TMeasurementRegister(const TMeasurementRegister&) = delete;
    TMeasurementRegister& operator=(const TMeasurementRegister&) = delete;

    TVDBTable& TableMessung() { return *TableMessung_; }
    TVDBTable& TableMesswert() { return *TableMesswert_; }
    TDataSource& MeasurementSource() { return *MeasurementSource_; }
    TDataSource& ValueSource() { return *ValueSource_; }
    const TRecordDefinitions& Definitions() const { return Definitions_; }
    // The error of loading the record definitions; empty when they loaded.
    const std::string& DefinitionError() const { return DefinitionError_; }

    // --- the view
    // The window is opened (again) with Filter: a filter that is not blank
    // goes into the filter edit and selects the archive; the view follows
    // at the next tick.
    void ShowFilter(const std::string& Filter);
    void BtAktuellClick();
    void BtArchivClick();
    // The archive is selected (the table switches with the view).
    bool ArchiveView() const { return ArchiveView_; }
    void EditKundennrChange(const std::string& Text);
    void EditKundennrDblClick();
    // The customer picker; a chosen customer becomes "Kndnr; aName".
    void EditKundennrButtonClick();
    const std::string& FilterText() const { return FilterText_; }
    // The customer number whose rows the view shows; empty: all.
    const std::string& CustomerFilter() const { return CustomerFilter_; }
    // The 100 ms tick: the view is applied when the delay goes from 1 to 0.
    void Timer1Timer();
    void ApplyView();
    int32_t ViewDelay = 0;

    // --- the rows
    void BtArchivierenClick();
    void BtalleArchivierenClick();
    // Offers to archive the rows the view holds, then reads the instrument,
    // which replaces them: every current row, or only those of the customer
    // filter while one is in force.
    void BtRefreshClick();
    // The question before the read: about the current rows, or about the
    // filtered customer's.
    std::string RefreshQuestion() const;
    // The read itself, replacing the rows the view holds; its result
    // (Started false when none ran).
    TMeasurementReadResult ReadMeasurements();
    void BtDeleteClick();
    void BtSetKundennrClick();
    void BtKundenClick();
    void BtSaveClick();
    void BtClearClick();
    // The "Script" box: the report script is edited before it runs.
    bool ScriptBox = false;
    void MnFormDruckenClick();
    void DbGridMessungDblClick();
    void BtClipboardClick();
    void ClipboardLeerenClick();
    // Closing is refused while a transfer of the link runs.
    bool CanClose() const;

private:
    std::string Text(std::string_view Id) const;
    // Text, or German when the language texts do not have Id.
    std::string TextOr(std::string_view Id, const char* German) const;
    void Changed() const;
    void OpenTables();
    // Whether there is a row to act on: the tables opened, the rows brought
    // up to date when another program changed them, and false when the row
    // the window stood on is gone.
    bool HasRows();
    bool IsArchiveTable() const;
    // Moves the current row of Source (a current table) into the archive,
    // in one transaction; the next row becomes current.
    void ArchiveRow(TVDBTable& Source);
    // Every row of Source, from the first.
    void ArchiveRows(TVDBTable& Source);
    bool PickCustomer();
    void PrintMeasurement();

    TMeasurementRegisterHooks Hooks_;
    std::unique_ptr<TVDBTable> TableMessung_;
    std::unique_ptr<TTableWatch> Watch_;
    std::unique_ptr<TVDBTable> TableMesswert_;
    std::unique_ptr<TVDBTable> TableArchiv_;
    std::unique_ptr<TVDBTable> TableId_;
    std::unique_ptr<TDataSource> MeasurementSource_;
    std::unique_ptr<TDataSource> ValueSource_;
    TRecordDefinitions Definitions_;
    std::string DefinitionError_;
    bool ArchiveView_ = false;
    std::string FilterText_;
    std::string CustomerFilter_;
    // The next clipboard copy starts a new text.
    bool ClipboardStartsAnew_ = true;
};

// The clipboard text of one measurement (Typ, Bezeichnung, Zeit as text, the
// values' names and texts in Nr order), appended to Previous; the header
// comes first when Previous is empty.
std::string MeasurementClipboardText(const std::string& Previous, int32_t Type,
                                     const std::string& Title, const std::string& TimeText,
                                     const std::vector<std::pair<std::string, std::string>>& Values);
// The type a clipboard text of this window names; nothing for another text.
std::optional<int32_t> ClipboardMeasurementType(std::string_view Text);
