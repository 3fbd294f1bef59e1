// The places of a cursor's fields, worked out from its two field lists.
#include "db/components/datasets/field_read_plan.h"

#include "db/foundation/values/data_types.h"

namespace {

TVDBFieldReadPlace PlaceOf(const TVDBFieldDef& Def, int32_t TableFieldNo) {
    TVDBFieldReadPlace Place;
    // The default place has Size 0, which Find answers with nullptr, sending the caller to the
    // general read.
    if (Def.IsBlob() || Def.BufferSize <= 0) return Place;
    Place.Offset = Def.BufferOffset;
    Place.Size = Def.BufferSize;
    // The Null bit goes by the table field's number: field 10 has byte 1 and mask 4.
    Place.NullByte = TableFieldNo / 8;
    Place.NullMask = static_cast<uint8_t>(1u << (TableFieldNo % 8));
    Place.BaseType = Def.BaseType;
    return Place;
}

}  // namespace

void TVDBFieldReadPlan::Make(TVDBCursor& Cursor) {
    TVDBFieldDefs& Table = Cursor.TableFieldDefs;
    TVDBFieldDefs& Visible = Cursor.FieldDefs;
    // Answers nothing while it is made: a failure half-way leaves it so.
    VisibleStamp = NoList;
    TableStamp = NoList;
    VisibleCount = 0;
    TableCount = 0;
    const auto Tables = static_cast<size_t>(Table.GetCount());
    const auto Visibles = static_cast<size_t>(Visible.GetCount());
    Places.assign(Visibles + Tables, TVDBFieldReadPlace());
    // Table fields come first because the visible entries are copied from them.
    for (size_t I = 0; I < Tables; ++I) {
        Places[Visibles + I] =
            PlaceOf(Table.GetFieldDef(static_cast<int32_t>(I)), static_cast<int32_t>(I));
    }
    for (size_t I = 0; I < Visibles; ++I) {
        const int32_t Shown = Visible.GetFieldDef(static_cast<int32_t>(I)).FieldNo;
        // A number outside the table's list leaves the visible field without a place.
        if (Shown >= 0 && static_cast<size_t>(Shown) < Tables) {
            Places[I] = Places[Visibles + static_cast<size_t>(Shown)];
        }
    }
    VisibleCount = static_cast<uint32_t>(Visibles);
    TableCount = static_cast<uint32_t>(Tables);
    // Stamps are taken last, once every place and both counts are set, so a matching stamp means a
    // complete plan.
    VisibleStamp = Visible.TakeStamp();
    TableStamp = Table.TakeStamp();
}
