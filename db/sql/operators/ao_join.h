// TVDBAOJoin: CROSS, INNER, LEFT, RIGHT and FULL joins of two operators.
//
// A join with key pairs is a merge join: both children order their result
// tables by their keys (through an index), and the two ordered streams are
// merged. Rows with equal keys form a group on the right side; each left
// row of the group walks the group again from its first row, which the
// right side steps back to (or, for a larger group, jumps to by bookmark)
// only when a further left row shares the key or a right row of the group
// is owed alone. Null keys match nothing, not even each other. A join
// without keys treats the whole right side as one group, which makes it a
// nested loop (CROSS, or an outer join whose ON has no equality pair).
//
// The join condition is what a pair must satisfy besides equal keys; in an
// outer join a left (right) row for which no pair satisfies it is given
// once with the other side Null, and so is a right row of FULL.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/foundation/values/value_conversion.h"
#include "db/sql/operators/ao.h"
#include "db/sql/operators/row_values.h"
#include "platform/dataset/dataset_types.h"

namespace VDBJoinType {
inline constexpr uint8_t Cross = 0;
inline constexpr uint8_t Inner = 1;
inline constexpr uint8_t LeftOuter = 2;
inline constexpr uint8_t RightOuter = 3;
inline constexpr uint8_t FullOuter = 4;
}  // namespace VDBJoinType

class TVDBAOJoin : public TVDBAOBase {
public:
    // The key lists (USING columns, or the pairs taken from ON or WHERE
    // equalities) stay the caller's and may be nil; JoinCondition is taken
    // over.
    TVDBAOJoin(std::unique_ptr<TVDBAOBase> LeftChild,
               std::unique_ptr<TVDBSQLExpression> Condition, const TVDBFields* RightKeyList,
               const TVDBFields* LeftKeyList, bool Natural, uint8_t Type,
               std::unique_ptr<TVDBAOBase> RightChild);

    void InternalFirst() override;
    void InternalNext() override;
    bool InternalEof() override;
    int64_t InternalGetRecordCount() override;
    void Open(bool TopLevel, TVDBAO* OuterOperator, TVDBCursor* OuterCursor) override;
    bool IsOuterJoin() const override { return IsOuter; }
    // Puts the fields in the order Order gives (Order[k]: the number of the
    // field that goes to place k) under the names Names gives, the keys
    // following them. A join built in another order than its tables were
    // written shows them so as they were written.
    void ArrangeFields(const std::vector<int32_t>& Order, const std::vector<std::string>& Names);

    bool IsCross = false;
    bool IsOuter = false;
    bool IsInner = false;
    uint8_t JoinType = VDBJoinType::Inner;
    std::vector<int32_t> LeftKeyFields;
    std::vector<int32_t> RightKeyFields;
    std::unique_ptr<TVDBSQLExpression> JoinCondition;
    bool HasKeys = false;

protected:
    void AfterChildrenOpened() override;
    // 30613 for a cross join, unfiltered and unlimited, whose rows would
    // pass the result budget.
    void RefuseProductPastBudget();

private:
    // A row's key values where they lie in its record buffer, found once
    // per row: the merge compares a row several times (with the other
    // side, with its group's next row, with the kept key). Forgotten on
    // every move of the side.
    struct TRowKey {
        TVDBRawValue Value;
        bool Peeked = false;  // else the value is read the variant way
        // Where every key pair is of one whole-number type (NumberKeys):
        // the value as a 64-bit number (Value.Data nullptr: Null).
        int64_t Number = 0;
    };
    struct TRowKeys {
        std::vector<TRowKey> Keys;
        bool Found = false;
        // Every key peeked and read as a number.
        bool AllNumbers = false;
    };
    // The group's key as numbers, with the size and type it was read
    // with; Bytes holds the value's bytes once the general comparison
    // asks for them.
    struct TKeptNumber {
        int64_t Number = 0;
        bool Null = false;
        int32_t Size = 0;
        uint8_t BaseType = 0;
        uint64_t Bytes = 0;
    };
    // Where a whole-number key of a side lies in its dataset's record
    // buffer (NumberKeys, no outer join's Null side in the way), resolved
    // when the fill starts: each row's key is then read as a number with
    // no generic peek, which was most of a row's key work.
    struct TNumberPlace {
        TVDBDataSet* DataSet = nullptr;
        int32_t NullByte = 0;
        uint8_t NullMask = 0;
        int32_t Offset = 0;
        int32_t Size = 0;
        uint8_t BaseType = 0;
        // The number's width in bytes (1, 2, 4 or 8) and sign.
        int32_t Width = 0;
        bool Signed = true;
    };
    // What the merge does next.
    enum class TState { Compare, InGroup, GroupRest, End };
    // The move the row last handed out still owes.
    // LeftDoneOnLast: the pair was the last of a walk over a group of known
    // size, and the right side stays on that row until the next left row
    // shows whether it walks the group again.
    enum class TPending {
        None,
        LeftOn,
        RightOn,
        RightInGroup,
        LeftInGroupDone,
        LeftDoneOnLast,
        RightInRest
    };

    void ResolveKeys(const TVDBFields* KeyList, std::vector<int32_t>& Keys, int32_t Code);
    void PairKeys();
    // 0 equal, 1 left lower, 2 left higher, 3 left Null, 4 right Null,
    // 5 both Null (raw comparison of the key pairs in order).
    // Inline for a single whole-number key, the common case, whose
    // comparisons are a few instructions against a call's overhead.
    template <bool Plain>
    [[gnu::always_inline]] uint8_t CompareKeys() {
        if (OneKey<Plain>()) {
            const TRowKeys& L = LeftKeysOfRow<Plain>();
            const TRowKeys& R = RightKeysOfRow<Plain>();
            if (L.AllNumbers && R.AllNumbers) {
                return static_cast<uint8_t>(NumberOrder(L.Keys[0], R.Keys[0]));
            }
        }
        return CompareEveryKey();
    }
    uint8_t CompareEveryKey();
    // The raw comparison code of two keys read as numbers (Nulls first),
    // as CompareValueBuffers gives it for values of one whole-number type.
    static int NumberOrder(bool NullA, int64_t A, bool NullB, int64_t B) {
        if (NullA || NullB) {
            return NullA && NullB ? CompareBothNull : NullA ? CompareFirstNull : CompareSecondNull;
        }
        return A < B ? CompareLess : B < A ? CompareGreater : CompareEqual;
    }
    static int NumberOrder(const TRowKey& A, const TRowKey& B) {
        return NumberOrder(A.Value.Data == nullptr, A.Number, B.Value.Data == nullptr, B.Number);
    }
    // Key pair I the general way (promotions, Nulls, values not in place).
    int CompareKeyPair(size_t I, const TRowKeys& LeftValues, const TRowKeys& RightValues);
    // The key fields of both children, bound for the pass that fills the join.
    void BindKeys();
    bool ConditionHolds();
    bool EmitsLeftAlone() const;
    bool EmitsRightAlone() const;
    // The merge, one text made twice: Plain where the fill is an inner or
    // left join on a single whole-number key read in place on both sides,
    // without a condition, over materialized children (PlainMerge), the
    // common join, whose tests of the join's type, condition and key kinds
    // are then constants and whose steps go straight to the children's
    // walks; the general one for every other join.
    template <bool Plain>
    void Advance();
    template <bool Plain>
    void DoPending();
    // Where the current right row lies in the group: the pair with the
    // current left row is handed out (true) unless the condition fails,
    // where the right side steps on.
    template <bool Plain>
    bool PairInGroup();
    // The current left row has been paired with its group: the next left
    // row either walks the group again or the group's rest is due.
    // RightOnLast: the right side stands on the group's last row, else
    // after the group.
    template <bool Plain>
    void LeftDoneInGroup(bool RightOnLast);
    // What the merge tests per row, constants in the Plain merge.
    template <bool Plain>
    bool Keyed() const {
        return Plain || HasKeys;
    }
    template <bool Plain>
    bool OneKey() const {
        return Plain || OneNumberKey;
    }
    template <bool Plain>
    bool HasCondition() const {
        return !Plain && JoinCondition != nullptr;
    }
    template <bool Plain>
    bool OwesRightAlone() const {
        return !Plain && RightAlone;
    }
    // Puts the right side back on the group's first row, from its last
    // row (RightOnLast) or from after the group.
    void ReturnToGroupStart(bool RightOnLast);
    // The current left row's key values, kept apart from its buffer; and
    // whether the current left row has the kept key.
    template <bool Plain>
    [[gnu::always_inline]] void KeepLeftKeys() {
        if (OneKey<Plain>()) {
            const TRowKeys& Values = LeftKeysOfRow();
            if (Values.AllNumbers) {
                KeepNumber(Values.Keys[0], KeptNumbers[0]);
                KeptAsNumbers = true;
                KeptGenerally = false;
                return;
            }
        }
        KeepEveryLeftKey();
    }
    template <bool Plain>
    [[gnu::always_inline]] bool LeftKeysAsKept() {
        if (OneKey<Plain>() && KeptAsNumbers) {
            const TRowKeys& Values = LeftKeysOfRow<Plain>();
            if (Values.AllNumbers) {
                const TKeptNumber& Kept = KeptNumbers[0];
                const TRowKey& Key = Values.Keys[0];
                return NumberOrder(Key.Value.Data == nullptr, Key.Number, Kept.Null, Kept.Number) ==
                       0;
            }
        }
        return EveryLeftKeyAsKept();
    }
    void KeepEveryLeftKey();
    bool EveryLeftKeyAsKept();
    static void KeepNumber(const TRowKey& Key, TKeptNumber& Kept) {
        Kept.Number = Key.Number;
        Kept.Null = Key.Value.Data == nullptr;
        Kept.Size = Key.Value.Size;
        Kept.BaseType = Key.Value.BaseType;
    }
    TVDBAOBase& ChildOf(const TVDBFieldLink& Link);

    // The current row's keys, found on the first question of the row.
    const TRowKeys& LeftKeysOfRow() {
        if (!LeftRow.Found) FindLeftKeys();
        return LeftRow;
    }
    const TRowKeys& RightKeysOfRow() {
        if (!RightRow.Found) FindRightKeys();
        return RightRow;
    }
    // The Plain merge reads its single key where it asks, with no call.
    template <bool Plain>
    [[gnu::always_inline]] const TRowKeys& LeftKeysOfRow() {
        if constexpr (Plain) return NumberKeyOfRow<false>();
        return LeftKeysOfRow();
    }
    template <bool Plain>
    [[gnu::always_inline]] const TRowKeys& RightKeysOfRow() {
        if constexpr (Plain) return NumberKeyOfRow<true>();
        return RightKeysOfRow();
    }
    template <bool RightSide>
    [[gnu::always_inline]] const TRowKeys& NumberKeyOfRow() {
        TRowKeys& Row = RightSide ? RightRow : LeftRow;
        if (!Row.Found) {
            FindNumberKey(Row, RightSide ? RightPlaces[0] : LeftPlaces[0],
                          RightSide ? RightKeys : LeftKeys);
        }
        return Row;
    }
    void FindNumberKey(TRowKeys& Row, const TNumberPlace& Place,
                       const std::vector<TVDBRowField>& Fields);
    void FindLeftKeys();
    void FindRightKeys();
    void FindKeys(TRowKeys& Row, const std::vector<TVDBRowField>& Fields) const;
    // The row's keys read from their places; false where the dataset shows
    // no record buffer, whose error the generic peek raises.
    static bool FindNumbers(TRowKeys& Row, const std::vector<TNumberPlace>& Places);
    static bool ReadNumberAt(const TNumberPlace& Place, TRowKey& Key);
    static void PlaceNumbers(const std::vector<TVDBRowField>& Fields,
                             std::vector<TNumberPlace>& Places);
    // The general ways, for keys not all of one whole-number type or not
    // all in place.
    uint8_t CompareKeysGenerally(const TRowKeys& LeftValues, const TRowKeys& RightValues);
    bool LeftKeysAsKeptGenerally(const TRowKeys& Values);
    // Key I of the current left (right) row as Peek found it, or nullptr.
    static const TVDBRawValue* PeekedKey(const TRowKeys& Row, size_t I) {
        return Row.Keys[I].Peeked ? &Row.Keys[I].Value : nullptr;
    }
    template <bool Plain>
    void StepLeft() {
        if constexpr (Plain) {
            LeftWalk->Next();
        } else {
            Left->Next();
        }
        LeftRow.Found = false;
    }
    template <bool Plain>
    void StepRight() {
        if constexpr (Plain) {
            RightWalk->Next();
        } else {
            Right->Next();
        }
        RightRow.Found = false;
    }
    template <bool Plain>
    bool LeftEof() {
        if constexpr (Plain) return LeftWalk->Eof();
        return Left->Eof();
    }
    template <bool Plain>
    bool RightEof() {
        if constexpr (Plain) return RightWalk->Eof();
        return Right->Eof();
    }

    TState State = TState::Compare;
    TPending Pending = TPending::None;
    bool AtEnd = false;
    // The group's first right row, where GroupStartKept says it is kept.
    TBookmark GroupStart;
    bool GroupStartKept = false;
    // Per right row of the group (by position from GroupStart): some left
    // row was paired with it.
    std::vector<bool> RightMatched;
    size_t GroupIndex = 0;
    size_t GroupSize = 0;
    // How many right rows of the group some left row was paired with.
    size_t PairedInGroup = 0;
    bool GroupSized = false;
    int32_t MatchCount = 0;
    // EmitsLeftAlone and EmitsRightAlone for the fill going on.
    bool LeftAlone = false;
    bool RightAlone = false;
    // The fill takes the Plain merge; LeftWalk and RightWalk are then the
    // children's result tables.
    bool PlainMerge = false;
    TVDBTable* LeftWalk = nullptr;
    TVDBTable* RightWalk = nullptr;
    TVDBVariant LeftKeyValue;
    TVDBVariant RightKeyValue;
    std::vector<std::unique_ptr<TVDBKeptValue>> KeptLeftKeys;
    std::vector<TVDBRowField> LeftKeys;
    std::vector<TVDBRowField> RightKeys;
    TRowKeys LeftRow;
    TRowKeys RightRow;
    // Empty where a side's keys are read through the generic peek.
    std::vector<TNumberPlace> LeftPlaces;
    std::vector<TNumberPlace> RightPlaces;
    // Every key pair is of one whole-number type on both sides.
    bool NumberKeys = false;
    // NumberKeys with a single key pair, read from its places on both sides.
    bool OneNumberKey = false;
    // The group's key was kept as numbers (KeptNumbers), and whether
    // KeptLeftKeys hold it as well.
    bool KeptAsNumbers = false;
    bool KeptGenerally = false;
    std::vector<TKeptNumber> KeptNumbers;
};
