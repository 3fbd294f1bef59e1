// Copying a field's value between dataset fields of any kind.
#include "db/components/datasets/copy_field_value.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "db/foundation/streams/endian.h"
#include "platform/dataset/fields.h"
#include "platform/dataset/stream.h"

namespace {

// The header some stored BLOB values begin with: the 16-bit words 1 and 256
// and the 32-bit length of what follows. Only a header whose length fits
// the value is taken for one.
constexpr size_t BlobHeaderSize = 8;

std::string WithoutBlobHeader(std::string Bytes) {
    if (Bytes.size() < BlobHeaderSize) return Bytes;
    const auto* Data = reinterpret_cast<const unsigned char*>(Bytes.data());
    const bool Header =
        LoadUInt16(Data) == 1 && LoadUInt16(Data + 2) == 256 &&
        static_cast<uint64_t>(LoadUInt32(Data + 4)) == Bytes.size() - BlobHeaderSize;
    if (Header) Bytes.erase(0, BlobHeaderSize);
    return Bytes;
}

std::string BlobBytes(TBlobField& Field) {
    TMemoryStream Stream;
    Field.SaveToStream(Stream);
    Stream.Seek(0, soBeginning);
    return Stream.ReadAll();
}

void SetBlobBytes(TBlobField& Field, const std::string& Bytes) {
    TMemoryStream Stream;
    Stream.WriteAll(Bytes);
    Stream.Seek(0, soBeginning);
    Field.LoadFromStream(Stream);
}

bool IsFloatField(const TField& Field) {
    return Field.DataType() == ftFloat || Field.DataType() == ftCurrency ||
           Field.DataType() == ftBCD;
}

bool IsIntegerField(const TField& Field) {
    switch (Field.DataType()) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
        case ftLargeint:
            return true;
        default:
            return false;
    }
}

bool IsWideText(const TField& Field) {
    return Field.DataType() == ftWideString || Field.DataType() == ftWideMemo;
}

}  // namespace

void CopyFieldValue(TField& Source, TField& Destination) {
    if (Source.IsNull()) {
        Destination.Clear();
        return;
    }
    auto* SourceBlob = dynamic_cast<TBlobField*>(&Source);
    auto* DestinationBlob = dynamic_cast<TBlobField*>(&Destination);
    if (Source.DataType() == ftVarBytes && Destination.DataType() == ftVarBytes) {
        Destination.SetAsString(Source.AsString());
    } else if (SourceBlob != nullptr && DestinationBlob != nullptr) {
        SetBlobBytes(*DestinationBlob, WithoutBlobHeader(BlobBytes(*SourceBlob)));
    } else if (SourceBlob != nullptr && IsWideText(Destination)) {
        Destination.SetAsString(WithoutBlobHeader(BlobBytes(*SourceBlob)));
    } else if (DestinationBlob != nullptr && IsWideText(Source)) {
        SetBlobBytes(*DestinationBlob, Source.AsString());
    } else if (IsFloatField(Source) && IsIntegerField(Destination) &&
               std::fabs(Source.AsFloat()) < 9.2e18) {
        // A float stored into an integer field is cut toward zero, as every
        // other store of one (INSERT ... VALUES, UPDATE, CAST) cuts it; the
        // variant's conversion would round half to even.
        Destination.SetAsLargeInt(static_cast<int64_t>(std::trunc(Source.AsFloat())));
    } else if (Source.DataType() == ftLargeint || Destination.DataType() == ftLargeint) {
        Destination.SetAsLargeInt(Source.AsLargeInt());
    } else {
        Destination.SetAsVariant(Source.AsVariant());
    }
}
