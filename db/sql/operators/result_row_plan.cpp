// A result row made in place from a list of byte moves worked out once a
// fill.
#include "db/sql/operators/result_row_plan.h"

#include <algorithm>
#include <cstring>

#include "db/components/datasets/direct_append_in_place.h"
#include "db/components/datasets/vdb_dataset.h"
#include "db/storage/table/cursor.h"
#include "db/storage/table/field_defs.h"

TResultRowPlan::TResultRowPlan(const std::vector<TField>& Fields, const TVDBCursor* Direct) {
    if (Fields.empty() || Direct == nullptr) return;
    const TVDBFieldDefs& Defs = Direct->TableFieldDefs;
    BitmapSize = NullBitmapSize(Defs.GetCount());
    const int32_t RecordSize = Direct->RecordDataSize;
    // One move for each result field: a result field no move writes would
    // keep whatever the store's room held.
    if (RecordSize < BitmapSize || static_cast<int32_t>(Fields.size()) != Defs.GetCount()) return;
    // Made once a statement, a key lookup's as well: one block each.
    Moves.reserve(Fields.size());
    Sources.reserve(Fields.size());
    for (const TField& Field : Fields) {
        const TVDBStoredFieldRef& From = *Field.Source;
        const int32_t To = Field.TargetTableFieldNo;
        if (!From.Stored || !From.LocalCursor || From.DataSet == nullptr ||
            From.TableFieldNo < 0 || To < 0 || To >= Defs.GetCount()) {
            return;
        }
        const TVDBFieldDef& Def = Defs.GetFieldDef(To);
        if (Def.AdvancedType != From.AdvancedType || Def.Size != From.Size ||
            Def.BufferSize != From.BufferSize || Def.BufferSize <= 0 ||
            Def.BufferOffset < BitmapSize || Def.BufferOffset + Def.BufferSize > RecordSize) {
            return;
        }
        // Fields of one source record reached the same way share its look.
        auto Same = [&](const TSource& S) {
            return S.DataSet == From.DataSet && *S.NullSides == From.NullSides;
        };
        auto Found = std::find_if(Sources.begin(), Sources.end(), Same);
        if (Found == Sources.end()) {
            Found = Sources.insert(Sources.end(), TSource{From.DataSet, &From.NullSides, nullptr});
            for (const auto& [Operator, Child] : From.NullSides) {
                if (Child == Operator->Left.get()) AddNullSideFlag(&Operator->LeftIsNull);
                if (Child == Operator->Right.get()) AddNullSideFlag(&Operator->RightIsNull);
            }
        }
        TMove& Move = Moves.emplace_back();
        // Sources holds room for every field: the place stays.
        Move.From = &Found->Buffer;
        Move.FromNullByte = From.TableFieldNo / 8;
        Move.FromNullMask = static_cast<uint8_t>(1u << (From.TableFieldNo % 8));
        Move.FromOffset = From.BufferOffset;
        Move.ToNullByte = To / 8;
        Move.ToNullKeep = static_cast<uint8_t>(~(1u << (To % 8)));
        if (static_cast<size_t>(Move.FromNullByte) >= NullRecord.size()) {
            NullRecord.resize(static_cast<size_t>(Move.FromNullByte) + 1, 0xFF);
        }
        Move.ToOffset = Def.BufferOffset;
        Move.Size = Def.BufferSize;
    }
    // In record order; the result fields' places never overlap, so two
    // moves that do went to one field, and another field is left unwritten.
    std::sort(Moves.begin(), Moves.end(),
              [](const TMove& A, const TMove& B) { return A.ToOffset < B.ToOffset; });
    int32_t At = BitmapSize;
    for (const TMove& Move : Moves) {
        if (Move.ToOffset < At) return;
        if (Move.ToOffset > At) Gaps.emplace_back(At, Move.ToOffset - At);
        At = Move.ToOffset + Move.Size;
    }
    if (At < RecordSize) Gaps.emplace_back(At, RecordSize - At);
    BitmapByOneStore = BitmapSize <= 8 && RecordSize >= 8;
    IsUsable = true;
}

void TResultRowPlan::AddNullSideFlag(const bool* Flag) {
    if (std::find(NullSideFlags.begin(), NullSideFlags.end(), Flag) == NullSideFlags.end()) {
        NullSideFlags.push_back(Flag);
    }
}

void TResultRowPlan::WriteRecord(const TResultRowPlan& Plan, unsigned char* Record) noexcept {
    // As a fresh record: every null bit set, the data zero; each field a
    // move finds a value for then clears its bit and takes its bytes.
    if (Plan.BitmapByOneStore) {
        std::memset(Record, 0xFF, 8);
    } else {
        std::memset(Record, 0xFF, static_cast<size_t>(Plan.BitmapSize));
    }
    for (const auto& [Offset, Count] : Plan.Gaps) {
        std::memset(Record + Offset, 0, static_cast<size_t>(Count));
    }
    for (const TMove& Move : Plan.Moves) {
        const uint8_t* From = *Move.From;
        uint8_t* To = Record + Move.ToOffset;
        if ((From[Move.FromNullByte] & Move.FromNullMask) != 0) {
            std::memset(To, 0, static_cast<size_t>(Move.Size));  // Null: the bit stays set
            continue;
        }
        Record[Move.ToNullByte] &= Move.ToNullKeep;
        CopyFieldBytes(To, From + Move.FromOffset, Move.Size);
    }
}

bool TResultRowPlan::WriteRow(TVDBDataSet& Table) {
    return Table.AppendDirectlyInPlace(
        [this](unsigned char* Record) noexcept { WriteRecord(*this, Record); });
}

bool TResultRowPlan::Append(TVDBDataSet& Table) {
    for (const bool* NullSide : NullSideFlags) {
        if (*NullSide) return false;
    }
    for (TSource& Source : Sources) {
        TVDBDataSet& DataSet = *Source.DataSet;
        if (DataSet.Bof() && DataSet.Eof()) {  // an empty source gives Null
            Source.Buffer = NullRecord.data();
            continue;
        }
        Source.Buffer = DataSet.CurrentRecordBuffer();
        if (Source.Buffer == nullptr) return false;
    }
    return WriteRow(Table);
}

bool TResultRowPlan::AppendFromOnlySource(TVDBDataSet& Table, const uint8_t* Record) {
    Sources.front().Buffer = Record;
    return WriteRow(Table);
}
