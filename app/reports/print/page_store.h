// The stored lines of one report: a list per page, growing as the report
// does, and the three block lists (first-page header, following-page header,
// footer). Each page also remembers whether it ended with an explicit "PG",
// so that a saved print file breaks only where the producer asked to.
#pragma once

#include <string>
#include <vector>

using TPrintLines = std::vector<std::string>;

class TPrintPageStore {
public:
    TPrintPageStore() { Clear(); }

    // One empty page 0 and empty blocks.
    void Clear();

    int PageCount() const { return static_cast<int>(pages_.size()); }
    // The page's list, creating the pages up to it when needed.
    TPrintLines& Page(int Index);
    // The page's list, or an empty list for a page that does not exist.
    const TPrintLines& PageOrEmpty(int Index) const;

    void MarkExplicitBreak(int page);
    bool EndsWithExplicitBreak(int page) const;

    TPrintLines first_header;
    TPrintLines next_header;
    TPrintLines footer;

private:
    struct TStoredPage {
        TPrintLines lines;
        bool explicit_break = false;
    };
    std::vector<TStoredPage> pages_;
};
