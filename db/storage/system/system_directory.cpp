/*
 * Keeps two lists, each in memory and in a transacted internal file: which system file starts at
 * which page, and which tables exist with the pages they start from. Opening the directory or
 * loading the table list reads the whole file through one reader that checks its sizes, then
 * unpacks entries of fixed size. Lookups and changes work on the Entries vectors alone. Changed
 * entries reach the file when SaveEntries packs the full list again, and the caller still has to
 * commit the system session. In a new database the directory is created before the other files,
 * because it must land on its fixed page.
 */
#include "db/storage/system/system_directory.h"

#include <algorithm>
#include <cstring>

#include "db/foundation/errors/exception.h"
#include "db/foundation/streams/endian.h"
#include "db/storage/pages/disk_page_manager.h"
#include "db/storage/pages/page_manager.h"
#include "db/storage/system/active_sessions_file.h"
#include "db/storage/system/system_file_errors.h"

namespace {

// The limit holds for plain and compressed files alike, as a plain file's stored size is also just
// a number read from the file. It leaves room for 67108864 / 272 = 246723 whole table entries.
constexpr int32_t MaxSystemListBytes = 64 * 1024 * 1024;

// The whole content of a transacted system file, read in the system session
// with the version check on.
std::vector<uint8_t> ReadWholeFile(TVDBInternalDBTransactedAccessFile& File) {
    int32_t Stored = 0, Size = 0;
    bool JustRead = false;
    uint8_t Algorithm = 0;
    File.GetSize(SystemSessionID, Stored, true, JustRead, Algorithm, Size);
    // The sizes come from the file: a plain file holds no more than its
    // stored bytes, so a damaged size must not size the buffer.
    if (Algorithm == 0 && Size > Stored) {
        throw EVDBException::CreateFmt(
            VDBError::TransactedFileReadShort,
            "Cannot Read % bytes from internal file. FileSize=%d. ReadSize=%d, Count=%d", Size,
            Stored, Size);
    }
    // A compressed list states its size unchecked; 64 MiB is a quarter of a
    // million tables, and a damaged size must not make us fill gigabytes.
    if (Size > MaxSystemListBytes) {
        throw EVDBException::CreateFmt(VDBError::SystemListTooLarge,
                                       "System list file too large: %d bytes, at most %d.",
                                       Size, MaxSystemListBytes);
    }
    // A negative size becomes an empty buffer; cast to size_t as it stands it would ask for an
    // enormous one.
    std::vector<uint8_t> Bytes(static_cast<size_t>(std::max(Size, 0)));
    File.ReadFile(SystemSessionID, Bytes.data(), true, static_cast<int32_t>(Bytes.size()));
    return Bytes;
}

// Cuts by bytes to what the one-byte length of an entry can state, so a name of 300 bytes keeps
// its first 255.
std::string CutTableName(const std::string& Name) {
    return Name.size() > MaxTableNameLength ? Name.substr(0, MaxTableNameLength) : Name;
}

}  // namespace

bool SameTableName(const std::string& A, const std::string& B) {
    // Only the ASCII letters fold: files written before may hold "\xC4rger"
    // and "\xE4rger" as two tables, and folding the accented letters too
    // would make one of them unreachable.
    auto Upper = [](char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 32) : C; };
    // The sizes are compared first because std::equal reads as many characters of B as A has.
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(),
                                              [&](char X, char Y) { return Upper(X) == Upper(Y); });
}

// ---------------------------------------------------------------------------

TVDBSystemDirectory::TVDBSystemDirectory(TVDBPageManager* Manager)
    : PageManager(Manager), File(Manager, ptFileSystemDirectory) {}

// The page number is known only after the file has been created, so a refusal leaves a created
// file pending in the system session, and the caller has to roll it back. Call this before any
// other file is created in a new database.
void TVDBSystemDirectory::CreateFile() {
    File.CreateFile(SystemSessionID);
    if (File.GetFirstPageNo() != SystemDirectoryPageNo) {
        throw EVDBException::CreateFmt(
            VDBError::SystemDirectoryPageNo,
            "Error Creating SystemDirectory. SystemDirectoryPageNo=%d. Real PageNo=%d.",
            File.GetFirstPageNo(), SystemDirectoryPageNo);
    }
}

void TVDBSystemDirectory::OpenFile() {
    File.OpenFile(SystemDirectoryPageNo);
    // The read comes before the clear, so a file that is refused leaves the earlier entries in
    // place.
    const std::vector<uint8_t> Bytes = ReadWholeFile(File);
    Entries.clear();
    // Only whole entries are taken: 10 bytes give the entries at 0 and 5, and of 13 bytes the last
    // three are ignored.
    for (size_t At = 0; At + SystemDirectoryEntrySize <= Bytes.size();
         At += SystemDirectoryEntrySize) {
        Entries.push_back({Bytes[At], LoadInt32(Bytes.data() + At + 1)});
    }
}

// Changes memory only and does not look for a duplicate. FindEntry answers the first match, so a
// second entry with the same FileID would never be found.
void TVDBSystemDirectory::AddEntry(uint8_t FileID, int32_t PageNo) {
    Entries.push_back({FileID, PageNo});
}

// Replaces the whole content, plain and without a commit. An entry with FileID 2 and page 3
// becomes the bytes 02 03 00 00 00.
void TVDBSystemDirectory::SaveEntries() {
    std::vector<uint8_t> Bytes(Entries.size() * SystemDirectoryEntrySize);
    for (size_t I = 0; I < Entries.size(); ++I) {
        Bytes[I * SystemDirectoryEntrySize] = Entries[I].FileID;
        StoreInt32(Bytes.data() + I * SystemDirectoryEntrySize + 1, Entries[I].FirstPageNo);
    }
    File.WriteFile(SystemSessionID, Bytes.data(), 0, 0, static_cast<int32_t>(Bytes.size()));
}

// Answers -1 for an unknown ID, which callers must check before they use the result as a page
// number.
int32_t TVDBSystemDirectory::FindEntry(uint8_t FileID) const {
    for (const TVDBSystemDirectoryEntry& E : Entries) {
        if (E.FileID == FileID) return E.FirstPageNo;
    }
    return -1;
}

// ---------------------------------------------------------------------------

TVDBTableListFile::TVDBTableListFile(TVDBPageManager* Manager)
    : PageManager(Manager), File(Manager, ptTableList) {}

// A local file object does the work, so File stays closed and a later OpenFile on this object is
// not refused as already opened.
int32_t TVDBTableListFile::CreateFile() {
    TVDBInternalDBTransactedAccessFile Fresh(PageManager, ptTableList);
    Fresh.CreateFile(SystemSessionID);
    return Fresh.GetFirstPageNo();
}

// Opens without reading the list: Entries stays as it was until LoadEntries runs, so a lookup
// before that misses what the file holds.
void TVDBTableListFile::OpenFile(int32_t FirstPageNo) {
    if (File.IsOpen())
        throw EVDBException(VDBError::TableListOpened, "Table list file already opened.");
    File.OpenFile(FirstPageNo);
}

// Writes nothing, so changes made since the last SaveEntries are lost.
void TVDBTableListFile::CloseFile() {
    File.FirstPageNo = -1;
    Entries.clear();
}

// Replaces Entries with the file's content and so drops unsaved changes; a trailing piece shorter
// than 272 bytes is ignored.
void TVDBTableListFile::LoadEntries() {
    const std::vector<uint8_t> Bytes = ReadWholeFile(File);
    Entries.clear();
    for (size_t At = 0; At + TableListEntrySize <= Bytes.size(); At += TableListEntrySize) {
        const uint8_t* E = Bytes.data() + At;
        TVDBTableListEntry Entry;
        // The length byte can state at most 255, which is just the width of the name field, so
        // even a damaged length stays inside the entry.
        Entry.Name.assign(reinterpret_cast<const char*>(E + 1), E[0]);
        Entry.TableID = LoadInt32(E + 256);
        Entry.MetaDataPageNo = LoadInt32(E + 260);
        Entry.MostUpdatedPageNo = LoadInt32(E + 264);
        Entry.LocksFilePageNo = LoadInt32(E + 268);
        Entries.push_back(std::move(Entry));
    }
}

void TVDBTableListFile::SaveEntries() {
    // Starting from zeros leaves the unused part of each name field zero.
    std::vector<uint8_t> Bytes(Entries.size() * TableListEntrySize, 0);
    for (size_t I = 0; I < Entries.size(); ++I) {
        uint8_t* E = Bytes.data() + I * TableListEntrySize;
        // Entries can be filled without AddTable, so the name is cut here as well. Uncut, a length
        // of 300 would be stored as 44 and the copy would run over the numbers behind the name.
        const std::string Name = CutTableName(Entries[I].Name);
        E[0] = static_cast<uint8_t>(Name.size());
        std::memcpy(E + 1, Name.data(), Name.size());
        StoreInt32(E + 256, Entries[I].TableID);
        StoreInt32(E + 260, Entries[I].MetaDataPageNo);
        StoreInt32(E + 264, Entries[I].MostUpdatedPageNo);
        StoreInt32(E + 268, Entries[I].LocksFilePageNo);
    }
    File.WriteFile(SystemSessionID, Bytes.data(), 0, 0, static_cast<int32_t>(Bytes.size()));
}

// The index holds only until the list changes. Name is compared uncut, so a name over 255 bytes
// matches no stored one; AddTable and RenameTable cut it first.
int32_t TVDBTableListFile::IndexOfTable(const std::string& Name) const {
    for (size_t I = 0; I < Entries.size(); ++I) {
        if (SameTableName(Entries[I].Name, Name)) return static_cast<int32_t>(I);
    }
    return -1;
}

void TVDBTableListFile::AddTable(int32_t TableID, const std::string& Name, int32_t LocksFilePageNo,
                                 int32_t MostUpdatedPageNo, int32_t MetaDataPageNo) {
    // The check uses the cut name, so two long names that agree in their first 255 bytes count as
    // the same table. The TableID is not checked for duplicates.
    const std::string Stored = CutTableName(Name);
    if (TableExists(Stored)) {
        throw EVDBException::CreateFmt(VDBError::TableAlreadyExists,
                                       "Cannot create table. Table '%s' already exists", Name);
    }
    // The entry's fields stand in another order than the parameters: metadata page first, locks
    // page last. All three are int32_t, so the compiler would not notice a swap.
    Entries.push_back({Stored, TableID, MetaDataPageNo, MostUpdatedPageNo, LocksFilePageNo});
}

void TVDBTableListFile::GetTableInfo(const std::string& Name, int32_t& TableID,
                                     int32_t& LocksFilePageNo, int32_t& MostUpdatedPageNo,
                                     int32_t& MetaDataPageNo) const {
    // An unknown name throws before any output is assigned, so the caller's variables keep their
    // values.
    const int32_t Index = IndexOfTable(Name);
    if (Index < 0) {
        throw EVDBException::CreateFmt(VDBError::TableInfoNotExists, "Table '%s' not exists.",
                                       Name);
    }
    const TVDBTableListEntry& E = Entries[static_cast<size_t>(Index)];
    TableID = E.TableID;
    LocksFilePageNo = E.LocksFilePageNo;
    MostUpdatedPageNo = E.MostUpdatedPageNo;
    MetaDataPageNo = E.MetaDataPageNo;
}

// Takes the entry out of the list in memory and frees none of the table's pages. Later entries
// move down by one, so indexes taken earlier no longer fit.
void TVDBTableListFile::DeleteTable(const std::string& Name) {
    const int32_t Index = IndexOfTable(Name);
    if (Index < 0) {
        throw EVDBException::CreateFmt(VDBError::DeleteTableNotExists, "Table '%s' not exists.",
                                       Name);
    }
    Entries.erase(Entries.begin() + Index);
}

void TVDBTableListFile::RenameTable(const std::string& Name, const std::string& NewName) {
    const int32_t Index = IndexOfTable(Name);
    if (Index < 0) {
        throw EVDBException::CreateFmt(VDBError::RenameTableNotExists, "Table '%s' not exists.",
                                       Name);
    }
    const std::string Stored = CutTableName(NewName);
    // A rename onto another table's name would leave two entries that
    // every lookup confuses.
    const int32_t Other = IndexOfTable(Stored);
    // Finding the table itself is allowed, so "customers" can become "Customers".
    if (Other >= 0 && Other != Index) {
        throw EVDBException::CreateFmt(VDBError::TableAlreadyExists,
                                       "Cannot create table. Table '%s' already exists", NewName);
    }
    Entries[static_cast<size_t>(Index)].Name = Stored;
}

// Reads the file again first, so the names are those the file holds, and unsaved changes in
// Entries are lost.
void TVDBTableListFile::GetTableNames(std::vector<std::string>& List) {
    LoadEntries();
    List.clear();
    for (const TVDBTableListEntry& E : Entries) List.push_back(E.Name);
}

// ---------------------------------------------------------------------------

void CreateDatabaseSystemFiles(TVDBDiskPageManager& PageManager, int32_t MaxSessions) {
    // The directory comes first so that it gets page 2. The pages of the other two are not assumed
    // but taken from what their CreateFile answers.
    TVDBSystemDirectory Directory(&PageManager);
    Directory.CreateFile();
    TVDBActiveSessionsFile Sessions(&PageManager);
    Directory.AddEntry(SystemFileActiveSessions, Sessions.CreateFile(MaxSessions));
    TVDBTableListFile Tables(&PageManager);
    Directory.AddEntry(SystemFileTableList, Tables.CreateFile());
    // Saved once both entries are in, and committed together with the files they point to.
    Directory.SaveEntries();
    PageManager.Commit(SystemSessionID);
}
