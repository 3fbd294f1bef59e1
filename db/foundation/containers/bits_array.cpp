// The counted bitmap.
#include "db/foundation/containers/bits_array.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "db/foundation/containers/container_errors.h"
#include "db/foundation/containers/memory_manager.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/streams/endian.h"

namespace {

int BitsInByte(unsigned char Byte) {
    return std::popcount(Byte);
}

// Rank and select are mostly population counts; the release build targets
// plain x86-64, where std::popcount is a dozen instructions, so these run in
// a POPCNT version where the processor has the instruction.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(__SANITIZE_ADDRESS__)
#define VOSTRAL_POPCNT_CLONES __attribute__((target_clones("popcnt", "default")))
#else
#define VOSTRAL_POPCNT_CLONES
#endif

constexpr int32_t BitsPerBlock = 512;
constexpr int32_t WordsPerBlock = BitsPerBlock / 64;

// Bit number, counting from 0, of the Index-th set bit of Word (Index below
// its count).
int SelectInWord(uint64_t Word, int Index) {
    for (int Byte = 0;; ++Byte) {
        const int InByte = std::popcount((Word >> (8 * Byte)) & 0xFFu);
        if (Index < InByte) {
            uint64_t Rest = Word >> (8 * Byte);
            for (; Index > 0; --Index) Rest &= Rest - 1;
            return 8 * Byte + std::countr_zero(Rest);
        }
        Index -= InByte;
    }
}

// Mask of the bits below Count in one byte (Count 0..8).
unsigned char LowBits(int Count) {
    return static_cast<unsigned char>((1u << Count) - 1u);
}

}  // namespace

TVDBBitsArray::~TVDBBitsArray() {
    if (Bits) MemoryManager.FreeAndNillMem(Bits);
}

void TVDBBitsArray::SetSize(int32_t NewBitCount) {
    DropDirectory();
    if (NewBitCount <= 0) {
        if (Bits) MemoryManager.FreeAndNillMem(Bits);
        BitCount = SetBitCount = 0;
        return;
    }
    const int32_t NewBytes = NewBitCount / 8 + (NewBitCount % 8 != 0 ? 1 : 0);
    if (!Bits) {
        Bits = static_cast<unsigned char*>(MemoryManager.AllocMem(NewBytes));
    } else {
        // Bits above the old count in its last byte may be stale (left by a
        // shrink or by SetAllBits); growing must not turn them into set bits
        // that SetBitCount does not know of.
        if (NewBitCount > BitCount && BitCount % 8 != 0) {
            Bits[BitCount / 8] &= LowBits(BitCount % 8);
        }
        if (NewBytes != ByteCount()) MemoryManager.ReallocMemZeroed(Bits, NewBytes);
    }
    const bool Shrinking = NewBitCount < BitCount;
    BitCount = NewBitCount;
    if (Shrinking) {
        if (BitCount % 8 != 0) Bits[BitCount / 8] &= LowBits(BitCount % 8);
        SetBitCount = CountSetBits();
    }
}

void TVDBBitsArray::CheckBitNo(int32_t BitNo, int32_t Code) const {
    if (BitNo < 0 || BitNo >= BitCount) {
        throw EVDBException::CreateFmt(Code, VDBMsg::InvalidBitNo, BitNo, BitCount);
    }
}

bool TVDBBitsArray::GetBit(int32_t BitNo) const {
    CheckBitNo(BitNo, VDBError::GetBitInvalid);
    return IsBitSet(BitNo, Bits);
}

void TVDBBitsArray::SetBit(int32_t BitNo, bool Value) {
    CheckBitNo(BitNo, VDBError::SetBitInvalid);
    if (IsBitSet(BitNo, Bits) == Value) return;
    SetBitValue(Value, BitNo, Bits);
    SetBitCount += Value ? 1 : -1;
    DropDirectory();
}

int32_t TVDBBitsArray::CountSetBits() const {
    int32_t Count = 0;
    const int32_t FullBytes = BitCount / 8;
    for (int32_t I = 0; I < FullBytes; ++I) Count += BitsInByte(Bits[I]);
    if (BitCount % 8 != 0) Count += BitsInByte(Bits[FullBytes] & LowBits(BitCount % 8));
    return Count;
}

void TVDBBitsArray::SetAllBits() {
    if (!Bits) return;
    std::memset(Bits, 0xFF, static_cast<size_t>(ByteCount()));
    SetBitCount = BitCount;
    DropDirectory();
}

uint64_t TVDBBitsArray::WordAt(int32_t Word) const {
    const int32_t First = Word * 8;
    const int32_t Bytes = ByteCount();
    uint64_t Value = 0;
    if (First + 8 <= Bytes) {
        Value = LoadUInt64(Bits + First);
    } else {
        for (int32_t I = First; I < Bytes; ++I)
            Value |= static_cast<uint64_t>(Bits[I]) << (8 * (I - First));
    }
    const int32_t Valid = BitCount - Word * 64;
    if (Valid < 64) Value &= (uint64_t{1} << Valid) - 1u;
    return Value;
}

VOSTRAL_POPCNT_CLONES const std::vector<int32_t>& TVDBBitsArray::Directory() const {
    if (!RankDirectory.empty()) return RankDirectory;
    const int32_t Blocks = BitCount / BitsPerBlock + 1;
    const int32_t Words = (BitCount + 63) / 64;
    RankDirectory.resize(static_cast<size_t>(Blocks) + 1);
    int32_t Count = 0;
    for (int32_t Block = 0; Block < Blocks; ++Block) {
        RankDirectory[static_cast<size_t>(Block)] = Count;
        const int32_t End = std::min(Words, (Block + 1) * WordsPerBlock);
        for (int32_t Word = Block * WordsPerBlock; Word < End; ++Word)
            Count += std::popcount(WordAt(Word));
    }
    RankDirectory[static_cast<size_t>(Blocks)] = Count;
    return RankDirectory;
}

VOSTRAL_POPCNT_CLONES int32_t TVDBBitsArray::GetSetBitNo(int32_t Index) const {
    if (Index < 0 || Index >= SetBitCount) {
        throw EVDBException::CreateFmt(VDBError::SetBitNoInvalid, VDBMsg::InvalidBitNo, Index,
                                       SetBitCount);
    }
    if (SetBitCount == BitCount) return Index;
    const std::vector<int32_t>& Dir = Directory();
    // The last block whose count before it is at most Index holds the bit
    // (entry 0 is 0). Halving without branches: the comparisons of a search
    // for a random row predict badly.
    const int32_t* Base = Dir.data();
    for (size_t N = Dir.size() - 1; N > 1;) {
        const size_t Half = N / 2;
        Base = Base[Half] <= Index ? Base + Half : Base;
        N -= Half;
    }
    const int32_t Block = static_cast<int32_t>(Base - Dir.data());
    int32_t Left = Index - Dir[static_cast<size_t>(Block)];
    const int32_t Words = (BitCount + 63) / 64;
    const int32_t End = std::min(Words, (Block + 1) * WordsPerBlock);
    for (int32_t Word = Block * WordsPerBlock; Word < End; ++Word) {
        const uint64_t Value = WordAt(Word);
        const int InWord = std::popcount(Value);
        if (Left < InWord) return Word * 64 + SelectInWord(Value, Left);
        Left -= InWord;
    }
    // Only reachable when SetBitCount disagrees with the bits.
    throw EVDBException::CreateFmt(VDBError::SetBitNoInvalid, VDBMsg::InvalidBitNo, Index,
                                   SetBitCount);
}

VOSTRAL_POPCNT_CLONES int32_t TVDBBitsArray::GetSetBitIndex(int32_t BitNo) const {
    CheckBitNo(BitNo, VDBError::SetBitIndexInvalid);
    if (SetBitCount == BitCount) return BitNo;
    const int32_t Block = BitNo / BitsPerBlock;
    int32_t Count = Directory()[static_cast<size_t>(Block)];
    const int32_t Last = BitNo / 64;
    for (int32_t Word = Block * WordsPerBlock; Word < Last; ++Word)
        Count += std::popcount(WordAt(Word));
    const int Bit = BitNo % 64;
    const uint64_t Upto = Bit == 63 ? ~uint64_t{0} : (uint64_t{1} << (Bit + 1)) - 1u;
    Count += std::popcount(WordAt(Last) & Upto);
    return Count - 1;
}

// The searches read a word of 64 bits at a time: a record bitmap spans the
// record numbers of its table, which may run to many thousands of bits
// for a filter that passes a few rows, and a bit at a time cost a join
// of small tables more than its joining.
bool TVDBBitsArray::FindFirstBit(bool Value, int32_t& BitNo) const {
    const int32_t Words = (BitCount + 63) / 64;
    for (int32_t Word = 0; Word < Words; ++Word) {
        uint64_t Candidates = Value ? WordAt(Word) : ~WordAt(Word);
        const int32_t Valid = BitCount - Word * 64;
        if (Valid < 64) Candidates &= (uint64_t{1} << Valid) - 1u;
        if (Candidates != 0) {
            BitNo = Word * 64 + std::countr_zero(Candidates);
            return true;
        }
    }
    return false;
}

bool TVDBBitsArray::FindSetBit(TBitSearchStart Start, TBitDirection Direction, int32_t& BitNo,
                               int32_t Current) const {
    const bool Forward = Direction == TBitDirection::Forward;
    const bool FromEdge = Start == TBitSearchStart::Edge;
    if (BitCount == 0 || SetBitCount == 0) return false;
    const int64_t From = FromEdge ? (Forward ? 0 : BitCount - 1)
                                  : int64_t{Current} + (Forward ? 1 : -1);
    if (From < 0 || From >= BitCount) return false;
    int32_t Word = static_cast<int32_t>(From / 64);
    const int Offset = static_cast<int>(From % 64);
    if (Forward) {
        // The bits from Offset up in the first word.
        uint64_t Value = WordAt(Word) & (~uint64_t{0} << Offset);
        const int32_t Words = (BitCount + 63) / 64;
        while (Value == 0) {
            if (++Word >= Words) return false;
            Value = WordAt(Word);
        }
        BitNo = Word * 64 + std::countr_zero(Value);
        return true;
    }
    // The bits from Offset down in the first word.
    uint64_t Value = WordAt(Word) & (~uint64_t{0} >> (63 - Offset));
    while (Value == 0) {
        if (--Word < 0) return false;
        Value = WordAt(Word);
    }
    BitNo = Word * 64 + 63 - std::countl_zero(Value);
    return true;
}

void TVDBBitsArray::SaveToStream(TVDBStream& Stream) const {
    unsigned char Counts[4];
    StoreInt32(Counts, BitCount);
    SaveDataToStream(Counts, 4, Stream, VDBError::BitsSaveBitCount);
    StoreInt32(Counts, SetBitCount);
    SaveDataToStream(Counts, 4, Stream, VDBError::BitsSaveSetBitCount);
    if (BitCount == 0) return;
    if (!Bits) throw EVDBException(VDBError::BitsSaveNilBlock, VDBMsg::NilPointer);
    SaveDataToStream(Bits, ByteCount(), Stream, VDBError::BitsSaveBytes);
}

void TVDBBitsArray::LoadFromStream(TVDBStream& Stream) {
    unsigned char Counts[4];
    LoadDataFromStream(Counts, 4, Stream, VDBError::BitsLoadBitCount);
    const int32_t NewBitCount = LoadInt32(Counts);
    LoadDataFromStream(Counts, 4, Stream, VDBError::BitsLoadSetBitCount);
    if (NewBitCount < 0) {
        throw EVDBException::CreateFmt(VDBError::BitsLoadBitCount, VDBMsg::InvalidBitNo,
                                       NewBitCount, 0);
    }
    // The count comes from a file: a bitmap longer than what is left to read
    // is damaged, and must not take its claimed size in memory first.
    const int64_t Bytes = (static_cast<int64_t>(NewBitCount) + 7) / 8;
    const int64_t Left = Stream.GetSize() - Stream.GetPosition();
    if (Bytes > Left) {
        throw EVDBException::CreateFmt(VDBError::BitsLoadBytes, VDBMsg::CannotReadFromStream,
                                       Stream.GetPosition(), Stream.GetSize(), Bytes,
                                       Left < 0 ? 0 : Left);
    }
    SetSize(0);
    SetSize(NewBitCount);
    if (NewBitCount > 0) LoadDataFromStream(Bits, ByteCount(), Stream, VDBError::BitsLoadBytes);
    if (BitCount % 8 != 0) Bits[BitCount / 8] &= LowBits(BitCount % 8);
    // Counted, not trusted: rank and select walk the block by this number.
    SetBitCount = CountSetBits();
    DropDirectory();
}
