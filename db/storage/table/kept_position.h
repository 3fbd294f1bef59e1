// Puts a cursor back where it stood when a scope is left, unless the scope
// settled on a new position (Dismiss).
#pragma once

#include "db/storage/table/cursor.h"

class TKeptPosition {
public:
    explicit TKeptPosition(TVDBCursor* Cursor)
        : Cursor(Cursor),
          Saved(Cursor != nullptr ? Cursor->SavePosition() : TVDBCursorPosition{}) {}
    ~TKeptPosition() {
        if (Cursor != nullptr) Cursor->RestorePosition(Saved);
    }
    TKeptPosition(const TKeptPosition&) = delete;
    TKeptPosition& operator=(const TKeptPosition&) = delete;

    void Dismiss() { Cursor = nullptr; }

private:
    TVDBCursor* Cursor;
    TVDBCursorPosition Saved;
};
