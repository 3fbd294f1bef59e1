// Byte streams for BLOB values: a field loads and saves its BLOB through one,
// and a dataset hands one out from CreateBlobStream.
#pragma once

#include <cstdint>
#include <string>

enum TStreamOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
    virtual ~TStream() = default;
    virtual std::int64_t Read(void* Buffer, std::int64_t Count) = 0;
    virtual std::int64_t Write(const void* Buffer, std::int64_t Count) = 0;
    // The new position; a position outside 0..Size() is clamped.
    virtual std::int64_t Seek(std::int64_t Offset, TStreamOrigin Origin) = 0;
    virtual std::int64_t Size() = 0;
    virtual void SetSize(std::int64_t size) = 0;

    std::int64_t Position() { return Seek(0, soCurrent); }
    // The whole content from the start, and a replacement of it.
    std::string ReadAll();
    void WriteAll(const std::string& bytes);
};

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string bytes) : data_(std::move(bytes)) {}

    std::int64_t Read(void* Buffer, std::int64_t Count) override;
    std::int64_t Write(const void* Buffer, std::int64_t Count) override;
    std::int64_t Seek(std::int64_t Offset, TStreamOrigin Origin) override;
    std::int64_t Size() override { return static_cast<std::int64_t>(data_.size()); }
    void SetSize(std::int64_t size) override;

    const std::string& Bytes() const { return data_; }

private:
    std::string data_;
    std::int64_t position_ = 0;
};
