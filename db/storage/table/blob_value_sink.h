// Where a BLOB value read whole goes: the caller's own buffer.
//
// Reading a value through a stream makes the stream and a cache entry
// holding a copy of the stored bytes, and the caller copies them once more;
// for a value of a page or a few that is most of the read. A table that can
// (TVDBTableData::ReadWholeBlob) copies the stored bytes straight into the
// room the sink gives.
#pragma once

#include <cstdint>

class TVDBBlobValueSink {
public:
    // Room for the value's Size bytes (0 for an empty or Null value). It is
    // asked for once, when every byte is at hand, so a read that fails
    // before leaves the caller's buffer as it was.
    virtual uint8_t* Room(int64_t Size) = 0;

protected:
    ~TVDBBlobValueSink() = default;
};

// A sink over a byte string or vector the caller keeps: its room is reused,
// so a reader of many values allocates nothing per value once it is large
// enough.
template <class TBytes>
class TVDBBlobValueInto final : public TVDBBlobValueSink {
public:
    explicit TVDBBlobValueInto(TBytes& Bytes) : Bytes(Bytes) {}
    uint8_t* Room(int64_t Size) override {
        Bytes.resize(static_cast<size_t>(Size));
        return reinterpret_cast<uint8_t*>(Bytes.data());
    }

private:
    TBytes& Bytes;
};
