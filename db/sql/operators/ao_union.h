// TVDBAOUnion: UNION, INTERSECT and EXCEPT of two operators, with or
// without ALL, pairing fields by position or (CORRESPONDING) by name.
//
// The children are opened when the union is built, since the pairs come
// from their result tables. Apart from UNION ALL, which gives all left rows
// and then all right rows, both result tables are ordered by the paired
// fields and merged; without ALL the union's own result drops repeated
// rows. INTERSECT and EXCEPT give left rows: every left row equal to some
// right row, or every left row equal to none.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/sql/operators/ao.h"

namespace VDBUnionType {
inline constexpr uint8_t Union = 0;
inline constexpr uint8_t Intersect = 1;
inline constexpr uint8_t Except = 2;
}  // namespace VDBUnionType

class TVDBAOUnion : public TVDBAOBase {
public:
    // WithDistinct: ALL is absent. ByName: CORRESPONDING. CorrespondingList
    // (CORRESPONDING BY) stays the caller's and may be nil.
    TVDBAOUnion(std::unique_ptr<TVDBAOBase> LeftChild, const TVDBFields* CorrespondingList,
                bool WithDistinct, bool ByName, TVDBAO* OuterOperator, TVDBCursor* OuterCursor,
                uint8_t Type, std::unique_ptr<TVDBAOBase> RightChild);

    void InternalFirst() override;
    void InternalNext() override;
    bool InternalEof() override;
    int64_t InternalGetRecordCount() override;
    // The children are open already: they are ordered, then the union fills.
    void Open(bool TopLevel, TVDBAO* OuterOperator, TVDBCursor* OuterCursor) override;

    bool AtEnd = false;
    uint8_t UnionType = VDBUnionType::Union;
    // Per result field: the paired visible field of each child's result.
    std::vector<int32_t> LeftFields;
    std::vector<int32_t> RightFields;
    bool InFirst = false;
    bool FromLeft = true;

protected:
    // Each row's fields are linked to the child it comes from (LinkSide).
    bool LinksStayWhileFilling() const override { return false; }

private:
    bool IsUnionAll() const { return UnionType == VDBUnionType::Union && !Distinct; }
    // 0 equal, 1 left lower, 2 left higher; Null lowest and equal to Null.
    uint8_t CompareRows();
    void LinkSide(bool ToLeft);
    void SeekIntersect();
    void SeekExcept();
    // The table field names of the paired fields of one child, for its order.
    static std::string TableFieldNames(TVDBTable& Table, const std::vector<int32_t>& Visible);

    TVDBVariant LeftValue;
    TVDBVariant RightValue;
};
