// Byte streams for BLOB values.
#include "platform/dataset/stream.h"

#include <algorithm>
#include <cstring>

std::string TStream::ReadAll() {
    Seek(0, soBeginning);
    std::string bytes(static_cast<std::size_t>(std::max<std::int64_t>(Size(), 0)), '\0');
    std::int64_t got =
        bytes.empty() ? 0 : Read(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
    return bytes;
}

void TStream::WriteAll(const std::string& bytes) {
    Seek(0, soBeginning);
    SetSize(0);
    if (!bytes.empty()) Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
    if (count <= 0 || position_ >= Size()) return 0;
    std::int64_t n = std::min(count, Size() - position_);
    std::memcpy(buffer, data_.data() + position_, static_cast<std::size_t>(n));
    position_ += n;
    return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    if (position_ + count > Size()) data_.resize(static_cast<std::size_t>(position_ + count));
    std::memcpy(data_.data() + position_, buffer, static_cast<std::size_t>(count));
    position_ += count;
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TStreamOrigin origin) {
    std::int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? position_ : Size();
    // Compared before adding, so that no offset overflows.
    position_ = offset < -base ? 0 : offset > Size() - base ? Size() : base + offset;
    return position_;
}

void TMemoryStream::SetSize(std::int64_t size) {
    data_.resize(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
    position_ = std::min(position_, Size());
}
