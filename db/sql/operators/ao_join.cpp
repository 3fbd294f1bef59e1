// The join operator: its keys and links, and the merge that steps through
// the pairs one row at a time while the join fills its result table.
#include "db/sql/operators/ao_join.h"

#include <algorithm>
#include <utility>

#include "db/foundation/errors/exception.h"
#include "db/foundation/streams/endian.h"
#include "db/foundation/values/data_types.h"
#include "db/sql/operators/relational_errors.h"
#include "db/sql/operators/row_values.h"
#include "db/storage/databases/result_budget.h"
#include "platform/scope/scope_exit.h"

TVDBAOJoin::TVDBAOJoin(std::unique_ptr<TVDBAOBase> LeftChild,
                       std::unique_ptr<TVDBSQLExpression> Condition,
                       const TVDBFields* RightKeyList, const TVDBFields* LeftKeyList, bool Natural,
                       uint8_t Type, std::unique_ptr<TVDBAOBase> RightChild)
    : TVDBAOBase(std::move(LeftChild), std::move(RightChild), std::string(), std::string()) {
    const int32_t LeftCount = LeftKeyList != nullptr ? LeftKeyList->Count() : 0;
    const int32_t RightCount = RightKeyList != nullptr ? RightKeyList->Count() : 0;
    if (Type == VDBJoinType::Inner && !Condition && !Natural && LeftCount + RightCount == 0) {
        Type = VDBJoinType::Cross;
    }
    JoinType = Type;
    JoinCondition = std::move(Condition);
    IsInner = Type == VDBJoinType::Inner;
    IsCross = Type == VDBJoinType::Cross;
    IsOuter = Type >= VDBJoinType::LeftOuter && Type <= VDBJoinType::FullOuter;
    if (!IsCross && !Natural && LeftCount != RightCount) {
        throw EVDBException::CreateFmt(VDBError::AOJoinKeyListsLength,
                                       VDBAOMsg::DifferentListsLength, LeftCount, RightCount);
    }
    for (TVDBAOBase* Child : {Left.get(), Right.get()}) {
        for (int32_t I = 0; I < Child->FieldCount(); ++I) {
            const TVDBFieldLink& Source = Child->Fields[static_cast<size_t>(I)];
            TVDBFieldLink Link;
            Link.SourceOperator = Child;
            Link.SourceFieldNo = I;
            Link.Name = Source.Name;
            Link.DataType = Source.DataType;
            Link.Size = Source.Size;
            Link.Hidden = Source.Hidden;
            Link.BlobCompressionAlgorithm = Source.BlobCompressionAlgorithm;
            Link.BlobCompressionMode = Source.BlobCompressionMode;
            Link.BlobBlockSize = Source.BlobBlockSize;
            Fields.push_back(std::move(Link));
        }
    }
    if (Natural) {
        const int32_t LeftFields = Left->FieldCount();
        for (int32_t I = 0; I < LeftFields; ++I) {
            for (int32_t J = LeftFields; J < FieldCount(); ++J) {
                TVDBFieldLink& A = Fields[static_cast<size_t>(I)];
                TVDBFieldLink& B = Fields[static_cast<size_t>(J)];
                if (!SameName(A.Name, B.Name)) continue;
                LeftKeyFields.push_back(I);
                RightKeyFields.push_back(J);
                A.Hidden = false;
                B.Hidden = false;
                Left->FindField(A.Name, std::string(), false, false, nullptr, true);
                Right->FindField(B.Name, std::string(), false, false, nullptr, true);
            }
        }
    } else if (!IsCross) {
        ResolveKeys(LeftKeyList, LeftKeyFields, VDBError::AOJoinLeftKeyField);
        ResolveKeys(RightKeyList, RightKeyFields, VDBError::AOJoinRightKeyField);
    }
    if (!IsCross) PairKeys();
    HasKeys = !LeftKeyFields.empty();
    BuildFieldList();
    Materialized = false;
}

void TVDBAOJoin::ArrangeFields(const std::vector<int32_t>& Order,
                               const std::vector<std::string>& Names) {
    std::vector<TVDBFieldLink> Arranged;
    Arranged.reserve(Order.size());
    std::vector<int32_t> PlaceOf(Fields.size(), -1);
    for (size_t K = 0; K < Order.size(); ++K) {
        PlaceOf[static_cast<size_t>(Order[K])] = static_cast<int32_t>(K);
        Arranged.push_back(std::move(Fields[static_cast<size_t>(Order[K])]));
        Arranged.back().Name = Names[K];
    }
    Fields = std::move(Arranged);
    for (int32_t& No : LeftKeyFields) No = PlaceOf[static_cast<size_t>(No)];
    for (int32_t& No : RightKeyFields) No = PlaceOf[static_cast<size_t>(No)];
}

void TVDBAOJoin::ResolveKeys(const TVDBFields* KeyList, std::vector<int32_t>& Keys, int32_t Code) {
    if (KeyList == nullptr) return;
    for (int32_t I = 0; I < KeyList->Count(); ++I) {
        const TVDBSelectListItem& Item = KeyList->Items[static_cast<size_t>(I)];
        std::vector<int32_t> Found;
        const int32_t Matches = FindField(Item.FieldName, Item.TableName, false, false, &Found, true);
        if (Matches != 1 || Found.size() != 1) {
            throw EVDBException::CreateFmt(Code,
                                           "Invalid field for join operation. Table name = '%s', "
                                           "FieldName = '%s', i = %d, FieldExists = %d",
                                           Item.TableName, Item.FieldName, I, Matches);
        }
        Keys.push_back(Found[0]);
    }
}

TVDBAOBase& TVDBAOJoin::ChildOf(const TVDBFieldLink& Link) {
    return Link.SourceOperator == Left.get() ? *Left : *Right;
}

void TVDBAOJoin::PairKeys() {
    if (LeftKeyFields.size() != RightKeyFields.size()) {
        throw EVDBException::CreateFmt(VDBError::AOJoinRightKeyField,
                                       VDBAOMsg::DifferentListsLength,
                                       static_cast<int32_t>(LeftKeyFields.size()),
                                       static_cast<int32_t>(RightKeyFields.size()));
    }
    std::string LeftNames, RightNames;
    for (size_t I = 0; I < LeftKeyFields.size(); ++I) {
        const TVDBFieldLink& A = Fields[static_cast<size_t>(LeftKeyFields[I])];
        const TVDBFieldLink& B = Fields[static_cast<size_t>(RightKeyFields[I])];
        if (A.SourceOperator == B.SourceOperator) {
            throw EVDBException::CreateFmt(
                VDBError::AOJoinKeysSameTable,
                "Both join fields are from the same table. Field1 = '%s', Field2 = '%s', "
                "No1 = %d, No2 = %d.",
                A.Name, B.Name, LeftKeyFields[I], RightKeyFields[I]);
        }
        if (A.SourceOperator == Right.get()) std::swap(LeftKeyFields[I], RightKeyFields[I]);
        const TVDBFieldLink& L = Fields[static_cast<size_t>(LeftKeyFields[I])];
        const TVDBFieldLink& R = Fields[static_cast<size_t>(RightKeyFields[I])];
        if (!LeftNames.empty()) LeftNames += ";";
        if (!RightNames.empty()) RightNames += ";";
        LeftNames += Left->Fields[static_cast<size_t>(L.SourceFieldNo)].Name;
        RightNames += Right->Fields[static_cast<size_t>(R.SourceFieldNo)].Name;
    }
    // The merge relies on both inputs arriving in key order.
    if (!LeftNames.empty()) {
        Left->SetOrderBy(LeftNames, std::string(), std::string());
        Right->SetOrderBy(RightNames, std::string(), std::string());
    }
}

void TVDBAOJoin::Open(bool TopLevel, TVDBAO* OuterOperator, TVDBCursor* OuterCursor) {
    if (JoinCondition) JoinCondition->BindToOperators(this, OuterOperator, OuterCursor);
    TVDBAOBase::Open(TopLevel, OuterOperator, OuterCursor);
}

void TVDBAOJoin::AfterChildrenOpened() {
    if (IsCross) RefuseProductPastBudget();
    if (JoinType != VDBJoinType::Inner && JoinType != VDBJoinType::FullOuter) return;
    if (Right->GetRecordCount() < Left->GetRecordCount()) {
        // The links follow the children, so the output keeps its columns.
        std::swap(Left, Right);
        std::swap(LeftKeyFields, RightKeyFields);
    }
}

// Every pair of a cross join with nothing to drop one is a row of its
// table, stored at the declared width of its fields: a product that holds
// more than the result budget is refused before a row is made, DISTINCT or
// not (a DISTINCT over hundreds of gigabytes of pairs would compare them
// for hours before its few rows passed the budget, if ever).
void TVDBAOJoin::RefuseProductPastBudget() {
    if (RowLimit >= 0 || JoinCondition || (Condition && !Condition->IsEmpty())) return;
    double RowBytes = 0;
    for (const TVDBFieldLink& Link : Fields) {
        if (Link.Hidden) continue;
        RowBytes += IsSizedAdvancedType(Link.DataType) ? Link.Size + 1.0 : 8.0;
    }
    const double Rows = static_cast<double>(Left->GetRecordCount()) *
                        static_cast<double>(Right->GetRecordCount());
    TVDBResultBudget::CheckRoom(Rows * std::max(RowBytes, 1.0));
}

int64_t TVDBAOJoin::InternalGetRecordCount() {
    if (Materialized) return TVDBAOBase::InternalGetRecordCount();
    if (IsCross) return Left->GetRecordCount() * Right->GetRecordCount();
    return 0;
}

bool TVDBAOJoin::InternalEof() {
    return AtEnd;
}

bool TVDBAOJoin::EmitsLeftAlone() const {
    return JoinType == VDBJoinType::LeftOuter || JoinType == VDBJoinType::FullOuter;
}

bool TVDBAOJoin::EmitsRightAlone() const {
    return JoinType == VDBJoinType::RightOuter || JoinType == VDBJoinType::FullOuter;
}

namespace {

// The whole-number types whose values order as 64-bit numbers do and are
// equal only as the same number.
bool IsWholeNumberKeyType(uint8_t BaseType) {
    return IsIntegerBaseType(BaseType) || BaseType == btDate || BaseType == btTime;
}

int64_t LoadWholeNumber(const void* Data, uint8_t BaseType) {
    return BaseType == btDate || BaseType == btTime ? LoadInt32(Data)
                                                    : LoadIntegerField(Data, BaseType);
}

// A whole number of Width bytes as LoadWholeNumber reads it, inline for
// the keys of every row read from their places.
[[gnu::always_inline]] inline int64_t LoadNumberOfWidth(const void* Data, int32_t Width,
                                                        bool Signed) {
    switch (Width) {
        case 1:
            return Signed ? int64_t{LoadInt8(Data)} : int64_t{LoadUInt8(Data)};
        case 2:
            return Signed ? int64_t{LoadInt16(Data)} : int64_t{LoadUInt16(Data)};
        case 4:
            return Signed ? int64_t{LoadInt32(Data)} : int64_t{LoadUInt32(Data)};
        default:
            return LoadInt64(Data);
    }
}

}  // namespace

void TVDBAOJoin::BindKeys() {
    LeftKeys.resize(LeftKeyFields.size());
    RightKeys.resize(RightKeyFields.size());
    NumberKeys = !LeftKeyFields.empty();
    for (size_t I = 0; I < LeftKeyFields.size(); ++I) {
        const TVDBFieldLink& L = Fields[static_cast<size_t>(LeftKeyFields[I])];
        const TVDBFieldLink& R = Fields[static_cast<size_t>(RightKeyFields[I])];
        LeftKeys[I].Bind(*L.SourceOperator, L.SourceFieldNo);
        RightKeys[I].Bind(*R.SourceOperator, R.SourceFieldNo);
        const TVDBStoredFieldRef& A = LeftKeys[I].Ref;
        const TVDBStoredFieldRef& B = RightKeys[I].Ref;
        NumberKeys = NumberKeys && A.Stored && B.Stored && A.BaseType == B.BaseType &&
                     IsWholeNumberKeyType(A.BaseType) && A.BufferSize > 0 && B.BufferSize > 0 &&
                     A.BufferSize <= 8 && B.BufferSize <= 8;
    }
    LeftPlaces.clear();
    RightPlaces.clear();
    if (NumberKeys) {
        PlaceNumbers(LeftKeys, LeftPlaces);
        PlaceNumbers(RightKeys, RightPlaces);
    }
    OneNumberKey = LeftKeys.size() == 1 && !LeftPlaces.empty() && !RightPlaces.empty();
    LeftRow.Keys.assign(LeftKeys.size(), TRowKey());
    RightRow.Keys.assign(RightKeys.size(), TRowKey());
    LeftRow.Found = false;
    RightRow.Found = false;
    KeptNumbers.assign(NumberKeys ? LeftKeys.size() : 0, TKeptNumber());
    KeptAsNumbers = false;
    KeptGenerally = false;
}

void TVDBAOJoin::PlaceNumbers(const std::vector<TVDBRowField>& Fields,
                              std::vector<TNumberPlace>& Places) {
    for (const TVDBRowField& Field : Fields) {
        const TVDBStoredFieldRef& Ref = Field.Ref;
        if (!Ref.Stored || !Ref.NullSides.empty() || Ref.DataSet == nullptr) {
            Places.clear();
            return;
        }
        TNumberPlace Place;
        Place.Width = Ref.BaseType == btDate || Ref.BaseType == btTime
                          ? 4
                          : IntegerBaseTypeSize(Ref.BaseType);
        Place.Signed = Ref.BaseType != btByte && Ref.BaseType != btWord &&
                       Ref.BaseType != btCardinal;
        if (Place.Width == 0) {
            Places.clear();
            return;
        }
        Place.DataSet = Ref.DataSet;
        Place.NullByte = Ref.TableFieldNo / 8;
        Place.NullMask = static_cast<uint8_t>(1u << (Ref.TableFieldNo % 8));
        Place.Offset = Ref.BufferOffset;
        Place.Size = Ref.BufferSize;
        Place.BaseType = Ref.BaseType;
        Places.push_back(Place);
    }
}

// A key as the peek finds it, read straight from its place; false where
// the dataset shows no record buffer. Inline: the merge reads a row's key
// on every step.
[[gnu::always_inline]] inline bool TVDBAOJoin::ReadNumberAt(const TNumberPlace& Place,
                                                            TRowKey& Key) {
    TVDBDataSet& DataSet = *Place.DataSet;
    if (DataSet.Bof() && DataSet.Eof()) {  // empty: Null, as the peek gives it
        Key.Value = TVDBRawValue();
        Key.Peeked = true;
        return true;
    }
    const uint8_t* Buffer = DataSet.CurrentRecordBuffer();
    if (Buffer == nullptr) return false;
    Key.Peeked = true;
    Key.Value.BaseType = Place.BaseType;
    Key.Value.Size = Place.Size;
    if ((Buffer[Place.NullByte] & Place.NullMask) != 0) {
        Key.Value.Data = nullptr;
        return true;
    }
    Key.Value.Data = Buffer + Place.Offset;
    Key.Number = LoadNumberOfWidth(Key.Value.Data, Place.Width, Place.Signed);
    return true;
}

bool TVDBAOJoin::FindNumbers(TRowKeys& Row, const std::vector<TNumberPlace>& Places) {
    for (size_t I = 0; I < Places.size(); ++I) {
        if (!ReadNumberAt(Places[I], Row.Keys[I])) return false;
    }
    Row.AllNumbers = true;
    Row.Found = true;
    return true;
}

[[gnu::always_inline]] inline void TVDBAOJoin::FindNumberKey(
    TRowKeys& Row, const TNumberPlace& Place, const std::vector<TVDBRowField>& Fields) {
    if (ReadNumberAt(Place, Row.Keys[0])) {
        Row.AllNumbers = true;
        Row.Found = true;
        return;
    }
    FindKeys(Row, Fields);
}

void TVDBAOJoin::FindLeftKeys() {
    if (OneNumberKey && ReadNumberAt(LeftPlaces[0], LeftRow.Keys[0])) {
        LeftRow.AllNumbers = true;
        LeftRow.Found = true;
        return;
    }
    if (LeftPlaces.empty() || !FindNumbers(LeftRow, LeftPlaces)) FindKeys(LeftRow, LeftKeys);
}

void TVDBAOJoin::FindRightKeys() {
    if (OneNumberKey && ReadNumberAt(RightPlaces[0], RightRow.Keys[0])) {
        RightRow.AllNumbers = true;
        RightRow.Found = true;
        return;
    }
    if (RightPlaces.empty() || !FindNumbers(RightRow, RightPlaces)) FindKeys(RightRow, RightKeys);
}

void TVDBAOJoin::FindKeys(TRowKeys& Row, const std::vector<TVDBRowField>& Fields) const {
    bool AllNumbers = NumberKeys;
    for (size_t I = 0; I < Fields.size(); ++I) {
        TRowKey& Key = Row.Keys[I];
        Key.Peeked = Fields[I].Peek(Key.Value);
        if (!Key.Peeked) {
            AllNumbers = false;
        } else if (NumberKeys && Key.Value.Data != nullptr) {
            Key.Number = LoadWholeNumber(Key.Value.Data, Key.Value.BaseType);
        }
    }
    Row.AllNumbers = AllNumbers;
    Row.Found = true;
}

uint8_t TVDBAOJoin::CompareEveryKey() {
    const TRowKeys& LeftValues = LeftKeysOfRow();
    const TRowKeys& RightValues = RightKeysOfRow();
    if (!LeftValues.AllNumbers || !RightValues.AllNumbers) {
        return CompareKeysGenerally(LeftValues, RightValues);
    }
    for (size_t I = 0; I < LeftValues.Keys.size(); ++I) {
        const TRowKey& L = LeftValues.Keys[I];
        const TRowKey& R = RightValues.Keys[I];
        const int Result = NumberOrder(L, R);
        if (Result != 0) return static_cast<uint8_t>(Result);
    }
    return 0;
}

uint8_t TVDBAOJoin::CompareKeysGenerally(const TRowKeys& LeftValues, const TRowKeys& RightValues) {
    for (size_t I = 0; I < LeftValues.Keys.size(); ++I) {
        const TRowKey& L = LeftValues.Keys[I];
        const TRowKey& R = RightValues.Keys[I];
        int Result = 0;
        if (!L.Peeked || !R.Peeked || !CompareSameTypeInPlace(L.Value, R.Value, Result)) {
            Result = CompareKeyPair(I, LeftValues, RightValues);
        }
        if (Result != 0) return static_cast<uint8_t>(Result);
    }
    return 0;
}

int TVDBAOJoin::CompareKeyPair(size_t I, const TRowKeys& LeftValues, const TRowKeys& RightValues) {
    try {
        return CompareRowFields(LeftKeys[I], PeekedKey(LeftValues, I), RightKeys[I],
                                PeekedKey(RightValues, I), LeftKeyValue, RightKeyValue);
    } catch (const EVDBException& E) {
        const TVDBFieldLink& L = Fields[static_cast<size_t>(LeftKeyFields[I])];
        const TVDBFieldLink& R = Fields[static_cast<size_t>(RightKeyFields[I])];
        throw EVDBException::CreateFmt(VDBError::AOJoinKeyCompare, VDBAOMsg::CannotCompare,
                                       L.Name, R.Name, std::string(E.what()));
    }
}

bool TVDBAOJoin::ConditionHolds() {
    if (!JoinCondition) return true;
    const bool SavedLeft = LeftIsNull;
    const bool SavedRight = RightIsNull;
    LeftIsNull = false;
    RightIsNull = false;
    bool Holds = false;
    {
        TScopeExit RestoreNulls([&] {
            LeftIsNull = SavedLeft;
            RightIsNull = SavedRight;
        });
        Holds = JoinCondition->GetBooleanValue();
    }
    // What the condition read may have moved a side.
    LeftRow.Found = false;
    RightRow.Found = false;
    return Holds;
}

void TVDBAOJoin::InternalFirst() {
    // The children are open and stay as they are while the join fills.
    BindKeys();
    Left->First();
    Right->First();
    LeftRow.Found = false;
    RightRow.Found = false;
    AtEnd = false;
    State = TState::Compare;
    Pending = TPending::None;
    LeftAlone = EmitsLeftAlone();
    RightAlone = EmitsRightAlone();
    PlainMerge = OneNumberKey && !JoinCondition && !RightAlone && Left->Materialized &&
                 Right->Materialized && Left->ResultTable && Right->ResultTable;
    LeftWalk = PlainMerge ? Left->ResultTable.get() : nullptr;
    RightWalk = PlainMerge ? Right->ResultTable.get() : nullptr;
    GroupStart.clear();
    GroupStartKept = false;
    RightMatched.clear();
    PairedInGroup = 0;
    MatchCount = 0;
    InternalNext();
}

void TVDBAOJoin::KeepEveryLeftKey() {
    const TRowKeys& Values = LeftKeysOfRow();
    KeptAsNumbers = Values.AllNumbers;
    KeptGenerally = !KeptAsNumbers;
    if (KeptAsNumbers) {
        for (size_t I = 0; I < Values.Keys.size(); ++I) {
            KeepNumber(Values.Keys[I], KeptNumbers[I]);
        }
        return;
    }
    while (KeptLeftKeys.size() < LeftKeyFields.size()) {
        KeptLeftKeys.push_back(std::make_unique<TVDBKeptValue>());
    }
    for (size_t I = 0; I < LeftKeys.size(); ++I) {
        KeptLeftKeys[I]->Keep(LeftKeys[I], PeekedKey(Values, I));
    }
}

bool TVDBAOJoin::EveryLeftKeyAsKept() {
    const TRowKeys& Values = LeftKeysOfRow();
    if (!KeptAsNumbers || !Values.AllNumbers) return LeftKeysAsKeptGenerally(Values);
    for (size_t I = 0; I < Values.Keys.size(); ++I) {
        const TRowKey& Key = Values.Keys[I];
        const TKeptNumber& Kept = KeptNumbers[I];
        if (NumberOrder(Key.Value.Data == nullptr, Key.Number, Kept.Null, Kept.Number) != 0) {
            return false;
        }
    }
    return true;
}

bool TVDBAOJoin::LeftKeysAsKeptGenerally(const TRowKeys& Values) {
    while (KeptLeftKeys.size() < LeftKeyFields.size()) {
        KeptLeftKeys.push_back(std::make_unique<TVDBKeptValue>());
    }
    if (!KeptGenerally) {
        // Kept as numbers, while the current row's keys are not all in
        // place: the kept bytes serve the general comparison.
        for (size_t I = 0; I < LeftKeys.size(); ++I) {
            TKeptNumber& Kept = KeptNumbers[I];
            // The value's own bytes: the number's low bytes in the
            // stored (little-endian) order.
            StoreInt64(&Kept.Bytes, Kept.Number);
            TVDBRawValue Raw;
            Raw.Data = Kept.Null ? nullptr : &Kept.Bytes;
            Raw.Size = Kept.Size;
            Raw.BaseType = Kept.BaseType;
            KeptLeftKeys[I]->Keep(LeftKeys[I], &Raw);
        }
        KeptGenerally = true;
    }
    for (size_t I = 0; I < LeftKeys.size(); ++I) {
        int Result = 0;
        try {
            Result = KeptLeftKeys[I]->CompareCurrent(LeftKeys[I], PeekedKey(Values, I));
        } catch (const EVDBException& E) {
            const TVDBFieldLink& L = Fields[static_cast<size_t>(LeftKeyFields[I])];
            throw EVDBException::CreateFmt(VDBError::AOJoinKeyCompare, VDBAOMsg::CannotCompare,
                                           L.Name, L.Name, std::string(E.what()));
        }
        if (Result != 0) return false;
    }
    return true;
}

// Inline: it ends the pairing of every left row.
template <bool Plain>
[[gnu::always_inline]] inline void TVDBAOJoin::LeftDoneInGroup(bool RightOnLast) {
    // The group's key is that of the left row just paired with it.
    if (Keyed<Plain>()) KeepLeftKeys<Plain>();
    StepLeft<Plain>();
    MatchCount = 0;
    const bool RightRowsOwed = OwesRightAlone<Plain>() && PairedInGroup < GroupSize;
    if (Keyed<Plain>() && !RightRowsOwed && (LeftEof<Plain>() || !LeftKeysAsKept<Plain>())) {
        // The next left row is past the group and no right row of it is
        // owed alone: the right side already stands after the group (or
        // one step before it), where walking the group's rest would leave
        // it, so it is not walked again.
        if (RightOnLast) StepRight<Plain>();
        State = TState::Compare;
        return;
    }
    ReturnToGroupStart(RightOnLast);
    if (!LeftEof<Plain>() && (!Keyed<Plain>() || CompareKeys<Plain>() == 0)) {
        State = TState::InGroup;
        return;
    }
    State = TState::GroupRest;
}

void TVDBAOJoin::ReturnToGroupStart(bool RightOnLast) {
    TVDBTable& Walk = *Right->ResultTable;
    const int Size = static_cast<int>(GroupSize);
    if (GroupStartKept) {
        Walk.GotoBookmark(GroupStart);
    } else if (RightOnLast) {
        // A group of one row is where it was: every left row of a key that
        // a single right row matches (a detail row's master) pairs with it
        // without a step of the right side.
        if (Size > 1) Walk.MoveBy(1 - Size);
        if (Size > 2) {
            Walk.GetBookmarkInto(GroupStart);
            GroupStartKept = true;
        }
    } else {
        // The right side stands on the row after the group, or at its end,
        // where the dataset still shows the last row and a step back lands
        // on the row before it: from there the group's first row is one
        // step forward, unless the group starts the walk, where the steps
        // back stop on it.
        if (!Walk.Eof()) {
            Walk.MoveBy(-Size);
        } else if (Walk.MoveBy(-Size) == -Size) {
            Walk.Next();
        }
        // A step back costs about a third of a jump to a bookmark (which
        // reads the record again and finds its index position anew), so a
        // group of one or two rows is stepped back over every time; a
        // larger one returned to once is marked for the next returns.
        if (Size > 2) {
            Walk.GetBookmarkInto(GroupStart);
            GroupStartKept = true;
        }
    }
    RightRow.Found = false;
    GroupIndex = 0;
}

// Inline: every row handed out owes a step.
template <bool Plain>
[[gnu::always_inline]] inline void TVDBAOJoin::DoPending() {
    const TPending Owed = Pending;
    Pending = TPending::None;
    switch (Owed) {
        case TPending::None:
            break;
        case TPending::LeftOn:
            StepLeft<Plain>();
            break;
        case TPending::RightOn:
            StepRight<Plain>();
            break;
        case TPending::RightInGroup:
        case TPending::RightInRest:
            StepRight<Plain>();
            ++GroupIndex;
            break;
        case TPending::LeftInGroupDone:
            LeftDoneInGroup<Plain>(false);
            break;
        case TPending::LeftDoneOnLast:
            LeftDoneInGroup<Plain>(true);
            break;
    }
}

template <bool Plain>
[[gnu::always_inline]] inline bool TVDBAOJoin::PairInGroup() {
    // Only a right row owed alone needs to be told from a paired one.
    const bool Tracked = OwesRightAlone<Plain>();
    if (Tracked && !GroupSized) RightMatched.push_back(false);
    if (!HasCondition<Plain>() || ConditionHolds()) {
        if (Tracked && !RightMatched[GroupIndex]) {
            RightMatched[GroupIndex] = true;
            ++PairedInGroup;
        }
        ++MatchCount;
        // The last pair of a walk over a group of known size leaves the
        // right side on its row: the next left row may walk the group again.
        Pending = GroupSized && GroupIndex + 1 == GroupSize ? TPending::LeftDoneOnLast
                                                            : TPending::RightInGroup;
        return true;
    }
    StepRight<Plain>();
    ++GroupIndex;
    return false;
}

void TVDBAOJoin::InternalNext() {
    if (AtEnd) return;
    if (PlainMerge) {
        Advance<true>();
    } else {
        Advance<false>();
    }
}

template <bool Plain>
void TVDBAOJoin::Advance() {
    DoPending<Plain>();
    LeftIsNull = false;
    RightIsNull = false;
    for (;;) {
        switch (State) {
            case TState::End:
                AtEnd = true;
                return;
            case TState::Compare: {
                const bool LeftEnd = LeftEof<Plain>();
                const bool RightEnd = RightEof<Plain>();
                uint8_t Code = 0;
                if (LeftEnd && RightEnd) {
                    State = TState::End;
                    continue;
                }
                if (LeftEnd) {
                    Code = 2;  // only right rows are left
                } else if (RightEnd) {
                    Code = 1;
                } else if (Keyed<Plain>()) {
                    Code = CompareKeys<Plain>();
                }
                if (Code == 1 || Code == 3 || Code == 5) {
                    if (LeftAlone) {
                        RightIsNull = true;
                        Pending = TPending::LeftOn;
                        return;
                    }
                    if (RightEnd) {
                        State = TState::End;
                        continue;
                    }
                    StepLeft<Plain>();
                    continue;
                }
                if (Code == 2 || Code == 4) {
                    if (OwesRightAlone<Plain>()) {
                        LeftIsNull = true;
                        Pending = TPending::RightOn;
                        return;
                    }
                    if (LeftEnd) {
                        State = TState::End;
                        continue;
                    }
                    StepRight<Plain>();
                    continue;
                }
                // Where no left row will likely send the walk back (keys
                // that may well be unique, right rows owed alone only under
                // a condition), the group's start is found again by steps
                // back when it is needed, not marked for every group.
                GroupStartKept =
                    !Keyed<Plain>() || (OwesRightAlone<Plain>() && HasCondition<Plain>());
                if (GroupStartKept) Right->ResultTable->GetBookmarkInto(GroupStart);
                if (OwesRightAlone<Plain>()) {
                    RightMatched.clear();
                    PairedInGroup = 0;
                }
                GroupIndex = 0;
                GroupSize = 0;
                GroupSized = false;
                MatchCount = 0;
                State = TState::InGroup;
                // The keys were just found equal on these two rows: their
                // pair is the group's first.
                if (PairInGroup<Plain>()) return;
                continue;
            }
            case TState::InGroup: {
                const bool InGroup =
                    !RightEof<Plain>() &&
                    (GroupSized ? GroupIndex < GroupSize
                                : !Keyed<Plain>() || CompareKeys<Plain>() == 0);
                if (InGroup) {
                    if (PairInGroup<Plain>()) return;
                    continue;
                }
                if (!GroupSized) {
                    GroupSize = GroupIndex;
                    GroupSized = true;
                }
                if (MatchCount == 0 && LeftAlone) {
                    RightIsNull = true;
                    Pending = TPending::LeftInGroupDone;
                    return;
                }
                LeftDoneInGroup<Plain>(false);
                continue;
            }
            case TState::GroupRest: {
                while (GroupIndex < GroupSize) {
                    if (OwesRightAlone<Plain>() && !RightMatched[GroupIndex]) {
                        LeftIsNull = true;
                        Pending = TPending::RightInRest;
                        return;
                    }
                    StepRight<Plain>();
                    ++GroupIndex;
                }
                State = TState::Compare;
                continue;
            }
        }
    }
}
