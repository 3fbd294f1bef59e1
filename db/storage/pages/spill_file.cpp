/*
 * Parks page images in fixed-size slots of a temporary file and finds them again through a map
 * from page number to slot. The file comes into being with the first Put; Forget returns a slot to
 * the free list, and Put takes from that list before it lengthens the file. Close drops the map
 * along with the file, so a later Put starts a new file at slot 0.
 */
#include "db/storage/pages/spill_file.h"

#include <algorithm>
#include <cstdlib>

#include "db/foundation/errors/exception.h"
#include "platform/files/locked_file.h"

TVDBSpillFile::TVDBSpillFile(const TFileHandleFactory& FileLayer, int32_t PageSize)
    : FileLayer(FileLayer), PageSize(PageSize) {}

TVDBSpillFile::~TVDBSpillFile() { Close(); }

std::string TVDBSpillFile::Folder() {
    const char* Folder = std::getenv("TMPDIR");
    return Folder != nullptr && *Folder != '\0' ? Folder : "/tmp";
}

void TVDBSpillFile::Create() {
    std::unique_ptr<TFileHandle> Handle = FileLayerOf(FileLayer).NewHandle();
    // Never a name of its own: the session's changed pages are on it until
    // the commit, and a name would let another user open it, or plant a
    // link there that a create would follow, or keep it after a failed
    // unlink.
    if (const int Error = Handle->CreateTemporary(Folder())) {
        throw EVDBException::CreateFmt(SpillFileCreate,
                                       "Cannot create the file for changed pages in '%s': %s",
                                       Folder(), SystemErrorMessage(Error));
    }
    // Kept only once it has been created, so after a failure File is still null and the next Put
    // tries again.
    File = std::move(Handle);
}

void TVDBSpillFile::Put(int32_t PageNo, const uint8_t* Bytes, uint32_t Note) {
    if (File == nullptr) Create();
    const auto Found = Slots.find(PageNo);
    int64_t Slot = 0;
    if (Found != Slots.end()) {
        Slot = Found->second.Slot;
    } else if (!FreeSlots.empty()) {
        Slot = FreeSlots.back();
    } else {
        Slot = SlotCount;
    }
    // The slot is claimed only after the write, so a failed write of a new page leaves the free
    // list and SlotCount unchanged. If pages 7 and 8 took slots 0 and 1 and 7 was forgotten, page
    // 9 goes to slot 0 and SlotCount stays 2.
    if (const int Error = File->WriteAt(Bytes, Slot * PageSize, PageSize)) {
        throw EVDBException::CreateFmt(SpillFileWrite,
                                       "Cannot write page %d to the file for changed pages: %s",
                                       PageNo, SystemErrorMessage(Error));
    }
    if (Found != Slots.end()) {
        Found->second.Note = Note;
        return;
    }
    if (!FreeSlots.empty()) {
        FreeSlots.pop_back();
    } else {
        ++SlotCount;
    }
    Slots.emplace(PageNo, TParked{Slot, Note});
}

uint32_t TVDBSpillFile::Get(int32_t PageNo, uint8_t* Bytes) {
    const auto Found = Slots.find(PageNo);
    // A page that is not parked is reported like one cut short in the file, through the same error
    // below.
    const int Error = Found == Slots.end()
                          ? ErrorShortRead
                          : File->ReadAt(Bytes, Found->second.Slot * PageSize, PageSize);
    if (Error != 0) {
        throw EVDBException::CreateFmt(SpillFileRead,
                                       "Cannot read page %d back from the file for changed pages: %s",
                                       PageNo, SystemErrorMessage(Error));
    }
    return Found->second.Note;
}

void TVDBSpillFile::Forget(int32_t PageNo) {
    const auto Found = Slots.find(PageNo);
    if (Found == Slots.end()) return;
    FreeSlots.push_back(Found->second.Slot);
    Slots.erase(Found);
}

std::vector<int32_t> TVDBSpillFile::SortedPageNos() const {
    std::vector<int32_t> PageNos;
    PageNos.reserve(Slots.size());
    for (const auto& Entry : Slots) PageNos.push_back(Entry.first);
    // The map yields its entries in no set order.
    std::sort(PageNos.begin(), PageNos.end());
    return PageNos;
}

void TVDBSpillFile::Close() {
    Slots.clear();
    FreeSlots.clear();
    SlotCount = 0;
    if (File == nullptr) return;
    File->Close();
    File.reset();
}
