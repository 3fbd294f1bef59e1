// Test helper: the least an engine dataset needs to open, a local cursor on
// its database's handle over one table.
#pragma once

#include <memory>
#include <string>

#include "db/components/database_component.h"
#include "db/components/local_cursor.h"
#include "db/components/vdb_dataset.h"

class TTestDataSet : public TVDBDataSet {
public:
    using TVDBDataSet::TVDBDataSet;
    ~TTestDataSet() override { Close(); }
    std::string TableName = "People";
    int HandlesMade = 0;

    using TVDBDataSet::InternalDelete;
    using TVDBDataSet::InternalPost;
    using TVDBDataSet::SwitchToIndex;

protected:
    TVDBCursor* CreateHandle() override {
        auto Made = std::make_unique<TVDBLocalCursor>();
        Made->Session = GetDatabase()->GetHandle();
        Made->TableName = TableName;
        Made->Open();
        ++HandlesMade;
        return Made.release();
    }
};
