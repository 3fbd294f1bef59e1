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
// after. PowerCut does it for every file and folder the plan saw: renames
// not followed by a sync of their folder are undone first (the file that
// stood under the new name comes back), then each file loses its unsynced
// writes and each file made in a folder not synced since goes.
//
// A failed sync is modelled as Linux answers it: the error is reported
// once and the pages it failed to write are marked clean, so a later sync
// of the file (on any descriptor) answers 0 without writing them. The
// writes made before the failed sync therefore stay lost to a power cut
// whatever is synced later, unless they are written again. A failed folder
// sync does the same to the folder's new entries: a later folder sync does
// not make them durable; removing and making the file again does.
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
        RenamedUnsynced.clear();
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

    // Undoes every write and truncation of the file at Path (closed or not)
    // that did not reach the disk: those since its last successful sync, and
    // those a failed sync dropped. False when the file could not be restored.
    bool LoseUnsyncedWrites(const std::string& Path) {
        const auto Made = std::find_if(MadeUnsynced.begin(), MadeUnsynced.end(),
                                       [&](const TMade& Entry) { return Entry.Path == Path; });
        if (Made != MadeUnsynced.end()) {
            MadeUnsynced.erase(Made);
            std::erase_if(Unsynced, [&](const TUndo& Entry) { return Entry.Path == Path; });
            return unlink(Path.c_str()) == 0;
        }
        const int Descriptor = open(Path.c_str(), O_RDWR | O_CLOEXEC);
        if (Descriptor < 0) return false;
        bool Restored = true;
        // Back to the bytes the disk held before the first remembered change,
        // then forward again through the changes a sync made durable.
        for (auto Entry = Unsynced.rbegin(); Entry != Unsynced.rend(); ++Entry) {
            if (Entry->Path != Path) continue;
            if (ftruncate(Descriptor, Entry->SizeBefore) != 0) Restored = false;
            if (!PutBytes(Descriptor, Entry->BytesBefore, Entry->Position)) Restored = false;
        }
        for (const TUndo& Entry : Unsynced) {
            if (Entry.Path != Path || Entry.State != TUndoState::Durable) continue;
            if (Entry.Truncation) {
                if (ftruncate(Descriptor, Entry.SizeAfter) != 0) Restored = false;
            } else if (!PutBytes(Descriptor, Entry.BytesAfter, Entry.Position)) {
                Restored = false;
            }
        }
        close(Descriptor);
        std::erase_if(Unsynced, [&](const TUndo& Entry) { return Entry.Path == Path; });
        return Restored;
    }

    // A power cut: every rename, file made and write that did not reach the
    // disk is undone (see above). False when something could not be.
    bool PowerCut() {
        bool Restored = true;
        for (auto Entry = RenamedUnsynced.rbegin(); Entry != RenamedUnsynced.rend(); ++Entry) {
            if (rename(Entry->To.c_str(), Entry->From.c_str()) != 0) Restored = false;
            MovePath(Entry->To, Entry->From);
            if (Entry->FromWasMade) MadeUnsynced.push_back({Entry->From, Entry->FromMadeLost});
            if (!Entry->Backup.empty() && rename(Entry->Backup.c_str(), Entry->To.c_str()) != 0) {
                Restored = false;
            }
        }
        RenamedUnsynced.clear();
        std::vector<std::string> Paths;
        for (const TMade& Entry : MadeUnsynced) Paths.push_back(Entry.Path);
        for (const TUndo& Entry : Unsynced) Paths.push_back(Entry.Path);
        std::sort(Paths.begin(), Paths.end());
        Paths.erase(std::unique(Paths.begin(), Paths.end()), Paths.end());
        for (const std::string& Path : Paths) {
            if (!LoseUnsyncedWrites(Path)) Restored = false;
        }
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

    // Used by TFaultyFile: what the range held before a write of Count
    // bytes from After, so that a power loss can take it back (or put it
    // again once a sync made it durable).
    void RememberWrite(TLockedFile& File, const std::string& Path, int64_t Position,
                       const void* After, int64_t Count) {
        TUndo Entry;
        if (!RememberRange(File, Path, Position, Count, Entry)) return;
        const auto* Bytes = static_cast<const uint8_t*>(After);
        Entry.BytesAfter.assign(Bytes, Bytes + std::max<int64_t>(Count, 0));
        Unsynced.push_back(std::move(Entry));
    }
    void RememberTruncate(TLockedFile& File, const std::string& Path, int64_t Size) {
        int64_t Before = 0;
        if (File.GetSize(Before) != 0) return;
        TUndo Entry;
        if (!RememberRange(File, Path, std::min(Size, Before), std::max<int64_t>(0, Before - Size),
                           Entry)) {
            return;
        }
        Entry.Truncation = true;
        Entry.SizeAfter = Size;
        Unsynced.push_back(std::move(Entry));
    }
    // A sync of the file answered 0: what it had pending is durable. What a
    // failed sync dropped stays lost.
    void Synced(const std::string& Path) {
        bool Dropped = false;
        for (TUndo& Entry : Unsynced) {
            if (Entry.Path != Path) continue;
            if (Entry.State == TUndoState::Pending) Entry.State = TUndoState::Durable;
            Dropped = Dropped || Entry.State == TUndoState::Dropped;
        }
        if (!Dropped) {
            std::erase_if(Unsynced, [&](const TUndo& Entry) { return Entry.Path == Path; });
        }
    }
    // A sync of the file failed: the system marked its pending pages clean
    // without writing them.
    void SyncFailed(const std::string& Path) {
        for (TUndo& Entry : Unsynced) {
            if (Entry.Path == Path && Entry.State == TUndoState::Pending) {
                Entry.State = TUndoState::Dropped;
            }
        }
    }
    // Used by the layer: a file it made, a folder synced since, a folder
    // sync that failed (its new entries stay off the disk), a file removed,
    // a rename (Backup: where the file that stood under To was kept).
    void Made(const std::string& Path) { MadeUnsynced.push_back({Path, false}); }
    void FolderSynced(const std::string& Folder) {
        std::erase_if(MadeUnsynced, [&](const TMade& Entry) {
            return !Entry.Lost && FolderOf(Entry.Path) == Folder;
        });
        std::erase_if(RenamedUnsynced, [&](const TRenamed& Entry) {
            if (FolderOf(Entry.To) != Folder || Entry.Lost) return false;
            if (!Entry.Backup.empty()) unlink(Entry.Backup.c_str());
            return true;
        });
    }
    void FolderSyncFailed(const std::string& Folder) {
        for (TMade& Entry : MadeUnsynced) {
            if (FolderOf(Entry.Path) == Folder) Entry.Lost = true;
        }
        for (TRenamed& Entry : RenamedUnsynced) {
            if (FolderOf(Entry.To) == Folder) Entry.Lost = true;
        }
    }
    void Removed(const std::string& Path) {
        std::erase_if(MadeUnsynced, [&](const TMade& Entry) { return Entry.Path == Path; });
        std::erase_if(Unsynced, [&](const TUndo& Entry) { return Entry.Path == Path; });
    }
    // The file goes with its unsynced writes; its entry under To is new to
    // the folder, whatever a failed sync did to the one under From.
    void Renamed(const std::string& From, const std::string& To, const std::string& Backup) {
        TRenamed Entry{From, To, Backup, false, false, false};
        const auto Made = std::find_if(MadeUnsynced.begin(), MadeUnsynced.end(),
                                       [&](const TMade& Made) { return Made.Path == From; });
        if (Made != MadeUnsynced.end()) {
            Entry.FromWasMade = true;
            Entry.FromMadeLost = Made->Lost;
            MadeUnsynced.erase(Made);
        }
        RenamedUnsynced.push_back(Entry);
        MovePath(From, To);
    }
    bool HasUnsyncedEntry(const std::string& Path) const {
        return std::any_of(MadeUnsynced.begin(), MadeUnsynced.end(),
                           [&](const TMade& Entry) { return Entry.Path == Path; });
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
    // Pending: written since the last sync; Durable: a sync made it so;
    // Dropped: a failed sync marked it clean unwritten.
    enum class TUndoState : uint8_t { Pending, Durable, Dropped };
    struct TUndo {
        std::string Path;
        int64_t SizeBefore = 0;
        int64_t Position = 0;
        std::vector<uint8_t> BytesBefore;
        bool Truncation = false;
        int64_t SizeAfter = 0;
        std::vector<uint8_t> BytesAfter;
        TUndoState State = TUndoState::Pending;
    };
    struct TMade {
        std::string Path;
        bool Lost;
    };
    struct TRenamed {
        std::string From;
        std::string To;
        std::string Backup;
        bool Lost;
        // From was a file made and not yet in a synced folder.
        bool FromWasMade;
        bool FromMadeLost;
    };
    static bool RememberRange(TLockedFile& File, const std::string& Path, int64_t Position,
                              int64_t Count, TUndo& Entry) {
        Entry.Path = Path;
        Entry.Position = Position;
        if (File.GetSize(Entry.SizeBefore) != 0) return false;
        const int64_t Kept = std::max<int64_t>(0, std::min(Entry.SizeBefore - Position, Count));
        Entry.BytesBefore.resize(static_cast<size_t>(Kept));
        return Kept == 0 || File.ReadAt(Entry.BytesBefore.data(), Position, Kept) == 0;
    }
    void MovePath(const std::string& From, const std::string& To) {
        for (TUndo& Entry : Unsynced) {
            if (Entry.Path == From) Entry.Path = To;
        }
    }
    static bool PutBytes(int Descriptor, const std::vector<uint8_t>& Bytes, int64_t Position) {
        const auto Size = static_cast<ssize_t>(Bytes.size());
        return Size == 0 || pwrite(Descriptor, Bytes.data(), Bytes.size(), Position) == Size;
    }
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
    std::vector<TMade> MadeUnsynced;
    std::vector<TRenamed> RenamedUnsynced;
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
        const bool There = RealFileLayer().Look(Path) == 0;
        const int Result = Real.Create(Path);
        if (Result == 0 && !There) Plan->Made(Path);
        return Result;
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
        Plan->RememberWrite(Real, FilePath, Position, Buffer, Written);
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
        Plan->RememberTruncate(Real, FilePath, Size);
        return Real.Truncate(Size);
    }
    int Sync() override {
        TFileFaultPlan::TFailure How;
        if (const int Error = Plan->Next(TFileFaultPlan::TOperation::Sync, How)) {
            // A process killed there made no sync: nothing was dropped.
            if (!Plan->CrashAtFault) Plan->SyncFailed(FilePath);
            return Error;
        }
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
        const int Result = Real().Remove(Path);
        if (Result == 0) Plan->Removed(Path);
        return Result;
    }
    int Rename(const std::string& From, const std::string& To) override {
        if (const int Error = Next(TFileFaultPlan::TOperation::Rename)) return Error;
        // The file under To is kept under a name of its own until the
        // folder is synced: a power cut before brings it back.
        std::string Backup = To + ".before-rename";
        if (link(To.c_str(), Backup.c_str()) != 0) Backup.clear();
        const int Result = Real().Rename(From, To);
        if (Result != 0) {
            if (!Backup.empty()) unlink(Backup.c_str());
            return Result;
        }
        Plan->Renamed(From, To, Backup);
        return 0;
    }
    int SyncFolderOf(const std::string& Path) override {
        if (const int Error = Next(TFileFaultPlan::TOperation::FolderSync)) {
            if (!Plan->CrashAtFault) Plan->FolderSyncFailed(TFileFaultPlan::FolderOf(Path));
            return Error;
        }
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
