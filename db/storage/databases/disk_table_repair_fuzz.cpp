// Fuzz target: the repair of a damaged database file.
//
// The set-up writes a small valid file once (512-byte pages): "T" with
// enough records for a record-page index of two levels and two indexes, its
// small twin "U", and "B" with BLOB values (shared pages, a value of a few
// pages, one whose page list runs over several list pages). Each input is a
// list of damages to that file's pages; every table is then opened the way a
// repair opens it, walked in physical order and by each of its indexes, and
// every BLOB value read. Nothing may crash, read out of bounds or loop: a
// walk that reads more records than the file could hold traps.
//
// Input: damages of six bytes each, [kind][page, 2 bytes][offset, 2 bytes]
// [length], the kind's operand bytes after them:
//   0  the next `length` bytes written at the offset
//   1  `length` bytes at the offset filled with the next byte
//   2  the whole page replaced by a copy of the page the next 2 bytes name
//   3  an int32 page number at the offset: the next byte chooses the page
//      itself, one the 2 bytes after it name, or 0, 1, -1, the file's end
//      and far past it
//   4  the next 2 bytes as an int16 at the offset (counts and sizes)
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/streams/endian.h"
#include "db/storage/databases/disk_database_data.h"
#include "db/storage/databases/disk_table_data.h"
#include "db/storage/pages/disk_page_manager.h"
#include "db/storage/testing/disk_table_test_handle.h"
#include "db/storage/testing/table_fuzz_walks.h"

namespace {

constexpr int32_t FuzzPageSize = 512;
constexpr int32_t RecordRows = 170;
constexpr int32_t FillerSize = 200;
constexpr int32_t TwinRows = 20;
constexpr size_t MaxDamages = 16;

struct TFuzzFile {
    std::string Folder;
    std::string Path;
    std::vector<uint8_t> Pristine;
    int64_t FirstPagePosition = 0;
    int32_t TotalPages = 0;
};

std::string Filler(int32_t K) {
    return std::string(static_cast<size_t>(150 + K % 37), static_cast<char>('a' + K % 26));
}

std::string BlobValue(size_t Size, uint32_t Seed) {
    std::string Value(Size, '\0');
    for (char& C : Value) {
        Seed = Seed * 1103515245u + 12345u;
        C = static_cast<char>(Seed >> 16);
    }
    return Value;
}

void InsertRecord(THandle& H, int32_t K) {
    if (!H.InsertWithFiller(K, "s" + std::to_string(K * 7 % 101), Filler(K))) std::abort();
}

TFuzzFile MakeFile() {
    TFuzzFile File;
    std::string Template = (std::filesystem::temp_directory_path() / "repairfuzzXXXXXX").string();
    if (mkdtemp(Template.data()) == nullptr) std::abort();
    File.Folder = Template;
    File.Path = File.Folder + "/damaged.vdb";
    CreateTestDatabaseFile(File.Path, FuzzPageSize);
    // T's records are few to a page, so that a few hundred make a
    // record-page index of two levels.
    {
        THandle H(File.Path, false);
        H.Create("T", FillerSize);
        for (int32_t K = 0; K < RecordRows; ++K) InsertRecord(H, K);
    }
    {
        THandle H(File.Path, false);
        H.Create("U", FillerSize);
        for (int32_t K = 0; K < TwinRows; ++K) InsertRecord(H, 100000 + K);
    }
    {
        THandle H(File.Path, false);
        H.CreateWithBlob("B");
        const size_t P = FuzzPageSize - DiskPageHeaderSize;
        for (int32_t K = 0; K < 4; ++K) {
            if (!H.InsertWithBlob(K, "small value " + std::to_string(K))) std::abort();
        }
        if (!H.InsertWithBlob(10, BlobValue(3 * P, 10))) std::abort();
        // More data pages than one list page names.
        if (!H.InsertWithBlob(11, BlobValue((P / 4 + 20) * P, 11))) std::abort();
        File.FirstPagePosition = H.Database->GetDiskPageManager()->GetPagePosition(0);
    }
    std::ifstream In(File.Path, std::ios::binary);
    File.Pristine.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    // The pages the file holds, whatever its header counts.
    File.TotalPages = static_cast<int32_t>(
        (static_cast<int64_t>(File.Pristine.size()) - File.FirstPagePosition) / FuzzPageSize);
    return File;
}

const TFuzzFile& FuzzFile() {
    // Never destroyed: the clean-up at exit still reads it.
    static const TFuzzFile* const File = [] {
        // The repair's reports are expected here; they would only slow the
        // runs down.
        SetEngineLogSink([](int32_t, std::string_view) {});
        auto* Made = new TFuzzFile(MakeFile());
        std::atexit([] { std::filesystem::remove_all(FuzzFile().Folder); });
        return Made;
    }();
    return *File;
}

// Reads the input's damages into a copy of the file's bytes.
class TDamage {
public:
    TDamage(const TFuzzFile& File, const uint8_t* Data, size_t Size)
        : File(File), Data(Data), Size(Size) {}

    std::vector<uint8_t> Apply() {
        std::vector<uint8_t> Bytes = File.Pristine;
        for (size_t Count = 0; Count < MaxDamages && Left() >= 6; ++Count) {
            const uint8_t Kind = Byte();
            const int32_t PageNo = PageOf(Word());
            const int32_t Offset = Word() % FuzzPageSize;
            const int32_t Length = Byte();
            uint8_t* Page = Bytes.data() + PagePosition(PageNo);
            const int32_t Room = std::min(Length, FuzzPageSize - Offset);
            switch (Kind % 5) {
                case 0:
                    for (int32_t I = 0; I < Room && Left() > 0; ++I) Page[Offset + I] = Byte();
                    break;
                case 1: {
                    const uint8_t Fill = Left() > 0 ? Byte() : 0;
                    std::memset(Page + Offset, Fill, static_cast<size_t>(Room));
                    break;
                }
                case 2: {
                    const int32_t From = PageOf(Left() >= 2 ? Word() : 0);
                    std::memmove(Page, Bytes.data() + PagePosition(From), FuzzPageSize);
                    break;
                }
                case 3:
                    if (Offset + 4 <= FuzzPageSize) StoreInt32(Page + Offset, PageNumber(PageNo));
                    break;
                case 4:
                    if (Offset + 2 <= FuzzPageSize && Left() >= 2) {
                        StoreUInt16(Page + Offset, Word());
                    }
                    break;
            }
        }
        return Bytes;
    }

private:
    size_t Left() const { return Size - Used; }
    uint8_t Byte() { return Data[Used++]; }
    uint16_t Word() {
        const uint16_t Low = Byte();
        return static_cast<uint16_t>(Low | Byte() << 8);
    }
    int32_t PageOf(uint16_t Pick) const { return Pick % File.TotalPages; }
    int64_t PagePosition(int32_t PageNo) const {
        return File.FirstPagePosition + int64_t{PageNo} * FuzzPageSize;
    }
    int32_t PageNumber(int32_t Self) {
        const uint8_t Choice = Left() > 0 ? Byte() : 0;
        switch (Choice % 7) {
            case 0: return Self;
            case 1: return PageOf(Left() >= 2 ? Word() : 0);
            case 2: return 0;
            case 3: return 1;
            case 4: return -1;
            case 5: return File.TotalPages;
            default: return File.TotalPages + 100000;
        }
    }

    const TFuzzFile& File;
    const uint8_t* Data;
    size_t Size;
    size_t Used = 0;
};

// No table of the file holds more records than this (the smallest records,
// B's, are fewer than 64 to a page): a walk that reads more goes in a
// circle.
int64_t MostRecords(const TFuzzFile& File) {
    return int64_t{File.TotalPages} * 64;
}

// Opens the table of the handle's database the way a repair does and reads
// all of it; the handle is left without a table.
void RepairTable(THandle& H, const TFuzzFile& File, const std::string& Name) {
    try {
        TTestCursor& C = H.Unconnected(Name);
        H.Table->RepairOnOpen = true;
        C.Connect();
        const int64_t Bound = MostRecords(File);
        FuzzWalkRecords(H, Bound);
        FuzzWalkIndexes(H, Bound);
        if (Name == "B") FuzzReadBlobs(H, Bound);
        C.Disconnect();
    } catch (const EVDBException&) {
        // A file damaged past repair is refused.
    }
    H.Cursor.reset();
    // A table that keeps its definitions stays the database's.
    if (H.Table != nullptr) H.Table->FreeIfUnused();
    H.Table = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const TFuzzFile& File = FuzzFile();
    const std::vector<uint8_t> Bytes = TDamage(File, Data, Size).Apply();
    {
        std::ofstream Out(File.Path, std::ios::binary | std::ios::trunc);
        Out.write(reinterpret_cast<const char*>(Bytes.data()),
                  static_cast<std::streamsize>(Bytes.size()));
    }
    try {
        THandle H(File.Path, false);
        H.Database->SetRepairMode(true);
        // The tables in turn, each one's repair written before the next opens.
        for (const char* Name : {"T", "U", "B"}) RepairTable(H, File, Name);
    } catch (const EVDBException&) {
        // A file whose system pages are damaged is refused.
    }
    return 0;
}
