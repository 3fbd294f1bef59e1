// What the table component tells a provider: its name, its indexes, the
// order and the key of its records, and the range its parameters give.
#include "db/components/datasets/vdb_table.h"
#include "db/foundation/errors/engine_log.h"
#include "platform/dataset/field.h"
#include "platform/scope/scope_exit.h"

namespace {

bool IsUniqueIndex(const TIndexDef& Index) {
    return (Index.Options & (ixPrimary | ixUnique)) != 0;
}

}  // namespace

void TVDBTable::PSSetCommandText(const std::string& Value) {
    if (!Value.empty()) SetTableName(Value);
}

std::vector<TIndexDef> TVDBTable::PSGetIndexDefs(TIndexOptions IndexTypes) {
    UpdateIndexDefs();
    std::vector<TIndexDef> Result;
    for (int I = 0; I < IndexDefs().Count(); ++I) {
        const TIndexDef& Index = IndexDefs()[I];
        if (IndexTypes == 0 || (Index.Options & IndexTypes) != 0) Result.push_back(Index);
    }
    return Result;
}

std::unique_ptr<TIndexDef> TVDBTable::PSGetDefaultOrder() {
    const auto FieldsExist = [this](const TIndexDef& Index) {
        for (const std::string& Name : SplitFieldNames(Index.Fields)) {
            if (FindField(Name) == nullptr) return false;
        }
        return true;
    };
    const TIndexDef* Found = nullptr;
    try {
        UpdateIndexDefs();
        if (!GetIndexName().empty()) {
            Found = IndexDefs().Find(GetIndexName());
        } else if (!GetIndexFieldNames().empty()) {
            Found = IndexDefs().GetIndexForFields(GetIndexFieldNames());
        }
        if (Found != nullptr && !FieldsExist(*Found)) Found = nullptr;
        for (int I = 0; Found == nullptr && I < IndexDefs().Count(); ++I) {
            const TIndexDef& Index = IndexDefs()[I];
            if ((Index.Options & ixPrimary) != 0 && FieldsExist(Index)) Found = &Index;
        }
        for (int I = 0; Found == nullptr && I < IndexDefs().Count(); ++I) {
            const TIndexDef& Index = IndexDefs()[I];
            if ((Index.Options & ixUnique) != 0 && FieldsExist(Index)) Found = &Index;
        }
    } catch (...) {
        Found = nullptr;
    }
    return Found != nullptr ? std::make_unique<TIndexDef>(*Found) : nullptr;
}

// The dataset framework marks no field as a key field, so the answer comes
// from the indexes.
std::string TVDBTable::PSGetKeyFields() {
    if (!GetExists()) return std::string();
    UpdateIndexDefs();
    const bool NoFields = FieldCount() == 0;
    for (int I = 0; I < IndexDefs().Count(); ++I) {
        const TIndexDef& Index = IndexDefs()[I];
        if (!IsUniqueIndex(Index)) continue;
        bool Usable = true;
        for (const std::string& Name : SplitFieldNames(Index.Fields)) {
            if (!NoFields && FindField(Name) == nullptr) Usable = false;
        }
        if (Usable) return Index.Fields;
    }
    std::string All;
    if (NoFields) {
        UpdateFieldDefs();
        for (int I = 0; I < FieldDefs().Count(); ++I) {
            All += (I > 0 ? ";" : "") + FieldDefs()[I].Name;
        }
        return All;
    }
    for (int I = 0; I < FieldCount(); ++I) {
        All += (I > 0 ? ";" : "") + Fields()[I]->FieldName();
    }
    return All;
}

// Reopening drops every range, so the reset comes before the parameters'
// range is applied: the other way round the range would be lost at once.
void TVDBTable::PSSetParams(const TParams& Params) {
    if (Params.Count() == 0) {
        if (Active()) CancelRange();
        PSReset();
        return;
    }
    PSReset();
    Open();
    const auto AssignParams = [this, &Params] {
        for (int I = 0; I < Params.Count(); ++I) {
            const TParam& Param = Params[I];
            TField* Field = Param.Name.empty() ? GetIndexField(I) : FieldByName(Param.Name);
            Field->SetAsVariant(Param.Value());
        }
    };
    SetRangeStart();
    {
        TScopeFail Drop([this] { LogIfRaises([this] { Cancel(); }); });
        AssignParams();
        SetRangeEnd();
        AssignParams();
        Post();
    }
    // Fewer parameters than key fields search on the leading ones: the rest
    // must not bound the range as nulls.
    SetKeyFieldCount(kiRangeStart, Params.Count());
    SetKeyFieldCount(kiRangeEnd, Params.Count());
    ApplyRange();
}
