// The conditions a WHERE clause or a filter offers the table layer for
// choosing an index and a key range.
//
// A placeholder condition stands for one whole expression; binding asks the
// expression for comparisons usable on the table's indexes, each of which
// becomes a key condition (index, scan kind, key values). The planner picks
// at most two; their comparison nodes are detached from the expressions for
// the scan (the index guarantees them) and handed back afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/storage/table/expression_interface.h"

// Scan kinds in index order (a descending column swaps less and greater).
enum : uint8_t {
    ScanKindNone = 0,
    ScanKindEqual = 1,
    ScanKindLess = 2,
    ScanKindGreater = 3,
    ScanKindLessOrEqual = 4,
    ScanKindGreaterOrEqual = 5,
};

struct TVDBScanConditionSource {
    TVDBExpression* Expression = nullptr;
    TVDBExprNode* Node = nullptr;
};

class TVDBScanSearchCondition {
public:
    // With BorrowedValue the key buffer belongs to someone else.
    explicit TVDBScanSearchCondition(bool BorrowedValue = false);
    ~TVDBScanSearchCondition();
    TVDBScanSearchCondition(const TVDBScanSearchCondition&) = delete;
    TVDBScanSearchCondition& operator=(const TVDBScanSearchCondition&) = delete;

    // Frees the key buffer unless it is borrowed.
    void FreeValue();
    // Takes Source's settings and an owned copy of its key buffer; the node
    // and expression lists are copied (the same objects). With BorrowKey
    // the key buffer stays Source's: only for a copy that goes first.
    void Assign(const TVDBScanSearchCondition& Source, bool BorrowKey = false);

    TVDBExpression* Expression = nullptr;  // placeholder: the expression; nil for a key condition
    uint8_t ScanKind = ScanKindNone;
    void* KeyBuffer = nullptr;  // a record buffer of the memory manager
    int32_t KeyBufferSize = 0;
    int32_t KeyColumnCount = 0;
    int32_t IndexID = -1;
    bool Removable = false;
    // The comparison nodes the key came from, each with its expression: a
    // pair in one list, so that a key column costs one allocation.
    std::vector<TVDBScanConditionSource> Sources;
    // The source nodes hold for the condition's keys only where the range
    // walked leaves out Null keys (a raw F < v: the key range reaches the
    // Nulls, the comparison passes none). The search settles it once the
    // bounds are chosen: it keeps the nodes or drops them from the condition.
    bool SourcesNeedNullsOut = false;
    bool BorrowedValue = false;
    bool PartialCompare = false;
};

class TVDBScanSearchConditionArray {
public:
    // A new placeholder condition for Expression.
    void AddForExpression(TVDBExpression* Expression);
    // Appends a copy of Condition (the caller keeps its own); 10388 when it
    // names neither an expression nor an index. With BorrowKey the copy
    // reads the caller's key buffer: for a search that ends before that
    // buffer goes (a key lookup), never for one kept.
    void Add(const TVDBScanSearchCondition& Condition, bool BorrowKey = false);
    // Appends Condition itself, made aside by the caller (no copy of its
    // key); 10388 as above, and then the array stays as it was.
    void Add(std::unique_ptr<TVDBScanSearchCondition> Condition);
    // 10413 outside the array.
    void Delete(int32_t Index);
    // The key conditions (those without an expression) before the others,
    // each part in the order it had.
    void PutKeyConditionsFirst();

    void BindToIndexes(const TVDBScanIndexCatalog& IndexDefs, int32_t Context);
    // Extends condition Index by the placeholders among the first
    // Placeholders conditions.
    void CombineForIndex(int32_t Index, const TVDBScanIndexCatalog& IndexDefs,
                         const TVDBIndexDef& IndexDef, int32_t Placeholders);
    // Drops the removable conditions other than the two chosen ones and
    // moves Index1 / Index2 so they keep naming the same conditions.
    void DeleteUnmarked(int32_t& Index1, int32_t& Index2);
    void ProcessExpressions(int32_t Index1, int32_t Index2);
    void AttachToExpressions(int32_t Index1, int32_t Index2);

    int32_t GetCount() const { return static_cast<int32_t>(Items.size()); }
    TVDBScanSearchCondition& operator[](int32_t Index) {
        return *Items[static_cast<size_t>(Index)];
    }
    const TVDBScanSearchCondition& operator[](int32_t Index) const {
        return *Items[static_cast<size_t>(Index)];
    }

private:
    // A search holds a few conditions (its placeholders and their keys):
    // room for them is made once, not grown one by one.
    void ReserveFew() {
        if (Items.capacity() == 0) Items.reserve(4);
    }
    bool IsChosen(int32_t Index, int32_t Index1, int32_t Index2) const;

    std::vector<std::unique_ptr<TVDBScanSearchCondition>> Items;
};

// The nodes of the two chosen conditions, taken out of their expressions
// for the length of a scan and given back on every way out, an error
// included (also one half-way through taking them).
class TVDBScanNodesDetached {
public:
    TVDBScanNodesDetached(TVDBScanSearchConditionArray& Conditions, int32_t Index1, int32_t Index2);
    ~TVDBScanNodesDetached();
    TVDBScanNodesDetached(const TVDBScanNodesDetached&) = delete;
    TVDBScanNodesDetached& operator=(const TVDBScanNodesDetached&) = delete;

private:
    TVDBScanSearchConditionArray& Conditions;
    int32_t Index1;
    int32_t Index2;
};
