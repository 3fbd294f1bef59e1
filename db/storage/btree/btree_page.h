// TVDBBTreePage: one page of a B-tree while an operation uses it, and the
// two controllers that hold the operations that differ between leaf pages
// and node (inner) pages.
//
// Page format (type 12, little-endian, after the page manager's header):
//   0 IsRoot  1 IsLeaf  2 PrevPageNo  6 NextPageNo  10 root mark
//   11 HasRecordID  12 KeySize (u16)  14 EntryCount (u16)
//   16 ExtraHeaderSize (i16), then EntryCount fixed-size entries in key
//   order: the key, then the payload (leaf: the key reference's payload;
//   node: int32 child page number).
// Every level is linked left to right through PrevPageNo/NextPageNo. A tree
// grows by root splits and shrinks by root collapse, so its root page number
// never changes. A leaf that overflows first shares with a neighbour under
// the same parent (entries moved over, or two full pages spread over three);
// only a leaf without one, and every node, splits in two.
//
// A TVDBBTreePage holds its page borrowed from the page manager and gives it
// back when destroyed; pages reached while walking down are held only for the
// walk through them.
#pragma once

#include <cstdint>
#include <memory>

#include "db/storage/btree/key_path.h"
#include "db/storage/btree/key_ref.h"
#include "db/storage/pages/kept_page.h"
#include "db/storage/pages/page.h"
#include "db/storage/pages/page_manager.h"

namespace BTreeHeader {
inline constexpr int IsRoot = 0;
inline constexpr int IsLeaf = 1;
inline constexpr int PrevPageNo = 2;
inline constexpr int NextPageNo = 6;
inline constexpr int RootMark = 10;
inline constexpr int HasRecordID = 11;
inline constexpr int KeySize = 12;
inline constexpr int EntryCount = 14;
inline constexpr int ExtraHeaderSize = 16;
inline constexpr int Size = 18;
}  // namespace BTreeHeader

inline constexpr int32_t NodePayloadSize = 4;

// Search modes of SearchPage.
enum TSearchMode : int32_t { smFirstEqual = 0, smLastEqual = 1, smAnyEqual = 2 };
// Outcomes of SearchPage.
enum TSearchOutcome : int32_t { soFound = 1, soNotFound = 2, soEmpty = 5 };
// Conditions of Seek and of index range bounds.
enum TScanCondition : int32_t {
    scNone = 0,
    scEqual = 1,
    scLess = 2,
    scGreater = 3,
    scLessOrEqual = 4,
    scGreaterOrEqual = 5,
};

class TVDBBTreePage;
using TBTreePagePtr = std::unique_ptr<TVDBBTreePage>;

class TVDBBTreePageController {
public:
    explicit TVDBBTreePageController(TVDBBTreePage* Page) : Page(Page) {}
    virtual ~TVDBBTreePageController() = default;
    TVDBBTreePageController(const TVDBBTreePageController&) = delete;
    TVDBBTreePageController& operator=(const TVDBBTreePageController&) = delete;

    virtual int32_t CompareEntryRecordID(bool ResolvePrefix, int32_t SessionID, int32_t EntryNo,
                                         const uint8_t* RecordID, uint8_t* Key) = 0;
    virtual void InsertEntry(int32_t SessionID, uint8_t* Key, TVDBKeyPath& Path,
                             const uint8_t* Payload) = 0;
    virtual bool DeleteEntry(int32_t SessionID, uint8_t* Key, TVDBKeyPath& Path,
                             const uint8_t* RecordID) = 0;
    virtual void FreePages(int32_t SessionID, bool KeepRoot) = 0;
    virtual void CheckIntegrity(int32_t SessionID, TVDBKeyPath& Path) = 0;
    virtual bool FindEntry(int32_t SessionID, uint8_t* Key, TVDBKeyPath& Path,
                           const uint8_t* RecordID) = 0;
    virtual bool GoFirst(int32_t SessionID, TVDBKeyPath& Path) = 0;
    virtual bool GoLast(int32_t SessionID, TVDBKeyPath& Path) = 0;
    // Payload, when given, receives the payload of the entry found.
    virtual bool Seek(int32_t SessionID, bool First, TVDBKeyPath& Path, int32_t Condition,
                      uint8_t* Key, uint8_t* Payload) = 0;
    virtual void GetFirstKey(int32_t SessionID, uint8_t* Buffer) = 0;
    virtual void GetLastKey(int32_t SessionID, uint8_t* Buffer) = 0;
    virtual void GetFirstEntry(int32_t SessionID, uint8_t* KeyBuffer, uint8_t* PayloadBuffer) = 0;
    virtual void GetLastEntry(int32_t SessionID, uint8_t* KeyBuffer, uint8_t* PayloadBuffer) = 0;

    TVDBBTreePage* Page;
};

class TVDBBTreeLeafController final : public TVDBBTreePageController {
public:
    using TVDBBTreePageController::TVDBBTreePageController;
    int32_t CompareEntryRecordID(bool ResolvePrefix, int32_t SessionID, int32_t EntryNo,
                                 const uint8_t* RecordID, uint8_t* Key) override;
    void InsertEntry(int32_t SessionID, uint8_t* Key, TVDBKeyPath& Path,
                     const uint8_t* Payload) override;
    bool DeleteEntry(int32_t SessionID, uint8_t* Key, TVDBKeyPath& Path,
                     const uint8_t* RecordID) override;
    void FreePages(int32_t SessionID, bool KeepRoot) override;
    void CheckIntegrity(int32_t SessionID, TVDBKeyPath& Path) override;
    bool FindEntry(int32_t SessionID, uint8_t* Key, TVDBKeyPath& Path,
                   const uint8_t* RecordID) override;
    bool GoFirst(int32_t SessionID, TVDBKeyPath& Path) override;
    bool GoLast(int32_t SessionID, TVDBKeyPath& Path) override;
    bool Seek(int32_t SessionID, bool First, TVDBKeyPath& Path, int32_t Condition, uint8_t* Key,
              uint8_t* Payload) override;
    void GetFirstKey(int32_t SessionID, uint8_t* Buffer) override;
    void GetLastKey(int32_t SessionID, uint8_t* Buffer) override;
    void GetFirstEntry(int32_t SessionID, uint8_t* KeyBuffer, uint8_t* PayloadBuffer) override;
    void GetLastEntry(int32_t SessionID, uint8_t* KeyBuffer, uint8_t* PayloadBuffer) override;

    // The entry with this key and record ID (or, without a key, this
    // payload), -1 when there is none.
    int32_t FindExact(int32_t SessionID, uint8_t* Key, const uint8_t* RecordID);

private:
    // A seek that landed on Position: raises when the leaf beside it holds
    // a match the separators say it cannot (leaf_controller.cpp).
    void CheckSeekEdge(int32_t SessionID, bool First, int32_t Condition, uint8_t* Key,
                       int32_t Position);
};

class TVDBBTreeNodeController final : public TVDBBTreePageController {
public:
    using TVDBBTreePageController::TVDBBTreePageController;
    int32_t CompareEntryRecordID(bool ResolvePrefix, int32_t SessionID, int32_t EntryNo,
                                 const uint8_t* RecordID, uint8_t* Key) override;
    void InsertEntry(int32_t SessionID, uint8_t* Key, TVDBKeyPath& Path,
                     const uint8_t* Payload) override;
    bool DeleteEntry(int32_t SessionID, uint8_t* Key, TVDBKeyPath& Path,
                     const uint8_t* RecordID) override;
    void FreePages(int32_t SessionID, bool KeepRoot) override;
    void CheckIntegrity(int32_t SessionID, TVDBKeyPath& Path) override;
    bool FindEntry(int32_t SessionID, uint8_t* Key, TVDBKeyPath& Path,
                   const uint8_t* RecordID) override;
    bool GoFirst(int32_t SessionID, TVDBKeyPath& Path) override;
    bool GoLast(int32_t SessionID, TVDBKeyPath& Path) override;
    bool Seek(int32_t SessionID, bool First, TVDBKeyPath& Path, int32_t Condition, uint8_t* Key,
              uint8_t* Payload) override;
    void GetFirstKey(int32_t SessionID, uint8_t* Buffer) override;
    void GetLastKey(int32_t SessionID, uint8_t* Buffer) override;
    void GetFirstEntry(int32_t SessionID, uint8_t* KeyBuffer, uint8_t* PayloadBuffer) override;
    void GetLastEntry(int32_t SessionID, uint8_t* KeyBuffer, uint8_t* PayloadBuffer) override;

    // The children that can hold entries meeting Condition on Key.
    void FindChildRange(int32_t SessionID, int32_t Condition, uint8_t* Key, int32_t& Low,
                        int32_t& High);
    TBTreePagePtr LoadChild(int32_t SessionID, int32_t EntryNo);
    // The same child held by the caller's scope (a read walking down).
    TVDBBTreePage ChildPage(int32_t SessionID, int32_t EntryNo);
};

class TVDBBTreePage : public TVDBPageController {
public:
    TVDBBTreePage(TVDBPageManager* PageManager, TVDBBTreeKeyRef* KeyRef, TVDBPage* Borrowed);
    // The stored page PageNo, held for the object's life; a header that
    // cannot belong to this tree raises 20028 before any entry is read. A
    // walk down holds its pages this way on the stack: no allocation per
    // level visited.
    TVDBBTreePage(TVDBPageManager* PageManager, TVDBBTreeKeyRef* KeyRef, int32_t SessionID,
                  int32_t PageNo, int32_t Depth = 0);
    // The same, borrowed from Kept without the look-up while Kept still
    // answers the session's PageNo (TVDBKeptPage), and kept there once its
    // header passed: a search from the root, again and again, looks the
    // root up only after it moved.
    TVDBBTreePage(TVDBPageManager* PageManager, TVDBBTreeKeyRef* KeyRef, int32_t SessionID,
                  int32_t PageNo, TVDBKeptPage& Kept);
    // The child entry EntryNo of the node Parent names, checked against
    // its place (CheckChildPlace) before any caller reads it.
    TVDBBTreePage(TVDBBTreePage& Parent, int32_t SessionID, int32_t EntryNo);
    ~TVDBBTreePage() override = default;
    TVDBBTreePage(const TVDBBTreePage&) = delete;
    TVDBBTreePage& operator=(const TVDBBTreePage&) = delete;

    // What is cheap and certain of Child, the page this node's entry
    // EntryNo names: it is no root and not empty, it is linked to the
    // children beside it, and its keys lie within this node's separators
    // on both sides (a leaf's first and last, a node's last). A damaged
    // tree raises here, before a seek or a walk trusts the child.
    void CheckChildPlace(int32_t SessionID, int32_t EntryNo, TVDBBTreePage& Child);

    // A new page of the session, its header set by InitEmpty.
    static TBTreePagePtr NewPage(TVDBPageManager* PageManager, TVDBBTreeKeyRef* KeyRef,
                                 int32_t SessionID);
    // A stored page; one whose header cannot belong to this tree raises
    // 20028 before any entry is read.
    static TBTreePagePtr LoadPage(TVDBPageManager* PageManager, TVDBBTreeKeyRef* KeyRef,
                                  int32_t SessionID, int32_t PageNo);
    TBTreePagePtr NewPage(int32_t SessionID) const;
    TBTreePagePtr LoadPage(int32_t SessionID, int32_t PageNo) const;
    // The page is freed at the session's commit.
    void RemovePage(int32_t SessionID, int32_t PageNo);

    // Header.
    bool IsRoot() const { return Data()[BTreeHeader::IsRoot] != 0; }
    void SetIsRoot(bool Value) { Data()[BTreeHeader::IsRoot] = Value ? 1 : 0; }
    bool IsLeaf() const { return Data()[BTreeHeader::IsLeaf] != 0; }
    void SetIsLeaf(bool Value) { Data()[BTreeHeader::IsLeaf] = Value ? 1 : 0; }
    int32_t GetPrevPageNo() const;
    void SetPrevPageNo(int32_t PageNo);
    int32_t GetNextPageNo() const;
    void SetNextPageNo(int32_t PageNo);
    void SetRootMark(bool Value) { Data()[BTreeHeader::RootMark] = Value ? 1 : 0; }
    bool HasRecordID() const { return Data()[BTreeHeader::HasRecordID] != 0; }
    void SetHasRecordID(bool Value) { Data()[BTreeHeader::HasRecordID] = Value ? 1 : 0; }
    int32_t GetKeySize() const;
    void SetKeySize(int32_t Size);
    int32_t GetEntryCount() const;
    void SetEntryCount(int32_t Count);
    int32_t GetExtraHeaderSize() const;
    void SetExtraHeaderSize(int32_t Size);

    int32_t PayloadSize() const { return IsLeaf() ? KeyRef->PayloadSize : NodePayloadSize; }
    int32_t EntrySize() const;
    int32_t DataHeaderSize() const { return BTreeHeader::Size + GetExtraHeaderSize(); }
    // One more entry fits; the page holds more than it can store; the page
    // is less than half full.
    bool EntryFits() const;
    bool Overflows() const;
    bool Underfull() const;
    // The most entries the stored page holds.
    int32_t Capacity() const;
    // Raises 30778 unless two entries of the tree's keys fit a page, as a
    // leaf's (key, payload, record ID) and as a node's (key, child): a
    // split needs two to a page, and a wider key would be written past
    // the page. Whoever inserts into the tree is refused alike.
    void CheckKeyFits() const;

    void InitEmpty();
    void InitRoot();
    void CopyEntriesFrom(TVDBBTreePage& Source, int32_t From, int32_t Count);
    void AppendEntriesFrom(TVDBBTreePage& Source, int32_t From, int32_t Count);
    // The page's entries become Count entries of EntrySize() bytes from
    // Source; 20078 when they do not fit the page.
    void SetEntries(const uint8_t* Source, int32_t Count);
    void PrependEntriesFrom(TVDBBTreePage& Source, int32_t From, int32_t Count);
    void RemoveFirstEntries(int32_t Count);

    uint8_t* EntryKey(int32_t EntryNo);
    uint8_t* EntryPayload(int32_t EntryNo);
    void SetEntryKey(int32_t EntryNo, const uint8_t* Key);
    void SetEntryPayload(int32_t EntryNo, const uint8_t* Payload);
    // The child page of a node entry.
    int32_t ChildPageNo(int32_t EntryNo);

    // Binary search for Key (and, when given, RecordID as the tie-break):
    // the entry found, or the place where Key would go.
    int32_t SearchPage(bool ResolvePrefix, int32_t SessionID, int32_t Mode, int32_t& Outcome,
                       int32_t Low, const uint8_t* RecordID, uint8_t* Key);

    // Dispatched to the controller of the page's kind.
    void InsertEntry(int32_t SessionID, uint8_t* Key, TVDBKeyPath& Path, const uint8_t* Payload);
    bool DeleteEntry(int32_t SessionID, uint8_t* Key, TVDBKeyPath& Path, const uint8_t* RecordID);
    bool FindEntry(int32_t SessionID, uint8_t* Key, TVDBKeyPath& Path, const uint8_t* RecordID);
    bool GoFirst(int32_t SessionID, TVDBKeyPath& Path);
    bool GoLast(int32_t SessionID, TVDBKeyPath& Path);
    // The entry found is the first or last meeting Condition on Key; its
    // payload goes to Payload when given (no second read of the leaf).
    bool Seek(int32_t SessionID, bool First, TVDBKeyPath& Path, int32_t Condition, uint8_t* Key,
              uint8_t* Payload = nullptr);
    void FreePages(int32_t SessionID, bool KeepRoot);
    void CheckIntegrity(int32_t SessionID, TVDBKeyPath& Path);
    void GetFirstKey(int32_t SessionID, uint8_t* Buffer);
    void GetLastKey(int32_t SessionID, uint8_t* Buffer);
    void GetFirstEntry(int32_t SessionID, uint8_t* KeyBuffer, uint8_t* PayloadBuffer);
    void GetLastEntry(int32_t SessionID, uint8_t* KeyBuffer, uint8_t* PayloadBuffer);

    // Node operations after a child split or merged away.
    void InsertChildEntry(int32_t SessionID, const uint8_t* Key, TVDBKeyPath& Path,
                          int32_t ChildPageNo);
    void DeleteChildEntry(int32_t SessionID, TVDBKeyPath& Path, bool MergedIntoPrevious);

    // Restructuring shared by both kinds.
    void InsertRaw(int32_t Position, const uint8_t* Key, const uint8_t* Payload);
    void RemoveRaw(int32_t Position);
    // Splits the overflowing page; InsertedAt is where the entry that
    // overflowed it went.
    void Split(int32_t SessionID, TVDBKeyPath& Path, int32_t InsertedAt);
    // The entries the left page keeps in that split.
    int32_t SplitPoint(int32_t InsertedAt);
    // Whether the entry that overflowed the page extends its level at the
    // open end (past the last page's last entry, before the first page's
    // first): such a split keeps the full page full, and no neighbour is
    // asked to share.
    bool AtOpenEnd(int32_t InsertedAt);
    // The overflowing leaf's entries shared with a neighbour under the same
    // parent: moved into one with room until the two hold about as many, or,
    // with the neighbour full, spread over the two and a new page between
    // them, a third each. False, nothing changed, where the leaf has no
    // such neighbour (it is then split in two).
    bool ShareWithSibling(int32_t SessionID, TVDBKeyPath& Path);
    bool TryMerge(int32_t SessionID, TVDBKeyPath& Path);
    void CollapseRoot(int32_t SessionID);

    TVDBBTreePageController& Controller() {
        return IsLeaf() ? static_cast<TVDBBTreePageController&>(LeafController) : NodeController;
    }
    int32_t DataSize() const { return Page->GetPageDataSize(); }

    TVDBBTreeKeyRef* KeyRef;
    TVDBPageManager* PageManager;
    // Levels below the page the walk started from: a damaged tree whose
    // children lead back up is stopped instead of recursing without end.
    int32_t Depth = 0;
    TVDBBTreeLeafController LeafController{this};
    TVDBBTreeNodeController NodeController{this};

private:
    uint8_t* Data() const { return Page->GetPageData(); }
    uint8_t* Entries() const { return Data() + DataHeaderSize(); }
    void SplitPage(int32_t SessionID, TVDBKeyPath& Path, int32_t Half);
    void SplitRoot(int32_t SessionID, TVDBKeyPath& Path, int32_t Half);
    void CheckHeader();

    TBorrowedPage Held;
};
