// Scan search conditions and their binding to indexes and expressions.
#include "db/storage/table/scan_search_condition.h"

#include <algorithm>
#include <cstring>

#include "db/foundation/containers/container_errors.h"
#include "db/foundation/containers/memory_manager.h"
#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "platform/scope/scope_exit.h"

TVDBScanSearchCondition::TVDBScanSearchCondition(bool BorrowedValue)
    : BorrowedValue(BorrowedValue) {}

TVDBScanSearchCondition::~TVDBScanSearchCondition() {
    FreeValue();
}

void TVDBScanSearchCondition::FreeValue() {
    if (KeyBuffer && !BorrowedValue) MemoryManager.FreeAndNillMem(KeyBuffer);
    KeyBuffer = nullptr;
}

void TVDBScanSearchCondition::Assign(const TVDBScanSearchCondition& Source, bool BorrowKey) {
    if (&Source == this) return;
    ScanKind = Source.ScanKind;
    FreeValue();
    BorrowedValue = BorrowKey;
    if (BorrowKey) {
        KeyBuffer = Source.KeyBuffer;
    } else if (Source.KeyBuffer && Source.KeyBufferSize > 0) {
        KeyBuffer = MemoryManager.AllocMem(Source.KeyBufferSize);
        std::memcpy(KeyBuffer, Source.KeyBuffer, static_cast<size_t>(Source.KeyBufferSize));
    }
    KeyBufferSize = Source.KeyBufferSize;
    KeyColumnCount = Source.KeyColumnCount;
    IndexID = Source.IndexID;
    Expression = Source.Expression;
    Removable = Source.Removable;
    PartialCompare = Source.PartialCompare;
    SourcesNeedNullsOut = Source.SourcesNeedNullsOut;
    Sources = Source.Sources;
}

void TVDBScanSearchConditionArray::AddForExpression(TVDBExpression* Expression) {
    auto Condition = std::make_unique<TVDBScanSearchCondition>(false);
    Condition->Expression = Expression;
    ReserveFew();
    Items.push_back(std::move(Condition));
}

namespace {

void CheckAddedCondition(const TVDBScanSearchCondition& Condition, int32_t Count) {
    if (!Condition.Expression && Condition.IndexID == -1) {
        throw EVDBException::CreateFmt(VDBError::InvalidScanCondition, VDBMsg::InvalidScanCondition,
                                       Condition.IndexID, Count);
    }
}

}  // namespace

void TVDBScanSearchConditionArray::Add(const TVDBScanSearchCondition& Condition, bool BorrowKey) {
    CheckAddedCondition(Condition, GetCount());
    auto Copy = std::make_unique<TVDBScanSearchCondition>(false);
    Copy->Assign(Condition, BorrowKey);
    ReserveFew();
    Items.push_back(std::move(Copy));
}

void TVDBScanSearchConditionArray::Add(std::unique_ptr<TVDBScanSearchCondition> Condition) {
    CheckAddedCondition(*Condition, GetCount());
    ReserveFew();
    Items.push_back(std::move(Condition));
}

void TVDBScanSearchConditionArray::PutKeyConditionsFirst() {
    size_t Next = 0;
    for (size_t I = 0; I < Items.size(); ++I) {
        if (Items[I]->Expression != nullptr) continue;
        std::rotate(Items.begin() + static_cast<std::ptrdiff_t>(Next),
                    Items.begin() + static_cast<std::ptrdiff_t>(I),
                    Items.begin() + static_cast<std::ptrdiff_t>(I) + 1);
        ++Next;
    }
}

void TVDBScanSearchConditionArray::Delete(int32_t Index) {
    if (Index < 0 || Index >= GetCount()) {
        throw EVDBException::CreateFmt(VDBError::InvalidItemNumber, VDBMsg::InvalidItemNumber,
                                       Index, GetCount());
    }
    if (!Items[static_cast<size_t>(Index)]) {
        throw EVDBException(VDBError::ScanConditionNil, VDBMsg::NilPointer);
    }
    Items.erase(Items.begin() + Index);
}

void TVDBScanSearchConditionArray::BindToIndexes(const TVDBScanIndexCatalog& IndexDefs,
                                                 int32_t Context) {
    // FindScanConditions appends key conditions; only the placeholders
    // present before binding are asked. They are read in place, among the
    // conditions before the first appended one (a search binds on every
    // statement: no list of them is made).
    const int32_t Placeholders = GetCount();
    bool Any = false;
    for (int32_t I = 0; I < Placeholders; ++I) {
        if (TVDBExpression* Expression = Items[static_cast<size_t>(I)]->Expression) {
            Any = true;
            Expression->FindScanConditions(IndexDefs, *this, Context);
        }
    }
    if (!Any) return;
    for (int32_t I = 0; I < GetCount(); ++I) {
        const TVDBScanSearchCondition& Condition = *Items[static_cast<size_t>(I)];
        if (Condition.Expression) continue;
        if (const TVDBIndexDef* IndexDef = IndexDefs.FindIndexByID(Condition.IndexID)) {
            CombineForIndex(I, IndexDefs, *IndexDef, Placeholders);
        }
    }
}

void TVDBScanSearchConditionArray::CombineForIndex(int32_t Index,
                                                   const TVDBScanIndexCatalog& IndexDefs,
                                                   const TVDBIndexDef& IndexDef,
                                                   int32_t Placeholders) {
    const int32_t Columns = IndexDefs.GetIndexColumnCount(IndexDef);
    if (Columns < 2) return;
    TVDBScanSearchCondition& Condition = *Items[static_cast<size_t>(Index)];
    // Each extension takes one more column, so at most Columns passes extend.
    for (int32_t Pass = 0; Pass < Columns; ++Pass) {
        bool Extended = false;
        for (int32_t I = 0; I < Placeholders && !Extended; ++I) {
            TVDBExpression* Expression = Items[static_cast<size_t>(I)]->Expression;
            // The first that extends wins; the next pass starts again from
            // the first placeholder.
            Extended = Expression != nullptr && Expression->ExtendScanCondition(Condition, IndexDef);
        }
        if (!Extended) return;
    }
}

bool TVDBScanSearchConditionArray::IsChosen(int32_t Index, int32_t Index1, int32_t Index2) const {
    return Index == Index1 || Index == Index2;
}

void TVDBScanSearchConditionArray::DeleteUnmarked(int32_t& Index1, int32_t& Index2) {
    // Every position is examined, the last included: a removable condition
    // that was not chosen never reaches the scan.
    for (int32_t I = 0; I < GetCount();) {
        if (!Items[static_cast<size_t>(I)]->Removable || IsChosen(I, Index1, Index2)) {
            ++I;
            continue;
        }
        Delete(I);
        if (I < Index1) --Index1;
        if (I < Index2) --Index2;
        I = 0;
    }
}

void TVDBScanSearchConditionArray::ProcessExpressions(int32_t Index1, int32_t Index2) {
    // Runs on every step of a walk: the placeholders are read in place.
    // Detaching changes no condition, so the array stays as it is meanwhile.
    for (const auto& Item : Items) {
        if (Item->Expression) Item->Expression->DetachScanConditionNodes(*this, Index1, Index2);
    }
}

void TVDBScanSearchConditionArray::AttachToExpressions(int32_t Index1, int32_t Index2) {
    // One condition chosen twice gives its nodes back once.
    const int32_t Chosen[2] = {Index1, Index2 == Index1 ? -1 : Index2};
    for (const int32_t Index : Chosen) {
        if (Index < 0 || Index >= GetCount()) continue;
        const TVDBScanSearchCondition& Condition = *Items[static_cast<size_t>(Index)];
        for (const TVDBScanConditionSource& Source : Condition.Sources) {
            Source.Expression->AddConditionNode(Source.Node);
        }
    }
}

TVDBScanNodesDetached::TVDBScanNodesDetached(TVDBScanSearchConditionArray& Conditions,
                                             int32_t Index1, int32_t Index2)
    : Conditions(Conditions), Index1(Index1), Index2(Index2) {
    // A scan without a chosen condition (every record checked) has no node
    // to take.
    if (Index1 < 0 && Index2 < 0) return;
    // The nodes detached so far go back as the destructor gives them back.
    TScopeFail Attach(
        [&] { LogIfRaises([&] { Conditions.AttachToExpressions(Index1, Index2); }); });
    Conditions.ProcessExpressions(Index1, Index2);
}

TVDBScanNodesDetached::~TVDBScanNodesDetached() {
    if (Index1 < 0 && Index2 < 0) return;
    LogIfRaises([this] { Conditions.AttachToExpressions(Index1, Index2); });
}
