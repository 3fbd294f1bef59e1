// TVDBSpillFile: a session's changed pages kept out of memory until its
// commit.
//
// A transaction that changes more pages than a session keeps in memory, on a
// file it may not write over ahead of the commit (other processes read it),
// parks the surplus here: a file of the session's own in the temporary
// folder that no name leads to (TFileHandle::CreateTemporary), so no other
// process can open it and a killed process leaves nothing behind. The database file never sees these bytes
// before the commit writes them. Each page has a slot; a page parked again
// takes a free slot, so the file grows no larger than the most pages parked
// at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/files/file_handle.h"

// The spill file could not be made, written or read back.
inline constexpr int32_t SpillFileCreate = 30741;
inline constexpr int32_t SpillFileWrite = 30742;
inline constexpr int32_t SpillFileRead = 30743;
// The cipher of an enciphered database failed on a page to be parked, or on
// one read back.
inline constexpr int32_t SpillSealFailed = 30770;
inline constexpr int32_t SpillOpenFailed = 30771;

class TVDBSpillFile {
public:
    // Nothing is made before the first Put. An empty factory means the
    // real file layer.
    TVDBSpillFile(const TFileHandleFactory& FileLayer, int32_t PageSize);
    ~TVDBSpillFile();
    TVDBSpillFile(const TVDBSpillFile&) = delete;
    TVDBSpillFile& operator=(const TVDBSpillFile&) = delete;

    bool Contains(int32_t PageNo) const { return Slots.find(PageNo) != Slots.end(); }
    int64_t Count() const { return static_cast<int64_t>(Slots.size()); }
    // Parks the page's PageSize bytes, and Note, which the owner gets back
    // with them (a page parked before is replaced). Raises SpillFileCreate
    // or SpillFileWrite; the page is then as it was.
    void Put(int32_t PageNo, const uint8_t* Bytes, uint32_t Note = 0);
    // The parked bytes of the page into Bytes, answering its Note; raises
    // SpillFileRead. The page stays parked until Forget.
    uint32_t Get(int32_t PageNo, uint8_t* Bytes);
    // The page is no longer parked; its slot is free for another.
    void Forget(int32_t PageNo);
    // The parked pages' numbers, ascending.
    std::vector<int32_t> SortedPageNos() const;
    // Forgets every page and closes the file, which frees its room.
    void Close();
    // The folder the file goes to: $TMPDIR, or /tmp.
    static std::string Folder();

private:
    void Create();

    TFileHandleFactory FileLayer;
    int32_t PageSize;
    std::unique_ptr<TFileHandle> File;
    struct TParked {
        int64_t Slot = 0;
        uint32_t Note = 0;
    };
    std::unordered_map<int32_t, TParked> Slots;
    std::vector<int64_t> FreeSlots;
    int64_t SlotCount = 0;
};
