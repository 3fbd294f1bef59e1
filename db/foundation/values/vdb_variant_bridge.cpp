// The typed value and the dataset layer's loosely typed TVariant.
//
// The dataset layer's value knows Null, booleans, 64-bit integers, floats,
// date-times, CP1252 strings and arrays; the mapping keeps the engine types
// apart where TVariant does (a date stays a date) and widens where it has
// one kind for several (every integer type is an integer).
#include "db/foundation/errors/exception.h"
#include "db/foundation/values/data_types.h"
#include "db/foundation/values/vdb_variant.h"
#include "platform/codepage/codepage.h"
#include "platform/variant/variant.h"

namespace {
// The number the platform gave a variant array (varArray | varVariant).
constexpr int VariantArrayTypeNumber = 0x200C;
}  // namespace

void TVDBVariant::SetAsVariant(const TVariant& Value) {
    switch (Value.GetKind()) {
        case TVariant::vkNull:
            SetNull();
            break;
        case TVariant::vkBoolean:
            SetAsBoolean(Value.AsBoolean());
            break;
        case TVariant::vkInteger: {
            const int64_t V = Value.AsInteger();
            if (V >= INT32_MIN && V <= INT32_MAX) {
                SetAsInteger(static_cast<int32_t>(V));
            } else {
                SetAsLargeInt(V);
            }
            break;
        }
        case TVariant::vkFloat:
            SetAsDouble(Value.AsFloat());
            break;
        case TVariant::vkDateTime:
            SetAsDateTime(Value.AsFloat());
            break;
        case TVariant::vkString:
            SetAsString(Value.AsString());
            break;
        default:
            throw EVDBException::CreateFmt(VDBError::VariantUnsupportedSetVariant,
                                           "Unsupported Variant Type %s",
                                           std::to_string(VariantArrayTypeNumber));
    }
}

TVariant TVDBVariant::GetAsVariant() const {
    if (IsNull()) return TVariant();
    switch (DataType) {
        case btChar:
        case btString:
        case btBlob:
            return TVariant(GetAsString());
        case btWideChar:
        case btWideString:
            return TVariant(Utf16ToCp1252(GetAsWideString()));
        case btShortInt:
        case btSmallInt:
        case btInteger:
        case btLargeInt:
        case btByte:
        case btWord:
            return TVariant(GetAsLargeInt());
        case btCardinal:
            return TVariant(static_cast<int64_t>(GetAsCardinal()));
        case btSingle:
        case btFloat:
        case btExtended:
        case btCurrency:
            return TVariant(GetAsDouble());
        case btDate:
            return TVariant::DateTime(GetAsDate());
        case btTime:
            return TVariant::DateTime(GetAsTime());
        case btDateTime:
            return TVariant::DateTime(GetAsDateTime());
        case btLogical:
            return TVariant(GetAsBoolean());
        default:
            throw EVDBException::CreateFmt(VDBError::VariantUnsupportedGetVariant,
                                           "Unsupported Variant Type %s", BaseTypeToName(DataType));
    }
}
