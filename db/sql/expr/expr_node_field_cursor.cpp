// Field references bound to a table cursor.
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/sql/expr/expr_errors.h"
#include "db/sql/expr/expr_node_field.h"

// The storage engine's abstract cursor is not part of the tree yet; a field
// reference cannot bind to one until it is.
bool TVDBExprNodeField::BindToCursorField(TVDBCursor* FieldCursor) {
    if (!FieldCursor) return false;
    throw EVDBException::CreateFmt(VDBError::NodeNotAvailable, VDBExprMsg::NotAvailable,
                                   "A field of a table cursor");
}
