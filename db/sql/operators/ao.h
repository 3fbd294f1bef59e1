// TVDBAOBase: what every relational operator shares.
//
// A query runs as a tree of operators. Each one delivers its rows as an
// engine table (ResultTable): a table operator reads its referenced table
// through that table's own cursor; every other operator fills a temporary
// table of the "TEMP" database while it is opened (ao_result_table.cpp),
// and afterwards holds no children: its fields read its own table.
//
// A result field is a link (TVDBFieldLink) to a child operator's field, to
// a field of a dataset, or to an expression the link owns. Field
// references are resolved to link numbers once, while the tree is built.
//
// Use, as the statement does it:
//   build the tree (constructors, AddCondition, ApplySelectList,
//   SetOrderBy, SetRowLimit); OpenTables(); LockTables();
//   Root->Open(true, nullptr, nullptr); UnlockTables();
//   read Root->ResultTable; free the root (this deletes every temporary
//   table of the tree).
//
// The abstract TVDBAO (db/expr/operator_interface.h) is the part the
// expression nodes see; this class implements it for the operators.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "db/components/datasets/vdb_table.h"
#include "db/expr/operator_interface.h"
#include "db/expr/sql_expression.h"
#include "db/foundation/values/vdb_variant.h"
#include "db/sql/operators/select_list.h"
#include "platform/codepage/codepage.h"

class TVDBAOBase;
class TVDBCursor;
class TResultRowPlan;

// A value of the current row where it lies in a record buffer, in the form
// CompareValueBuffers reads: Data nullptr for Null. Valid until the row's
// dataset moves.
struct TVDBRawValue {
    const void* Data = nullptr;
    int32_t Size = 0;
    uint8_t BaseType = 0;
};

// Where a link's stored value lies, resolved once for the rows of one pass
// (while an operator fills its result, its links and its inputs' record
// layouts stay as they are): the dataset and the field's place in its
// record buffer. The outer-join sides the link passes, whose Null row
// hides the value, are still looked at per row. Not Stored: the value is
// not a stored field's, or something in the way would raise an error;
// the general reads serve it.
struct TVDBStoredFieldRef {
    bool Stored = false;
    // (operator, child): the value is Null while the operator's child side
    // is. Only the outer joins passed are listed; no other operator shows
    // a child's row as Nulls.
    std::vector<std::pair<const TVDBAOBase*, const TVDBAOBase*>> NullSides;
    TVDBDataSet* DataSet = nullptr;
    // The source cursor is the local one, whose field copy is a byte copy
    // for fields of one type and size.
    bool LocalCursor = false;
    int32_t TableFieldNo = 0;
    int32_t BufferOffset = 0;
    int32_t BufferSize = 0;
    int32_t Size = 0;
    uint8_t BaseType = 0;
    uint8_t AdvancedType = 0;
};

// One result field of an operator.
struct TVDBFieldLink {
    std::string Name;         // the field's name in the result table
    std::string DisplayName;  // the select-list alias or the name as written
    uint8_t DataType = 0;     // advanced type
    int32_t Precision = 0;
    int32_t Size = 0;
    uint8_t BlobCompressionAlgorithm = 0;
    uint8_t BlobCompressionMode = 0;
    int32_t BlobBlockSize = 0;
    // Where the value comes from: a child operator, or a dataset.
    TVDBAOBase* SourceOperator = nullptr;
    TVDBDataSet* SourceDataSet = nullptr;
    bool Hidden = false;
    int32_t SourceFieldNo = 0;
    // SourceFieldNo counts the dataset's visible (projected) fields instead
    // of its table fields.
    bool SourceProjected = false;
    bool IsAggregate = false;
    // A computed field's expression, owned by the link.
    std::unique_ptr<TVDBSQLExpression> Expression;
};

class TVDBAOBase : public TVDBAO {
public:
    TVDBAOBase(std::unique_ptr<TVDBAOBase> LeftChild, std::unique_ptr<TVDBAOBase> RightChild,
               const std::string& Name, const std::string& Alias);
    // A leaf over a table the caller made: it is the result table.
    TVDBAOBase(std::unique_ptr<TVDBTable> Table, const std::string& Name,
               const std::string& Alias);
    ~TVDBAOBase() override;
    TVDBAOBase(const TVDBAOBase&) = delete;
    TVDBAOBase& operator=(const TVDBAOBase&) = delete;

    // --- navigation: the result table once materialized, else the
    // operator's own stepping
    virtual void InternalFirst() {}
    virtual void InternalNext() {}
    virtual bool InternalEof() { return false; }
    virtual int64_t InternalGetRecordCount();
    void First();
    // Inline: an operator's walk over its children and its own fill step
    // through them on every row.
    void Next() {
        if (Materialized) {
            ResultTable->Next();
        } else {
            InternalNext();
        }
    }
    bool Eof() { return Materialized ? ResultTable->Eof() : InternalEof(); }
    int64_t GetRecordCount();

    // --- building
    // Gives every link a name of its own (X, X_1, X_12, ...).
    void BuildFieldList();
    virtual void Open(bool TopLevel, TVDBAO* OuterOperator, TVDBCursor* OuterCursor);
    // Ignored with Distinct or an ordering; FirstRow < 0 means 1.
    virtual void SetRowLimit(int64_t StartRow, int64_t Count);
    virtual void ApplySelectList(TVDBSelectList& SelectList, bool WithDistinct);
    // Three ";"-separated name lists.
    virtual void SetOrderBy(const std::string& FieldNames, const std::string& DescFieldNames,
                            const std::string& NoCaseFieldNames);
    // The first condition is kept; a further one is ANDed into it.
    void AddCondition(std::unique_ptr<TVDBSQLExpression> Expression);
    void SetIntoTable(bool InMemory, bool Immediate, const std::string& DatabaseName,
                      const std::string& Name);
    virtual void SetDistinct(const std::string& FieldNames);

    // --- fields
    // A qualifier names this operator by its alias when it has one, and by
    // its table name only when it has none: in "FROM t1 AS x" the name t1
    // is hidden, so a t1.b inside a subquery over it reaches the outer t1.
    bool NamedBy(const std::string& Qualifier) const;
    int32_t FindField(const std::string& FieldName, const std::string& Qualifier,
                      bool OnlyVisible, bool KeepHidden, std::vector<int32_t>* Result,
                      bool Unhide) override;
    void GetFieldValue(TVDBVariant& Value, int32_t FieldNo, bool AllowHidden) override;
    // Link FieldNo's value in the current row without a copy, where it is a
    // stored field's: false for a computed field, a BLOB and the Null side
    // of an outer join, which GetFieldValue reads.
    bool PeekFieldValue(int32_t FieldNo, TVDBRawValue& Value);
    // Ref for link FieldNo as the links stand now; then PeekStoredField
    // answers as PeekFieldValue(FieldNo) does, without following the links
    // and checking the field numbers per row.
    void ResolveStoredField(int32_t FieldNo, TVDBStoredFieldRef& Ref);
    // While the operator fills its result and its links stay, each field's
    // place is resolved on its first read of the fill.
    bool PeekStoredValue(int32_t FieldNo, const void*& Data, int32_t& Size,
                         uint8_t& BaseType) override;
    // Inline: the merge join and the grouping call it for every key and
    // group value of every row.
    [[gnu::always_inline]] bool PeekStoredField(int32_t FieldNo, const TVDBStoredFieldRef& Ref,
                                                TVDBRawValue& Value) {
        if (!Ref.Stored) return PeekFieldValue(FieldNo, Value);
        for (const auto& [Operator, Child] : Ref.NullSides) {
            if (Operator->ChildIsNull(Child)) return false;
        }
        TVDBDataSet& DataSet = *Ref.DataSet;
        if (DataSet.Bof() && DataSet.Eof()) {  // empty: Null, as GetFieldValue gives it
            Value = TVDBRawValue();
            return true;
        }
        const uint8_t* Buffer = DataSet.CurrentRecordBuffer();
        if (Buffer == nullptr) return PeekFieldValue(FieldNo, Value);  // its error
        Value.BaseType = Ref.BaseType;
        Value.Size = Ref.BufferSize;
        // The Null bit read in place.
        const bool Null = ((Buffer[Ref.TableFieldNo / 8] >> (Ref.TableFieldNo % 8)) & 1u) != 0;
        Value.Data = Null || Ref.BufferSize <= 0 ? nullptr : Buffer + Ref.BufferOffset;
        return true;
    }
    std::string GetFieldName(int32_t FieldNo) const override;
    uint8_t GetFieldAdvancedType(int32_t FieldNo) const override;
    int32_t GetFieldDataSize(int32_t FieldNo) const override;
    int32_t GetFieldPrecision(int32_t FieldNo) const;
    std::string GetFieldSourceName(int32_t FieldNo, bool OwnName) const;
    bool FindFieldByName(const std::string& Name, int32_t& FieldNo) const;
    // ORDER BY by position: Index counts from 0; 20243 (with Index + 1)
    // past the visible fields.
    std::string GetVisibleFieldDisplayName(int32_t Index) const;
    int32_t VisibleToFieldNo(int32_t Index) const;
    int32_t FieldCount() const { return static_cast<int32_t>(Fields.size()); }

    // --- the referenced tables (only table operators act)
    virtual bool OpenTables();
    virtual bool LockTables();
    virtual bool UnlockTables();

    // --- TVDBAO: the tree for pushing conditions down
    TVDBAO* GetLeftInput() const override { return Left.get(); }
    TVDBAO* GetRightInput() const override { return Right.get(); }
    bool IsGroupByOperator() const override { return IsGroupBy; }
    void MergeCondition(std::unique_ptr<TVDBSQLExpression> Expression) override {
        AddCondition(std::move(Expression));
    }

    // --- used by the subclasses
    void Materialize();
    void ApplyOrderBy(bool FreeLists);
    void AddChildFieldLink(int32_t FieldNo, bool SkipHidden);
    bool HasOrderFields() const { return !OrderFieldNames.empty(); }
    // Shows link FieldNo and the child fields it reads.
    void UnhideLink(int32_t FieldNo);

    bool IsTopLevel = false;
    bool IsTableOperator = false;
    bool IsGroupBy = false;
    // The fields its inputs find are listed in its own field order, not
    // input by input: a join built in another order than its tables were
    // written answers a name as the written order would.
    bool FindsInFieldOrder = false;
    bool IsUnion = false;
    // Its rows before the fill are its left child's, walked by the child's
    // First, Next and Eof (a table expression, a top).
    bool WalksLeftRows = false;
    // Its input holds one qualifying row at most (a key lookup): the fill
    // stops at the first row it stores instead of searching past it.
    bool StopsAfterOneRow = false;
    std::unique_ptr<TVDBSQLExpression> Condition;
    int64_t RowLimit = -1;
    int64_t FirstRow = -1;
    bool SelectListApplied = false;
    std::string IntoTableName;
    bool IntoInMemory = false;
    bool IntoImmediate = false;
    std::string IntoDatabaseName;
    std::string TableName;
    std::string TableAlias;
    bool Materialized = true;
    std::unique_ptr<TVDBTable> ResultTable;
    std::vector<int32_t> VisibleFields;
    std::vector<TVDBFieldLink> Fields;
    bool LeftIsNull = false;
    bool RightIsNull = false;
    bool Distinct = false;
    std::string DistinctFieldNames;
    int32_t DistinctFieldCount = 0;
    std::vector<int32_t> DistinctFieldNos;
    // One entry per order field: the name, "ASC"/"DESC", "CASE"/"NO_CASE".
    std::vector<std::string> OrderFieldNames;
    std::vector<std::string> OrderDirections;
    std::vector<std::string> OrderCaseFlags;
    bool HasComputedFields = false;
    bool TablesLocked = false;
    bool DisableTempFiles = false;
    TVDBVariant ScratchValue;
    // What a child's FindField found for this operator's FindField: kept
    // between calls so that binding a list of names allocates once.
    std::vector<int32_t> ChildMatches;
    // The links that show ChildMatches, likewise.
    std::vector<int32_t> ChildLinks;
    // While a long select list is applied, the links by name, by shown
    // name and by source, so that each name an entry looks up is found
    // without a pass over every link (ao.cpp).
    struct TLinkIndex;
    std::unique_ptr<TLinkIndex> LinkIndex;
    // A select list at least this long (entries and links together) is
    // bound through LinkIndex; a short one costs less in passes over its
    // few links than in making the index. Tests set it to 0 to bind every
    // list through the index.
    static inline size_t IndexedSelectList = 64;
    std::unique_ptr<TVDBAOBase> Left;
    std::unique_ptr<TVDBAOBase> Right;

protected:
    // Runs in Open between the children's opening and the materialization.
    virtual void AfterChildrenOpened() {}
    // Runs once the operator reads its own result table.
    virtual void AfterMaterialized() {}
    // Whether the links stay as they are from the first row of the fill to
    // the last, so that where each visible field's value lies is resolved
    // once for the fill. An operator that re-points them between rows says no.
    virtual bool LinksStayWhileFilling() const { return true; }
    // Whether the values of a child are Null in the current row.
    bool ChildIsNull(const TVDBAOBase* Child) const {
        return (LeftIsNull && Child == Left.get()) || (RightIsNull && Child == Right.get());
    }
    // The dataset that holds link FieldNo's value, following child links,
    // with the field number there; false where a computed field or a Null
    // outer-join side is passed.
    bool FindSourceDataSet(int32_t FieldNo, TVDBDataSet*& DataSet, int32_t& DataSetFieldNo,
                           bool& Projected);
    void DeleteResultTable() noexcept;
    // The index over the order lists, as a definition before creation or
    // added to the open result table; IndexName gets its name.
    void AddOrderIndex(bool AsDefinition, std::string& IndexName);
    TVDBFieldOrder OrderListsAsFieldOrder() const;
    void ClearOrderLists();

    // Reads Fields[FieldNo], which must be in range; Code for the message.
    const TVDBFieldLink& CheckedLink(int32_t FieldNo, int32_t Code) const;

private:
    // FindField's two passes over the links, through LinkIndex when there
    // is one: the links that show one of Matches of Child, in order, and the
    // first link named FieldName (by its shown name with ByAlias).
    void LinksOfChild(const TVDBAOBase* Child, const std::vector<int32_t>& Matches,
                      std::vector<int32_t>& Links);
    int32_t FirstLinkNamed(const std::string& FieldName, bool ByAlias, bool OnlyVisible);
    void MakeStoredNamesUnique();
    bool StoredNamesDiffer() const;
    void PrepareResultTable(std::vector<std::string>& Names, std::vector<std::string>& DisplayNames);
    void FillResultTable();
    TVDBDataSet* RowsWalkedBelowRing(const TResultRowPlan& Plan) const;
    // Into the result table's current row, or into Direct's record while
    // the rows go in through the cursor alone.
    void CopyFieldToResult(int32_t FieldNo, int32_t ResultFieldNo, TVDBCursor* Direct);
    // A visible field of the rows going in through the cursor alone, with
    // its source resolved for the whole fill. ByteCopy: a stored field of a
    // local cursor of the result field's type and size, whose bytes are
    // copied from the source record buffer as the cursor's copy does.
    struct TResultFieldCopy {
        int32_t FieldNo = 0;
        int32_t ResultFieldNo = 0;
        TVDBStoredFieldRef Source;
        bool ByteCopy = false;
        int32_t TargetTableFieldNo = 0;
        int32_t TargetOffset = 0;
    };
    std::vector<TResultFieldCopy> PlanResultCopies(TVDBCursor& Direct);
    // The record a source dataset shows for the row going in, looked up
    // once a row however many fields come from it; forgotten after a field
    // copied the general way (an expression may move a dataset).
    struct TRowSource {
        TVDBDataSet* DataSet = nullptr;
        bool Empty = false;
        const uint8_t* Buffer = nullptr;
    };
    void CopyFieldToResult(const TResultFieldCopy& Copy, TVDBCursor& Direct, TRowSource& Row);
    void ApplyProjection(const std::vector<std::string>& Names,
                         const std::vector<std::string>& DisplayNames);
    void AddAdvField(const TVDBFieldLink& Link, uint8_t DataType);
    bool ResultTableCreated = false;
    // The places resolved during the fill going on (FillRefsActive); a
    // field's entry counts once FillRefResolved says so.
    bool FillRefsActive = false;
    std::vector<TVDBStoredFieldRef> FillRefs;
    std::vector<bool> FillRefResolved;
    friend class TFillRefsScope;
};

// Makes an index over Order (found or created) the table's current index;
// its name. A sort by field names (TVDBTable::SortByFields) would step over
// rows with equal keys, so ordering goes through an index.
std::string UseOrderIndex(TVDBTable& Table, const TVDBFieldOrder& Order);

// Names compare as the ANSI upper-case function makes them. Inline, its
// length test first: binding compares every name of a select list with
// the fields before it, and names of other lengths never match.
inline bool SameName(const std::string& A, const std::string& B) {
    return A.size() == B.size() && Cp1252SameText(A, B);
}

// Names made unique one after another, each against all before it (as
// SameName compares them), in a set rather than by a pass over the earlier
// ones: a select list may hold thousands of entries.
class TUniqueNames {
public:
    // Gives Name the X_1, X_12, X_123 ... form while an earlier name is the
    // same, then takes it; true when it was changed.
    bool MakeUnique(std::string& Name);

private:
    // The last form a repeated name took: the suffixes added and how many.
    struct TLastForm {
        int32_t Retries = 0;
        std::string Suffix;
    };
    std::unordered_set<std::string> Names;
    std::unordered_map<std::string, TLastForm> LastForms;
};
