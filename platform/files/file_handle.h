// TFileHandle: the file layer under a database file.
//
// The engine never calls the operating system for its database files
// directly: it asks a TFileHandle to create, open and close the file, to read
// and write byte ranges at 64-bit positions, to size and flush it, and to take
// the handle-owned byte-range locks through which sessions and processes
// share it. The real layer is TLockedFile (locked_file.h); tests put a layer
// in between that fails the n-th write, read or sync (faulty_file_test_util.h),
// so that every step of a commit can be shown to leave a file that reopens
// consistent.
//
// A handle is made by a TFileLayer, which also does the few operations on
// names and folders a database file needs beside its handles: whether a
// file is there, making one that is missing, removing and renaming, and
// making the folder's entries durable. The owner of a database file takes
// the layer at construction (a TFileHandleFactory); an empty one means the
// real layer, so the engine reaches the operating system for its files
// only through here, and a test's layer sees every call.
//
// Every operation answers 0, an errno value or one of the pseudo errors
// below; the engine turns them into its own exceptions.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The identity of an open or named file: equal for every path (and hard
// link) that reaches the same file.
struct TFileIdentity {
    dev_t Device = 0;
    ino_t Inode = 0;
    bool operator==(const TFileIdentity&) const = default;
    auto operator<=>(const TFileIdentity&) const = default;
};

// One piece of a gathered write: Count bytes at Buffer.
struct TFileWritePiece {
    const void* Buffer = nullptr;
    int64_t Count = 0;
};

// One piece of a scattered read: Count bytes into Buffer.
struct TFileReadPiece {
    void* Buffer = nullptr;
    int64_t Count = 0;
};

enum class TFileAccess : uint8_t { ReadOnly, ReadWrite };
enum class TFileShare : uint8_t { Exclusive, ReadWrite, Read };

// Pseudo error of a read that met the end of the file before Count bytes: a
// database read never takes a short answer as data.
inline constexpr int ErrorShortRead = -1;
// Pseudo error of an open or create refused by another handle's share mode.
inline constexpr int ErrorSharingViolation = -2;

class TFileHandle {
public:
    virtual ~TFileHandle() = default;

    // A new, empty file, read-write and exclusive; a file another handle has
    // open is refused (ErrorSharingViolation) and left as it is.
    virtual int Create(const std::string& Path) = 0;
    virtual int Open(const std::string& Path, TFileAccess Access, TFileShare Share) = 0;
    // A new, empty file in Folder, read-write, that no name leads to: made
    // so that no other user can open it or have a link of theirs followed
    // (never through an existing name, readable by the owner alone), and
    // gone with the handle however the process ends.
    virtual int CreateTemporary(const std::string& Folder) = 0;
    // Closes the handle and gives up its locks in one step.
    virtual int Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual const TFileIdentity& Identity() const = 0;

    // Exactly Count bytes at Position; a short read is ErrorShortRead.
    virtual int ReadAt(void* Buffer, int64_t Position, int64_t Count) = 0;
    virtual int WriteAt(const void* Buffer, int64_t Position, int64_t Count) = 0;
    // The pieces back to back from Position on, in as few calls as the layer
    // can (a commit's run of consecutive pages goes out in one). 0 when all
    // of them are on the file; after an error any prefix of them may be, as
    // after a failed WriteAt. This default writes them piece by piece, so a
    // layer that counts or fails writes sees one write per piece.
    virtual int WritePiecesAt(const TFileWritePiece* Pieces, size_t Count, int64_t Position) {
        for (size_t I = 0; I < Count; ++I) {
            if (const int Error = WriteAt(Pieces[I].Buffer, Position, Pieces[I].Count)) {
                return Error;
            }
            Position += Pieces[I].Count;
        }
        return 0;
    }
    // The pieces filled back to back from the bytes at Position on, in as
    // few calls as the layer can (a run of consecutive pages comes in with
    // one). 0 when every piece is filled; a file ending first is
    // ErrorShortRead, and after any error the pieces' contents are undefined.
    // This default reads them piece by piece, so a layer that counts or
    // fails reads sees one read per piece.
    virtual int ReadPiecesAt(const TFileReadPiece* Pieces, size_t Count, int64_t Position) {
        for (size_t I = 0; I < Count; ++I) {
            if (const int Error = ReadAt(Pieces[I].Buffer, Position, Pieces[I].Count)) {
                return Error;
            }
            Position += Pieces[I].Count;
        }
        return 0;
    }
    virtual int Truncate(int64_t Size) = 0;
    // Written data reaches the disk (fdatasync).
    virtual int Sync() = 0;
    virtual int GetSize(int64_t& Size) = 0;

    enum class TLockResult : uint8_t { Locked, Conflict, Lost };
    // Locks Length bytes at Offset. Conflict: another handle (of any process)
    // or this one already holds an overlapping range. Lost: the handle failed
    // with a connection-loss error and its locks are gone (LastLockError).
    virtual TLockResult Lock(int64_t Offset, int64_t Length) = 0;
    // Releases a range locked with exactly these numbers; false otherwise.
    virtual bool Unlock(int64_t Offset, int64_t Length) = 0;
    // Whether any handle, this one included, holds a lock overlapping the
    // range; a failed query answers true with LastLockError set.
    virtual bool IsRegionLocked(int64_t Offset, int64_t Length) = 0;
    // The errno of the last failed lock operation (0 after a plain conflict).
    virtual int LastLockError() const = 0;
};

class TFileLayer {
public:
    virtual ~TFileLayer() = default;

    // A closed handle of this layer.
    virtual std::unique_ptr<TFileHandle> NewHandle() = 0;
    // 0 when something is at Path, ENOENT (or ENOTDIR) when nothing is, or
    // the error that kept the look from telling.
    virtual int Look(const std::string& Path) = 0;
    // An empty file at Path when nothing is there (readable and writable by
    // every process that may write the folder); a file already there is
    // kept as it is. 0 or the error.
    virtual int MakeIfMissing(const std::string& Path) = 0;
    // 0 also when nothing was at Path.
    virtual int Remove(const std::string& Path) = 0;
    // Puts From in To's place in one step.
    virtual int Rename(const std::string& From, const std::string& To) = 0;
    // The entries of the folder holding Path (files made, removed or renamed
    // there) reach the disk: until then a power cut may take a new file's
    // entry, and the file with it.
    virtual int SyncFolderOf(const std::string& Path) = 0;
};

// The layer behind one database file; empty: the real layer.
using TFileHandleFactory = std::shared_ptr<TFileLayer>;

// The real layer, on TLockedFile handles (one for the process).
TFileLayer& RealFileLayer();
// Layer, or the real one when it is empty.
TFileLayer& FileLayerOf(const TFileHandleFactory& Layer);

// A handle of the real layer: a TLockedFile.
std::unique_ptr<TFileHandle> MakeLockedFileHandle();
