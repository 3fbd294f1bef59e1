// Openings handed over between the datasets of one session: the definition
// lists one opening of a table built serve the next opening of the same
// table state instead of being read and converted again.
#include <memory>

#include "db/components/datasets/vdb_dataset.h"
#include "db/components/local/kept_opening.h"
#include "db/components/local/local_cursor.h"
#include "db/components/local/local_engine.h"
#include "db/components/local/local_session.h"
#include "db/components/local/quick_cast.h"
#include "db/storage/table/table_data.h"

uint64_t TVDBDataSet::DefinitionsCountOf(const TVDBCursor* From, bool Unprojected) {
    const auto* Local = QuickCast<const TVDBLocalCursor>(From);
    if (Local == nullptr || Local->TableData == nullptr) return 0;
    if (Unprojected && Local->Projected) return 0;
    return Local->TableData->GetDefinitionsCount();
}

bool TVDBDataSet::TakeKeptOpening() {
    if (!ShareOpenings || BorrowedCursor != nullptr) return false;
    auto* Local = QuickCast<TVDBLocalCursor>(Cursor);
    const uint64_t Count = DefinitionsCountOf(Local, true);
    if (Count == 0) return false;
    auto* Session = QuickCast<TVDBLocalSession>(Local->Session);
    if (Session == nullptr) return false;
    std::unique_ptr<TVDBKeptOpening> Kept = Session->KeptOpenings.Take(Count);
    if (!Kept) return false;
    // What reading the definitions from the cursor leaves (the dataset's
    // InternalInitFieldDefs and UpdateIndexDefs), taken over whole.
    Local->DesignMode = GetDesignTimeMode();
    Local->TakeFieldDefs(*Kept);
    FieldDefs().Swap(Kept->Fields);
    IndexDefs().Swap(Kept->Indexes);
    EngineFieldDefs.Swap(Kept->EngineFieldDefs);
    AdvFieldDefs.Swap(Kept->AdvFieldDefs);
    RestructureFieldDefs.Swap(Kept->RestructureFieldDefs);
    AdvIndexDefs.Swap(Kept->AdvIndexDefs);
    RestructureIndexDefs.Swap(Kept->RestructureIndexDefs);
    FieldDefs().Updated = true;
    IndexDefs().Updated = true;
    FieldDefsReadAt = Count;
    IndexDefsReadAt = Count;
    return true;
}

void TVDBDataSet::StartHandOver() {
    HandOverAtClose = false;
    HandingOver.reset();
    if (!ShareOpenings || BorrowedCursor != nullptr) return;
    auto* Local = QuickCast<TVDBLocalCursor>(Cursor);
    const uint64_t Count = DefinitionsCountOf(Local, true);
    // Every list must still be what was read at the table's present
    // definitions: nothing changed them since, here or in the table.
    if (Count == 0 || FieldDefsReadAt != Count || IndexDefsReadAt != Count) return;
    if (QuickCast<TVDBLocalSession>(Local->Session) == nullptr) return;
    try {
        HandingOver = std::make_unique<TVDBKeptOpening>();
    } catch (...) {
        return;  // nothing handed over; the close goes on as usual
    }
    HandingOver->DefinitionsCount = Count;
    HandingOver->Fields.Swap(FieldDefs());
    HandingOver->Indexes.Swap(IndexDefs());
    HandingOver->EngineFieldDefs.Swap(EngineFieldDefs);
    HandingOver->AdvFieldDefs.Swap(AdvFieldDefs);
    HandingOver->RestructureFieldDefs.Swap(RestructureFieldDefs);
    HandingOver->AdvIndexDefs.Swap(AdvIndexDefs);
    HandingOver->RestructureIndexDefs.Swap(RestructureIndexDefs);
    FieldDefs().Updated = false;
    IndexDefs().Updated = false;
    Local->KeepListsAt = HandingOver.get();
}

void TVDBDataSet::FinishHandOver(TVDBBaseSession* Session) {
    std::unique_ptr<TVDBKeptOpening> Opening = std::move(HandingOver);
    auto* Local = QuickCast<TVDBLocalSession>(Session);
    if (Opening && Local != nullptr) Local->KeptOpenings.Keep(std::move(Opening));
}
