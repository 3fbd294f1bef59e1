// The page store of a report.
#include "app/reports/print/page_store.h"

// Keeps each page's lines in a vector that Page() grows on demand, while the const readers leave
// it unchanged and answer for pages that do not exist.
void TPrintPageStore::Clear() {
    pages_.assign(1, TStoredPage{});
    first_header.clear();
    next_header.clear();
    footer.clear();
}

TPrintLines& TPrintPageStore::Page(int Index) {
    if (Index < 0) Index = 0;
    // Growing may move the stored pages, so a reference obtained earlier must not be used
    // afterwards.
    if (Index >= PageCount()) pages_.resize(static_cast<size_t>(Index) + 1);
    return pages_[static_cast<size_t>(Index)].lines;
}

const TPrintLines& TPrintPageStore::PageOrEmpty(int Index) const {
    static const TPrintLines KEmpty;
    if (Index < 0 || Index >= PageCount()) return KEmpty;
    return pages_[static_cast<size_t>(Index)].lines;
}

void TPrintPageStore::MarkExplicitBreak(int page) {
    Page(page);
    pages_[static_cast<size_t>(page)].explicit_break = true;
}

bool TPrintPageStore::EndsWithExplicitBreak(int page) const {
    return page >= 0 && page < PageCount() && pages_[static_cast<size_t>(page)].explicit_break;
}
