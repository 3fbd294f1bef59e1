// TVDBKeptPage: a page found through a page manager, read again by the same
// session without the look-up and without borrowing it.
//
// A walk reads record after record from one page; each read used to look
// the page up in the session's changes and the shared cache, check it and
// give it back. The manager answers the same page object for the same
// session and number, and that object lives, as long as no page list
// gained or lost a page (TVDBPageList::MembershipStamp): a session's own
// change moves the page into its changes, another session's change moves
// it into theirs, a commit, a rollback, an eviction or a freed page each
// move or drop it, and every one of those moves the stamp.
//
// What it does not cover, and so refuses to keep: a multi-user store, whose
// cached pages are trusted only under the session's current lock span (a
// stamp of another kind), and a page another session holds borrowed, which
// the look-up refuses. The caller uses a found page for a short read with
// no other page access in between (nothing can evict it meanwhile), and
// re-checks nothing its keeping depended on besides what is here.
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
        if (Page == nullptr || PageNo != KeptPageNo || SessionID != KeptSessionID ||
            Stamp != TVDBPageList::MembershipStamp()) {
            return nullptr;
        }
        if (Page->UseCount > 0 && Page->SessionID != SessionID) return nullptr;
        return Page;
    }
    // Page was just borrowed from Manager for the session under its number
    // and passed the caller's checks; kept until the lists change.
    void Keep(const TVDBPageManager& Manager, int32_t SessionID, TVDBPage* Borrowed) {
        if (Manager.MultiUser || Borrowed == nullptr) {
            Forget();
            return;
        }
        Page = Borrowed;
        KeptPageNo = Borrowed->PageNo;
        KeptSessionID = SessionID;
        Stamp = TVDBPageList::MembershipStamp();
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
};
