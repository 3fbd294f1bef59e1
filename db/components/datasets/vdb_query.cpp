// The query component: SQL text and parameters, preparing and running the
// statement processor, the result cursor, master-detail parameters and the
// provider answers.
#include "db/components/datasets/vdb_query.h"

#include <utility>

#include "db/components/database/database_component.h"
#include "db/components/datasets/sql_param_values.h"
#include "db/components/datasets/sql_processor_interface.h"
#include "db/components/datasets/use_flag_scope.h"
#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/exception.h"
#include "db/storage/table/cursor.h"
#include "platform/dataset/field.h"
#include "platform/dataset/sql_support.h"
#include "platform/scope/scope_exit.h"

namespace {

// A colon written between double quotes (`":"`) must not start a parameter
// name; it is hidden from the parser behind this text and put back after.
const std::string kQuotedColon = "\":\"";
// It holds no colon and keeps the double quotes, so the parser still sees one quoted text.
const std::string kCutColon = "\"<cut colon>\"";

// Goes from left to right and carries on behind each inserted text, so a replacement is never
// searched again. From must not be empty: it would be found at every position and the loop would
// not end.
std::string ReplaceAll(std::string Source, const std::string& From, const std::string& To) {
    for (size_t At = Source.find(From); At != std::string::npos; At = Source.find(From, At)) {
        Source.replace(At, From.size(), To);
        At += To.size();
    }
    return Source;
}

}  // namespace

// --- the master link

TDataSet* TVDBQueryDataLink::GetDetailDataSet() const {
    return Query;
}

// Runs an open query again when the master opens or closes. A closed query needs nothing, since
// ExecuteQuery takes the master's values at its next run.
void TVDBQueryDataLink::ActiveChanged() {
    if (Query->Active()) Query->RefreshParams();
}

// A null Field means the whole record changed, as after a move. A change to one field of the
// master does not run the query again.
void TVDBQueryDataLink::RecordChanged(TField* Field) {
    if (Field == nullptr && Query->Active()) Query->RefreshParams();
}

void TVDBQueryDataLink::CheckBrowseMode() {
    if (Query->Active()) Query->CheckBrowseMode();
}

// --- construction

TVDBQuery::TVDBQuery(TComponent* Owner)
    : TVDBDataSet(Owner),
      Params(std::make_unique<TParams>(this)),
      DataLink(std::make_unique<TVDBQueryDataLink>(this)) {}

// Disconnects here and not in the base class, where the SetDBFlag override would no longer be
// reached. No exception may leave a destructor, so a failure is only logged.
TVDBQuery::~TVDBQuery() {
    BeginDestroy();
    LogIfRaises([this] { Disconnect(); });
    // The processor may still be held when disconnecting failed half-way;
    // its cursor must go before the dataset's database does.
    Cursor = nullptr;
    ResultCursor = nullptr;
    Processor.reset();
    DataLink.reset();
}

// --- the SQL text

std::string TVDBQuery::GetSQLText() const {
    std::string Joined;
    for (size_t I = 0; I < SQL.size(); ++I) {
        if (I > 0) Joined += "\r\n";
        Joined += SQL[I];
    }
    return Joined;
}

// A line ends at CR LF, a lone CR or a lone LF. A break at the very end adds no empty line:
// "a\r\nb\n" gives "a" and "b", while an empty line in the middle is kept.
void TVDBQuery::SetSQLText(const std::string& Value) {
    std::vector<std::string> Lines;
    size_t Start = 0;
    while (Start < Value.size()) {
        size_t End = Value.find_first_of("\r\n", Start);
        if (End == std::string::npos) End = Value.size();
        Lines.push_back(Value.substr(Start, End - Start));
        if (End < Value.size() && Value[End] == '\r' && End + 1 < Value.size() &&
            Value[End + 1] == '\n') {
            ++End;
        }
        Start = End + 1;
    }
    SetSQL(Lines);
}

void TVDBQuery::SetSQL(const std::vector<std::string>& Lines) {
    // Setting the same lines again keeps the prepared statement and the open result.
    if (Lines == SQL) return;
    Disconnect();
    SQL = Lines;
    QueryChanged();
}

void TVDBQuery::QueryChanged() {
    Disconnect();
    StoredData.reset();
    const std::string Source = GetSQLText();
    if (ParamCheck) {
        // The parameters are collected in a list of their own, so the old values are still there
        // to be copied over.
        TParams Found(this);
        Text = ReplaceAll(Found.ParseSQL(ReplaceAll(Source, kQuotedColon, kCutColon), true),
                          kCutColon, kQuotedColon);
        // Must come before Clear: a parameter whose name is still in the new text keeps its value,
        // and the others go with the old list.
        Found.AssignValues(*Params);
        Params->Clear();
        Params->Assign(Found);
    } else {
        // Without ParamCheck the parameter list is left as the caller set it up.
        Text = Source;
    }
    DataEvent(dePropertyChange);
}

void TVDBQuery::SetParams(const TParams& Value) {
    // Values go to the parameters of the same name; the list itself still follows the SQL text.
    Params->AssignValues(Value);
}

// --- preparing

void TVDBQuery::SetPrepared(bool Value) {
    // Comes before the check for no change, so preparing is refused on an open cursor even when
    // the query is already prepared.
    if (Cursor != nullptr) {
        if (Value) {
            throw EVDBException(VDBError::QueryPrepareOpen,
                                "Cannot perform this operation on an open dataset");
        }
        // The processor owns the cursor; it goes with the processor below.
        Cursor = nullptr;
        ResultCursor = nullptr;
    }
    if (Prepared == Value) return;
    if (Value) {
        // -1 stands until a statement has run, and NoResult holds until a run returns a cursor.
        RowsAffected = -1;
        NoResult = true;
        const std::string Source = GetSQLText();
        if (Source.size() < 2) {
            throw EVDBException(VDBError::QueryTextTooShort, "No SQL statement available");
        }
        // Set up in a local first: if a step raises, Processor and Prepared stay as they were.
        std::unique_ptr<TVDBSQLStatementProcessor> Made = CreateSQLProcessor(this);
        Made->SetRequestLive(RequestLive);
        Made->SetInMemory(GetInMemory());
        // The processor gets the lines as written, not the parsed Text.
        Made->SetSQLText(Source);
        Processor = std::move(Made);
    } else {
        FreeProcessor();
    }
    Prepared = Value;
}

void TVDBQuery::FreeProcessor() {
    if (!Processor) return;
    // The count has to be saved before the processor goes, since GetRowsAffected answers from this
    // field afterwards. A query with a result cursor keeps the old value.
    if (NoResult) RowsAffected = static_cast<int32_t>(Processor->GetRowsAffected());
    ResultCursor = nullptr;
    Processor.reset();
}

void TVDBQuery::Prepare() {
    SetDBFlag(VDBUseFlag::Prepared, true);
    // If preparing raises, the database is given back and the first exception goes on; an error
    // while giving it back is only logged.
    TScopeFail Drop([this] { LogIfRaises([this] { SetDBFlag(VDBUseFlag::Prepared, false); }); });
    SetPrepared(true);
}

void TVDBQuery::Unprepare() {
    // The processor goes while the database is still held.
    SetPrepared(false);
    SetDBFlag(VDBUseFlag::Prepared, false);
}

int32_t TVDBQuery::GetRowsAffected() const {
    if (Prepared && Processor) return static_cast<int32_t>(Processor->GetRowsAffected());
    return RowsAffected;
}

void TVDBQuery::Disconnect() {
    Close();
    Unprepare();
}

void TVDBQuery::SetDBFlag(int Flag, bool Value) {
    if (!Value && GetDBFlag(Flag)) {
        bool Others = false;
        // Looks through flags 0 to 15 for another use. SetPrepared does nothing if the query is
        // already unprepared, so the call from Unprepare ends here without a second release.
        for (int Other = 0; Other < 16; ++Other) {
            if (Other != Flag && GetDBFlag(Other)) Others = true;
        }
        // The last use of the database ends: the processor, which runs on
        // it, goes first.
        if (!Others) SetPrepared(false);
    }
    TVDBDataSet::SetDBFlag(Flag, Value);
}

// --- running

void TVDBQuery::ExecSQL() {
    CheckInactive();
    // Holds the database for this run only. If nothing else holds it, the end of the scope also
    // frees the processor, and the row count survives in RowsAffected. After Prepare the processor
    // stays for the next run.
    TVDBUseFlagScope Hold(*this, VDBUseFlag::Query);
    ExecuteQuery(false);
}

TVDBCursor* TVDBQuery::CreateHandle() {
    TVDBDatabase* Db = GetDatabase();
    const bool WasSilent = Db != nullptr && Db->SilentMode;
    if (Db != nullptr) Db->SilentMode = true;
    TScopeExit Restore([Db, WasSilent] {
        if (Db != nullptr) Db->SilentMode = WasSilent;
    });
    // A result that is already there is used as it is, so the statement does not run twice.
    return ResultCursor != nullptr ? ResultCursor : ExecuteQuery(true);
}

void TVDBQuery::DestroyHandle() {
    // The pointers are only forgotten, not deleted, because the processor owns the cursor.
    Cursor = nullptr;
    ResultCursor = nullptr;
}

TVDBCursor* TVDBQuery::ExecuteQuery(bool WantCursor) {
    if (SQL.empty()) throw EVDBException(VDBError::QueryNoSQLLines, "No SQL statement available");
    // Prepares on demand and does nothing if Prepare was called before. The master's values have
    // to be in Params before RunProcessor passes them on.
    SetPrepared(true);
    if (DataLink->DataSource() != nullptr) SetParamsFromDataSource();
    TVDBCursor* Result = RunProcessor(WantCursor);
    NoResult = Result == nullptr;
    return Result;
}

void TVDBQuery::SetParamsFromDataSource() {
    TDataSet* Master = DataLink->DataSet();
    if (Master == nullptr) return;
    // Marked as out of date so that the next call reads the master's field definitions afresh.
    Master->FieldDefs().Updated = false;
    Master->UpdateFieldDefs();
    for (int I = 0; I < Params->Count(); ++I) {
        TParam& Param = (*Params)[I];
        // A bound parameter was given its value by the caller, and the master does not overwrite
        // it.
        if (Param.Bound) continue;
        Param.AssignField(Master->FieldByName(Param.Name));
        // Assigning the field marks the parameter as bound; undone here, or the next master record
        // would no longer reach it.
        Param.Bound = false;
        if (Param.IsNull()) Param.DataType = ftInteger;
    }
}

TVDBCursor* TVDBQuery::RunProcessor(bool WantCursor) {
    if (!Params->IsEmpty()) AssignSQLParams(*Params, Processor->Params());
    TVDBCursor* Result = nullptr;
    if (!WantCursor) {
        Processor->ExecSQL();
    } else {
        Result = Processor->Execute();
        if (Result != nullptr) {
            // The processor built the visible field list; opening keeps it.
            Result->Projected = true;
            ResultCursor = Result;
        }
    }
    const TVDBDatabase* Db = GetDatabase();
    // The result is read-only if the processor says so or if the whole database is.
    ReadOnly = Processor->GetResultReadOnly() || (Db != nullptr && Db->GetReadOnly());
    return Result;
}

void TVDBQuery::InternalRefresh() {
    if (!Active()) return;
    // A read-only result is refreshed by running the statement again; others go through the base
    // class.
    if (ReadOnly) {
        Close();
        Open();
        return;
    }
    TVDBDataSet::InternalRefresh();
}

// --- master-detail

void TVDBQuery::SetDataSource(TDataSource* Value) {
    // Checked before linking, because a query that is its own master, directly or through others,
    // would refresh itself without end.
    if (Value != nullptr && IsLinkedTo(Value)) {
        DatabaseError("Circular datalinks are not allowed", this);
    }
    DataLink->SetDataSource(Value);
}

void TVDBQuery::GetDetailLinkFields(std::vector<TField*>& MasterFields,
                                    std::vector<TField*>& DetailFields) {
    MasterFields.clear();
    DetailFields.clear();
    TDataSet* Master = DataLink->DataSet();
    if (Master == nullptr) return;
    for (int I = 0; I < Params->Count(); ++I) {
        TField* MasterField = Master->FindField((*Params)[I].Name);
        if (MasterField == nullptr) continue;
        MasterFields.push_back(MasterField);
        if (TField* Own = FindField((*Params)[I].Name)) DetailFields.push_back(Own);
    }
}

void TVDBQuery::RefreshParams() {
    // Controls stay off over the closing and opening, and are enabled again even if the opening
    // raises.
    DisableControls();
    TScopeExit Enable([this] { EnableControls(); });
    TDataSet* Master = DataLink->DataSet();
    // A master that is closed or collecting a search key has no current record to take values
    // from, so the old result stays.
    if (Master != nullptr && Master->Active() && Master->State() != dsSetKey) {
        Close();
        Open();
    }
}

// --- provider answers

std::unique_ptr<TIndexDef> TVDBQuery::PSGetDefaultOrder() {
    TIndexDef Order = GetIndexForOrderBy(GetSQLText(), this);
    // Null tells the caller that the statement gives no usable order.
    if (Order.Fields.empty()) return nullptr;
    return std::make_unique<TIndexDef>(Order);
}

std::string TVDBQuery::PSGetTableName() const {
    return GetTableNameFromSQL(GetSQLText());
}

void TVDBQuery::PSSetParams(const TParams& AParams) {
    // An empty list leaves the parameters alone. The query is closed either way, so the next
    // opening runs with the current values.
    if (!AParams.IsEmpty()) Params->Assign(AParams);
    Close();
}

void TVDBQuery::PSSetCommandText(const std::string& CommandText) {
    if (!CommandText.empty()) SetSQLText(CommandText);
}
