// TVDBPageJournal: the rollback journal beside a database file.
//
// A commit overwrites pages of the file in place. A kill or a power cut in
// the middle leaves some written and some not, and a page's own write can
// stop at a 4 KB boundary of the file inside it (pages start 380 bytes past
// such a boundary), so one page may be half new and half old. Before the
// first byte of a page that the committed file holds is written over, its
// bytes as the file holds them (its before-image) go to the journal, a file
// named after the database with "-journal" appended; with a flushed commit
// the journal reaches the disk first. The journal's head carries the
// database header and the file size as they were, and the commit counter
// the commit started from.
//
// The commit is done when the header with the next commit counter is on the
// file; the journal is emptied afterwards. A journal whose head is whole and
// names the commit counter the file still has is hot: its commit was cut
// off, and writing every whole before-image back, the file size and the
// header puts the file back to the commit's start. Every other journal is
// stale (its commit finished, or it stopped before its head was whole, and
// then no page was written in place yet) and is emptied. Records carry a
// checksum salted per journal, so a record left from an earlier, longer
// journal or cut by the kill ends the list: a page is written in place only
// once its record is whole, so a cut record's page is untouched.
//
// File layout (little-endian):
//   head, 128 bytes: magic "VDBJRNL2"; salt (uint32); page size (uint16);
//     0 (uint16); commit counter (int32); file size, header position, pages
//     position (int64 each); the 76-byte main header; CRC-32C of the bytes
//     before it (uint32); 0 (uint32).
//   records, from 128 on: page number (int32); CRC-32C of salt, page number
//     and page bytes (uint32); the page as the file held it (page size
//     bytes, enciphered where the file enciphers it).
//   A record of page number NewPagesRecordNo lists the commit's new pages
//     instead, in its page-size payload: owner session (int32), run count
//     (int32), then each run's first page and page count (int32 each); the
//     rest zero. Beside other writers a new page carries its session's
//     pending mark until the commit writes its bytes over it, and no image
//     of it exists (it was free in the committed file): a commit put back
//     marks the listed pages as the dead session's again, and the next
//     connect gives them back. No page of a file has that number, so a
//     reader that knows only before-images passes over the record as a page
//     past the file's end and puts the rest back as before.
// CRC-32C, which the processor computes, since every record checks a whole
// page at each commit; a journal of another magic is never put back.
//
// The journal belongs to whoever holds the database's header lock: commits
// run under it, and so does the recovery (TVDBDiskPageManager).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/storage/pages/database_file.h"
#include "db/storage/pages/page_number_set.h"
#include "db/storage/pages/page_record_index.h"
#include "platform/files/file_handle.h"

inline constexpr char JournalFileSuffix[] = "-journal";
inline constexpr int JournalHeadSize = 128;
inline constexpr int JournalRecordHeadSize = 8;
// A journal longer than this is cut back to nothing when its commit ends;
// a shorter one keeps its room and only has its head wiped.
inline constexpr int64_t MaxKeptJournalBytes = int64_t{1} << 20;
// The page number of a record that lists new pages (see above).
inline constexpr int32_t NewPagesRecordNo = INT32_MAX;

// Consecutive new pages of a commit, allocated for session Owner.
struct TVDBNewPageRun {
    int32_t Owner = 0;
    int32_t First = 0;
    int32_t Count = 0;
};

// What a journal's head says about the commit it was written for.
struct TVDBJournalHead {
    uint32_t Salt = 0;
    uint16_t PageSize = 0;
    int32_t CommitCounter = 0;
    int64_t FileSize = 0;
    int64_t HeaderPos = 0;
    int64_t PagesPos = 0;
    std::array<uint8_t, MainHeaderSize> Header{};
};

class TVDBPageJournal {
public:
    // The file layer of the database file: the journal's handle comes from
    // the same factory, so a test's fault plan sees both files.
    explicit TVDBPageJournal(const TFileHandleFactory& Factory = {});
    ~TVDBPageJournal();
    TVDBPageJournal(const TVDBPageJournal&) = delete;
    TVDBPageJournal& operator=(const TVDBPageJournal&) = delete;

    static std::string PathFor(const std::string& DatabaseFileName);

    // The database file the journal is kept for; closes the handle of an
    // earlier one. With ReadOnlyAccess the journal is only looked at (a
    // database opened read-only): never made, written or wiped.
    void SetDatabaseFile(const std::string& DatabaseFileName, bool ReadOnlyAccess = false);
    const std::string& GetPath() const { return Path; }
    void Close();
    // Closes the journal and removes its file when no handle of any process
    // has it open and it holds no whole head (the database is being closed).
    void RemoveIfUnused();
    // Closes the journal and removes its file (the journal of a file that
    // is gone, before a new one takes the name); raises when it stays.
    void RemoveFile();

    // How long an open waits for a journal another process holds a moment:
    // the database's lock wait (tests shorten it).
    int32_t WaitTries = 1;
    int32_t WaitDelayMs = 0;

    // --- Writing (the holder of the header lock) ---------------------------

    // A journal for a commit (or a transaction whose pages go to the file
    // before it) starts with Head; raises when the file cannot be had.
    void Begin(const TVDBJournalHead& Head);
    bool IsActive() const { return Active; }
    const TVDBJournalHead& GetHead() const { return Current; }
    bool Holds(int32_t PageNo) const { return Journaled.Contains(PageNo); }
    // Queues the before-image of a page (PageSize bytes, copied).
    void Add(int32_t PageNo, const uint8_t* Bytes);
    // Queues the list of the commit's new pages (any order), each marked as
    // session Owner's on the file until the commit writes it: records of
    // runs, as many as they take.
    void AddNewPages(int32_t Owner, std::vector<int32_t> PageNos);
    bool HasQueued() const { return QueueBytes > 0 || !HeadWritten; }
    // Whether the journal holds a before-image (queued or written): the
    // commit then writes over a page the committed file holds. A list of
    // new pages is no such image.
    bool HasRecords() const { return QueuedCount > 0 || WrittenImages > 0; }
    int64_t QueuedRecords() const { return QueuedCount; }
    // Writes the head (first time) and the queued records in one gathered
    // write, then syncs the journal when asked. Raises on a failure; the
    // records not written stay queued and unheld.
    void Write(bool Sync);
    // The header the journal puts back gets State in its state byte (a
    // repair mark made while the journal is open): the head is written
    // again when it may be on the file. A kill then leaves a hot journal
    // whose put-back keeps the mark. Raises when the head cannot be written.
    void SetHeaderState(uint8_t State);
    // The commit is over: the journal's head is wiped (a failure is
    // ignored, as a journal left behind is stale by its commit counter) and
    // the journal forgotten.
    void End();
    // The before-image of a page whose record is on the journal's file, into
    // Bytes (page size): what another session reads of a page a large
    // transaction wrote over ahead of its commit. False when the journal
    // holds no whole record of it.
    bool ReadBeforeImage(int32_t PageNo, uint8_t* Bytes);

    // --- Reading (recovery, under the header lock) -------------------------

    // Reads the head of the journal on disk; false when there is none, it
    // is empty, or its head is not whole.
    bool ReadHead(TVDBJournalHead& Head);
    // Hands each whole before-image to Apply in order, stopping at the
    // first record that is not whole (or at the end); answers the number
    // handed. The runs of the whole lists of new pages met before that go
    // to NewPages when given; a list of a shape no commit writes is passed
    // over. Raises when the journal cannot be read.
    int64_t ForEachRecord(const TVDBJournalHead& Head,
                          const std::function<void(int32_t, const uint8_t*)>& Apply,
                          std::vector<TVDBNewPageRun>* NewPages = nullptr);
    // Wipes the journal's head on disk (cuts a large one back to nothing):
    // a journal put back, or found stale. Raises on a failure; with Sync
    // the wiped head reaches the disk.
    void Discard(bool Sync);

private:
    // Opens the journal file, creating it (shared, like the database) when
    // Create is set; false when it does not exist and Create is not set.
    bool OpenFile(bool Create);
    // Wipes the head on the file (or cuts a large journal to nothing).
    void Wipe(int64_t Size);
    // No journal in progress, nothing queued.
    void Forget();
    void DropQueue();
    static void EncodeHead(const TVDBJournalHead& Head, uint8_t* Out);
    static bool DecodeHead(const uint8_t* In, TVDBJournalHead& Head);
    static uint32_t RecordCRC(uint32_t Salt, int32_t PageNo, const uint8_t* Bytes, int32_t Size);
    // Queues one record of PageNo and page-size Bytes.
    void QueueRecord(int32_t PageNo, const uint8_t* Bytes);
    // The runs a list record holds, appended to Runs; false (Runs as it
    // was) when its shape is not one a commit writes.
    static bool DecodeNewPages(const uint8_t* Bytes, int32_t PageSize,
                               std::vector<TVDBNewPageRun>& Runs);

    // The journal's file, with the database file's retry after a lost
    // handle.
    TVDBDatabaseFile File;
    // The layer the journal's file is looked for, made and removed through.
    TFileHandleFactory Layer;
    std::string Path;
    bool ReadOnly = false;
    // The folder was synced since the handle was opened: a journal another
    // process made and was killed before syncing its folder is as new to
    // the disk as one made here, so each opening syncs once.
    bool FolderSynced = false;
    // A folder sync of this journal failed: a later one is not believed
    // until the entry is made again (SyncFolderOnce).
    bool FolderSyncFailed = false;
    // The folder of the open journal reaches the disk, once per opening;
    // raises JournalFolderSyncFailed.
    void SyncFolderOnce();

    bool Active = false;
    bool HeadWritten = false;
    // A write of the head was tried: it may be on the file, whole.
    bool HeadTried = false;
    TVDBJournalHead Current;
    int64_t WrittenEnd = 0;
    TVDBPageNumberSet Journaled;
    // The page of each record on the file, in order (4 bytes a record), and
    // which record holds a page.
    std::vector<int32_t> WrittenPages;
    TVDBPageRecordIndex WrittenRecords;
    // Records queued for the next Write: heads and page bytes back to back,
    // the first QueueBytes of Queue.
    std::vector<uint8_t> Queue;
    size_t QueueBytes = 0;
    std::vector<int32_t> QueuedPages;
    // ReadBeforeImage's record, kept between reads.
    std::vector<uint8_t> ReadRecord;
    // Before-images queued, and written since Begin (list records apart).
    int64_t QueuedCount = 0;
    int64_t WrittenImages = 0;
    std::array<uint8_t, JournalHeadSize> HeadBytes{};
};
