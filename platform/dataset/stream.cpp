// Byte streams for BLOB values.
#include "platform/dataset/stream.h"

#include <algorithm>
#include <cstring>

// Bytes is sized from Size() and then cut to what Read delivered, so a short read leaves no
// padding and a negative result gives an empty string.
std::string TStream::ReadAll() {
    Seek(0, soBeginning);
    std::string Bytes(static_cast<std::size_t>(std::max<std::int64_t>(Size(), 0)), '\0');
    std::int64_t Got =
        Bytes.empty() ? 0 : Read(Bytes.data(), static_cast<std::int64_t>(Bytes.size()));
    Bytes.resize(static_cast<std::size_t>(std::max<std::int64_t>(Got, 0)));
    return Bytes;
}

void TStream::WriteAll(const std::string& Bytes) {
    Seek(0, soBeginning);
    // Emptying the stream first keeps the tail of longer old content from surviving a shorter
    // replacement.
    SetSize(0);
    if (!Bytes.empty()) Write(Bytes.data(), static_cast<std::int64_t>(Bytes.size()));
}

std::int64_t TMemoryStream::Read(void* Buffer, std::int64_t Count) {
    if (Count <= 0 || position_ >= Size()) return 0;
    std::int64_t N = std::min(Count, Size() - position_);
    std::memcpy(Buffer, data_.data() + position_, static_cast<std::size_t>(N));
    position_ += N;
    return N;
}

std::int64_t TMemoryStream::Write(const void* Buffer, std::int64_t Count) {
    if (Count <= 0) return 0;
    // Grows only when the write passes the end; bytes before that are overwritten in place.
    if (position_ + Count > Size()) data_.resize(static_cast<std::size_t>(position_ + Count));
    std::memcpy(data_.data() + position_, Buffer, static_cast<std::size_t>(Count));
    position_ += Count;
    return Count;
}

std::int64_t TMemoryStream::Seek(std::int64_t Offset, TStreamOrigin Origin) {
    std::int64_t Base = Origin == soBeginning ? 0 : Origin == soCurrent ? position_ : Size();
    // Compared before adding, so that no offset overflows.
    position_ = Offset < -Base ? 0 : Offset > Size() - Base ? Size() : Base + Offset;
    return position_;
}

void TMemoryStream::SetSize(std::int64_t size) {
    data_.resize(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
    // Read and Write index data_ by position_, so shrinking has to pull it back to the new end.
    position_ = std::min(position_, Size());
}
