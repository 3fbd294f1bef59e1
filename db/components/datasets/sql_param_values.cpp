/*
 * Rebuilds the engine's parameter list from the framework's in one pass, choosing for each
 * parameter between an untyped null, a typed null and a value. The destination is emptied first,
 * so nothing of an earlier run remains. An error part-way leaves it with the parameters handled up
 * to then.
 */
#include "db/components/datasets/sql_param_values.h"

#include <climits>
#include <string>

#include "db/components/local/field_type_map.h"
#include "db/expr/sql_params.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/values/data_types.h"
#include "platform/dataset/params.h"

void AssignSQLParams(const TParams& Source, TVDBSQLParams& Dest) {
    Dest.Clear();
    for (int I = 0; I < Source.Count(); ++I) {
        const TParam& From = Source[I];
        TVDBSQLParam* To = Dest.AddParam();
        To->Name = From.Name;
        // Tested before the type lookup, so that an unknown type never reaches the mapping.
        if (From.DataType == ftUnknown) continue;
        const uint8_t BaseType =
            AdvancedTypeToBaseType(DataSetFieldTypeToAdvancedType(From.DataType));
        if (From.IsNull()) {
            To->Clear(BaseType);
            To->SetNull();
            continue;
        }
        switch (From.DataType) {
            case ftTime:
                To->SetAsTime(From.AsDateTime());
                break;
            case ftBlob:
            case ftGraphic: {
                const std::string Bytes = From.AsString();
                // SetData takes a 32-bit length: 2147483647 bytes still pass, one byte more raises
                // here instead of being cast to a wrong size.
                if (Bytes.size() > static_cast<size_t>(INT32_MAX)) {
                    throw EVDBException::CreateFmt(VDBError::ConvertFailed,
                                                   "Parameter '%s' is too large", From.Name);
                }
                To->SetData(Bytes.data(), static_cast<int32_t>(Bytes.size()), btBlob, true);
                break;
            }
            default:
                To->SetAsVariant(From.Value());
                break;
        }
    }
}
