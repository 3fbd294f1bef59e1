// Leaf pages: the entries themselves, with their record IDs or values.
#include <cstring>

#include "db/foundation/errors/exception.h"
#include "db/storage/btree/btree_errors.h"
#include "db/storage/btree/btree_page.h"

int32_t TVDBBTreeLeafController::CompareEntryRecordID(bool, int32_t, int32_t EntryNo,
                                                      const uint8_t* RecordID, uint8_t*) {
    return ComparePayloads(RecordID, Page->EntryPayload(EntryNo), Page->KeyRef->PayloadSize);
}

void TVDBBTreeLeafController::InsertEntry(int32_t SessionID, uint8_t* Key, TVDBKeyPath& Path,
                                          const uint8_t* Payload) {
    int32_t Outcome = 0;
    // With the payload as tie-break, equal keys stay in record-ID order.
    const int32_t Position =
        Page->SearchPage(true, SessionID, smAnyEqual, Outcome, 0, Payload, Key);
    Page->InsertRaw(Position, Key, Payload);
    if (Page->Overflows()) {
        Page->Split(SessionID, Path, Position);
    } else {
        Page->SetDirty(true);
        Path.Push(Page->GetPageNo(), Position, Page->GetEntryCount());
    }
}

int32_t TVDBBTreeLeafController::FindExact(int32_t SessionID, uint8_t* Key,
                                           const uint8_t* RecordID) {
    const int32_t Count = Page->GetEntryCount();
    const int32_t Size = Page->KeyRef->PayloadSize;
    if (Key == nullptr) {
        for (int32_t I = 0; I < Count; ++I) {
            if (ComparePayloads(Page->EntryPayload(I), RecordID, Size) == 0) return I;
        }
        return -1;
    }
    int32_t Outcome = 0;
    int32_t Position = Page->SearchPage(true, SessionID, smFirstEqual, Outcome, 0, RecordID, Key);
    if (Outcome != soFound) return -1;
    while (ComparePayloads(Page->EntryPayload(Position), RecordID, Size) != 0) {
        ++Position;
        if (Position >= Count || Page->KeyRef->CompareKeys(Key, Page->EntryKey(Position), nullptr,
                                                           nullptr, NoSessionID, false) != 0) {
            return -1;
        }
    }
    return Position;
}

bool TVDBBTreeLeafController::DeleteEntry(int32_t SessionID, uint8_t* Key, TVDBKeyPath& Path,
                                          const uint8_t* RecordID) {
    const int32_t Position = FindExact(SessionID, Key, RecordID);
    if (Position < 0) return false;
    Page->RemoveRaw(Position);
    if (Page->Underfull()) Page->TryMerge(SessionID, Path);
    return true;
}

void TVDBBTreeLeafController::FreePages(int32_t SessionID, bool KeepRoot) {
    if (Page->IsRoot() && KeepRoot) return;
    Page->RemovePage(SessionID, Page->GetPageNo());
}

void TVDBBTreeLeafController::CheckIntegrity(int32_t SessionID, TVDBKeyPath&) {
    const int32_t Count = Page->GetEntryCount();
    const bool ByRecordID = !Page->KeyRef->HasPrefixColumns();
    for (int32_t I = 0; I + 1 < Count; ++I) {
        const int32_t R = Page->KeyRef->CompareKeys(Page->EntryKey(I), Page->EntryKey(I + 1),
                                                    nullptr, nullptr, SessionID, false);
        if (R > 0 || (R == 0 && ByRecordID &&
                      ComparePayloads(Page->EntryPayload(I), Page->EntryPayload(I + 1),
                                      Page->KeyRef->PayloadSize) >= 0)) {
            throw EVDBException::CreateFmt(VDBError::IndexLeafOrder,
                                           "Index integrity violated. PageNo=%d EntryNo=%d",
                                           Page->GetPageNo(), I);
        }
    }
}

bool TVDBBTreeLeafController::FindEntry(int32_t SessionID, uint8_t* Key, TVDBKeyPath& Path,
                                        const uint8_t* RecordID) {
    const int32_t Position = FindExact(SessionID, Key, RecordID);
    if (Position < 0) return false;
    // A walk goes on from the entry found: it lies in order between its
    // neighbours on the leaf, or the search met a leaf out of order (an
    // entry copied over another, found in the copy's place) and the walk
    // would go on from there, past what lies between.
    const int32_t Count = Page->GetEntryCount();
    const bool ByRecordID = !Page->KeyRef->HasPrefixColumns();
    const auto InOrder = [&](int32_t I) {
        const int32_t R = Page->KeyRef->CompareKeys(Page->EntryKey(I), Page->EntryKey(I + 1),
                                                    nullptr, nullptr, SessionID, false);
        if (R != 0) return R < 0;
        const int32_t ByID = ComparePayloads(Page->EntryPayload(I), Page->EntryPayload(I + 1),
                                             Page->KeyRef->PayloadSize);
        return ByRecordID ? ByID < 0 : ByID != 0;
    };
    if ((Position > 0 && !InOrder(Position - 1)) || (Position + 1 < Count && !InOrder(Position))) {
        throw EVDBException::CreateFmt(VDBError::IndexLeafOrder,
                                       "Index integrity violated. PageNo=%d EntryNo=%d",
                                       Page->GetPageNo(), Position);
    }
    Path.Push(Page->GetPageNo(), Position, Count);
    return true;
}

bool TVDBBTreeLeafController::GoFirst(int32_t, TVDBKeyPath& Path) {
    if (Page->GetEntryCount() == 0) return false;
    Path.Push(Page->GetPageNo(), 0, Page->GetEntryCount());
    return true;
}

bool TVDBBTreeLeafController::GoLast(int32_t, TVDBKeyPath& Path) {
    const int32_t Count = Page->GetEntryCount();
    if (Count == 0) return false;
    Path.Push(Page->GetPageNo(), Count - 1, Count);
    return true;
}

bool TVDBBTreeLeafController::Seek(int32_t SessionID, bool First, TVDBKeyPath& Path,
                                   int32_t Condition, uint8_t* Key, uint8_t* Payload) {
    const int32_t Count = Page->GetEntryCount();
    auto Search = [&](int32_t Mode, bool& Found) {
        int32_t Outcome = 0;
        const int32_t Position = Page->SearchPage(true, SessionID, Mode, Outcome, 0, nullptr, Key);
        Found = Outcome == soFound;
        return Position;
    };
    bool Found = false;
    int32_t Position = -1;
    switch (Condition) {
        case scNone:
            Position = First ? 0 : Count - 1;
            break;
        case scEqual: {
            const int32_t At = Search(First ? smFirstEqual : smLastEqual, Found);
            if (Found) Position = At;
            break;
        }
        case scLess: {
            const int32_t Before = Search(smFirstEqual, Found) - 1;
            if (Before >= 0) Position = First ? 0 : Before;
            break;
        }
        case scGreater: {
            const int32_t At = Search(smLastEqual, Found);
            const int32_t After = Found ? At + 1 : At;
            if (After < Count) Position = First ? After : Count - 1;
            break;
        }
        case scLessOrEqual: {
            const int32_t At = Search(First ? smFirstEqual : smLastEqual, Found);
            const int32_t Upto = Found ? At : At - 1;
            if (Upto >= 0) Position = First ? 0 : Upto;
            break;
        }
        case scGreaterOrEqual: {
            const int32_t From = Search(First ? smFirstEqual : smAnyEqual, Found);
            if (From < Count) Position = First ? From : Count - 1;
            break;
        }
        default:
            break;
    }
    if (Position < 0 || Position >= Count) return false;
    CheckSeekEdge(SessionID, First, Condition, Key, Position);
    Path.Push(Page->GetPageNo(), Position, Count);
    if (Payload != nullptr) {
        std::memcpy(Payload, Page->EntryPayload(Position), Page->KeyRef->PayloadSize);
    }
    return true;
}

void TVDBBTreeLeafController::CheckSeekEdge(int32_t SessionID, bool First, int32_t Condition,
                                            uint8_t* Key, int32_t Position) {
    // A descent that lands on a leaf's first entry seeking the first match
    // (or on its last seeking the last) chose this leaf by its separator;
    // the leaf beside it then holds no match, as the separators keep every
    // key of it on its own side. One that does shows a separator bent: the
    // range would miss the matches there. Only a leaf of a descent (below
    // the root) is asked: a leaf searched alone may have matches beside it.
    if (Key == nullptr || Page->Depth == 0) return;
    const int32_t Count = Page->GetEntryCount();
    const bool Up =
        First && Position == 0 &&
        (Condition == scEqual || Condition == scGreater || Condition == scGreaterOrEqual);
    const bool Down = !First && Position == Count - 1 &&
                      (Condition == scEqual || Condition == scLess || Condition == scLessOrEqual);
    const int32_t Beside = Up ? Page->GetPrevPageNo() : Down ? Page->GetNextPageNo() : -1;
    if (Beside == -1) return;
    TVDBBTreePage Neighbour(Page->PageManager, Page->KeyRef, SessionID, Beside);
    const int32_t Entries = Neighbour.GetEntryCount();
    if (Entries == 0) return;
    const int32_t Sign = Page->KeyRef->CompareKeys(Key, Neighbour.EntryKey(Up ? Entries - 1 : 0),
                                                   nullptr, nullptr, SessionID, false);
    // Only a key strictly past the sought one is certain: equal keys may
    // stand on both sides of a separator (ordered by record IDs, or by the
    // full values of keys that store a prefix).
    const bool Matches = Up ? Sign < 0 : Sign > 0;
    if (Matches) {
        throw EVDBException::CreateFmt(VDBError::IndexChildFirstKey,
                                       "Index integrity violated. PageNo=%d EntryNo=%d",
                                       Page->GetPageNo(), Position);
    }
}

namespace {

// The subtree keys of an empty leaf do not exist; reading them would reach
// before the first entry.
void RequireEntries(TVDBBTreePage* Page) {
    if (Page->GetEntryCount() == 0) {
        throw EVDBException(VDBError::IndexPageEmpty, "Index error: page is empty");
    }
}

}  // namespace

void TVDBBTreeLeafController::GetFirstKey(int32_t, uint8_t* Buffer) {
    RequireEntries(Page);
    std::memcpy(Buffer, Page->EntryKey(0), static_cast<size_t>(Page->GetKeySize()));
}

void TVDBBTreeLeafController::GetLastKey(int32_t, uint8_t* Buffer) {
    RequireEntries(Page);
    std::memcpy(Buffer, Page->EntryKey(Page->GetEntryCount() - 1),
                static_cast<size_t>(Page->GetKeySize()));
}

void TVDBBTreeLeafController::GetFirstEntry(int32_t SessionID, uint8_t* KeyBuffer,
                                            uint8_t* PayloadBuffer) {
    GetFirstKey(SessionID, KeyBuffer);
    std::memcpy(PayloadBuffer, Page->EntryPayload(0), Page->KeyRef->PayloadSize);
}

void TVDBBTreeLeafController::GetLastEntry(int32_t SessionID, uint8_t* KeyBuffer,
                                           uint8_t* PayloadBuffer) {
    GetLastKey(SessionID, KeyBuffer);
    std::memcpy(PayloadBuffer, Page->EntryPayload(Page->GetEntryCount() - 1),
                Page->KeyRef->PayloadSize);
}
