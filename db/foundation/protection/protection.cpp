// The common base of the engine's ciphers and hashes.
#include "db/foundation/protection/protection.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <vector>

#include "db/foundation/protection/string_formats.h"
#include "db/foundation/streams/file_stream.h"

// Sets the chain through SetChained, so a link made at construction passes the same check as a
// later one. The shared pointer keeps the second protection alive as long as this one refers to
// it.
TProtection::TProtection(std::shared_ptr<TProtection> chained) {
    SetChained(std::move(chained));
}

// Walks the new chain before storing it, so a refusal leaves the old chain in place. With A
// chained to B, B.SetChained(A) visits A, then B, and throws. A cycle would make the forwarding
// methods below call each other without end. Null removes the chain.
void TProtection::SetChained(std::shared_ptr<TProtection> chained) {
    for (const TProtection* Link = chained.get(); Link != nullptr; Link = Link->Chained.get()) {
        if (Link == this) {
            throw EProtection("Circular Protection detected, Protection Object is invalid.");
        }
    }
    Chained = std::move(chained);
}

// The base has no transform of its own and just passes the call on; a subclass that overrides this
// has to call the chained protection itself, at the point its order requires.
void TProtection::StartCoding(TPAction action) {
    if (Chained) Chained->StartCoding(action);
}

void TProtection::FinishCoding(TPAction action) {
    if (Chained) Chained->FinishCoding(action);
}

void TProtection::TransformChunk(uint8_t* Buffer, int32_t size, TPAction action) {
    if (Chained) Chained->TransformChunk(Buffer, size, action);
}

TProtectionProgress ProtectionProgress = nullptr;

namespace {

// A total of 0 with 0 done marks the end of a transform, whether it succeeded or failed.
void ReportProgress(int64_t Done, int64_t Total) {
    if (ProtectionProgress != nullptr) ProtectionProgress(Done, Total);
}

// The sizes are compared first because std::equal reads as many characters from B as A has. The
// casts keep negative char values out of std::tolower, where they are undefined.
bool SameFileName(const std::string& A, const std::string& B) {
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
               return std::tolower(static_cast<unsigned char>(X)) ==
                      std::tolower(static_cast<unsigned char>(Y));
           });
}

}  // namespace

// Once StartCoding has returned, FinishCoding runs exactly once, on success or failure. A Size of
// 0 or more starts at the current position of Source, and writing starts at the current position
// of Dest.
void TProtection::TransformStream(TVDBStream* Source, TVDBStream* Dest, int64_t Size,
                                  TPAction Action) {
    if (Source == nullptr) return;
    if (Dest == nullptr) Dest = Source;
    if (Size < 0) {
        Size = Source->GetSize();
        Source->SetPosition(0);
    }
    StartCoding(Action);
    ReportProgress(0, Size);
    try {
        std::vector<uint8_t> Chunk(4096);
        // Taken after the rewind above, so a whole-stream transform in place both reads and writes
        // from 0.
        int64_t ReadAt = Source->GetPosition();
        int64_t WriteAt = Dest->GetPosition();
        for (int64_t Done = 0; Done < Size;) {
            // If both streams are one object, the previous write moved its position, so each read
            // and write seeks to its own offset first.
            Source->SetPosition(ReadAt);
            // 10000 bytes arrive as chunks of 4096, 4096 and 1808 if each read is filled; a short
            // read just makes a smaller chunk.
            const int64_t N = Source->Read(Chunk.data(), std::min<int64_t>(4096, Size - Done));
            // A source that ends before Size ends the loop without an error.
            if (N <= 0) break;
            ReadAt += N;
            TransformChunk(Chunk.data(), static_cast<int32_t>(N), Action);
            if (Action != paCalcMAC) {
                Dest->SetPosition(WriteAt);
                // A short write becomes an exception. Chunks written before it stay transformed,
                // which for an in-place run leaves the data partly converted.
                if (Dest->Write(Chunk.data(), N) != N) {
                    throw EProtection("Cannot write the transformed data");
                }
                WriteAt += N;
            }
            Done += N;
            ReportProgress(Done, Size);
        }
        // Leaves Dest just behind the last byte written; TransformFile cuts the file at this
        // position.
        if (Action != paCalcMAC) Dest->SetPosition(WriteAt);
    } catch (...) {
        ReportProgress(0, 0);
        FinishCoding(Action);
        throw;
    }
    ReportProgress(0, 0);
    FinishCoding(Action);
}

void TProtection::TransformFile(const std::string& SourceName, const std::string& DestName,
                                TPAction Action) {
    // A name that is empty or consists of spaces counts as no destination.
    const bool Separate =
        !SameFileName(SourceName, DestName) && DestName.find_first_not_of(' ') != std::string::npos;
    if (!Separate) {
        TVDBFileStream Both(SourceName, false, fmOpenReadWrite);
        TransformStream(&Both, nullptr, -1, Action);
        return;
    }
    TVDBFileStream Source(SourceName, false, fmOpenRead);
    // Nothing would be written for paCalcMAC, so the destination is not even opened and an
    // existing file keeps its contents.
    if (Action == paCalcMAC) {
        TransformStream(&Source, nullptr, -1, Action);
        return;
    }
    TVDBFileStream Dest(DestName, false, fmCreate);
    TransformStream(&Source, &Dest, -1, Action);
    // Ends the file at the last byte written, whatever length it had before.
    Dest.SetSize(Dest.GetPosition());
}

int32_t TProtection::TransformBuffer(uint8_t* Buffer, int32_t size, TPAction action) {
    StartCoding(action);
    try {
        TransformChunk(Buffer, size, action);
    } catch (...) {
        FinishCoding(action);
        throw;
    }
    FinishCoding(action);
    return size;
}

std::string TProtection::TransformString(const std::string& source, TPAction action,
                                         int32_t FormatId) {
    // Returns before the format is looked up, so an empty source gives an empty result even with
    // an unknown FormatId.
    if (source.empty()) return {};
    if (action == paDecode) {
        // The text is converted back to bytes first; if it is invalid, the exception leaves before
        // StartCoding has touched the protection's state.
        std::string Raw = FormatToStr(source, FormatId);
        TransformBuffer(reinterpret_cast<uint8_t*>(Raw.data()), static_cast<int32_t>(Raw.size()),
                        action);
        return Raw;
    }
    std::string Raw = source;
    TransformBuffer(reinterpret_cast<uint8_t*>(Raw.data()), static_cast<int32_t>(Raw.size()),
                    action);
    return StrToFormat(Raw, FormatId);
}

void XORBuffers(const uint8_t* Source1, const uint8_t* Source2, int32_t size, uint8_t* dest) {
    for (int32_t I = 0; I < size; ++I) dest[I] = Source1[I] ^ Source2[I];
}

// Despite its name, Local holds UTC. 01:02:03.004 gives 3723004, and the largest value, 86399999,
// fits 32 bits. The counter is cut to its low 32 bits, which wrap about every 4.3 seconds.
uint32_t RndTimeSeed() {
    timespec Wall{};
    clock_gettime(CLOCK_REALTIME, &Wall);
    tm Local{};
    time_t Seconds = Wall.tv_sec;
    gmtime_r(&Seconds, &Local);
    uint32_t MsOfDay = static_cast<uint32_t>(
        ((Local.tm_hour * 60 + Local.tm_min) * 60 + Local.tm_sec) * 1000 + Wall.tv_nsec / 1000000);
    timespec Counter{};
    clock_gettime(CLOCK_MONOTONIC, &Counter);
    uint64_t Ticks = static_cast<uint64_t>(Counter.tv_sec) * 1000000000u +
                     static_cast<uint64_t>(Counter.tv_nsec);
    return MsOfDay ^ static_cast<uint32_t>(Ticks);
}

// Each byte is mixed into the low byte of the seed, then a linear congruential step modulo 2^32
// follows. The output is the top byte, since the low bits of such a generator repeat quickly. Seed
// 0 with byte 1 gives 0x08088406, so the byte becomes 0x08. Equal seeds and input give equal
// noise.
uint32_t RndXORBuffer(uint32_t Seed, uint8_t* Buffer, int32_t size) {
    for (int32_t I = 0; I < size; ++I) {
        Seed = ((Seed & 0xFFFFFF00u) | ((Seed ^ Buffer[I]) & 0xFFu)) * 134775813u + 1u;
        Buffer[I] = static_cast<uint8_t>(Seed >> 24);
    }
    return Seed;
}

uint32_t SwapInteger(uint32_t Value) {
    return __builtin_bswap32(Value);
}
