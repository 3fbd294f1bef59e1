// TVDBKeptOpening: the definition lists one opening of a table built (the
// cursor's table, visible and constraint lists, the dataset's converted
// forms), handed over by a dataset at its close to the next opening of the
// same table by its session, which takes them instead of building them
// again. They are taken only while the table data's definitions count is
// the one they were read at: any change of the definitions since (in this
// process, or another process's seen when the table was opened) moved it.
//
//   Session.KeptOpenings.Keep(std::move(Opening));        // at a close
//   auto Kept = Session.KeptOpenings.Take(Table.GetDefinitionsCount());
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/components/local/adv_defs.h"
#include "db/storage/table/constraint_defs.h"
#include "db/storage/table/field_defs.h"
#include "platform/dataset/field_defs.h"

struct TVDBKeptOpening {
    uint64_t DefinitionsCount = 0;
    // The cursor's.
    TVDBFieldDefs TableFieldDefs;
    TVDBFieldDefs FieldDefs;
    TVDBConstraintDefs ConstraintDefs;
    bool HasCursorLists = false;
    // The dataset's.
    TFieldDefs Fields;
    TIndexDefs Indexes;
    TVDBFieldDefs EngineFieldDefs;
    TVDBAdvFieldDefs AdvFieldDefs;
    TVDBAdvFieldDefs RestructureFieldDefs;
    TVDBAdvIndexDefs AdvIndexDefs;
    TVDBAdvIndexDefs RestructureIndexDefs;
};

class TVDBKeptOpenings {
public:
    // A kept opening for the count, taken out of the list; nil when none.
    std::unique_ptr<TVDBKeptOpening> Take(uint64_t DefinitionsCount);
    // Keeps a complete opening; the oldest goes beyond MaxKept.
    void Keep(std::unique_ptr<TVDBKeptOpening> Opening);
    void Clear() { Items.clear(); }
    size_t Count() const { return Items.size(); }

    static constexpr size_t MaxKept = 8;

private:
    std::vector<std::unique_ptr<TVDBKeptOpening>> Items;
};
