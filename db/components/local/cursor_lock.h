// Holds a cursor's lock (the critical section of its table's database) for
// a scope.
#pragma once

#include "db/storage/table/cursor.h"

class TCursorLock {
public:
    explicit TCursorLock(TVDBCursor& Cursor) : Cursor(Cursor) { Cursor.Lock(); }
    ~TCursorLock() { Cursor.Unlock(); }
    TCursorLock(const TCursorLock&) = delete;
    TCursorLock& operator=(const TCursorLock&) = delete;

private:
    TVDBCursor& Cursor;
};
