// TVDBKeptPage: a page found through a page manager, read again by the same
// session without the look-up and without borrowing it.
//
// A walk reads record after record from one page; each read used to look
// the page up in the session's changes and the shared cache, check it and
// give it back. The manager answers the same page object for the same
// session and number as long as that object stays in the list it was found
// in and nothing is written over it from outside (its generation,
// TVDBPage::GetGeneration), no page object was destroyed and no page entered
// a list asked before the shared cache (TVDBPageList::KeptPagesStamp): a
// session's own change moves the page into its changes, another session's
// change moves it into theirs, a commit writes over the cached copy or moves
// the page, a rollback, an eviction or a freed page each move or drop it,
// and a reused object enters a list again. Other pages read into the cache
// and evicted from it leave it kept: a table twice the cache reads a page
// from the file about every second row.
//
// What it does not cover, and so refuses to keep: a multi-user store, whose
// cached pages are trusted only under the session's current lock span (a
// stamp of another kind). A page lent to another session since is not
// answered (the look-up refuses one that session still holds). The caller
// uses a found page for a short read with no other page access in between
// (nothing can evict it meanwhile), and re-checks nothing its keeping
// depended on besides what is here.
#pragma once

#include <cstdint>

#include "db/storage/pages/page.h"
#include "db/storage/pages/page_list.h"
#include "db/storage/pages/page_manager.h"

class TVDBKeptPage {
public:
    // The kept page when it is the one Manager would answer the session
    // for PageNo; else nullptr (the caller looks it up as usual).
    TVDBPage* Find(int32_t SessionID, int32_t PageNo) const {
        // The stamp first: only while no page object was destroyed is the
        // kept one safe to read.
        if (Page == nullptr || PageNo != KeptPageNo || SessionID != KeptSessionID ||
            Stamp != TVDBPageList::KeptPagesStamp() || Page->GetGeneration() != Generation) {
            return nullptr;
        }
        return Page;
    }
    // Page was just borrowed from Manager for the session under its number
    // and passed the caller's checks; kept until it moves.
    void Keep(const TVDBPageManager& Manager, int32_t SessionID, TVDBPage* Borrowed) {
        if (Manager.MultiUser || Borrowed == nullptr || Borrowed->SessionID != SessionID) {
            Forget();
            return;
        }
        Page = Borrowed;
        KeptPageNo = Borrowed->PageNo;
        KeptSessionID = SessionID;
        Stamp = TVDBPageList::KeptPagesStamp();
        Generation = Borrowed->GetGeneration();
    }
    void Forget() { Page = nullptr; }
    // The page kept for PageNo, unchecked (it may be gone since): only for
    // prefetching, never to be read through.
    const TVDBPage* KeptFor(int32_t PageNo) const { return PageNo == KeptPageNo ? Page : nullptr; }

private:
    TVDBPage* Page = nullptr;
    int32_t KeptPageNo = -1;
    int32_t KeptSessionID = NoSessionID;
    uint64_t Stamp = 0;
    uint64_t Generation = 0;
};
