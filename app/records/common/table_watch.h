// What a records window does when another program on the same database file
// changes the table it shows, or refuses a change of one of its rows.
//
// The engine's change counter of a table moves with every change, whoever
// made it; a window takes it when it shows the rows and looks at it again on
// its timer and before it acts on a row, re-reading the rows when it moved.
// So a list never shows rows another user archived or deleted, and a row is
// never printed, marked or archived from what the window remembered.
//
// A refusal of the engine (the row is locked by another user, or another
// user changed or deleted it since it was read) reaches the user once, in the
// box of the event guard, in the interface language with the engine's own
// text below it; a changed or deleted row is read again at once, so the
// window shows what is stored and the next try works on that.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

class TDataSet;
class TVDBDataSet;

// Ticks of the windows' 100 ms timer between two looks at the counter.
inline constexpr int32_t kTableWatchTicks = 10;

class TTableWatch {
public:
    explicit TTableWatch(TVDBDataSet& Table) : Table_(Table) {}

    TVDBDataSet& Table() const { return Table_; }
    // The rows as the window shows them now are the table as it stands.
    void Take();
    // Re-reads the rows when the table changed since Take; true when it
    // did. Nothing while a row is being edited (its post tells then) or the
    // table is closed.
    bool RefreshIfChanged();
    // The timer's tick: every kTableWatchTicks ticks, RefreshIfChanged.
    void Tick();
    // Re-reads the rows now, keeping the position where the row still exists.
    void Refresh();
    // RefreshIfChanged, and whether the window still stands on the row it
    // stood on (by its key field KeyField): false when that row is gone or
    // the table is empty; the action on the row then stops.
    bool StillOnRow(const char* KeyField);

private:
    TVDBDataSet& Table_;
    int32_t Stamp_ = -1;
    int32_t Ticks_ = 0;
};

// The box text of an error that reaches the user: for a refusal of the
// engine the interface language's sentence, a line break and the engine's
// text; any other error's own message.
std::string UserErrorText(const std::exception& Error);

// Every error box of the program with UserErrorText, also for the errors the
// data-aware controls meet (a refused edit while the user types).
void InstallUserErrorBoxes();

// A changed or deleted row met by Table's edit, post or delete is read
// again through Watch (an edit of it cancelled first), so the window shows
// what is stored when the refusal reaches the user. The refusal itself goes
// on as it came.
void RefreshOnEngineRefusals(TTableWatch& Watch);
