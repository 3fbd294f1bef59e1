// Reading a run of pages of a database file with one call, ahead of the
// look-ups that will ask for them one by one.
#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <exception>
#include <memory>

#include "db/storage/pages/disk_page_manager.h"
#include "db/storage/pages/free_space_manager.h"

void TVDBDiskPageManager::ReadAhead(int32_t SessionID, int32_t PageNo, int32_t Count,
                                    uint16_t PageType) {
    if (MultiUser || SessionID == NoSessionID || PageNo < 0 || Count < 1 ||
        FreeSpaceManager == nullptr || !DatabaseFile.GetIsOpen()) {
        return;
    }
    Count = std::min(Count, MaxReadAheadPages);
    if (PageNo > INT32_MAX - Count) return;
    TSessionPages& Session = SessionPages(SessionID);
    // A look that uses its pages once leaves the cache as it is, full or
    // not: its room is for the pages cursors come back to, and a page made,
    // listed and later evicted costs several times its read.
    const bool Passing = PassingPages.IsOpen();
    // A page a list holds is the one its look-up answers, a map page is
    // never looked up as a page, and a page written over ahead of a commit
    // is not what the file holds for every session: none is read here.
    // The cache is asked first: a value read again finds its pages there.
    const bool Changed = Session.DirtyPages.GetCount() > 0;
    auto Readable = [&](int32_t No) {
        return SharedCache.Find(No) == nullptr &&
               (!Changed || Session.DirtyPages.Find(No) == nullptr) &&
               PassingPages.Find(No) == nullptr && !FreeSpaceManager->IsMapPage(No) &&
               !WrittenInPlace.Contains(No) && !Session.IsSpilled(No);
    };
    if (Passing) {
        // One read from the first page to read to the last: those between
        // that are not to be read come along unanswered, and the pages of
        // the values after this one lie in one run.
        uint64_t Wanted = 0;
        for (int32_t I = 0; I < Count; ++I) {
            if (Readable(PageNo + I)) Wanted |= uint64_t{1} << I;
        }
        if (Wanted == 0) return;
        const int From = std::countr_zero(Wanted);
        const int To = 64 - std::countl_zero(Wanted);
        ReadRunPassing(PageNo + From, To - From, Wanted >> From, PageType);
        return;
    }
    const int32_t End = PageNo + Count;
    for (int32_t First = PageNo; First < End;) {
        if (!Readable(First)) {
            ++First;
            continue;
        }
        int32_t Last = First + 1;
        while (Last < End && Readable(Last)) ++Last;
        // A single page gains nothing in the cache: its look-up reads it.
        if (Last - First >= 2) {
            ReadRunIntoCache(SessionID, First, Last - First, PageType);
        }
        First = Last;
    }
}

uint64_t TVDBDiskPageManager::PassingStamp(int32_t SessionID) {
    if (MultiUser || SessionID == NoSessionID || !DatabaseFile.GetIsOpen()) return 0;
    // A changed, new or freed page of the session is its look-up's answer,
    // not the file's.
    const TSessionPages& Session = SessionPages(SessionID);
    if (Session.DirtyPages.GetCount() > 0 || !Session.AllocatedPages.empty() ||
        !Session.RemovedPages.empty() || Session.SpilledCount() > 0 ||
        SessionID == InPlaceSession) {
        return 0;
    }
    return DatabaseFile.GetChangeCount();
}

bool TVDBDiskPageManager::KeepsReadPage(TVDBPage* Page, uint16_t PageType) {
    // The type is in the plain header; a page of another type is not the
    // caller's, and its look-up raises what it raises.
    return (PageHeaderSize == 0 || Page->GetPageType() == PageType) && MakeReadPagePlain(Page);
}

void TVDBDiskPageManager::ReadRunIntoCache(int32_t SessionID, int32_t First, int32_t Count,
                                           uint16_t PageType) {
    static_assert(MaxReadAheadPages <= 64, "one bit a page");
    // The run's page objects until the cache takes them; those left go with
    // it. Only the first Made are set: a read of two pages does not clear
    // room for sixty-four.
    struct TRun {
        std::array<TVDBPage*, MaxReadAheadPages> Pages;
        int32_t Made = 0;
        ~TRun() {
            for (int32_t I = 0; I < Made; ++I) delete Pages[static_cast<size_t>(I)];
        }
    } Run;
    if (ReadRunPieces.size() < static_cast<size_t>(Count)) ReadRunPieces.resize(MaxReadAheadPages);
    uint64_t Keep = 0;
    try {
        for (; Run.Made < Count; ++Run.Made) {
            auto Page = std::make_unique<TVDBPage>(this);
            Page->PageNo = First + Run.Made;
            Page->SessionID = SessionID;
            Page->AllocPageBuffer(false);
            ReadRunPieces[static_cast<size_t>(Run.Made)] = {Page->Buffer, PageSize};
            Run.Pages[static_cast<size_t>(Run.Made)] = Page.release();
        }
        // A run reaching past the file's end, or one the file refuses: the
        // look-ups read its pages one by one and report what they find.
        if (!DatabaseFile.ReadPieces(ReadRunPieces.data(), static_cast<size_t>(Count),
                                     GetPagePosition(First))) {
            return;
        }
        for (int32_t I = 0; I < Count; ++I) {
            if (KeepsReadPage(Run.Pages[static_cast<size_t>(I)], PageType)) {
                Keep |= uint64_t{1} << I;
            }
        }
    } catch (const std::exception&) {
        // Reading ahead is never needed: a buffer the memory limit refuses,
        // or any other failure, leaves the pages to their look-ups.
        return;
    }
    for (int32_t I = 0; I < Count; ++I) {
        if ((Keep >> I & 1) == 0) continue;
        TVDBPage* Page = Run.Pages[static_cast<size_t>(I)];
        Page->OwnerList = &SharedCache;
        SharedCache.Add(Page);  // may grow its table first, the page still the run's then
        Run.Pages[static_cast<size_t>(I)] = nullptr;
        UpdatePageCacheVersion(SessionID, Page);
    }
}

void TVDBDiskPageManager::ReadRunPassing(int32_t First, int32_t Count, uint64_t Wanted,
                                         uint16_t PageType) {
    uint64_t Keep = 0;
    try {
        TVDBPage* const* Pages = PassingPages.Room(this, Count);
        // A set without room leaves the pages to their look-ups.
        if (Pages == nullptr) return;
        if (ReadRunPieces.size() < static_cast<size_t>(Count)) ReadRunPieces.resize(MaxReadAheadPages);
        for (int32_t I = 0; I < Count; ++I) {
            Pages[I]->PageNo = First + I;
            ReadRunPieces[static_cast<size_t>(I)] = {Pages[I]->Buffer, PageSize};
        }
        if (!DatabaseFile.ReadPieces(ReadRunPieces.data(), static_cast<size_t>(Count),
                                     GetPagePosition(First))) {
            // A value's read takes the pages after it along, and the last
            // value's run may reach past the file's end: the pages the file
            // holds are read again on their own.
            const int64_t Held = (DatabaseFile.GetSize() - GetPagePosition(First)) / PageSize;
            if (Held <= 0 || Held >= Count) return;
            Count = static_cast<int32_t>(Held);
            if (!DatabaseFile.ReadPieces(ReadRunPieces.data(), static_cast<size_t>(Count),
                                         GetPagePosition(First))) {
                return;
            }
        }
        for (int32_t I = 0; I < Count; ++I) {
            if ((Wanted >> I & 1) != 0 && KeepsReadPage(Pages[I], PageType)) {
                Keep |= uint64_t{1} << I;
            }
        }
    } catch (const std::exception&) {
        return;
    }
    PassingPages.Add(Count, Keep);
}
