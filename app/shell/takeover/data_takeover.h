// The takeover of a previous version's data at start-up.
//
// Earlier versions kept their records in Daten/Vostral11.vdb, Vostral21.vdb
// or Vostral22.vdb. The first of them found is offered; on yes every table
// that both databases have is replaced by the old one's rows, field by field
// by name as text, and the old file is renamed to ".bak" so that the offer
// does not come again.
//
// The copy is all or nothing: the tables are emptied and filled in one
// transaction of the main database, and the old file is renamed only after
// it was committed. When the main database cannot be opened, a copy fails or
// the user cancels, the transaction is rolled back, the old file stays as
// it is, the error is shown, and the next start offers the takeover again.
// A rename that fails after a complete copy is reported.
#pragma once

#include <string>

class TGlb;
class TVDBDatabase;
class TVDBTable;

// Where the takeover shows its progress and its log (the progress window and
// the message log in the program; tests record the calls).
class TTakeoverView {
public:
    virtual ~TTakeoverView() = default;
    virtual void ProgressStart(const std::string& Title) = 0;
    virtual void ProgressInfo(const std::string& Text) = 0;
    virtual void ProgressMax(int Value) = 0;
    virtual void ProgressPosition(int Value) = 0;
    // The user asked to stop.
    virtual bool ProgressCancelled() = 0;
    virtual void ProgressClose() = 0;
    virtual void LogClear() = 0;
    virtual void LogAdd(const std::string& Line) = 0;
    // Shows the log modally when it holds at least one line.
    virtual void ShowLog() = 0;
};

// The components the takeover works with (those of the global object).
struct TTakeoverDatabases {
    // The data folder (file-system path, trailing '/').
    std::string DataDir;
    // The main database, its file already named.
    TVDBDatabase* Current = nullptr;
    // The previous version's database component; its file is set here.
    TVDBDatabase* Previous = nullptr;
    // A table on Current (held exclusively) and one on Previous.
    TVDBTable* Table = nullptr;
    TVDBTable* TableAlt = nullptr;
};

enum class TTakeoverResult {
    NothingFound,   // no previous version's file
    Declined,       // the user answered no
    Failed,         // nothing changed; offered again at the next start
    Cancelled,      // the user stopped it; nothing changed
    RenameFailed,   // every table copied, but the old file kept its name
    Done,           // copied and renamed
};

// The log line of one copied table.
std::string TakeoverTableLine(const std::string& TableName, int Records);
// The path of the first previous version's file in DataDir (by the base
// names of PreviousDbNames, in their order) and its base name; empty when
// there is none.
std::string FindPreviousDatabase(const std::string& DataDir, std::string& BaseName);

TTakeoverResult TakeOverPreviousData(const TTakeoverDatabases& Databases, TTakeoverView& View);

// The program's takeover: the components of Glb, the progress window and the
// message log. Installed as TGlb::TakeOverPreviousData.
void TakeOverPreviousDataOf(TGlb& Glb);
