#include "db/sql/statements/subquery_statement.h"

#include "db/components/datasets/vdb_table.h"
#include "db/expr/expr_errors.h"
#include "db/foundation/errors/exception.h"
#include "db/sql/operators/relational_errors.h"
#include "db/sql/statements/select_statement.h"
#include "db/storage/table/cursor.h"
#include "platform/scope/scope_exit.h"

namespace {

// Errors that only say a field is not there: a subquery that names a field
// of the enclosing query fails so while it is built without that query.
bool IsUnresolvedField(int32_t Code) {
    return Code == VDBError::NodeFieldNotFoundInOperators || Code == VDBError::NodeFieldNotFound ||
           Code == VDBError::AOSelectFieldNotFound || Code == VDBError::AOGroupSelectFieldNotFound;
}

// The number of the first field a result shows: the select list's first
// entry, or for an operator without one (a union) its first field that is
// not hidden.
int32_t FirstShownField(const TVDBAOBase& Root) {
    if (!Root.VisibleFields.empty()) return Root.VisibleFields.front();
    for (int32_t I = 0; I < Root.FieldCount(); ++I) {
        if (!Root.Fields[static_cast<size_t>(I)].Hidden) return I;
    }
    return 0;
}

class TSQLSubqueryStatement : public TVDBSubqueryStatement {
public:
    TSQLSubqueryStatement(std::unique_ptr<TVDBSQLUnion> Union, TVDBDataSet* Query)
        : Union(std::move(Union)), Query(Query) {}

    bool ConditionsPlaced(TVDBAO* OuterAO, TVDBCursor* OuterCursor) override {
        try {
            auto Tree = Union->BuildOperatorTree(Query, false, OuterAO, OuterCursor, true);
        } catch (const EVDBException& E) {
            if (IsUnresolvedField(E.NativeError)) return false;
            throw;
        }
        return Union->ConditionsComplete();
    }

    void GetFirstFieldType(TVDBAO* OuterAO, TVDBCursor* OuterCursor, uint8_t& DataType,
                           int32_t& DataSize) override {
        auto Tree = Union->BuildOperatorTree(Query, false, OuterAO, OuterCursor, true);
        DataType = 0;
        DataSize = 0;
        if (Tree->FieldCount() == 0) return;
        const int32_t FieldNo = FirstShownField(*Tree);
        DataType = Tree->GetFieldAdvancedType(FieldNo);
        DataSize = Tree->GetFieldDataSize(FieldNo);
    }

    void Run(TVDBAO* OuterAO, TVDBCursor* OuterCursor, bool WithFirstColumn,
             TVDBSubqueryResult& Result) override {
        // The result tables go with the operator tree, whatever happens
        // while the rows are read.
        TScopeExit Release([&Tree = *Union] { Tree.Operator.reset(); });
        bool ReadOnly = false;
        Union->Execute(Query, false, false, ReadOnly, OuterAO, OuterCursor);
        TVDBTable* Table = Union->GetResultTable();
        if (Table == nullptr) return;
        Result.FieldCount = Table->GetCursor()->FieldDefs.GetCount();
        for (Table->First(); !Table->Eof(); Table->Next()) {
            if (Result.RowCount == 0) {
                for (int32_t I = 0; I < Result.FieldCount; ++I) {
                    auto Value = std::make_unique<TVDBVariant>();
                    Table->GetFieldAsVariant(*Value, I, false);
                    Result.FirstRow.push_back(std::move(Value));
                }
            }
            ++Result.RowCount;
            if (WithFirstColumn && Result.FieldCount > 0) {
                auto Value = std::make_unique<TVDBVariant>();
                Table->GetFieldAsVariant(*Value, 0, false);
                Result.KeepInFirstColumn(std::move(Value));
            } else if (!WithFirstColumn && Result.RowCount > 1) {
                break;
            }
        }
    }

private:
    std::unique_ptr<TVDBSQLUnion> Union;
    TVDBDataSet* Query;
};

}  // namespace

std::unique_ptr<TVDBSubqueryStatement> TVDBSQLSubqueryParser::Parse(TVDBLexer& Lexer) {
    auto Union = std::make_unique<TVDBSQLUnion>(Lexer, Query);
    Union->Parse();
    return std::make_unique<TSQLSubqueryStatement>(std::move(Union), Query);
}
