// A file layer for tests that fails chosen operations.
//
// TFaultyFile wraps the real locked file and consults a TFileFaultPlan, which
// the test shares with every handle the layer makes and with the layer's own
// operations on names and folders: the plan counts the reads, writes, syncs,
// truncations, opens, looks, files made, removals, renames and folder syncs
// from the moment it was armed, and fails the n-th one of a kind with an
// error, or lets a write put only its
// first half on the file before failing (a short write), or only its bytes
// before the first 4 KB boundary of the file inside it (a write cut as a
// kill cuts one: the system copies a write into its cache of the file 4 KB
// at a time and stops between two of them). A gathered write
// is counted and failed piece by piece, as a crash can stop it between any
// two of its pieces; the plan also lists the pieces of each such call.
//
// With CrashAtFault the plan stands for a process that dies at the fault:
// every later operation that changes a file or a folder fails as well, so
// the files keep exactly what a crash at that moment would leave.
// LoseUnsyncedWrites then stands for a power loss on top of it: the writes
// and truncations made since the last successful sync are undone, newest
// first, and a file the layer made goes again unless its folder was synced
// after.
//
// One thread at a time; a forked child gets its own copy of the plan.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/file_handle.h"
#include "platform/files/locked_file.h"

class TFileFaultPlan {
public:
    enum class TOperation : uint8_t {
        Read,
        Write,
        Sync,
        Truncate,
        // A handle's open or create.
        Open,
        // The layer's look at a name, a file made where none was, a
        // removal, a rename, a folder's sync.
        Look,
        Make,
        Remove,
        Rename,
        FolderSync,
    };
    static constexpr size_t OperationCount = 10;
    enum class TFailure : uint8_t { Error, ShortWrite, CutAtBlock };
    // The unit a cut write stops at.
    static constexpr int64_t BlockSize = 4096;

    // The Nth operation of the kind (1-based, counted since the last Reset)
    // fails: with Error as its answer, and for a short or cut write after
    // the part it puts on the file reached it. A cut write stops at the
    // Boundary-th 4 KB boundary of the file inside it (the last one when it
    // has fewer).
    void Fail(TOperation Operation, int64_t Nth, TFailure How = TFailure::Error, int Error = EIO,
              int Boundary = 1) {
        Faults.push_back(TFault{Operation, Nth, How, Error, Boundary});
    }

    // No faults, counts from zero, nothing remembered.
    void Reset() {
        Faults.clear();
        Counts.fill(0);
        Fired = false;
        Crashed = false;
        Unsynced.clear();
        MadeUnsynced.clear();
        GatheredCalls.clear();
        WriteExtents.clear();
    }

    int64_t Count(TOperation Operation) const { return Counts[Index(Operation)]; }
    bool HasFired() const { return Fired; }
    // The piece count of each gathered write since the last Reset.
    const std::vector<size_t>& Gathered() const { return GatheredCalls; }
    void NoteGathered(size_t Pieces) { GatheredCalls.push_back(Pieces); }
    // Each write since the last Reset, in order: the file, where, how many
    // bytes (a gathered write's pieces one by one).
    struct TWriteExtent {
        std::string Path;
        int64_t Position;
        int64_t Count;
    };
    const std::vector<TWriteExtent>& Writes() const { return WriteExtents; }
    void NoteWrite(const std::string& Path, int64_t Position, int64_t Count) {
        WriteExtents.push_back({Path, Position, Count});
    }
    // The 4 KB boundaries of the file strictly inside a write.
    static int64_t BoundariesInside(int64_t Position, int64_t Count) {
        if (Count <= 0) return 0;
        return (Position + Count - 1) / BlockSize - Position / BlockSize;
    }

    bool CrashAtFault = false;
    // Every open for writing, and every creation, is refused (EROFS), as on
    // a read-only medium: a test run by the superuser may write any file
    // whatever its rights.
    bool ReadOnlyMedium = false;

    // Undoes every write and truncation since the last successful sync of
    // the file at Path (closed or not), newest first. False when the file
    // could not be restored.
    bool LoseUnsyncedWrites(const std::string& Path) {
        if (std::erase(MadeUnsynced, Path) > 0) {
            std::erase_if(Unsynced, [&](const TUndo& Entry) { return Entry.Path == Path; });
            return unlink(Path.c_str()) == 0;
        }
        const int Descriptor = open(Path.c_str(), O_RDWR | O_CLOEXEC);
        if (Descriptor < 0) return false;
        bool Restored = true;
        for (auto Entry = Unsynced.rbegin(); Entry != Unsynced.rend(); ++Entry) {
            if (Entry->Path != Path) continue;
            if (ftruncate(Descriptor, Entry->SizeBefore) != 0) Restored = false;
            const ssize_t Size = static_cast<ssize_t>(Entry->BytesBefore.size());
            if (Size > 0 && pwrite(Descriptor, Entry->BytesBefore.data(), Entry->BytesBefore.size(),
                                   Entry->Position) != Size) {
                Restored = false;
            }
        }
        close(Descriptor);
        std::erase_if(Unsynced, [&](const TUndo& Entry) { return Entry.Path == Path; });
        return Restored;
    }

    // Used by TFaultyFile: counts one operation and answers the error it
    // must fail with (0: carry on), and how: whether part of a write still
    // goes through.
    int Next(TOperation Operation, TFailure& How) {
        How = TFailure::Error;
        CutBoundary = 1;
        const int64_t Nth = ++Counts[Index(Operation)];
        if (Crashed && Changes(Operation)) return EIO;
        for (const TFault& Fault : Faults) {
            if (Fault.Operation != Operation || Fault.Nth != Nth) continue;
            Fired = true;
            Crashed = CrashAtFault;
            if (Operation == TOperation::Write) {
                How = Fault.How;
                CutBoundary = Fault.Boundary;
            }
            return Fault.Error;
        }
        return 0;
    }
    // The boundary the write Next just failed is cut at.
    int LastCutBoundary() const { return CutBoundary; }
    // The bytes of a write of Count bytes at Position that reach the file
    // when it fails How (cut at the Boundary-th 4 KB boundary inside it).
    static int64_t BytesWritten(TFailure How, int64_t Position, int64_t Count, int Boundary = 1) {
        switch (How) {
            case TFailure::ShortWrite:
                return Count / 2;
            case TFailure::CutAtBlock: {
                const int64_t Inside = BoundariesInside(Position, Count);
                const int64_t Cut = std::max<int64_t>(1, std::min<int64_t>(Boundary, Inside));
                return std::min(Count, (Position / BlockSize + Cut) * BlockSize - Position);
            }
            case TFailure::Error:
                break;
        }
        return 0;
    }

    // Used by TFaultyFile: what the range held before a write or truncation,
    // so that a power loss can take it back.
    void RememberBefore(TLockedFile& File, const std::string& Path, int64_t Position,
                        int64_t Count) {
        TUndo Entry{Path, 0, Position, {}};
        if (File.GetSize(Entry.SizeBefore) != 0) return;
        const int64_t Kept = std::max<int64_t>(0, std::min(Entry.SizeBefore - Position, Count));
        Entry.BytesBefore.resize(static_cast<size_t>(Kept));
        if (Kept > 0 && File.ReadAt(Entry.BytesBefore.data(), Position, Kept) != 0) return;
        Unsynced.push_back(std::move(Entry));
    }
    void Synced(const std::string& Path) {
        std::erase_if(Unsynced, [&](const TUndo& Entry) { return Entry.Path == Path; });
    }
    // Used by the layer: a file it made, and a folder synced since.
    void Made(const std::string& Path) { MadeUnsynced.push_back(Path); }
    void FolderSynced(const std::string& Folder) {
        std::erase_if(MadeUnsynced,
                      [&](const std::string& Path) { return FolderOf(Path) == Folder; });
    }
    // The folder part of a path ("" for a bare name).
    static std::string FolderOf(const std::string& Path) {
        const size_t Slash = Path.find_last_of('/');
        return Slash == std::string::npos ? std::string() : Path.substr(0, Slash);
    }

private:
    struct TFault {
        TOperation Operation;
        int64_t Nth;
        TFailure How;
        int Error;
        int Boundary;
    };
    struct TUndo {
        std::string Path;
        int64_t SizeBefore;
        int64_t Position;
        std::vector<uint8_t> BytesBefore;
    };
    static size_t Index(TOperation Operation) { return static_cast<size_t>(Operation); }
    static bool Changes(TOperation Operation) {
        return Operation != TOperation::Read && Operation != TOperation::Open &&
               Operation != TOperation::Look;
    }

    std::vector<TFault> Faults;
    std::array<int64_t, OperationCount> Counts{};
    bool Fired = false;
    bool Crashed = false;
    std::vector<TUndo> Unsynced;
    std::vector<std::string> MadeUnsynced;
    std::vector<size_t> GatheredCalls;
    std::vector<TWriteExtent> WriteExtents;
    int CutBoundary = 1;
};

class TFaultyFile final : public TFileHandle {
public:
    explicit TFaultyFile(std::shared_ptr<TFileFaultPlan> Plan) : Plan(std::move(Plan)) {}

    int Create(const std::string& Path) override {
        FilePath = Path;
        if (Plan->ReadOnlyMedium) return EROFS;
        TFileFaultPlan::TFailure How;
        if (const int Error = Plan->Next(TFileFaultPlan::TOperation::Open, How)) return Error;
        return Real.Create(Path);
    }
    int CreateTemporary(const std::string& Folder) override {
        FilePath = Folder + "/(temporary)";
        if (Plan->ReadOnlyMedium) return EROFS;
        TFileFaultPlan::TFailure How;
        if (const int Error = Plan->Next(TFileFaultPlan::TOperation::Open, How)) return Error;
        return Real.CreateTemporary(Folder);
    }
    int Open(const std::string& Path, TFileAccess Access, TFileShare Share) override {
        FilePath = Path;
        if (Plan->ReadOnlyMedium && Access == TFileAccess::ReadWrite) return EROFS;
        TFileFaultPlan::TFailure How;
        if (const int Error = Plan->Next(TFileFaultPlan::TOperation::Open, How)) return Error;
        return Real.Open(Path, Access, Share);
    }
    int Close() override { return Real.Close(); }
    bool IsOpen() const override { return Real.IsOpen(); }
    const TFileIdentity& Identity() const override { return Real.Identity(); }

    int ReadAt(void* Buffer, int64_t Position, int64_t Count) override {
        TFileFaultPlan::TFailure How;
        if (const int Error = Plan->Next(TFileFaultPlan::TOperation::Read, How)) return Error;
        return Real.ReadAt(Buffer, Position, Count);
    }
    int WriteAt(const void* Buffer, int64_t Position, int64_t Count) override {
        TFileFaultPlan::TFailure How;
        const int Error = Plan->Next(TFileFaultPlan::TOperation::Write, How);
        Plan->NoteWrite(FilePath, Position, Count);
        if (Error != 0 && How == TFileFaultPlan::TFailure::Error) return Error;
        const int64_t Written =
            Error != 0 ? TFileFaultPlan::BytesWritten(How, Position, Count, Plan->LastCutBoundary())
                       : Count;
        Plan->RememberBefore(Real, FilePath, Position, Written);
        const int Result = Real.WriteAt(Buffer, Position, Written);
        return Error != 0 ? Error : Result;
    }
    int WritePiecesAt(const TFileWritePiece* Pieces, size_t Count, int64_t Position) override {
        Plan->NoteGathered(Count);
        return TFileHandle::WritePiecesAt(Pieces, Count, Position);
    }
    int Truncate(int64_t Size) override {
        TFileFaultPlan::TFailure How;
        if (const int Error = Plan->Next(TFileFaultPlan::TOperation::Truncate, How)) {
            return Error;
        }
        int64_t Before = 0;
        if (Real.GetSize(Before) == 0 && Size < Before) {
            Plan->RememberBefore(Real, FilePath, Size, Before - Size);
        } else {
            Plan->RememberBefore(Real, FilePath, Before, 0);
        }
        return Real.Truncate(Size);
    }
    int Sync() override {
        TFileFaultPlan::TFailure How;
        if (const int Error = Plan->Next(TFileFaultPlan::TOperation::Sync, How)) return Error;
        const int Result = Real.Sync();
        if (Result == 0) Plan->Synced(FilePath);
        return Result;
    }
    int GetSize(int64_t& Size) override { return Real.GetSize(Size); }

    TLockResult Lock(int64_t Offset, int64_t Length) override { return Real.Lock(Offset, Length); }
    bool Unlock(int64_t Offset, int64_t Length) override { return Real.Unlock(Offset, Length); }
    bool IsRegionLocked(int64_t Offset, int64_t Length) override {
        return Real.IsRegionLocked(Offset, Length);
    }
    int LastLockError() const override { return Real.LastLockError(); }

private:
    std::shared_ptr<TFileFaultPlan> Plan;
    TLockedFile Real;
    std::string FilePath;
};

// The layer of faulty files: its handles and its own operations follow one
// plan.
class TFaultyFileLayer final : public TFileLayer {
public:
    explicit TFaultyFileLayer(std::shared_ptr<TFileFaultPlan> Plan) : Plan(std::move(Plan)) {}

    std::unique_ptr<TFileHandle> NewHandle() override {
        return std::make_unique<TFaultyFile>(Plan);
    }
    int Look(const std::string& Path) override {
        if (const int Error = Next(TFileFaultPlan::TOperation::Look)) return Error;
        return Real().Look(Path);
    }
    int MakeIfMissing(const std::string& Path) override {
        if (Plan->ReadOnlyMedium) return EROFS;
        if (const int Error = Next(TFileFaultPlan::TOperation::Make)) return Error;
        const bool There = Real().Look(Path) == 0;
        const int Result = Real().MakeIfMissing(Path);
        if (Result == 0 && !There) Plan->Made(Path);
        return Result;
    }
    int Remove(const std::string& Path) override {
        if (const int Error = Next(TFileFaultPlan::TOperation::Remove)) return Error;
        return Real().Remove(Path);
    }
    int Rename(const std::string& From, const std::string& To) override {
        if (const int Error = Next(TFileFaultPlan::TOperation::Rename)) return Error;
        return Real().Rename(From, To);
    }
    int SyncFolderOf(const std::string& Path) override {
        if (const int Error = Next(TFileFaultPlan::TOperation::FolderSync)) return Error;
        const int Result = Real().SyncFolderOf(Path);
        if (Result == 0) Plan->FolderSynced(TFileFaultPlan::FolderOf(Path));
        return Result;
    }

private:
    int Next(TFileFaultPlan::TOperation Operation) {
        TFileFaultPlan::TFailure How;
        return Plan->Next(Operation, How);
    }
    static TFileLayer& Real() { return RealFileLayer(); }

    std::shared_ptr<TFileFaultPlan> Plan;
};

// A layer that makes faulty files following one plan.
inline TFileHandleFactory FaultyFileFactory(const std::shared_ptr<TFileFaultPlan>& Plan) {
    return std::make_shared<TFaultyFileLayer>(Plan);
}
