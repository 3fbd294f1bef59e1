// The system files that tell the engine where everything else is:
//
// TVDBSystemDirectory, a transacted internal file at the fixed page 2, maps
// system file IDs to the first pages of the other system files (5-byte
// entries: uint8 FileID, int32 FirstPageNo).
//
// TVDBTableListFile lists the tables (272-byte entries: uint8 name length,
// 255 name bytes, int32 TableID, MetaDataPageNo, MostUpdatedPageNo,
// LocksFilePageNo). Table names are compared under the one CP1252 case
// folding, wherever they are looked up.
//
// All reads and writes use the system session; changes become durable with
// its commit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/storage/system/internal_file.h"

class TVDBPageManager;
class TVDBDiskPageManager;

inline constexpr uint8_t SystemFileTableList = 1;
inline constexpr uint8_t SystemFileActiveSessions = 2;
inline constexpr int32_t SystemDirectoryPageNo = 2;
inline constexpr int32_t SystemDirectoryEntrySize = 5;
inline constexpr int32_t TableListEntrySize = 272;
inline constexpr size_t MaxTableNameLength = 255;

struct TVDBSystemDirectoryEntry {
    uint8_t FileID = 0;
    int32_t FirstPageNo = -1;
};

class TVDBSystemDirectory {
public:
    explicit TVDBSystemDirectory(TVDBPageManager* PageManager);

    void CreateFile();
    void OpenFile();
    void AddEntry(uint8_t FileID, int32_t PageNo);
    void SaveEntries();
    int32_t FindEntry(uint8_t FileID) const;

    TVDBPageManager* PageManager;
    TVDBInternalDBTransactedAccessFile File;
    std::vector<TVDBSystemDirectoryEntry> Entries;
};

struct TVDBTableListEntry {
    std::string Name;
    int32_t TableID = 0;
    int32_t MetaDataPageNo = -1;
    int32_t MostUpdatedPageNo = -1;
    int32_t LocksFilePageNo = -1;
};

// The one case folding of table names: upper case of the ASCII letters only,
// as the table list has always compared them.
bool SameTableName(const std::string& A, const std::string& B);

class TVDBTableListFile {
public:
    explicit TVDBTableListFile(TVDBPageManager* PageManager);

    // Creates a file in the system session and answers its first page; the
    // object stays closed.
    int32_t CreateFile();
    void OpenFile(int32_t FirstPageNo);
    void CloseFile();
    bool IsOpen() const { return File.IsOpen(); }

    void LoadEntries();
    void SaveEntries();
    int32_t IndexOfTable(const std::string& Name) const;
    bool TableExists(const std::string& Name) const { return IndexOfTable(Name) >= 0; }
    void AddTable(int32_t TableID, const std::string& Name, int32_t LocksFilePageNo,
                  int32_t MostUpdatedPageNo, int32_t MetaDataPageNo);
    void GetTableInfo(const std::string& Name, int32_t& TableID, int32_t& LocksFilePageNo,
                      int32_t& MostUpdatedPageNo, int32_t& MetaDataPageNo) const;
    void DeleteTable(const std::string& Name);
    void RenameTable(const std::string& Name, const std::string& NewName);
    void GetTableNames(std::vector<std::string>& List);

    TVDBPageManager* PageManager;
    TVDBInternalDBTransactedAccessFile File;
    std::vector<TVDBTableListEntry> Entries;
};

// The system files of a new database: the system directory at page 2, the
// session slots and the table list, committed in the system session.
// Answers nothing; the file then has its final new-database shape.
void CreateDatabaseSystemFiles(TVDBDiskPageManager& PageManager, int32_t MaxSessions);
