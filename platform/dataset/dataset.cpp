// TDataSet: open and close, state, events, field objects and field data.
// The buffer ring, navigation and editing are in dataset_ring.cpp, filters
// and search in dataset_search.cpp.
#include "platform/dataset/dataset.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/codepage/same_text_index.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/stream.h"
#include "platform/datetime/datetime.h"
#include "platform/scope/scope_exit.h"

const char* DataSetStateName(TDataSetState State) {
    static const char* const Names[] = {
        "dsInactive",   "dsBrowse",       "dsEdit",     "dsInsert",   "dsSetKey",
        "dsCalcFields", "dsFilter",       "dsNewValue", "dsOldValue", "dsCurValue",
        "dsBlockRead",  "dsInternalCalc", "dsOpening"};
    return Names[State];
}

bool IsEditState(TDataSetState State) {
    return State == dsEdit || State == dsInsert || State == dsSetKey;
}

bool IsTemporaryState(TDataSetState State) {
    switch (State) {
        case dsCalcFields:
        case dsFilter:
        case dsNewValue:
        case dsOldValue:
        case dsCurValue:
        case dsInternalCalc:
            return true;
        default:
            return false;
    }
}

TDataSet::TDataSet(TComponent* Owner) : TComponent(Owner) {}

TDataSet::~TDataSet() {
    // A concrete dataset closes itself in its destructor (the buffer hooks are
    // its own); here only the references others hold are cut.
    BeginDestroy();
    for (TDataSource* Source : std::vector<TDataSource*>(dataSources_)) Source->SetDataSet(nullptr);
    for (TField* Field : fields_.fields_) Field->dataSet_ = nullptr;
    fields_.fields_.clear();
    ownedFields_.clear();
}

void TDataSet::CheckActive() const {
    if (state_ == dsInactive)
        DatabaseError("Cannot perform this operation on a closed dataset", this);
}

void TDataSet::CheckInactive() const {
    if (state_ != dsInactive)
        DatabaseError("Cannot perform this operation on an open dataset", this);
}

void TDataSet::CheckNotInTemporaryState() const {
    // A handler of OnCalcFields or OnFilterRecord runs while the framework is
    // between two buffer moves; moving or editing from there would corrupt the ring.
    if (IsTemporaryState(state_))
        DatabaseError(
            std::string("Cannot perform this operation in state ") + DataSetStateName(state_),
            this);
}

void TDataSet::CheckCanModify() {
    if (!CanModify()) DatabaseError("Cannot modify a read-only dataset", this);
}

// ------------------------------------------------------------------ open/close

void TDataSet::SetActive(bool Value) {
    if (Value == Active()) return;
    if (Value) {
        Fire(BeforeOpen);
        {
            TScopeFail CloseAgain([this] { CloseAfterOpenFailure(); });
            state_ = dsOpening;
            defaultFields_ = fields_.Count() == 0;
            OpenCursor();
            UpdateBufferCount();
            state_ = dsBrowse;
            ClearBuffers();
            InternalFirst();
            GetNextRecords();
            bof_ = true;
            eof_ = recordCount_ == 0;
            modified_ = false;
        }
        NotifyDataSources(deUpdateState, nullptr);
        Fire(AfterOpen);
        if (!IsEmpty()) DoAfterScroll();
    } else {
        CheckNotInTemporaryState();
        if (!Destroying()) Fire(BeforeClose);
        SetState(dsInactive);
        CloseCursor();
        if (!Destroying()) Fire(AfterClose);
    }
}

void TDataSet::CloseAfterOpenFailure() {
    state_ = dsInactive;
    try {
        CloseCursor();
    } catch (...) {
        // The open failure is the one worth reporting.
    }
}

void TDataSet::OpenCursor() {
    InternalOpen();
}

void TDataSet::CloseCursor() {
    SetBufListSize(0);
    if (IsCursorOpen()) InternalClose();
    BindFields(false);
    if (defaultFields_) DestroyFields();
    ClearBuffers();
}

void TDataSet::SetState(TDataSetState State) {
    if (State == state_) return;
    state_ = State;
    modified_ = false;
    DataEvent(deUpdateState);
}

TDataSetState TDataSet::SetTempState(TDataSetState State) {
    TDataSetState Old = state_;
    state_ = State;
    return Old;
}

void TDataSet::RestoreState(TDataSetState State) {
    state_ = State;
}

TDataSet::TBufferView::TBufferView(TDataSet& dataSet, TRecordBuffer Buffer, TDataSetState State)
    : dataSet_(dataSet), savedCalcBuffer_(dataSet.calcBuffer_) {
    dataSet_.calcBuffer_ = Buffer;
    savedState_ = dataSet_.SetTempState(State);
}

TDataSet::TBufferView::~TBufferView() {
    dataSet_.RestoreState(savedState_);
    dataSet_.calcBuffer_ = savedCalcBuffer_;
}

bool TDataSet::ReadRecordAt(int RecNo, TRecordBuffer Buffer) {
    if (!IsCursorOpen() || state_ == dsInactive || IsTemporaryState(state_) || RecNo < 1)
        return false;
    int count = RecordCount();
    if (count > 0 && RecNo > count) return false;
    // Pick the nearest known place: the row read last, the start or the end.
    int From = readAtRecNo_;
    int Distance = From > 0 ? std::abs(RecNo - From) : RecNo;
    if (From <= 0 || RecNo < Distance) {
        InternalFirst();
        From = 0;
        Distance = RecNo;
    }
    if (count > 0 && count + 1 - RecNo < Distance) {
        InternalLast();
        From = count + 1;
    }
    TGetResult Result = grOK;
    if (From == RecNo) Result = GetRecord(Buffer, gmCurrent, false);
    for (; From < RecNo && Result == grOK; ++From) Result = GetRecord(Buffer, gmNext, false);
    for (; From > RecNo && Result == grOK; --From) Result = GetRecord(Buffer, gmPrior, false);
    // The framework finds its own place again from the buffers' bookmarks.
    CursorPosChanged();
    if (Result != grOK) return false;
    readAtRecNo_ = RecNo;
    return true;
}

void TDataSet::InternalHandleException() {
    HandleApplicationException(std::current_exception());
}

// ------------------------------------------------------------------ events

void TDataSet::DataEvent(TDataEvent Event, const void* Info) {
    switch (Event) {
        case deFieldChange: {
            auto* Field = static_cast<TField*>(const_cast<void*>(Info));
            if (Field->FieldKind() == fkData || Field->FieldKind() == fkInternalCalc)
                modified_ = true;
            if (state_ != dsSetKey && !IsTemporaryState(state_)) {
                if (calcFieldsSize_ > 0 && AutoCalcFields && !Field->IsCalcOrLookup() &&
                    ActiveBuffer() != nullptr)
                    CalculateFields(ActiveBuffer());
                Field->Change();
            }
            break;
        }
        case dePropertyChange:
            fieldDefs_.Updated = false;
            break;
        default:
            break;
    }
    // Nothing leaves a temporary state: the buffer shown there is on loan.
    if (IsTemporaryState(state_)) return;
    bool Always = Event == deCheckBrowseMode || Event == deUpdateRecord ||
                  (Event == deUpdateState && state_ == dsInactive);
    if (disableCount_ == 0 || Always) {
        NotifyDataSources(Event, Info);
    } else if (Event != deUpdateState) {
        eventPending_ = true;
    }
}

void TDataSet::NotifyDataSources(TDataEvent Event, const void* Info) {
    // Every step of a walk sends two events; a dataset nobody shows has no
    // list to copy.
    if (dataSources_.empty()) return;
    for (TDataSource* Source : std::vector<TDataSource*>(dataSources_))
        if (std::find(dataSources_.begin(), dataSources_.end(), Source) != dataSources_.end())
            Source->DataEvent(Event, Info);
}

void TDataSet::DisableControls() {
    if (disableCount_++ == 0) {
        stateWhenDisabled_ = state_;
        eventPending_ = false;
    }
}

void TDataSet::EnableControls() {
    if (disableCount_ == 0 || --disableCount_ != 0) return;
    if (stateWhenDisabled_ != state_) NotifyDataSources(deUpdateState, nullptr);
    if (state_ != dsInactive && eventPending_) NotifyDataSources(deDataSetChange, nullptr);
    eventPending_ = false;
}

void TDataSet::AddDataSource(TDataSource* Source) {
    dataSources_.push_back(Source);
    UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* Source) {
    dataSources_.erase(std::remove(dataSources_.begin(), dataSources_.end(), Source),
                       dataSources_.end());
    if (!Destroying()) UpdateBufferCount();
}

bool TDataSet::IsLinkedTo(const TDataSource* Source) const {
    // Walk the master chain from `source`; a chain that reaches this dataset is a circle.
    int Guard = 0;
    for (const TDataSource* S = Source; S != nullptr && Guard < 1000; ++Guard) {
        const TDataSet* Ds = S->DataSet();
        if (Ds == nullptr) return false;
        if (Ds == this) return true;
        S = Ds->GetDataSource();
    }
    return false;
}

void TDataSet::UpdateBufferCount() {
    if (!IsCursorOpen()) return;
    int count = 1;
    for (TDataSource* Source : dataSources_)
        for (TDataLink* Link : Source->links_) count = std::max(count, Link->BufferCount());
    if (count == bufferCount_) return;
    SetBufListSize(count);
    if (state_ == dsBrowse && recordCount_ > 0) {
        GetNextRecords();
        DataEvent(deDataSetChange);
    }
}

// ------------------------------------------------------------------ fields

TField* TDataSet::FieldByName(const std::string& name) const {
    TField* Field = FindField(name);
    if (Field == nullptr) DatabaseError("Field '" + name + "' not found", this);
    return Field;
}

std::vector<TField*> TDataSet::GetFieldList(const std::string& Names) const {
    std::vector<TField*> List;
    for (const std::string& name : SplitFieldNames(Names)) List.push_back(FieldByName(name));
    return List;
}

TVariant TDataSet::FieldValues(const std::string& Names) {
    std::vector<TField*> List = GetFieldList(Names);
    if (List.size() == 1) return List[0]->AsVariant();
    std::vector<TVariant> Values;
    for (TField* F : List) Values.push_back(F->AsVariant());
    return TVariant(std::move(Values));
}

void TDataSet::UpdateFieldDefs() {
    if (fieldDefs_.Updated) return;
    InitFieldDefs();
    fieldDefs_.Updated = true;
}

void TDataSet::AddField(TField* Field) {
    if (Field->FieldName().empty()) DatabaseError("Field name missing", this);
    if (FindField(Field->FieldName()) != nullptr)
        DatabaseError("Duplicate field name '" + Field->FieldName() + "'", this);
    AppendField(Field);
}

void TDataSet::AppendField(TField* Field) {
    fields_.fields_.push_back(Field);
    Field->dataSet_ = this;
    FieldListChanged();
}

void TDataSet::RemoveField(TField* Field) {
    auto& List = fields_.fields_;
    List.erase(std::remove(List.begin(), List.end(), Field), List.end());
    Field->dataSet_ = nullptr;
    if (!Destroying()) FieldListChanged();
}

void TDataSet::FieldListChanged() {
    // Only a data source hears of a new field list, or the pending event of
    // disabled controls (no override of DataEvent heeds this one): a
    // dataset nobody shows (a statement's tables, made and freed with their
    // fields every time) raises none for each field made and each freed.
    if (Destroying() || (dataSources_.empty() && disableCount_ == 0)) return;
    DataEvent(deFieldListChange);
}

void TDataSet::CreateFields() {
    // Both lists take every field at once: grown one field at a time they
    // were allocated and copied three times over for a table of four.
    fields_.fields_.reserve(fields_.fields_.size() + static_cast<size_t>(fieldDefs_.Count()));
    ownedFields_.reserve(ownedFields_.size() + static_cast<size_t>(fieldDefs_.Count()));
    // The names of the fields there are, and of each one made: a result of
    // thousands of fields looks every name up once, not in a pass.
    TSameTextIndex Names;
    Names.Reserve(fields_.fields_.capacity());
    for (int I = 0; I < fields_.Count(); ++I) Names.Add(fields_[I]->FieldName(), I);
    for (int I = 0; I < fieldDefs_.Count(); ++I) {
        const TFieldDef& Def = fieldDefs_[I];
        if (!Names.Add(Def.Name, fields_.Count())) continue;
        std::unique_ptr<TField> Field = CreateFieldForType(Def.DataType);
        if (Field == nullptr)
            DatabaseError(std::string("Field type ") + FieldTypeName(Def.DataType) + " of field '" +
                              Def.Name + "' is not supported",
                          this);
        Field->fieldName_ = Def.Name;
        if (Def.Size > 0 || Field->DataType() == ftString) Field->size_ = Def.Size;
        Field->Required = Def.Required;
        Field->ReadOnly = Def.ReadOnly;
        // The name was looked for above: only an empty one is left to refuse.
        if (Def.Name.empty()) DatabaseError("Field name missing", this);
        AppendField(Field.get());
        ownedFields_.push_back(std::move(Field));
    }
}

void TDataSet::DestroyFields() {
    // Nobody hears of the list while it shrinks (no data source, no disabled
    // controls): the fields go in one pass over the list, not one pass for
    // each (a result of thousands of fields is closed with every query).
    if (Destroying() || (dataSources_.empty() && disableCount_ == 0)) {
        auto& List = fields_.fields_;
        const bool OnlyOwned =
            List.size() == ownedFields_.size() &&
            std::equal(List.begin(), List.end(), ownedFields_.begin(),
                       [](const TField* Listed, const auto& Owned) { return Listed == Owned.get(); });
        if (OnlyOwned) {
            // The usual list, every field made by the opening in its order:
            // nothing to look up, and no set of them to build and free.
            List.clear();
        } else {
            std::vector<const TField*> Owned;
            Owned.reserve(ownedFields_.size());
            for (const auto& Field : ownedFields_) Owned.push_back(Field.get());
            std::sort(Owned.begin(), Owned.end(), std::less<const TField*>());
            List.erase(std::remove_if(List.begin(), List.end(),
                                      [&](const TField* Field) {
                                          return std::binary_search(Owned.begin(), Owned.end(), Field,
                                                                    std::less<const TField*>());
                                      }),
                       List.end());
        }
        for (auto& Field : ownedFields_) Field->dataSet_ = nullptr;
    } else {
        for (auto& Field : ownedFields_) RemoveField(Field.get());
    }
    ownedFields_.clear();
}

namespace {

// Whether each field stands at its definition's position under its name,
// as the fields an opening made from the definitions do. The field names
// differ from each other, so then no definition before a field's own
// carries its name, and the position is what a search by name would find.
bool FieldsInDefinitionOrder(const TFields& Fields, const TFieldDefs& Defs) {
    if (Fields.Count() != Defs.Count()) return false;
    for (int I = 0; I < Fields.Count(); ++I) {
        const TField* Field = Fields[I];
        if (Field->IsCalcOrLookup() || !SameText(Field->FieldName(), Defs[I].Name)) return false;
    }
    return true;
}

}  // namespace

void TDataSet::BindFields(bool Binding) {
    calcFieldsSize_ = 0;
    if (!Binding) {
        for (TField* Field : fields_) Field->fieldNo_ = 0;
        return;
    }
    int CalcNo = 0;
    // Each field finds its definition by name: an index of the names, built
    // once, where a pass over the definitions for every field costs a
    // result of thousands of fields millions of comparisons. Fields in the
    // definitions' order need neither.
    const bool InOrder = FieldsInDefinitionOrder(fields_, fieldDefs_);
    TSameTextIndex DefNames;
    if (!InOrder) {
        DefNames.Reserve(static_cast<size_t>(fieldDefs_.Count()));
        for (int I = 0; I < fieldDefs_.Count(); ++I) DefNames.Add(fieldDefs_[I].Name, I);
    }
    int Position = -1;
    for (TField* Field : fields_) {
        ++Position;
        if (Field->IsCalcOrLookup()) {
            Field->fieldNo_ = -(++CalcNo);
            if (Field->IsBlob())
                DatabaseError("Calculated field '" + Field->FieldName() + "' cannot be a BLOB",
                              this);
            Field->offset_ = calcFieldsSize_;
            calcFieldsSize_ += 1 + Field->DataSize();
            continue;
        }
        const int DefNo = InOrder ? Position : DefNames.Find(Field->FieldName());
        if (DefNo < 0) DatabaseError("Field '" + Field->FieldName() + "' not found", this);
        const TFieldDef* Def = &fieldDefs_[DefNo];
        bool Compatible = Def->DataType == Field->DataType() ||
                          (Def->DataType == ftFixedChar && Field->DataType() == ftString) ||
                          (Def->DataType == ftTimeStamp && Field->DataType() == ftDateTime);
        if (!Compatible)
            DatabaseError("Type mismatch for field '" + Field->FieldName() +
                              "', expecting: " + FieldTypeName(Field->DataType()) +
                              " actual: " + FieldTypeName(Def->DataType),
                          this);
        Field->fieldNo_ = Def->FieldNo;
        if (Def->Size > 0) Field->size_ = Def->Size;
    }
}

bool TDataSet::ReadCalcField(const std::uint8_t* CalcArea, TField* Field, void* Dest) const {
    const std::uint8_t* Slot = CalcArea + Field->Offset();
    if (Slot[0] == 0) return false;
    if (Dest != nullptr) std::memcpy(Dest, Slot + 1, static_cast<std::size_t>(Field->DataSize()));
    return true;
}

void TDataSet::WriteCalcField(std::uint8_t* CalcArea, TField* Field, const void* Source) const {
    std::uint8_t* Slot = CalcArea + Field->Offset();
    Slot[0] = Source != nullptr ? 1 : 0;
    if (Source != nullptr)
        std::memcpy(Slot + 1, Source, static_cast<std::size_t>(Field->DataSize()));
    else
        std::memset(Slot + 1, 0, static_cast<std::size_t>(Field->DataSize()));
}

TRecordBuffer TDataSet::GetActiveRecordBuffer() {
    switch (state_) {
        case dsBrowse:
            return IsEmpty() ? nullptr : ActiveBuffer();
        case dsEdit:
        case dsInsert:
        case dsNewValue:
            return ActiveBuffer();
        case dsCalcFields:
        case dsInternalCalc:
            return calcBuffer_;
        case dsFilter:
            return filterBuffer_;
        default:
            return nullptr;
    }
}

namespace {

bool HasExternalForm(TFieldType Type) {
    return Type == ftDate || Type == ftTime || Type == ftDateTime || Type == ftTimeStamp;
}

}  // namespace

bool TDataSet::ReadFieldData(TField* Field, void* Buffer, bool NativeFormat) {
    if (NativeFormat || !HasExternalForm(Field->DataType())) return GetFieldData(Field, Buffer);
    std::uint8_t Native[8] = {};
    bool Present = GetFieldData(Field, Buffer != nullptr ? Native : nullptr);
    if (Present && Buffer != nullptr) DataConvert(Field, Native, Buffer, false);
    return Present;
}

void TDataSet::WriteFieldData(TField* Field, const void* Buffer, bool NativeFormat) {
    switch (state_) {
        case dsEdit:
        case dsInsert:
        case dsSetKey:
        case dsCalcFields:
        case dsFilter:
        case dsNewValue:
        case dsInternalCalc:
            break;
        default:
            DatabaseError("Dataset not in edit or insert mode", this);
    }
    if (state_ == dsEdit || state_ == dsInsert) {
        if (Field->IsCalcOrLookup() || Field->ReadOnly)
            DatabaseError("Field '" + Field->DisplayName() + "' cannot be modified", this);
    }
    if (Buffer == nullptr || NativeFormat || !HasExternalForm(Field->DataType())) {
        SetFieldData(Field, Buffer);
        return;
    }
    std::uint8_t Native[8] = {};
    DataConvert(Field, Buffer, Native, true);
    SetFieldData(Field, Native);
}

void TDataSet::DataConvert(TField* Field, const void* Source, void* Dest, bool ToNative) {
    constexpr double MsPerDay = MSecsPerDay;
    constexpr std::int64_t DateDelta = 693594;  // days from 0001-01-01 (day 1) to 1899-12-30
    switch (Field->DataType()) {
        case ftDate:
        case ftTime:
        case ftDateTime:
        case ftTimeStamp:
            break;
        default:
            std::memcpy(Dest, Source, static_cast<std::size_t>(Field->DataSize()));
            return;
    }
    if (ToNative) {
        double Dt;
        std::memcpy(&Dt, Source, sizeof Dt);
        // Days and the time of day apart, so that dates before 1899 keep their
        // time counting forwards from midnight.
        std::int64_t Day = Trunc(Dt) + DateDelta;
        std::int64_t Ms = Round(std::abs(Dt - static_cast<double>(Trunc(Dt))) * MsPerDay);
        if (Ms >= MSecsPerDay) Ms = MSecsPerDay - 1;
        if (Field->DataType() == ftDate) {
            auto V = static_cast<std::int32_t>(Day);
            std::memcpy(Dest, &V, sizeof V);
        } else if (Field->DataType() == ftTime) {
            auto V = static_cast<std::int32_t>(Ms);
            std::memcpy(Dest, &V, sizeof V);
        } else {
            double V = static_cast<double>(Day) * MsPerDay + static_cast<double>(Ms);
            std::memcpy(Dest, &V, sizeof V);
        }
        return;
    }
    double Dt = 0;
    if (Field->DataType() == ftDate) {
        std::int32_t V;
        std::memcpy(&V, Source, sizeof V);
        Dt = static_cast<double>(V - DateDelta);
    } else if (Field->DataType() == ftTime) {
        std::int32_t V;
        std::memcpy(&V, Source, sizeof V);
        Dt = static_cast<double>(V) / MsPerDay;
    } else {
        double V;
        std::memcpy(&V, Source, sizeof V);
        double Days = std::floor(V / MsPerDay);
        double Time = (V - Days * MsPerDay) / MsPerDay;
        double Date = Days - static_cast<double>(DateDelta);
        Dt = Date < 0 ? Date - Time : Date + Time;
    }
    std::memcpy(Dest, &Dt, sizeof Dt);
}

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField* Field, TBlobStreamMode) {
    DatabaseError("BLOB field '" + Field->FieldName() + "' has no stream in this dataset", this);
}

// ------------------------------------------------------------------ calculated fields

void TDataSet::GetCalcFields(TRecordBuffer Buffer) {
    if (calcFieldsSize_ > 0) CalculateFields(Buffer);
}

void TDataSet::CalculateFields(TRecordBuffer Buffer) {
    TBufferView View(*this, Buffer, dsCalcFields);
    ClearCalcFields(Buffer);
    for (TField* Field : fields_) {
        if (Field->FieldKind() != fkLookup || Field->LookupDataSet == nullptr ||
            !Field->LookupDataSet->Active())
            continue;
        std::vector<TField*> Keys = GetFieldList(Field->KeyFields);
        std::vector<TVariant> Values;
        bool AnyNull = false;
        for (TField* Key : Keys) {
            Values.push_back(Key->AsVariant());
            AnyNull = AnyNull || Values.back().IsNull();
        }
        if (AnyNull || Keys.empty()) continue;
        TVariant Value = Field->LookupDataSet->Lookup(
            Field->LookupKeyFields, Values.size() == 1 ? Values[0] : TVariant(Values),
            Field->LookupResultField);
        if (!Value.IsNull()) Field->SetAsVariant(Value);
    }
    Fire(OnCalcFields);
}
