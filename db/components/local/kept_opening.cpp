// The session's kept openings.
#include "db/components/local/kept_opening.h"

#include <utility>

// Finds openings by definitions count alone. Keep holds at most one per count, so Take can stop at
// its first match, and what it returns belongs to the caller until kept again.
std::unique_ptr<TVDBKeptOpening> TVDBKeptOpenings::Take(uint64_t DefinitionsCount) {
    for (size_t I = 0; I < Items.size(); ++I) {
        if (Items[I]->DefinitionsCount != DefinitionsCount) continue;
        std::unique_ptr<TVDBKeptOpening> Found = std::move(Items[I]);
        Items.erase(Items.begin() + static_cast<std::ptrdiff_t>(I));
        return Found;
    }
    return nullptr;
}

void TVDBKeptOpenings::Keep(std::unique_ptr<TVDBKeptOpening> Opening) {
    if (!Opening || Opening->DefinitionsCount == 0 || !Opening->HasCursorLists) return;
    // One opening per table state: a second of the same count replaces it.
    for (std::unique_ptr<TVDBKeptOpening>& Item : Items) {
        if (Item->DefinitionsCount != Opening->DefinitionsCount) continue;
        Item = std::move(Opening);
        return;
    }
    // Reached only for a new count: at 8 held, the front one goes. A replacement above keeps its
    // slot and does not become newer.
    if (Items.size() >= MaxKept) Items.erase(Items.begin());
    Items.push_back(std::move(Opening));
}
