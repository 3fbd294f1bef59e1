// The union operator: pairing the children's fields, and the merge or
// concatenation that steps through the union's rows.
#include "db/sql/operators/ao_union.h"

#include "db/foundation/errors/exception.h"
#include "db/foundation/values/data_types.h"
#include "db/sql/operators/relational_errors.h"
#include "db/storage/table/cursor.h"

namespace {

// The fields the child shows, in their shown order. The child must already be open, since its
// result table and cursor are used.
const TVDBFieldDefs& VisibleDefs(TVDBAOBase& Child) {
    return Child.ResultTable->GetCursor()->FieldDefs;
}

// When several fields share a name the first one wins; -1 means there is none.
int32_t FirstNamed(const TVDBFieldDefs& Defs, const std::string& Name) {
    for (int32_t I = 0; I < Defs.GetCount(); ++I) {
        if (SameName(Defs.GetFieldDef(I).Name, Name)) return I;
    }
    return -1;
}

}  // namespace

// Opens both children right away, because pairing needs their shown fields; the union's own rows
// are produced later, in Open. LeftFields and RightFields run in parallel, so position P in both
// makes one pair. The body uses Left and Right because the two child arguments are empty once the
// base has taken them over.
TVDBAOUnion::TVDBAOUnion(std::unique_ptr<TVDBAOBase> LeftChild,
                         const TVDBFields* CorrespondingList, bool WithDistinct, bool ByName,
                         TVDBAO* OuterOperator, TVDBCursor* OuterCursor, uint8_t Type,
                         std::unique_ptr<TVDBAOBase> RightChild)
    : TVDBAOBase(std::move(LeftChild), std::move(RightChild), std::string(), std::string()) {
    Materialized = false;
    IsUnion = true;
    UnionType = Type;
    Left->Open(false, OuterOperator, OuterCursor);
    Right->Open(false, OuterOperator, OuterCursor);
    const TVDBFieldDefs& LeftDefs = VisibleDefs(*Left);
    const TVDBFieldDefs& RightDefs = VisibleDefs(*Right);
    if (CorrespondingList == nullptr) {
        // By position the shorter side decides: three left fields against two right ones give the
        // pairs 0-0 and 1-1. By name, a left field without a namesake on the right is left out.
        for (int32_t I = 0; I < LeftDefs.GetCount(); ++I) {
            const int32_t J = ByName ? FirstNamed(RightDefs, LeftDefs.GetFieldDef(I).Name)
                                     : (I < RightDefs.GetCount() ? I : -1);
            if (J < 0) continue;
            LeftFields.push_back(I);
            RightFields.push_back(J);
        }
    } else {
        // An empty list is refused here. A list whose names are missing on one side or the other
        // only skips them, and fails below if no pair is left.
        if (CorrespondingList->Count() == 0) {
            throw EVDBException::CreateFmt(VDBError::AOUnionEmptyList, VDBAOMsg::EmptyFieldList, 0);
        }
        for (const TVDBSelectListItem& Item : CorrespondingList->Items) {
            const int32_t I = FirstNamed(LeftDefs, Item.FieldName);
            const int32_t J = FirstNamed(RightDefs, Item.FieldName);
            if (I < 0 || J < 0) continue;
            LeftFields.push_back(I);
            RightFields.push_back(J);
        }
    }
    if (LeftFields.empty()) {
        throw EVDBException::CreateFmt(VDBError::AOUnionNoFields, VDBAOMsg::EmptyFieldList, 0);
    }
    std::string Names;
    for (size_t P = 0; P < LeftFields.size(); ++P) {
        const TVDBFieldDef& A = LeftDefs.GetFieldDef(LeftFields[P]);
        const TVDBFieldDef& B = RightDefs.GetFieldDef(RightFields[P]);
        // Rows are compared, and a distinct result indexed, over every pair;
        // values that have no order cannot take part, so only UNION ALL,
        // which compares nothing, takes them.
        if ((Type != VDBUnionType::Union || WithDistinct) &&
            (!IsComparableAdvancedType(A.AdvancedType) ||
             !IsComparableAdvancedType(B.AdvancedType))) {
            throw EVDBException::CreateFmt(VDBError::AOUnionCompare, VDBAOMsg::CannotCompare,
                                           A.Name, B.Name,
                                           std::string("the values of this type have no order"));
        }
        TVDBFieldLink Link;
        Link.Name = A.Name;
        Link.DisplayName = A.Name;
        Link.DataType = A.AdvancedType;
        // The larger size lets a right text of 20 characters fit where the left field has only 10.
        // Name and type come from the left.
        Link.Size = std::max(A.Size, B.Size);
        Link.SourceDataSet = Left->ResultTable.get();
        Link.SourceFieldNo = LeftFields[P];
        Link.SourceProjected = true;
        Fields.push_back(std::move(Link));
        // Every pair is a shown field, in pair order: ORDER BY a position
        // names the pair at that position.
        VisibleFields.push_back(FieldCount() - 1);
        if (!Names.empty()) Names += ";";
        Names += A.Name;
    }
    // The merge drops right rows equal to a left row but lets repeated left rows through, so the
    // result has to be made distinct over all pairs.
    if (WithDistinct) SetDistinct(Names);
}

// Translates shown field numbers into the table's own field names, since a shown name may be an
// alias. FieldNo of the shown field is its position in TableFieldDefs. The names are joined with
// ";", which Open splits again.
std::string TVDBAOUnion::TableFieldNames(TVDBTable& Table, const std::vector<int32_t>& Visible) {
    const TVDBCursor& Cursor = *Table.GetCursor();
    std::string Names;
    for (int32_t No : Visible) {
        const int32_t TableNo = Cursor.FieldDefs.GetFieldDef(No).FieldNo;
        if (!Names.empty()) Names += ";";
        Names += Cursor.TableFieldDefs.GetFieldDef(TableNo).Name;
    }
    return Names;
}

// The order of steps matters: the condition is bound and both inputs are ordered before
// Materialize steps through them, and ORDER BY is applied last, to the filled result.
void TVDBAOUnion::Open(bool TopLevel, TVDBAO* OuterOperator, TVDBCursor* OuterCursor) {
    IsTopLevel = TopLevel;
    if (Condition) Condition->BindToOperators(this, OuterOperator, OuterCursor);
    if (!IsUnionAll()) {
        // The merge relies on both inputs arriving in the order of the pairs.
        for (auto [Child, Visible] : {std::pair{Left.get(), &LeftFields},
                                      std::pair{Right.get(), &RightFields}}) {
            TVDBFieldOrder Order;
            std::string Names = TableFieldNames(*Child->ResultTable, *Visible);
            size_t Pos = 0;
            for (;;) {
                const size_t Stop = Names.find(';', Pos);
                // For the last name Stop is npos, and substr then takes the rest of the text.
                Order.FieldNames.push_back(Names.substr(Pos, Stop - Pos));
                Order.AscDesc.push_back("ASC");
                // Keys are ordered with regard to case, as CompareRows tells "a" from "A". If the
                // two orders disagreed, the merge would step past rows that have a match.
                Order.Case.push_back("CASE");
                if (Stop == std::string::npos) break;
                Pos = Stop + 1;
            }
            UseOrderIndex(*Child->ResultTable, Order);
        }
    }
    Materialize();
    if (HasOrderFields()) ApplyOrderBy(true);
}

// How many rows the merge yields is known only after stepping through it, so the count is 0 until
// the result is materialized.
int64_t TVDBAOUnion::InternalGetRecordCount() {
    return Materialized ? TVDBAOBase::InternalGetRecordCount() : 0;
}

// Compares the current rows pair by pair; the first difference decides. 0 means equal and 1 means
// the left row comes first; the callers take any other code as the right row coming first. For (5,
// "a") and (5, "b") the second pair decides and gives 1. A failed read or comparison is reported
// with the names of the pair concerned.
uint8_t TVDBAOUnion::CompareRows() {
    for (size_t P = 0; P < LeftFields.size(); ++P) {
        LeftValue.Clear(0);
        RightValue.Clear(0);
        int Result = 0;
        try {
            Left->ResultTable->GetFieldAsVariant(LeftValue, LeftFields[P], false);
            Right->ResultTable->GetFieldAsVariant(RightValue, RightFields[P], false);
            Result = LeftValue.Compare(RightValue);
        } catch (const EVDBException& E) {
            throw EVDBException::CreateFmt(
                VDBError::AOUnionCompare, VDBAOMsg::CannotCompare,
                VisibleDefs(*Left).GetFieldDef(LeftFields[P]).Name,
                VisibleDefs(*Right).GetFieldDef(RightFields[P]).Name, std::string(E.what()));
        }
        if (Result != 0) return static_cast<uint8_t>(Result);
    }
    return 0;
}

// Rows are read through Fields, so changing sides means pointing every link at the other child.
// The numbers change too: paired by name, left field 0 may be right field 2.
void TVDBAOUnion::LinkSide(bool ToLeft) {
    TVDBAOBase& Child = ToLeft ? *Left : *Right;
    const std::vector<int32_t>& Numbers = ToLeft ? LeftFields : RightFields;
    for (size_t P = 0; P < Fields.size(); ++P) {
        Fields[P].SourceDataSet = Child.ResultTable.get();
        Fields[P].SourceFieldNo = Numbers[P];
        Fields[P].SourceProjected = true;
    }
}

void TVDBAOUnion::InternalFirst() {
    Left->First();
    Right->First();
    AtEnd = false;
    FromLeft = true;
    LinkSide(true);
    // A UNION with rows on the left already stands on its first row. The other types and an empty
    // left side must still look for theirs; InFirst lets InternalNext do that without stepping
    // over the first left row.
    if (UnionType != VDBUnionType::Union || Left->Eof()) {
        InFirst = true;
        InternalNext();
        InFirst = false;
    }
}

// AtEnd is set when an INTERSECT runs out of right rows while left rows remain. A UNION ends only
// when both sides have ended.
bool TVDBAOUnion::InternalEof() {
    if (AtEnd) return true;
    switch (UnionType) {
        case VDBUnionType::Intersect:
            return Right->GetRecordCount() == 0 || Left->Eof();
        case VDBUnionType::Except:
            return Left->Eof();
        default:
            return Left->Eof() && Right->Eof();
    }
}

// Advances the side that is behind until both rows are equal. The right side stays put on a match,
// so repeated left rows match again: left 1, 1, 3 and right 1, 2, 3 give 1, 1, 3.
void TVDBAOUnion::SeekIntersect() {
    while (!Left->Eof()) {
        if (Right->Eof()) {
            AtEnd = true;
            return;
        }
        const uint8_t Code = CompareRows();
        if (Code == 0) return;
        if (Code == 1) {
            Left->Next();
        } else {
            Right->Next();
        }
    }
}

// Stops at a left row the right side cannot hold, because the right has ended or is already past
// it. On a match only the left moves, so one right row removes all left rows equal to it.
void TVDBAOUnion::SeekExcept() {
    while (!Left->Eof()) {
        if (Right->Eof()) return;
        const uint8_t Code = CompareRows();
        if (Code == 1) return;
        if (Code == 0) {
            Left->Next();
        } else {
            Right->Next();
        }
    }
}

void TVDBAOUnion::InternalNext() {
    if (!InFirst && InternalEof()) return;
    switch (UnionType) {
        case VDBUnionType::Intersect:
            if (!InFirst) Left->Next();
            SeekIntersect();
            return;
        case VDBUnionType::Except:
            if (!InFirst) Left->Next();
            SeekExcept();
            return;
        case VDBUnionType::Union:
            break;
        // Type is a plain number, so a value outside the three known ones can arrive here.
        default:
            throw EVDBException::CreateFmt(VDBError::AOUnionType, "Invalid union type = %d",
                                           static_cast<int32_t>(UnionType));
    }
    if (IsUnionAll()) {
        if (!FromLeft) {
            Right->Next();
        } else if (!InFirst) {
            Left->Next();
        }
        // The right child has stood on its first row since InternalFirst, so changing sides needs
        // no step. If the right is empty too, nothing changes and InternalEof reports the end.
        if (FromLeft && Left->Eof() && !Right->Eof()) {
            FromLeft = false;
            LinkSide(false);
        }
        return;
    }
    if (!InFirst) {
        // Only the side that gave the current row moves; the other side's row has not been
        // delivered yet.
        if (FromLeft && !Left->Eof()) {
            Left->Next();
        } else if (!FromLeft && !Right->Eof()) {
            Right->Next();
        }
    }
    if (Left->Eof() || Right->Eof()) {
        FromLeft = !Left->Eof();
    } else {
        uint8_t Code = CompareRows();
        // Left 2 against right 2, 2, 3 skips both right 2s and delivers the left one. The loop
        // must run before a side is chosen, or the equal right row would follow as a second copy.
        while (Code == 0) {
            Right->Next();  // a right row equal to the left row is dropped
            if (Right->Eof()) break;
            Code = CompareRows();
        }
        // If the right ran out in the loop, Code is still 0 and Right->Eof() selects the left row.
        // Otherwise a code other than 1 selects the right row.
        FromLeft = Code == 1 ? !Left->Eof() : Right->Eof();
    }
    LinkSide(FromLeft);
}
