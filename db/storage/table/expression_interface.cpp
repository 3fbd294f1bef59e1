// The installed query-language services, and the clear failure without them.
#include "db/storage/table/expression_interface.h"

#include <atomic>

#include "db/foundation/errors/exception.h"
#include "db/foundation/values/vdb_variant.h"

namespace {

// Passes each expression request on to one process-wide services object, so code below the query
// language can create and test expressions without linking to it. InstallExpressionServices sets
// the pointer, and the Create functions fetch it anew through Services() on every call. The
// pointer is atomic, so installing and reading may happen on different threads; ownership stays
// with the installer.
std::atomic<TVDBExpressionServices*> InstalledServices{nullptr};

// Loads the pointer once into a local, so the null test and the dereference see the same value
// even when another thread stores a new one in between. Throws 30600 when nothing is installed.
TVDBExpressionServices& Services() {
    TVDBExpressionServices* Services = InstalledServices.load();
    if (!Services) {
        throw EVDBException(
            VDBError::ExpressionServicesMissing,
            "SQL expressions are not available: the query language is not installed");
    }
    return *Services;
}

}  // namespace

void InstallExpressionServices(TVDBExpressionServices* Services) {
    InstalledServices.store(Services);
}

bool ExpressionServicesInstalled() {
    return InstalledServices.load() != nullptr;
}

std::unique_ptr<TVDBExpression> CreateExpression() {
    return Services().CreateExpression();
}

bool IsDefaultValueExpression(const TVDBVariant& Value) {
    // Only a non-empty text can be an expression; every other default is a
    // plain value, whether or not the query language is there.
    if (Value.IsNull() || !Value.IsString() || Value.GetStringLength() <= 0) return false;
    // Reached only with non-empty text. Without services a NULL or numeric default has already
    // answered false above, while a text such as 'abc' raises 30600 here.
    return Services().IsDefaultValueExpression(Value);
}

std::unique_ptr<TVDBExpression> CreateFilterExpression(TVDBCursor* Cursor,
                                                       const std::string& FilterText,
                                                       bool CaseInsensitive, bool PartialCompare) {
    return Services().CreateFilterExpression(Cursor, FilterText, CaseInsensitive, PartialCompare);
}

std::unique_ptr<TVDBExpression> CreateLocateExpression(TVDBCursor* Cursor,
                                                       const std::string& FieldNames,
                                                       const TVariant& KeyValues,
                                                       bool CaseInsensitive, bool PartialKey) {
    return Services().CreateLocateExpression(Cursor, FieldNames, KeyValues, CaseInsensitive,
                                             PartialKey);
}

std::unique_ptr<TVDBExpression> CreateFieldComparison(TVDBCursor* Cursor,
                                                      const std::string& FieldName,
                                                      uint8_t CompareOperator,
                                                      const TVDBVariant& Value) {
    return Services().CreateFieldComparison(Cursor, FieldName, CompareOperator, Value);
}
