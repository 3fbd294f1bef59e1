// TVDBQuery: the engine dataset that runs SQL text.
//
// The text's ":name" markers become Params. Opening runs the whole text and
// shows the result cursor of its last statement; ExecSQL runs it for its
// effects only. A prepared query keeps its statement processor (and with it
// the result cursor) between opens; every open runs the text again. With a
// DataSource, parameters that were given no value take the values of the
// master's fields of the same names, and the query reopens when the master
// moves.
//
//   TVDBQuery Query;
//   Query.SetDatabaseName("QLVDB");
//   Query.SetSQLText("SELECT * FROM Anlagen WHERE KndNr = :Nr");
//   Query.GetParams().ParamByName("Nr").SetAsInteger(42);
//   Query.Open();
//
// The statement processor lives in db/sql/statements, above this layer; it
// is reached through sql_processor_interface.h.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/components/datasets/vdb_dataset.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/field_defs.h"
#include "platform/dataset/params.h"

class TVDBSQLStatementProcessor;
class TVDBQuery;

namespace VDBError {
inline constexpr int32_t QueryNoSQLLines = 20034;
inline constexpr int32_t QueryPrepareOpen = 30141;
inline constexpr int32_t QueryTextTooShort = 30142;
}  // namespace VDBError

// Use flag a prepared query holds its database with.
namespace VDBUseFlag {
inline constexpr int Prepared = 1;
}  // namespace VDBUseFlag

// The query's link to its master: a scroll or reopening of the master
// reopens the query with fresh parameter values.
class TVDBQueryDataLink : public TDetailDataLink {
public:
    explicit TVDBQueryDataLink(TVDBQuery* Query) : Query(Query) {}
    TDataSet* GetDetailDataSet() const override;

protected:
    void ActiveChanged() override;
    void RecordChanged(TField* Field) override;
    void CheckBrowseMode() override;

private:
    TVDBQuery* Query;
};

class TVDBQuery : public TVDBDataSet {
public:
    explicit TVDBQuery(TComponent* Owner = nullptr);
    ~TVDBQuery() override;

    // --- the SQL text, one entry per line
    const std::vector<std::string>& GetSQL() const { return SQL; }
    // A text that differs from the present one closes and unprepares the
    // query, then re-creates the parameters (ParamCheck).
    void SetSQL(const std::vector<std::string>& Lines);
    // The lines joined with line breaks, and the text split into lines.
    std::string GetSQLText() const;
    void SetSQLText(const std::string& Text);
    // The text as the parameter parser gave it back (markers as "?").
    const std::string& GetText() const { return Text; }

    // --- parameters
    TParams& GetParams() { return *Params; }
    const TParams& GetParams() const { return *Params; }
    // Takes the values only, by name.
    void SetParams(const TParams& Value);
    int ParamCount() const { return Params->Count(); }
    TParam& ParamByName(const std::string& Name) { return Params->ParamByName(Name); }
    bool GetParamCheck() const { return ParamCheck; }
    void SetParamCheck(bool Value) { ParamCheck = Value; }

    // --- running
    bool GetPrepared() const { return Prepared; }
    void SetPrepared(bool Value);
    // Prepares and holds the database until Unprepare.
    void Prepare();
    void Unprepare();
    // Runs the text for its effects; an open query is refused.
    void ExecSQL();
    // While prepared the processor's count of the last run, else the count
    // the last run without a result left behind (-1 before any).
    int32_t GetRowsAffected() const;
    bool GetRequestLive() const { return RequestLive; }
    void SetRequestLive(bool Value) { RequestLive = Value; }

    // --- master-detail
    TDataSource* GetDataSource() const override { return DataLink->DataSource(); }
    // A source that leads back to this query is refused.
    void SetDataSource(TDataSource* Value);
    void GetDetailLinkFields(std::vector<TField*>& MasterFields,
                             std::vector<TField*>& DetailFields) override;
    // Closes and reopens the query when the master is active and not
    // editing keys.
    void RefreshParams();

    // --- the stored "Data" bytes: held and given back unchanged; a change
    // of the SQL text discards them.
    const std::optional<std::string>& GetStoredData() const { return StoredData; }
    void SetStoredData(std::optional<std::string> Value) { StoredData = std::move(Value); }

    // --- provider answers
    void PSExecute() { ExecSQL(); }
    // The ORDER BY of the text as an index definition; null without one.
    std::unique_ptr<TIndexDef> PSGetDefaultOrder();
    TParams& PSGetParams() { return *Params; }
    std::string PSGetTableName() const;
    // Non-empty parameters are copied in; the query is closed either way.
    void PSSetParams(const TParams& AParams);
    // A non-empty text becomes the SQL text.
    void PSSetCommandText(const std::string& CommandText);

    void Disconnect() override;
    void SetDBFlag(int Flag, bool Value) override;

protected:
    TVDBCursor* CreateHandle() override;
    // The result cursor belongs to the processor: it is let go, not freed.
    void DestroyHandle() override;
    void InternalRefresh() override;

private:
    friend class TVDBQueryDataLink;

    // The SQL lines changed.
    void QueryChanged();
    TVDBCursor* ExecuteQuery(bool WantCursor);
    void SetParamsFromDataSource();
    TVDBCursor* RunProcessor(bool WantCursor);
    void FreeProcessor();

    std::unique_ptr<TVDBSQLStatementProcessor> Processor;
    std::vector<std::string> SQL;
    bool Prepared = false;
    std::unique_ptr<TParams> Params;
    std::string Text;
    std::unique_ptr<TVDBQueryDataLink> DataLink;
    int32_t RowsAffected = -1;
    bool RequestLive = false;
    std::optional<std::string> StoredData;
    bool ParamCheck = true;
    bool NoResult = false;
    // The result cursor of the last run while the dataset holds it.
    TVDBCursor* ResultCursor = nullptr;
};
