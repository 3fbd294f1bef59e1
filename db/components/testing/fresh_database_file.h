// A new database file as a program makes one through the database
// component, holding one table made through a local cursor, for the tests
// that then hand the file to a forked writer. An old file at the path is
// removed first, so that a test can start each round from scratch. The
// session layer is left started; the caller stops it when the child
// should start its own.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "db/components/database/database_component.h"
#include "db/components/database/session_component.h"
#include "db/components/testing/local_cursor_test_bed.h"

// Define creates the table on the cursor (and may fill it).
inline void CreateFreshDatabaseFile(const std::string& Path, const std::string& Table,
                                    const std::function<void(TBufferedCursor&)>& Define) {
    std::remove(Path.c_str());
    StartSessionLayer();
    {
        TVDBDatabase Creator;
        Creator.SetDatabaseName("Creator");
        Creator.SetDatabaseFileName(Path);
        Creator.CreateDatabase();
    }
    TLocalCursorBed Bed("Main", Path);
    Define(Bed.NewCursor(Table));
}
