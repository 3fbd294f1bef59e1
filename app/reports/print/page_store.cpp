// The page store of a report.
#include "app/reports/print/page_store.h"

void TPrintPageStore::Clear() {
    pages_.assign(1, TStoredPage{});
    first_header.clear();
    next_header.clear();
    footer.clear();
}

TPrintLines& TPrintPageStore::Page(int index) {
    if (index < 0) index = 0;
    if (index >= PageCount()) pages_.resize(static_cast<size_t>(index) + 1);
    return pages_[static_cast<size_t>(index)].lines;
}

const TPrintLines& TPrintPageStore::PageOrEmpty(int index) const {
    static const TPrintLines kEmpty;
    if (index < 0 || index >= PageCount()) return kEmpty;
    return pages_[static_cast<size_t>(index)].lines;
}

void TPrintPageStore::MarkExplicitBreak(int page) {
    Page(page);
    pages_[static_cast<size_t>(page)].explicit_break = true;
}

bool TPrintPageStore::EndsWithExplicitBreak(int page) const {
    return page >= 0 && page < PageCount() && pages_[static_cast<size_t>(page)].explicit_break;
}
