// The loop behind a gathered write and a scattered read: hands the pieces
// to a positioned vector call (pwritev, preadv) in batches the system
// accepts, and carries on after signals and partial transfers until every
// byte is moved.
//
// A partial transfer can end anywhere, inside a piece too; the next call
// starts at the first byte not yet moved. A call that moves nothing while
// bytes remain answers AtEnd: EIO for a write (a write never loops forever
// on a full disk that reports no error), ErrorShortRead for a read (the
// file ends before the last piece is filled).
#pragma once

#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "platform/files/file_handle.h"

// Pieces handed to one call at most (the system's limit on a vector).
inline constexpr int GatheredWriteBatch = IOV_MAX < 1024 ? IOV_MAX : 1024;

// Call(const iovec* Vector, int Count, int64_t Position) answers the bytes
// moved or -1 with errno set. TPiece has Buffer and Count.
template <class TPiece, class TCall>
int TransferPieces(const TPiece* Pieces, size_t Count, int64_t Position, int AtEnd, TCall Call) {
    if (Position < 0) return EINVAL;
    for (size_t I = 0; I < Count; ++I) {
        if (Pieces[I].Count < 0) return EINVAL;
    }
    iovec Vector[GatheredWriteBatch];
    size_t Next = 0;   // the first piece not yet in flight
    int64_t Skip = 0;  // bytes of that piece already moved
    while (Next < Count) {
        int Used = 0;
        int64_t Bytes = 0;
        for (size_t I = Next; I < Count && Used < GatheredWriteBatch; ++I) {
            const TPiece& Piece = Pieces[I];
            const int64_t From = I == Next ? Skip : 0;
            if (Piece.Count - From == 0) continue;
            Vector[Used].iov_base =
                const_cast<unsigned char*>(static_cast<const unsigned char*>(Piece.Buffer) + From);
            Vector[Used].iov_len = static_cast<size_t>(Piece.Count - From);
            Bytes += Piece.Count - From;
            ++Used;
        }
        if (Used == 0) return 0;
        const ssize_t Done = Call(Vector, Used, Position);
        if (Done < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (Done == 0) return AtEnd;
        Position += Done;
        // Step over the pieces the call finished; the rest of a piece it
        // ended in is moved by the next call.
        int64_t Left = std::min<int64_t>(Done, Bytes);
        while (Next < Count && Left >= Pieces[Next].Count - Skip) {
            Left -= Pieces[Next].Count - Skip;
            Skip = 0;
            ++Next;
        }
        Skip += Left;
    }
    return 0;
}

template <class TCall>
int WriteGathered(const TFileWritePiece* Pieces, size_t Count, int64_t Position, TCall Call) {
    return TransferPieces(Pieces, Count, Position, EIO, Call);
}

template <class TCall>
int ReadScattered(const TFileReadPiece* Pieces, size_t Count, int64_t Position, TCall Call) {
    return TransferPieces(Pieces, Count, Position, ErrorShortRead, Call);
}
