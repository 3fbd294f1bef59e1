// The common base of the engine's ciphers and hashes.
#include "db/foundation/protection/protection.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <vector>

#include "db/foundation/protection/string_formats.h"
#include "db/foundation/streams/file_stream.h"

TProtection::TProtection(std::shared_ptr<TProtection> chained) {
    SetChained(std::move(chained));
}

void TProtection::SetChained(std::shared_ptr<TProtection> chained) {
    for (const TProtection* link = chained.get(); link != nullptr; link = link->Chained.get()) {
        if (link == this) {
            throw EProtection("Circular Protection detected, Protection Object is invalid.");
        }
    }
    Chained = std::move(chained);
}

void TProtection::StartCoding(TPAction action) {
    if (Chained) Chained->StartCoding(action);
}

void TProtection::FinishCoding(TPAction action) {
    if (Chained) Chained->FinishCoding(action);
}

void TProtection::TransformChunk(uint8_t* buffer, int32_t size, TPAction action) {
    if (Chained) Chained->TransformChunk(buffer, size, action);
}

TProtectionProgress ProtectionProgress = nullptr;

namespace {

void ReportProgress(int64_t Done, int64_t Total) {
    if (ProtectionProgress != nullptr) ProtectionProgress(Done, Total);
}

bool SameFileName(const std::string& A, const std::string& B) {
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
               return std::tolower(static_cast<unsigned char>(X)) ==
                      std::tolower(static_cast<unsigned char>(Y));
           });
}

}  // namespace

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
        int64_t ReadAt = Source->GetPosition();
        int64_t WriteAt = Dest->GetPosition();
        for (int64_t Done = 0; Done < Size;) {
            Source->SetPosition(ReadAt);
            const int64_t N = Source->Read(Chunk.data(), std::min<int64_t>(4096, Size - Done));
            if (N <= 0) break;
            ReadAt += N;
            TransformChunk(Chunk.data(), static_cast<int32_t>(N), Action);
            if (Action != paCalcMAC) {
                Dest->SetPosition(WriteAt);
                if (Dest->Write(Chunk.data(), N) != N) {
                    throw EProtection("Cannot write the transformed data");
                }
                WriteAt += N;
            }
            Done += N;
            ReportProgress(Done, Size);
        }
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
    const bool Separate =
        !SameFileName(SourceName, DestName) && DestName.find_first_not_of(' ') != std::string::npos;
    if (!Separate) {
        TVDBFileStream Both(SourceName, false, fmOpenReadWrite);
        TransformStream(&Both, nullptr, -1, Action);
        return;
    }
    TVDBFileStream Source(SourceName, false, fmOpenRead);
    if (Action == paCalcMAC) {
        TransformStream(&Source, nullptr, -1, Action);
        return;
    }
    TVDBFileStream Dest(DestName, false, fmCreate);
    TransformStream(&Source, &Dest, -1, Action);
    Dest.SetSize(Dest.GetPosition());
}

int32_t TProtection::TransformBuffer(uint8_t* buffer, int32_t size, TPAction action) {
    StartCoding(action);
    try {
        TransformChunk(buffer, size, action);
    } catch (...) {
        FinishCoding(action);
        throw;
    }
    FinishCoding(action);
    return size;
}

std::string TProtection::TransformString(const std::string& source, TPAction action,
                                         int32_t formatId) {
    if (source.empty()) return {};
    if (action == paDecode) {
        std::string raw = FormatToStr(source, formatId);
        TransformBuffer(reinterpret_cast<uint8_t*>(raw.data()), static_cast<int32_t>(raw.size()),
                        action);
        return raw;
    }
    std::string raw = source;
    TransformBuffer(reinterpret_cast<uint8_t*>(raw.data()), static_cast<int32_t>(raw.size()),
                    action);
    return StrToFormat(raw, formatId);
}

void XORBuffers(const uint8_t* source1, const uint8_t* source2, int32_t size, uint8_t* dest) {
    for (int32_t i = 0; i < size; ++i) dest[i] = source1[i] ^ source2[i];
}

uint32_t RndTimeSeed() {
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    tm local{};
    time_t seconds = wall.tv_sec;
    gmtime_r(&seconds, &local);
    uint32_t msOfDay = static_cast<uint32_t>(
        ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 + wall.tv_nsec / 1000000);
    timespec counter{};
    clock_gettime(CLOCK_MONOTONIC, &counter);
    uint64_t ticks = static_cast<uint64_t>(counter.tv_sec) * 1000000000u +
                     static_cast<uint64_t>(counter.tv_nsec);
    return msOfDay ^ static_cast<uint32_t>(ticks);
}

uint32_t RndXORBuffer(uint32_t seed, uint8_t* buffer, int32_t size) {
    for (int32_t i = 0; i < size; ++i) {
        seed = ((seed & 0xFFFFFF00u) | ((seed ^ buffer[i]) & 0xFFu)) * 134775813u + 1u;
        buffer[i] = static_cast<uint8_t>(seed >> 24);
    }
    return seed;
}

uint32_t SwapInteger(uint32_t value) {
    return __builtin_bswap32(value);
}

void SwapIntegerBuffer(const uint32_t* source, uint32_t* dest, int32_t count) {
    for (int32_t i = 0; i < count; ++i) dest[i] = SwapInteger(source[i]);
}
