// B-tree pages: header, entries, search inside a page, and the restructuring
// (split, merge, root collapse) that both page kinds share.
#include "db/storage/btree/btree_page.h"

#include <algorithm>
#include <cstring>

#include "db/foundation/errors/exception.h"
#include "db/foundation/streams/endian.h"
#include "db/storage/btree/btree_errors.h"

namespace {

[[noreturn]] void RaisePageIntegrity(int32_t Code, int32_t PageNo, int32_t EntryNo) {
    throw EVDBException::CreateFmt(Code, "Index integrity violated. PageNo=%d EntryNo=%d", PageNo,
                                   EntryNo);
}

}  // namespace

TVDBBTreePage::TVDBBTreePage(TVDBPageManager* PageManager, TVDBBTreeKeyRef* KeyRef,
                             TVDBPage* Borrowed)
    : TVDBPageController(Borrowed),
      KeyRef(KeyRef),
      PageManager(PageManager),
      Held(PageManager, Borrowed) {}

TVDBBTreePage::TVDBBTreePage(TVDBPageManager* PageManager, TVDBBTreeKeyRef* KeyRef,
                             int32_t SessionID, int32_t PageNo, int32_t Depth)
    : TVDBPageController(PageManager->GetPage(SessionID, PageNo, true, ptTableIndex)),
      KeyRef(KeyRef),
      PageManager(PageManager),
      Depth(Depth),
      Held(PageManager, Page) {
    CheckHeader();
}

namespace {

TVDBPage* KeptOrLookedUp(TVDBPageManager* PageManager, int32_t SessionID, int32_t PageNo,
                         const TVDBKeptPage& Kept) {
    if (TVDBPage* Page = PageManager->BorrowKept(SessionID, Kept.Find(SessionID, PageNo))) {
        return Page;
    }
    return PageManager->GetPage(SessionID, PageNo, true, ptTableIndex);
}

}  // namespace

TVDBBTreePage::TVDBBTreePage(TVDBPageManager* PageManager, TVDBBTreeKeyRef* KeyRef,
                             int32_t SessionID, int32_t PageNo, TVDBKeptPage& Kept)
    : TVDBPageController(KeptOrLookedUp(PageManager, SessionID, PageNo, Kept)),
      KeyRef(KeyRef),
      PageManager(PageManager),
      Held(PageManager, Page) {
    // The session's own change may have rewritten the kept page in place:
    // its header is checked on every borrow, as after a look-up.
    Kept.Forget();
    CheckHeader();
    Kept.Keep(*PageManager, SessionID, Page);
}

TVDBBTreePage::TVDBBTreePage(TVDBBTreePage& Parent, int32_t SessionID, int32_t EntryNo)
    : TVDBBTreePage(Parent.PageManager, Parent.KeyRef, SessionID, Parent.ChildPageNo(EntryNo),
                    Parent.Depth + 1) {
    Parent.CheckChildPlace(SessionID, EntryNo, *this);
}

void TVDBBTreePage::CheckChildPlace(int32_t SessionID, int32_t EntryNo, TVDBBTreePage& Child) {
    const int32_t ChildNo = Child.GetPageNo();
    const int32_t ChildCount = Child.GetEntryCount();
    if (Child.IsRoot() || ChildCount == 0) {
        RaisePageIntegrity(VDBError::IndexPageHeaderInvalid, ChildNo, -1);
    }
    // The children of one node are a chain in its order.
    const int32_t Count = GetEntryCount();
    if (EntryNo > 0 && Child.GetPrevPageNo() != ChildPageNo(EntryNo - 1)) {
        RaisePageIntegrity(VDBError::IndexPrevLink, GetPageNo(), EntryNo);
    }
    if (EntryNo + 1 < Count && Child.GetNextPageNo() != ChildPageNo(EntryNo + 1)) {
        RaisePageIntegrity(VDBError::IndexNextLink, GetPageNo(), EntryNo);
    }
    // A separator is a key its child's subtree had first: every key of the
    // child lies at or past it, and at or before the next one. Equal keys
    // may stand on both sides of a separator. Entry 0 bounds nothing below.
    const auto Order = [&](const uint8_t* A, const uint8_t* B) {
        return KeyRef->CompareKeys(const_cast<uint8_t*>(A), B, nullptr, nullptr, SessionID, false);
    };
    const uint8_t* Last = Child.EntryKey(ChildCount - 1);
    if (Child.IsLeaf()) {
        const uint8_t* First = Child.EntryKey(0);
        if ((EntryNo > 0 && Order(First, EntryKey(EntryNo)) < 0) || Order(Last, First) < 0) {
            RaisePageIntegrity(VDBError::IndexChildFirstKey, GetPageNo(), EntryNo);
        }
    }
    if (EntryNo + 1 < Count && Order(Last, EntryKey(EntryNo + 1)) > 0) {
        RaisePageIntegrity(VDBError::IndexChildLastKey, GetPageNo(), EntryNo);
    }
}

TBTreePagePtr TVDBBTreePage::NewPage(TVDBPageManager* PageManager, TVDBBTreeKeyRef* KeyRef,
                                     int32_t SessionID) {
    TBorrowedPage Borrowed(PageManager, PageManager->AddNewPage(SessionID, ptTableIndex));
    auto Result = std::make_unique<TVDBBTreePage>(PageManager, KeyRef, Borrowed.Release());
    Result->InitEmpty();
    Result->SetDirty(true);
    return Result;
}

TBTreePagePtr TVDBBTreePage::LoadPage(TVDBPageManager* PageManager, TVDBBTreeKeyRef* KeyRef,
                                      int32_t SessionID, int32_t PageNo) {
    return std::make_unique<TVDBBTreePage>(PageManager, KeyRef, SessionID, PageNo);
}

TBTreePagePtr TVDBBTreePage::NewPage(int32_t SessionID) const {
    return NewPage(PageManager, KeyRef, SessionID);
}

TBTreePagePtr TVDBBTreePage::LoadPage(int32_t SessionID, int32_t PageNo) const {
    return LoadPage(PageManager, KeyRef, SessionID, PageNo);
}

void TVDBBTreePage::RemovePage(int32_t SessionID, int32_t PageNo) {
    PageManager->RemovePage(SessionID, PageNo);
}

void TVDBBTreePage::CheckHeader() {
    // Every later access trusts these fields: a page of another tree or a
    // damaged page must not steer reads past the buffer.
    const int32_t Count = GetEntryCount();
    const int64_t Used =
        int64_t{DataHeaderSize()} +
        int64_t{Count} * (GetKeySize() + PayloadSize() + (HasRecordID() ? BTreeRecordIDSize : 0));
    if (GetKeySize() != KeyRef->KeySize || GetExtraHeaderSize() < 0 || Used > DataSize() ||
        (!IsLeaf() && Count == 0)) {
        RaisePageIntegrity(VDBError::IndexPageHeaderInvalid, GetPageNo(), -1);
    }
}

int32_t TVDBBTreePage::GetPrevPageNo() const {
    return LoadInt32(Data() + BTreeHeader::PrevPageNo);
}
void TVDBBTreePage::SetPrevPageNo(int32_t PageNo) {
    StoreInt32(Data() + BTreeHeader::PrevPageNo, PageNo);
}
int32_t TVDBBTreePage::GetNextPageNo() const {
    return LoadInt32(Data() + BTreeHeader::NextPageNo);
}
void TVDBBTreePage::SetNextPageNo(int32_t PageNo) {
    StoreInt32(Data() + BTreeHeader::NextPageNo, PageNo);
}
int32_t TVDBBTreePage::GetKeySize() const {
    return LoadUInt16(Data() + BTreeHeader::KeySize);
}
void TVDBBTreePage::SetKeySize(int32_t Size) {
    StoreUInt16(Data() + BTreeHeader::KeySize, static_cast<uint16_t>(Size));
}
int32_t TVDBBTreePage::GetEntryCount() const {
    return LoadUInt16(Data() + BTreeHeader::EntryCount);
}
void TVDBBTreePage::SetEntryCount(int32_t Count) {
    StoreUInt16(Data() + BTreeHeader::EntryCount, static_cast<uint16_t>(Count));
}
int32_t TVDBBTreePage::GetExtraHeaderSize() const {
    return LoadInt16(Data() + BTreeHeader::ExtraHeaderSize);
}
void TVDBBTreePage::SetExtraHeaderSize(int32_t Size) {
    StoreInt16(Data() + BTreeHeader::ExtraHeaderSize, static_cast<int16_t>(Size));
}

int32_t TVDBBTreePage::EntrySize() const {
    return GetKeySize() + PayloadSize() + (HasRecordID() ? BTreeRecordIDSize : 0);
}

bool TVDBBTreePage::EntryFits() const {
    return (GetEntryCount() + 1) * EntrySize() + DataHeaderSize() <= DataSize();
}
bool TVDBBTreePage::Overflows() const {
    return GetEntryCount() * EntrySize() + DataHeaderSize() > DataSize();
}
bool TVDBBTreePage::Underfull() const {
    return GetEntryCount() * EntrySize() < (DataSize() - DataHeaderSize()) / 2;
}
int32_t TVDBBTreePage::Capacity() const {
    return (DataSize() - DataHeaderSize()) / EntrySize();
}

void TVDBBTreePage::CheckKeyFits() const {
    const int64_t Room = int64_t{DataSize()} - BTreeHeader::Size - std::max(GetExtraHeaderSize(), 0);
    const int64_t Widest = int64_t{KeyRef->KeySize} +
                           std::max<int64_t>(KeyRef->PayloadSize, NodePayloadSize) +
                           BTreeRecordIDSize;
    if (2 * Widest > Room) {
        throw EVDBException::CreateFmt(
            VDBError::IndexKeyTooWide,
            "Index key of %d bytes is too wide: a page of the index holds keys of at most %d bytes",
            KeyRef->KeySize,
            static_cast<int32_t>(Room / 2 - std::max<int64_t>(KeyRef->PayloadSize, NodePayloadSize) -
                                 BTreeRecordIDSize));
    }
}

void TVDBBTreePage::InitEmpty() {
    std::memset(Data(), 0, BTreeHeader::Size);
    SetPrevPageNo(-1);
    SetNextPageNo(-1);
}

void TVDBBTreePage::InitRoot() {
    InitEmpty();
    SetIsRoot(true);
    SetIsLeaf(true);
    SetRootMark(true);
    SetKeySize(KeyRef->KeySize);
}

void TVDBBTreePage::CopyEntriesFrom(TVDBBTreePage& Source, int32_t From, int32_t Count) {
    std::memcpy(Data(), Source.Data(), static_cast<size_t>(Source.DataHeaderSize()));
    const int32_t Size = EntrySize();
    std::memmove(Entries(), Source.Entries() + From * Size, static_cast<size_t>(Count * Size));
    SetEntryCount(Count);
}

void TVDBBTreePage::AppendEntriesFrom(TVDBBTreePage& Source, int32_t From, int32_t Count) {
    const int32_t Size = EntrySize();
    std::memcpy(Entries() + GetEntryCount() * Size, Source.Entries() + From * Size,
                static_cast<size_t>(Count * Size));
    SetEntryCount(GetEntryCount() + Count);
}

void TVDBBTreePage::SetEntries(const uint8_t* Source, int32_t Count) {
    const int32_t Size = EntrySize();
    if (Count < 0 || int64_t{Count} * Size + DataHeaderSize() > DataSize()) {
        throw EVDBException(VDBError::IndexRangeParams, "Index error: invalid params");
    }
    std::memcpy(Entries(), Source, static_cast<size_t>(Count) * static_cast<size_t>(Size));
    SetEntryCount(Count);
}

void TVDBBTreePage::PrependEntriesFrom(TVDBBTreePage& Source, int32_t From, int32_t Count) {
    const int32_t Size = EntrySize();
    std::memmove(Entries() + Count * Size, Entries(), static_cast<size_t>(GetEntryCount() * Size));
    std::memcpy(Entries(), Source.Entries() + From * Size, static_cast<size_t>(Count * Size));
    SetEntryCount(GetEntryCount() + Count);
}

void TVDBBTreePage::RemoveFirstEntries(int32_t Count) {
    const int32_t Size = EntrySize();
    const int32_t Left = GetEntryCount() - Count;
    std::memmove(Entries(), Entries() + Count * Size, static_cast<size_t>(Left * Size));
    SetEntryCount(Left);
}

uint8_t* TVDBBTreePage::EntryKey(int32_t EntryNo) {
    return Entries() + EntryNo * EntrySize();
}
uint8_t* TVDBBTreePage::EntryPayload(int32_t EntryNo) {
    return EntryKey(EntryNo) + GetKeySize();
}
void TVDBBTreePage::SetEntryKey(int32_t EntryNo, const uint8_t* Key) {
    std::memmove(EntryKey(EntryNo), Key, static_cast<size_t>(GetKeySize()));
}
void TVDBBTreePage::SetEntryPayload(int32_t EntryNo, const uint8_t* Payload) {
    std::memmove(EntryPayload(EntryNo), Payload, static_cast<size_t>(PayloadSize()));
}
int32_t TVDBBTreePage::ChildPageNo(int32_t EntryNo) {
    return LoadInt32(EntryPayload(EntryNo));
}

int32_t TVDBBTreePage::SearchPage(bool ResolvePrefix, int32_t SessionID, int32_t Mode,
                                  int32_t& Outcome, int32_t Low, const uint8_t* RecordID,
                                  uint8_t* Key) {
    const int32_t Count = GetEntryCount();
    if (Count == 0) {
        Outcome = soEmpty;
        return 0;
    }
    const bool Leaf = IsLeaf();
    // The entry geometry is fixed while the page is searched: worked out once,
    // not for every probe.
    uint8_t* const First = Entries();
    const int32_t Size = EntrySize();
    const int32_t KeyBytes = GetKeySize();
    // Keys that differ in a leading whole number are ordered by it here;
    // equal or Null ones go on to the key reference's comparison.
    const TVDBKeyColumn* const Lead = KeyRef->LeadingWholeNumberColumn();
    // So are keys that differ in a leading ANSI text (a customer number).
    int32_t LeadTextLength = 0;
    const TVDBKeyColumn* const LeadText =
        Lead != nullptr ? nullptr : KeyRef->LeadingAnsiTextColumn(LeadTextLength);
    // What the leading column told of a probe: nothing (a Null on either
    // side), the order, or that the keys agree there, when the comparison
    // goes on from the next column (a column that stores a prefix may still
    // differ in the values behind it, so it is compared again whole).
    enum TLeadOutcome { loUndecided, loDecided, loEqual };
    const TVDBKeyColumn* const Leading = Lead != nullptr ? Lead : LeadText;
    const int32_t AfterLead = Leading != nullptr && Leading->PrefixExtra == 0 ? 1 : 0;
    // The search runs once for each kind of leading column, so that a probe
    // tests no kind its index cannot have.
    auto Search = [&](auto LeadOrder) {
        auto CompareAt = [&](int32_t EntryNo) {
            uint8_t* const Entry = First + EntryNo * Size;
            int32_t R = 0;
            const TLeadOutcome Told = LeadOrder(Entry, R);
            if (Told == loDecided) return R;
            return KeyRef->CompareKeysFrom(Told == loEqual ? AfterLead : 0, Key, Entry,
                                           Leaf ? Entry + KeyBytes : nullptr, nullptr, SessionID,
                                           ResolvePrefix);
        };
        int32_t Lo = Low;
        int32_t Hi = Count - 1;
        // Keys that grow (an autoincrement key) all go after the last entry
        // of the last page of each level: one probe tells, where the search
        // would take a probe per halving. Only a key above the last entry by
        // its key columns alone is taken here, so the outcome is the
        // search's own.
        if (GetNextPageNo() == -1 && Lo <= Hi && CompareAt(Hi) > 0) {
            Outcome = soNotFound;
            return Count;
        }
        while (Lo <= Hi) {
            const int32_t Middle = (Lo + Hi) / 2;
            int32_t R = CompareAt(Middle);
            if (R == 0 && RecordID != nullptr) {
                R = Controller().CompareEntryRecordID(ResolvePrefix, SessionID, Middle, RecordID,
                                                      Key);
            }
            if (R < 0) {
                Hi = Middle - 1;
            } else if (R > 0) {
                Lo = Middle + 1;
            } else {
                Outcome = soFound;
                int32_t Position = Middle;
                if (Mode == smFirstEqual) {
                    while (Position - 1 >= Low && CompareAt(Position - 1) == 0) --Position;
                } else if (Mode == smLastEqual) {
                    while (Position + 1 <= Count - 1 && CompareAt(Position + 1) == 0) ++Position;
                }
                return Position;
            }
        }
        Outcome = soNotFound;
        return Lo;
    };
    if (Lead != nullptr) {
        // One search for each width of whole number: a probe loads and
        // orders the two numbers, where a type switch per probe would cost
        // as much again. The order is CompareWholeNumbers' own.
        const uint8_t* const A = Key + Lead->KeyOffset;
        const int32_t Offset = Lead->KeyOffset;
        const int32_t Sign = Lead->Descending != 0 ? -1 : 1;
        auto ByWhole = [&](auto Zero) {
            using TNumber = decltype(Zero);
            const TNumber X = LoadLE<TNumber>(A + 1);
            return Search([&](const uint8_t* Entry, int32_t& R) {
                const uint8_t* const B = Entry + Offset;
                if (A[0] == 1 || B[0] == 1) return loUndecided;
                const TNumber Y = LoadLE<TNumber>(B + 1);
                if (X == Y) return loEqual;
                R = X < Y ? -Sign : Sign;
                return loDecided;
            });
        };
        switch (Lead->BaseType) {
            case btInteger:
            case btDate:
            case btTime:
                return ByWhole(int32_t{0});
            case btLargeInt:
                return ByWhole(int64_t{0});
            case btSmallInt:
                return ByWhole(int16_t{0});
            case btCardinal:
                return ByWhole(uint32_t{0});
            default:
                return Search([&](const uint8_t* Entry, int32_t& R) {
                    const uint8_t* const B = Entry + Offset;
                    if (A[0] == 1 || B[0] == 1 ||
                        !CompareWholeNumbers(Lead->BaseType, A + 1, B + 1, R)) {
                        return loUndecided;
                    }
                    if (R == 0) return loEqual;
                    R *= Sign;
                    return loDecided;
                });
        }
    }
    if (LeadText != nullptr) {
        // The searched text is measured once; the comparison restores every
        // byte of the key it changes before it returns.
        const uint8_t* const A = Key + LeadText->KeyOffset;
        const std::size_t LengthA =
            A[0] == 1 ? 0 : AnsiTextLength(A + 1, static_cast<std::size_t>(LeadTextLength));
        // Keys equal in a leading text kept whole are mostly told apart by
        // a 32-bit whole number after it (a customer's measurements by their
        // date): that one is ordered here too, as CompareKeysFrom orders it,
        // while neither key is NULL there. Keys equal in both (the same
        // customer and day) go on from the second column as before.
        const TVDBKeyColumn* const Second =
            AfterLead == 1 ? KeyRef->SecondWholeNumber32Column() : nullptr;
        const uint8_t* const SecondA = Second != nullptr ? Key + Second->KeyOffset : nullptr;
        const bool BySecond = SecondA != nullptr && SecondA[0] != 1;
        const int32_t SecondOffset = BySecond ? Second->KeyOffset : 0;
        const int32_t SecondX = BySecond ? LoadLE<int32_t>(SecondA + 1) : 0;
        const int32_t SecondSign = BySecond && Second->Descending != 0 ? -1 : 1;
        return Search([&](const uint8_t* Entry, int32_t& R) {
            const uint8_t* const B = Entry + LeadText->KeyOffset;
            if (A[0] == 1 || B[0] == 1) return loUndecided;
            R = CompareKeyAnsiTexts(*LeadText, A + 1, LengthA, B + 1, LeadTextLength);
            if (R != 0) {
                if (LeadText->Descending != 0) R = -R;
                return loDecided;
            }
            const uint8_t* const B2 = Entry + SecondOffset;
            if (!BySecond || B2[0] == 1) return loEqual;
            const int32_t Y = LoadLE<int32_t>(B2 + 1);
            if (SecondX == Y) return loEqual;
            R = SecondX < Y ? -SecondSign : SecondSign;
            return loDecided;
        });
    }
    return Search([](const uint8_t*, int32_t&) { return loUndecided; });
}

void TVDBBTreePage::InsertEntry(int32_t SessionID, uint8_t* Key, TVDBKeyPath& Path,
                                const uint8_t* Payload) {
    CheckKeyFits();
    Controller().InsertEntry(SessionID, Key, Path, Payload);
}
bool TVDBBTreePage::DeleteEntry(int32_t SessionID, uint8_t* Key, TVDBKeyPath& Path,
                                const uint8_t* RecordID) {
    return Controller().DeleteEntry(SessionID, Key, Path, RecordID);
}
bool TVDBBTreePage::FindEntry(int32_t SessionID, uint8_t* Key, TVDBKeyPath& Path,
                              const uint8_t* RecordID) {
    return Controller().FindEntry(SessionID, Key, Path, RecordID);
}
bool TVDBBTreePage::GoFirst(int32_t SessionID, TVDBKeyPath& Path) {
    return Controller().GoFirst(SessionID, Path);
}
bool TVDBBTreePage::GoLast(int32_t SessionID, TVDBKeyPath& Path) {
    return Controller().GoLast(SessionID, Path);
}
bool TVDBBTreePage::Seek(int32_t SessionID, bool First, TVDBKeyPath& Path, int32_t Condition,
                         uint8_t* Key, uint8_t* Payload) {
    if (GetEntryCount() == 0) return false;
    return Controller().Seek(SessionID, First, Path, Condition, Key, Payload);
}
void TVDBBTreePage::FreePages(int32_t SessionID, bool KeepRoot) {
    Controller().FreePages(SessionID, KeepRoot);
}
void TVDBBTreePage::CheckIntegrity(int32_t SessionID, TVDBKeyPath& Path) {
    Controller().CheckIntegrity(SessionID, Path);
}
void TVDBBTreePage::GetFirstKey(int32_t SessionID, uint8_t* Buffer) {
    Controller().GetFirstKey(SessionID, Buffer);
}
void TVDBBTreePage::GetLastKey(int32_t SessionID, uint8_t* Buffer) {
    Controller().GetLastKey(SessionID, Buffer);
}
void TVDBBTreePage::GetFirstEntry(int32_t SessionID, uint8_t* KeyBuffer, uint8_t* PayloadBuffer) {
    Controller().GetFirstEntry(SessionID, KeyBuffer, PayloadBuffer);
}
void TVDBBTreePage::GetLastEntry(int32_t SessionID, uint8_t* KeyBuffer, uint8_t* PayloadBuffer) {
    Controller().GetLastEntry(SessionID, KeyBuffer, PayloadBuffer);
}

void TVDBBTreePage::InsertRaw(int32_t Position, const uint8_t* Key, const uint8_t* Payload) {
    // The entry that overflows the page lives in an enlarged buffer until
    // the split right after; the stored page never holds it.
    if (!EntryFits()) ExpandBuffer(GetPageSize() + EntrySize());
    const int32_t Size = EntrySize();
    const int32_t Count = GetEntryCount();
    uint8_t* At = Entries() + Position * Size;
    std::memmove(At + Size, At, static_cast<size_t>((Count - Position) * Size));
    if (Key != nullptr) {
        std::memcpy(At, Key, static_cast<size_t>(GetKeySize()));
    } else {
        std::memset(At, 0, static_cast<size_t>(GetKeySize()));
    }
    std::memcpy(At + GetKeySize(), Payload, static_cast<size_t>(PayloadSize()));
    SetEntryCount(Count + 1);
}

void TVDBBTreePage::RemoveRaw(int32_t Position) {
    const int32_t Count = GetEntryCount();
    if (Count == 0) throw EVDBException(VDBError::IndexPageEmpty, "Index error: page is empty");
    const int32_t Size = EntrySize();
    uint8_t* At = Entries() + Position * Size;
    std::memmove(At, At + Size, static_cast<size_t>((Count - Position - 1) * Size));
    SetEntryCount(Count - 1);
    SetDirty(true);
}

void TVDBBTreePage::InsertChildEntry(int32_t SessionID, const uint8_t* Key, TVDBKeyPath& Path,
                                     int32_t ChildPageNo) {
    if (IsLeaf()) throw EVDBException(VDBError::InsertChildIntoLeaf, "Internal index error");
    const int32_t Count = GetEntryCount();
    int32_t Position = Count > 1 ? Path.CurrentEntry().EntryNo + 1 : Count;
    if (Position < 0 || Position > Count) Position = Count;
    uint8_t Payload[NodePayloadSize];
    StoreInt32(Payload, ChildPageNo);
    InsertRaw(Position, Key, Payload);
    if (Overflows()) {
        Split(SessionID, Path, Position);
    } else {
        SetDirty(true);
    }
}

int32_t TVDBBTreePage::SplitPoint(int32_t InsertedAt) {
    const int32_t Count = GetEntryCount();
    // Keys that only grow (an autoincrement key, the date of new rows) all
    // go to the last page of every level: halving it would leave each page
    // behind half empty for good, as nothing ever goes there again. The
    // left page keeps all but the new entry. Falling keys, mirrored, go
    // to the front of the first page (of a node: right after entry 0, the
    // child that takes every key below the separators), and the left page
    // keeps only its first entry. Anything else halves, so pages filled
    // from anywhere keep room on both sides (a leaf splits only where no
    // neighbour can share, see ShareWithSibling).
    int32_t Half = Count / 2;
    if (InsertedAt == Count - 1 && GetNextPageNo() == -1) {
        Half = Count - 1;
    } else if (AtOpenEnd(InsertedAt)) {
        Half = 1;
    }
    return std::clamp(Half, 1, Count - 1);
}

bool TVDBBTreePage::AtOpenEnd(int32_t InsertedAt) {
    const int32_t Front = IsLeaf() ? 0 : 1;
    return (InsertedAt == GetEntryCount() - 1 && GetNextPageNo() == -1) ||
           (InsertedAt == Front && GetPrevPageNo() == -1);
}

void TVDBBTreePage::Split(int32_t SessionID, TVDBKeyPath& Path, int32_t InsertedAt) {
    const int32_t Half = SplitPoint(InsertedAt);
    if (IsRoot()) {
        SplitRoot(SessionID, Path, Half);
    } else if (!IsLeaf() || AtOpenEnd(InsertedAt) || !ShareWithSibling(SessionID, Path)) {
        SplitPage(SessionID, Path, Half);
    }
}

void TVDBBTreePage::SplitPage(int32_t SessionID, TVDBKeyPath& Path, int32_t Half) {
    const int32_t Count = GetEntryCount();
    TBTreePagePtr Right = NewPage(SessionID);
    Right->CopyEntriesFrom(*this, Half, Count - Half);
    Right->SetNextPageNo(GetNextPageNo());
    Right->SetPrevPageNo(GetPageNo());
    if (GetNextPageNo() != -1) {
        TBTreePagePtr After = LoadPage(SessionID, GetNextPageNo());
        After->SetPrevPageNo(Right->GetPageNo());
        After->SetDirty(true);
    }
    SetNextPageNo(Right->GetPageNo());
    SetEntryCount(Half);
    SetDirty(true);
    Right->SetDirty(true);

    TKeyBuffer Separator(Right->EntryKey(0), Right->EntryKey(0) + GetKeySize());
    const int32_t RightPageNo = Right->GetPageNo();
    Right.reset();
    Path.LevelUp();
    {
        TBTreePagePtr Parent = LoadPage(SessionID, Path.CurrentPageNo());
        Parent->InsertChildEntry(SessionID, Separator.data(), Path, RightPageNo);
    }
    Path.LevelDown();
}

void TVDBBTreePage::SplitRoot(int32_t SessionID, TVDBKeyPath& Path, int32_t Half) {
    const int32_t Count = GetEntryCount();
    TBTreePagePtr Left = NewPage(SessionID);
    TBTreePagePtr Right = NewPage(SessionID);
    Left->CopyEntriesFrom(*this, 0, Half);
    Right->CopyEntriesFrom(*this, Half, Count - Half);
    Left->SetIsRoot(false);
    Right->SetIsRoot(false);
    Left->SetNextPageNo(Right->GetPageNo());
    Right->SetPrevPageNo(Left->GetPageNo());
    Left->SetDirty(true);
    Right->SetDirty(true);

    const TKeyBuffer Zero(static_cast<size_t>(GetKeySize()), 0);
    TKeyBuffer Separator(Right->EntryKey(0), Right->EntryKey(0) + GetKeySize());
    SetIsLeaf(false);
    SetEntryCount(0);
    InsertChildEntry(SessionID, Zero.data(), Path, Left->GetPageNo());
    InsertChildEntry(SessionID, Separator.data(), Path, Right->GetPageNo());
    SetDirty(true);
}

bool TVDBBTreePage::TryMerge(int32_t SessionID, TVDBKeyPath& Path) {
    if (IsRoot()) return false;
    const int32_t Count = GetEntryCount();
    // An empty page always goes, whatever its siblings hold: left in the
    // tree it would make GoFirst or GoLast report an empty tree.
    auto BothFit = [&](TVDBBTreePage& Sibling) {
        return Count == 0 ||
               (Count + Sibling.GetEntryCount()) * EntrySize() + DataHeaderSize() < DataSize();
    };
    const int32_t PrevNo = GetPrevPageNo();
    const int32_t NextNo = GetNextPageNo();
    TKeyBuffer FirstKey = KeyRef->AllocKey();
    if (PrevNo != -1) {
        TBTreePagePtr Prev = LoadPage(SessionID, PrevNo);
        if (BothFit(*Prev)) {
            if (NextNo != -1) {
                TBTreePagePtr After = LoadPage(SessionID, NextNo);
                After->SetPrevPageNo(PrevNo);
                After->SetDirty(true);
            }
            Path.LevelUp();
            if (!IsLeaf() && Count > 0) {
                GetFirstKey(SessionID, FirstKey.data());
                SetEntryKey(0, FirstKey.data());
            }
            Prev->AppendEntriesFrom(*this, 0, Count);
            Prev->SetNextPageNo(NextNo);
            Prev->SetDirty(true);
            Prev.reset();
            RemovePage(SessionID, GetPageNo());
            {
                TBTreePagePtr Parent = LoadPage(SessionID, Path.CurrentPageNo());
                Parent->DeleteChildEntry(SessionID, Path, true);
            }
            Path.LevelDown();
            return true;
        }
    }
    if (NextNo != -1) {
        TBTreePagePtr Next = LoadPage(SessionID, NextNo);
        if (BothFit(*Next)) {
            if (PrevNo != -1) {
                TBTreePagePtr Before = LoadPage(SessionID, PrevNo);
                Before->SetNextPageNo(NextNo);
                Before->SetDirty(true);
            }
            Path.LevelUp();
            if (!Next->IsLeaf() && Next->GetEntryCount() > 0) {
                Next->GetFirstKey(SessionID, FirstKey.data());
                Next->SetEntryKey(0, FirstKey.data());
            }
            Next->PrependEntriesFrom(*this, 0, Count);
            Next->SetPrevPageNo(PrevNo);
            Next->SetDirty(true);
            Next.reset();
            RemovePage(SessionID, GetPageNo());
            {
                TBTreePagePtr Parent = LoadPage(SessionID, Path.CurrentPageNo());
                Parent->DeleteChildEntry(SessionID, Path, false);
            }
            Path.LevelDown();
            return true;
        }
    }
    return false;
}

void TVDBBTreePage::DeleteChildEntry(int32_t SessionID, TVDBKeyPath& Path,
                                     bool MergedIntoPrevious) {
    if (IsLeaf()) throw EVDBException(VDBError::DeleteChildFromLeaf, "Internal index error");
    const int32_t Here = Path.Level;
    const int32_t Removed = Path.CurrentEntry().EntryNo;
    const int32_t Count = GetEntryCount();
    if (Removed < 0 || Removed >= Count) {
        RaisePageIntegrity(VDBError::IndexPageHeaderInvalid, GetPageNo(), Removed);
    }
    // Separator repair: the ancestor entry that bounds the moved keys takes
    // the first key now standing at the boundary.
    if (MergedIntoPrevious) {
        if (Removed == 0 && Count > 1) {
            int32_t Level = Here;
            while (Level >= 0 && Path.Entries[static_cast<size_t>(Level)].EntryNo == 0) --Level;
            if (Level >= 0) {
                const TVDBKeyPathEntry& At = Path.Entries[static_cast<size_t>(Level)];
                TBTreePagePtr Ancestor = LoadPage(SessionID, At.PageNo);
                Ancestor->SetEntryKey(At.EntryNo, EntryKey(1));
                Ancestor->SetDirty(true);
            }
        }
    } else {
        int32_t Level = Here;
        while (Level >= 0 && Path.Entries[static_cast<size_t>(Level)].EntryNo >=
                                 Path.Entries[static_cast<size_t>(Level)].EntryCount - 1) {
            --Level;
        }
        if (Level >= 0) {
            const TVDBKeyPathEntry& At = Path.Entries[static_cast<size_t>(Level)];
            if (Level == Here) {
                SetEntryKey(At.EntryNo + 1, EntryKey(Removed));
            } else {
                TBTreePagePtr Ancestor = LoadPage(SessionID, At.PageNo);
                Ancestor->SetEntryKey(At.EntryNo + 1, EntryKey(Removed));
                Ancestor->SetDirty(true);
            }
        }
    }
    RemoveRaw(Removed);
    bool Merged = false;
    if (Underfull()) Merged = TryMerge(SessionID, Path);
    if (!Merged && IsRoot() && GetEntryCount() == 1) CollapseRoot(SessionID);
}

void TVDBBTreePage::CollapseRoot(int32_t SessionID) {
    const int32_t ChildNo = ChildPageNo(0);
    {
        TBTreePagePtr Child = LoadPage(SessionID, ChildNo);
        CopyEntriesFrom(*Child, 0, Child->GetEntryCount());
    }
    SetIsRoot(true);
    SetDirty(true);
    RemovePage(SessionID, ChildNo);
}
