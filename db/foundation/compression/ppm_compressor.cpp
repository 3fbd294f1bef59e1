// PPM compression, variant G: PPMII with information inheritance, secondary
// escape estimation, its sub-allocator and the carry-less range coder.
//
// The model lives in one heap block per call, addressed by 32-bit offsets,
// so a unit (a context node, or two symbol states) is 12 bytes on every
// machine: the unit size decides when the block is full and the model
// restarts, which makes it part of the stored format.
//
// The coder never trusts its input: every output byte is checked against
// the caller's capacity, input read past the end reads as 0xFF, and a count
// outside the coded interval ends decoding with a failure.
#include "db/foundation/compression/ppm_compressor.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr int kMaxOrder = 16;
constexpr unsigned kMaxFreq = 124;
constexpr unsigned kUnitSize = 12;
constexpr unsigned kIntBits = 7;
constexpr unsigned kPeriodBits = 7;
constexpr unsigned kTotBits = kIntBits + kPeriodBits;
constexpr unsigned kBinScale = 1u << kTotBits;
constexpr unsigned kNumIndexes = 38;
constexpr unsigned kReserveUnits = 16384;
constexpr uint32_t kTop = 1u << 24;
constexpr uint32_t kBot = 1u << 15;
constexpr int kSeeRows = 43;
constexpr int kSeeColumns = 8;

constexpr uint16_t kInitBinEsc[16] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x64A1, 0x5ABC,
                                      0x6632, 0x6051, 0x68F6, 0x5A06, 0x5B8C, 0x5D2F,
                                      0x5431, 0x55C3, 0x4E04, 0x3AB0};
constexpr uint8_t kExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

// The model's records inside the heap block. They overlay raw bytes of the
// block, so they may alias anything.
struct __attribute__((may_alias)) TState {
    uint8_t Symbol;
    uint8_t Freq;
    uint16_t SuccessorLow;
    uint16_t SuccessorHigh;
};
static_assert(sizeof(TState) == 6);

struct __attribute__((may_alias)) TContext {
    uint16_t NumStats;
    uint16_t SummFreq;  // with NumStats == 1 the single state sits here
    uint32_t Stats;
    uint32_t Suffix;
};
static_assert(sizeof(TContext) == kUnitSize);

struct __attribute__((may_alias)) TNode {
    uint32_t Next;
};

struct TSee {
    uint16_t Summ;
    uint8_t Shift;
    uint8_t Count;
    // The escape frequency this context estimates.
    unsigned Mean() {
        unsigned r = Summ >> Shift;
        Summ = static_cast<uint16_t>(Summ - r);
        return r + (r == 0);
    }
    void Update() {
        if (Shift < kPeriodBits && --Count == 0) {
            Summ = static_cast<uint16_t>(Summ << 1);
            Count = static_cast<uint8_t>(3 << Shift++);
        }
    }
};

uint32_t Successor(const TState* s) {
    return static_cast<uint32_t>(s->SuccessorLow) | static_cast<uint32_t>(s->SuccessorHigh) << 16;
}
void SetSuccessor(TState* s, uint32_t v) {
    s->SuccessorLow = static_cast<uint16_t>(v);
    s->SuccessorHigh = static_cast<uint16_t>(v >> 16);
}
TState* OneState(TContext* c) {
    return reinterpret_cast<TState*>(&c->SummFreq);
}

// Tables shared by every model, built once.
struct TTables {
    uint8_t Indx2Units[kNumIndexes];
    uint8_t Units2Indx[128];
    uint8_t NS2Indx[256];
    uint8_t NS2BSIndx[256];
    uint8_t HB2Flag[256];
    TTables() {
        for (unsigned i = 0, k = 0; i < kNumIndexes; ++i) {
            unsigned step = i >= 12 ? 4 : (i >> 2) + 1;
            do {
                Units2Indx[k++] = static_cast<uint8_t>(i);
            } while (--step);
            Indx2Units[i] = static_cast<uint8_t>(k);
        }
        NS2BSIndx[0] = 0;
        NS2BSIndx[1] = 2;
        std::memset(NS2BSIndx + 2, 4, 9);
        std::memset(NS2BSIndx + 11, 6, 256 - 11);
        // Escape contexts by the number of unmasked symbols: one row each for
        // 1 to 3 symbols, then rows covering three groups of equal width.
        unsigned i = 0;
        for (; i < 3; ++i) NS2Indx[i] = static_cast<uint8_t>(i);
        for (unsigned row = 3, width = 1, left = 1, groups = 0; i < 256; ++i) {
            NS2Indx[i] = static_cast<uint8_t>(row < kSeeRows ? row : kSeeRows - 1);
            if (--left == 0) {
                ++row;
                if (++groups == 3) {
                    groups = 0;
                    ++width;
                }
                left = width;
            }
        }
        std::memset(HB2Flag, 0, 0x40);
        std::memset(HB2Flag + 0x40, 8, 0x100 - 0x40);
    }
};

const TTables& Tables() {
    static const TTables tables;
    return tables;
}

// ---- range coder (carry-less) ----------------------------------------------------------

class TRangeEncoder {
public:
    TRangeEncoder(uint8_t* out, int32_t capacity, int32_t pos)
        : Pos(pos), Out(out), Capacity(capacity) {}
    void Encode(uint32_t start, uint32_t size, uint32_t total) {
        Range /= total;
        // A total beyond the coder's precision cannot be coded.
        if (Range == 0) Overflow = true;
        Low += start * Range;
        Range *= size;
        Normalize();
    }
    void EncodeBin(uint32_t start, uint32_t size) {
        Range >>= kTotBits;
        Low += start * Range;
        Range *= size;
        Normalize();
    }
    void Flush() {
        for (int i = 0; i < 4; ++i) {
            Put(static_cast<uint8_t>(Low >> 24));
            Low <<= 8;
        }
    }
    bool Overflow = false;
    int32_t Pos;

private:
    void Normalize() {
        for (;;) {
            if ((Low ^ (Low + Range)) >= kTop) {
                if (Range >= kBot) break;
                Range = (0u - Low) & (kBot - 1);
            }
            Put(static_cast<uint8_t>(Low >> 24));
            Range <<= 8;
            Low <<= 8;
        }
    }
    void Put(uint8_t byte) {
        if (Pos < Capacity) {
            Out[Pos++] = byte;
        } else {
            Overflow = true;
        }
    }
    uint8_t* Out;
    int32_t Capacity;
    uint32_t Low = 0;
    uint32_t Range = 0xFFFFFFFFu;
};

class TRangeDecoder {
public:
    TRangeDecoder(const uint8_t* in, int32_t size, int32_t pos) : In(in), Size(size), Pos(pos) {
        for (int i = 0; i < 4; ++i) Code = (Code << 8) | Next();
    }
    // A count at or beyond Total means the data is damaged.
    uint32_t GetThreshold(uint32_t total) {
        Range /= total;
        return Range == 0 ? total : (Code - Low) / Range;
    }
    uint32_t GetBinThreshold() { return (Code - Low) / (Range >>= kTotBits); }
    void Decode(uint32_t start, uint32_t size) {
        Low += start * Range;
        Range *= size;
        for (;;) {
            if ((Low ^ (Low + Range)) >= kTop) {
                if (Range >= kBot) break;
                Range = (0u - Low) & (kBot - 1);
            }
            Code = (Code << 8) | Next();
            Range <<= 8;
            Low <<= 8;
        }
    }

private:
    // Past the end the input reads as all ones, as end of file did.
    uint32_t Next() { return Pos < Size ? In[Pos++] : 0xFFu; }
    const uint8_t* In;
    int32_t Size;
    int32_t Pos;
    uint32_t Low = 0;
    uint32_t Range = 0xFFFFFFFFu;
    uint32_t Code = 0;
};

// ---- the model ------------------------------------------------------------------------------

class TPpmModel {
public:
    TPpmModel(int maxOrder, uint32_t memoryBytes) : MaxOrder(maxOrder), Size(memoryBytes) {}
    ~TPpmModel() { std::free(Base); }
    TPpmModel(const TPpmModel&) = delete;
    TPpmModel& operator=(const TPpmModel&) = delete;

    bool Allocate() {
        Base = static_cast<uint8_t*>(std::calloc(Size + kUnitSize, 1));
        if (Base == nullptr) return false;
        RestartModel();
        DummySee.Shift = kPeriodBits;
        DummySee.Summ = 0;
        DummySee.Count = 64;
        return true;
    }

    // Codes one symbol, or the end mark (-1).
    void EncodeSymbol(TRangeEncoder& rc, int symbol);
    // The decoded symbol, -1 for the end mark, -2 for damaged data.
    int DecodeSymbol(TRangeDecoder& rc);

    int Restarts = 0;

private:
    uint32_t Ref(const void* p) const {
        return static_cast<uint32_t>(static_cast<const uint8_t*>(p) - Base);
    }
    TContext* Ctx(uint32_t ref) const { return reinterpret_cast<TContext*>(Base + ref); }
    TState* Stats(const TContext* c) const { return reinterpret_cast<TState*>(Base + c->Stats); }
    TContext* Suffix(const TContext* c) const { return Ctx(c->Suffix); }
    unsigned I2U(unsigned indx) const { return Tables().Indx2Units[indx]; }
    unsigned U2I(unsigned nu) const { return Tables().Units2Indx[nu - 1]; }

    // -- sub-allocator
    void InsertNode(void* node, unsigned indx) {
        reinterpret_cast<TNode*>(node)->Next = FreeList[indx];
        FreeList[indx] = Ref(node);
    }
    void* RemoveNode(unsigned indx) {
        TNode* node = reinterpret_cast<TNode*>(Base + FreeList[indx]);
        FreeList[indx] = node->Next;
        return node;
    }
    void SplitBlock(void* ptr, unsigned oldIndx, unsigned newIndx) {
        unsigned nu = I2U(oldIndx) - I2U(newIndx);
        uint8_t* rest = static_cast<uint8_t*>(ptr) + I2U(newIndx) * kUnitSize;
        unsigned i = U2I(nu);
        if (I2U(i) != nu) {
            unsigned k = I2U(--i);
            InsertNode(rest + k * kUnitSize, nu - k - 1);
        }
        InsertNode(rest, i);
    }
    void* AllocUnitsRare(unsigned indx) {
        if (!ReserveUsed) {
            // The reserve goes out once, as blocks of the largest class.
            ReserveUsed = true;
            for (unsigned b = 0; b < kReserveUnits / 128; ++b) {
                InsertNode(UnitsStart + b * 128 * kUnitSize, kNumIndexes - 1);
            }
            if (FreeList[indx] != 0) return RemoveNode(indx);
        }
        unsigned i = indx;
        do {
            if (++i == kNumIndexes) return nullptr;
        } while (FreeList[i] == 0);
        void* block = RemoveNode(i);
        SplitBlock(block, i, indx);
        return block;
    }
    void* AllocUnits(unsigned indx) {
        if (FreeList[indx] != 0) return RemoveNode(indx);
        uint32_t bytes = I2U(indx) * kUnitSize;
        if (bytes <= static_cast<uint32_t>(HiUnit - LoUnit)) {
            void* block = LoUnit;
            LoUnit += bytes;
            return block;
        }
        return AllocUnitsRare(indx);
    }
    TContext* AllocContext() {
        if (HiUnit != LoUnit) return reinterpret_cast<TContext*>(HiUnit -= kUnitSize);
        if (FreeList[0] != 0) return static_cast<TContext*>(RemoveNode(0));
        return static_cast<TContext*>(AllocUnitsRare(0));
    }
    void* ShrinkUnits(void* oldPtr, unsigned oldNU, unsigned newNU) {
        unsigned i0 = U2I(oldNU);
        unsigned i1 = U2I(newNU);
        if (i0 == i1) return oldPtr;
        if (FreeList[i1] != 0) {
            void* ptr = RemoveNode(i1);
            std::memcpy(ptr, oldPtr, newNU * kUnitSize);
            InsertNode(oldPtr, i0);
            return ptr;
        }
        SplitBlock(oldPtr, i0, i1);
        return oldPtr;
    }

    // -- model
    void RestartModel();
    TContext* CreateSuccessors(bool skip);
    void UpdateModel();
    void Rescale();
    void NextContext();
    void Update1();
    void Update1_0();
    void UpdateBin();
    void Update2();
    uint16_t* BinSummFor();
    TSee* MakeEscFreq(unsigned numMasked, uint32_t& escFreq);

    int MaxOrder;
    uint32_t Size;
    uint8_t* Base = nullptr;
    uint8_t* Text = nullptr;
    uint8_t* UnitsStart = nullptr;
    uint8_t* LoUnit = nullptr;
    uint8_t* HiUnit = nullptr;
    bool ReserveUsed = false;
    uint32_t FreeList[kNumIndexes] = {};

    TContext* MinContext = nullptr;
    TContext* MaxContext = nullptr;
    TState* FoundState = nullptr;
    int OrderFall = 0;
    unsigned InitEsc = 0;
    unsigned PrevSuccess = 0;
    unsigned HiBitsFlag = 0;
    int32_t RunLength = 0;
    int32_t InitRL = 0;

    uint16_t BinSumm[128][16] = {};
    TSee See[kSeeRows][kSeeColumns] = {};
    TSee DummySee = {};
};

void TPpmModel::RestartModel() {
    std::memset(FreeList, 0, sizeof(FreeList));
    Text = Base;
    HiUnit = Base + Size;
    LoUnit = UnitsStart = HiUnit - Size / 8 / kUnitSize * 7 * kUnitSize;
    LoUnit += kReserveUnits * kUnitSize;
    ReserveUsed = false;

    OrderFall = MaxOrder;
    RunLength = InitRL = -(MaxOrder < 12 ? MaxOrder : 12) - 1;
    PrevSuccess = 0;

    MinContext = MaxContext = reinterpret_cast<TContext*>(HiUnit -= kUnitSize);
    MinContext->Suffix = 0;
    MinContext->NumStats = 256;
    MinContext->SummFreq = 256 + 1;
    FoundState = reinterpret_cast<TState*>(LoUnit);
    LoUnit += (256 / 2) * kUnitSize;
    MinContext->Stats = Ref(FoundState);
    for (unsigned i = 0; i < 256; ++i) {
        TState* s = &FoundState[i];
        s->Symbol = static_cast<uint8_t>(i);
        s->Freq = 1;
        SetSuccessor(s, 0);
    }
    for (unsigned i = 0; i < 128; ++i) {
        for (unsigned k = 0; k < 16; ++k) {
            BinSumm[i][k] = static_cast<uint16_t>(kBinScale - kInitBinEsc[k] / (i + 2));
        }
    }
    for (unsigned i = 0; i < kSeeRows; ++i) {
        for (unsigned k = 0; k < kSeeColumns; ++k) {
            TSee& s = See[i][k];
            s.Shift = kPeriodBits - 4;
            s.Summ = static_cast<uint16_t>((5 * i + 10) << s.Shift);
            s.Count = 4;
        }
    }
}

TContext* TPpmModel::CreateSuccessors(bool skip) {
    TContext* c = MinContext;
    const uint32_t upBranch = Successor(FoundState);
    TState* ps[kMaxOrder + 1];
    unsigned numPs = 0;
    if (!skip) ps[numPs++] = FoundState;
    while (c->Suffix != 0) {
        c = Suffix(c);
        TState* s;
        if (c->NumStats != 1) {
            for (s = Stats(c); s->Symbol != FoundState->Symbol; ++s) {
            }
        } else {
            s = OneState(c);
        }
        uint32_t successor = Successor(s);
        if (successor != upBranch) {
            c = Ctx(successor);
            if (numPs == 0) return c;
            break;
        }
        // The chain of contexts is never deeper than the model order.
        if (numPs >= kMaxOrder + 1) return nullptr;
        ps[numPs++] = s;
    }
    TState upState;
    upState.Symbol = Base[upBranch];
    SetSuccessor(&upState, upBranch + 1);
    if (c->NumStats == 1) {
        upState.Freq = OneState(c)->Freq;
    } else {
        TState* s;
        for (s = Stats(c); s->Symbol != upState.Symbol; ++s) {
        }
        uint32_t cf = s->Freq - 1u;
        uint32_t s0 = c->SummFreq - c->NumStats - cf;
        if (s0 == 0) s0 = 1;
        upState.Freq = static_cast<uint8_t>(
            1 + ((2 * cf <= s0) ? (5 * cf > s0) : ((2 * cf + 3 * s0 - 1) / (2 * s0))));
    }
    do {
        TContext* c1 = AllocContext();
        if (c1 == nullptr) return nullptr;
        c1->NumStats = 1;
        *OneState(c1) = upState;
        c1->Suffix = Ref(c);
        SetSuccessor(ps[--numPs], Ref(c1));
        c = c1;
    } while (numPs != 0);
    return c;
}

void TPpmModel::UpdateModel() {
    uint32_t fSuccessor = Successor(FoundState);
    if (FoundState->Freq < kMaxFreq / 4 && MinContext->Suffix != 0) {
        TContext* c = Suffix(MinContext);
        if (c->NumStats == 1) {
            TState* s = OneState(c);
            if (s->Freq < 32) s->Freq++;
        } else {
            TState* s = Stats(c);
            if (s->Symbol != FoundState->Symbol) {
                do {
                    ++s;
                } while (s->Symbol != FoundState->Symbol);
                if (s[0].Freq >= s[-1].Freq) {
                    std::swap(s[0], s[-1]);
                    --s;
                }
            }
            if (s->Freq < kMaxFreq - 9) {
                s->Freq = static_cast<uint8_t>(s->Freq + 2);
                c->SummFreq = static_cast<uint16_t>(c->SummFreq + 2);
            }
        }
    }
    if (OrderFall == 0) {
        MinContext = MaxContext = CreateSuccessors(true);
        if (MinContext == nullptr) {
            ++Restarts;
            RestartModel();
            return;
        }
        SetSuccessor(FoundState, Ref(MinContext));
        return;
    }
    *Text++ = FoundState->Symbol;
    uint32_t successor = Ref(Text);
    if (Text >= UnitsStart) {
        ++Restarts;
        RestartModel();
        return;
    }
    if (fSuccessor != 0) {
        if (fSuccessor <= successor) {
            // Still raw text: make the contexts it stands for.
            TContext* cs = CreateSuccessors(false);
            if (cs == nullptr) {
                ++Restarts;
                RestartModel();
                return;
            }
            fSuccessor = Ref(cs);
        }
        if (--OrderFall == 0) {
            successor = fSuccessor;
            Text -= (MaxContext != MinContext);
        }
    } else {
        SetSuccessor(FoundState, successor);
        fSuccessor = Ref(MinContext);
    }
    const unsigned ns = MinContext->NumStats;
    const uint32_t s0 = MinContext->SummFreq - ns - (FoundState->Freq - 1u);
    for (TContext* c = MaxContext; c != MinContext; c = Suffix(c)) {
        unsigned ns1 = c->NumStats;
        if (ns1 != 1) {
            if ((ns1 & 1) == 0) {
                // The states fill their units: grow by one unit.
                unsigned oldNU = ns1 >> 1;
                unsigned i = U2I(oldNU);
                if (i != U2I(oldNU + 1)) {
                    void* ptr = AllocUnits(i + 1);
                    if (ptr == nullptr) {
                        ++Restarts;
                        RestartModel();
                        return;
                    }
                    void* oldPtr = Stats(c);
                    std::memcpy(ptr, oldPtr, oldNU * kUnitSize);
                    InsertNode(oldPtr, i);
                    c->Stats = Ref(ptr);
                }
            }
            c->SummFreq = static_cast<uint16_t>(c->SummFreq + (2 * ns1 < ns) +
                                                2 * ((4 * ns1 <= ns) & (c->SummFreq <= 8 * ns1)));
        } else {
            TState* s = static_cast<TState*>(AllocUnits(0));
            if (s == nullptr) {
                ++Restarts;
                RestartModel();
                return;
            }
            *s = *OneState(c);
            c->Stats = Ref(s);
            if (s->Freq < kMaxFreq / 4 - 1) {
                s->Freq = static_cast<uint8_t>(s->Freq << 1);
            } else {
                s->Freq = kMaxFreq - 4;
            }
            c->SummFreq = static_cast<uint16_t>(s->Freq + InitEsc + (ns > 3));
        }
        uint32_t cf = 2u * FoundState->Freq * (c->SummFreq + 6u);
        uint32_t sf = s0 + c->SummFreq;
        if (cf < 6 * sf) {
            cf = 1 + (cf > sf) + (cf >= 4 * sf);
            c->SummFreq = static_cast<uint16_t>(c->SummFreq + 3);
        } else {
            cf = 4 + (cf >= 9 * sf) + (cf >= 12 * sf) + (cf >= 15 * sf);
            c->SummFreq = static_cast<uint16_t>(c->SummFreq + cf);
        }
        TState* s = Stats(c) + ns1;
        SetSuccessor(s, successor);
        s->Symbol = FoundState->Symbol;
        s->Freq = static_cast<uint8_t>(cf);
        c->NumStats = static_cast<uint16_t>(ns1 + 1);
    }
    MaxContext = MinContext = Ctx(fSuccessor);
}

void TPpmModel::Rescale() {
    TState* stats = Stats(MinContext);
    TState* s = FoundState;
    {
        TState tmp = *s;
        for (; s != stats; --s) s[0] = s[-1];
        *s = tmp;
    }
    unsigned escFreq = MinContext->SummFreq - s->Freq;
    s->Freq = static_cast<uint8_t>(s->Freq + 4);
    const unsigned adder = OrderFall != 0;
    s->Freq = static_cast<uint8_t>((s->Freq + adder) >> 1);
    unsigned sumFreq = s->Freq;
    unsigned i = MinContext->NumStats - 1u;
    do {
        escFreq -= (++s)->Freq;
        s->Freq = static_cast<uint8_t>((s->Freq + adder) >> 1);
        sumFreq += s->Freq;
        if (s[0].Freq > s[-1].Freq) {
            TState* s1 = s;
            TState tmp = *s1;
            do {
                s1[0] = s1[-1];
            } while (--s1 != stats && tmp.Freq > s1[-1].Freq);
            *s1 = tmp;
        }
    } while (--i);
    if (s->Freq == 0) {
        const unsigned numStats = MinContext->NumStats;
        do {
            ++i;
        } while ((--s)->Freq == 0);
        escFreq += i;
        MinContext->NumStats = static_cast<uint16_t>(MinContext->NumStats - i);
        if (MinContext->NumStats == 1) {
            TState tmp = *stats;
            do {
                tmp.Freq = static_cast<uint8_t>(tmp.Freq - (tmp.Freq >> 1));
                escFreq >>= 1;
            } while (escFreq > 1);
            InsertNode(stats, U2I((numStats + 1) >> 1));
            *(FoundState = OneState(MinContext)) = tmp;
            return;
        }
        const unsigned n0 = (numStats + 1) >> 1;
        const unsigned n1 = (MinContext->NumStats + 1u) >> 1;
        if (n0 != n1) MinContext->Stats = Ref(ShrinkUnits(stats, n0, n1));
    }
    MinContext->SummFreq = static_cast<uint16_t>(sumFreq + escFreq - (escFreq >> 1));
    FoundState = Stats(MinContext);
}

void TPpmModel::NextContext() {
    TContext* c = Ctx(Successor(FoundState));
    if (OrderFall == 0 && reinterpret_cast<uint8_t*>(c) > Text) {
        MinContext = MaxContext = c;
    } else {
        UpdateModel();
    }
}

void TPpmModel::Update1() {
    TState* s = FoundState;
    s->Freq = static_cast<uint8_t>(s->Freq + 4);
    MinContext->SummFreq = static_cast<uint16_t>(MinContext->SummFreq + 4);
    if (s[0].Freq > s[-1].Freq) {
        std::swap(s[0], s[-1]);
        FoundState = --s;
        if (s->Freq > kMaxFreq) Rescale();
    }
    NextContext();
}

void TPpmModel::Update1_0() {
    PrevSuccess = 2u * FoundState->Freq > MinContext->SummFreq;
    RunLength += static_cast<int32_t>(PrevSuccess);
    MinContext->SummFreq = static_cast<uint16_t>(MinContext->SummFreq + 4);
    FoundState->Freq = static_cast<uint8_t>(FoundState->Freq + 4);
    if (FoundState->Freq > kMaxFreq) Rescale();
    NextContext();
}

void TPpmModel::UpdateBin() {
    FoundState->Freq = static_cast<uint8_t>(FoundState->Freq + (FoundState->Freq < 128 ? 1 : 0));
    PrevSuccess = 1;
    RunLength++;
    NextContext();
}

void TPpmModel::Update2() {
    FoundState->Freq = static_cast<uint8_t>(FoundState->Freq + 4);
    MinContext->SummFreq = static_cast<uint16_t>(MinContext->SummFreq + 4);
    if (FoundState->Freq > kMaxFreq) Rescale();
    RunLength = InitRL;
    UpdateModel();
}

uint16_t* TPpmModel::BinSummFor() {
    const TTables& t = Tables();
    TState* s = OneState(MinContext);
    HiBitsFlag = t.HB2Flag[FoundState->Symbol];
    return &BinSumm[s->Freq - 1]
                   [PrevSuccess + t.NS2BSIndx[Suffix(MinContext)->NumStats - 1] + HiBitsFlag];
}

TSee* TPpmModel::MakeEscFreq(unsigned numMasked, uint32_t& escFreq) {
    const unsigned numStats = MinContext->NumStats;
    const unsigned nonMasked = numStats - numMasked;
    if (numStats == 256) {
        escFreq = 1;
        return &DummySee;
    }
    TSee* see = See[Tables().NS2Indx[nonMasked - 1]] +
                (nonMasked < static_cast<unsigned>(Suffix(MinContext)->NumStats) - numStats) +
                2 * static_cast<unsigned>(MinContext->SummFreq < 11 * numStats) +
                4 * static_cast<unsigned>(numMasked > nonMasked);
    escFreq = see->Mean();
    return see;
}

constexpr unsigned GetMean(unsigned prob) {
    return (prob + (1u << (kPeriodBits - 2))) >> kPeriodBits;
}

void TPpmModel::EncodeSymbol(TRangeEncoder& rc, int symbol) {
    bool masked[256] = {};
    if (MinContext->NumStats != 1) {
        TState* s = Stats(MinContext);
        if (s->Symbol == symbol) {
            rc.Encode(0, s->Freq, MinContext->SummFreq);
            FoundState = s;
            Update1_0();
            return;
        }
        PrevSuccess = 0;
        uint32_t sum = s->Freq;
        unsigned i = MinContext->NumStats - 1u;
        do {
            if ((++s)->Symbol == symbol) {
                rc.Encode(sum, s->Freq, MinContext->SummFreq);
                FoundState = s;
                Update1();
                return;
            }
            sum += s->Freq;
        } while (--i);
        HiBitsFlag = Tables().HB2Flag[FoundState->Symbol];
        for (TState* m = Stats(MinContext); m <= s; ++m) masked[m->Symbol] = true;
        rc.Encode(sum, MinContext->SummFreq - sum, MinContext->SummFreq);
    } else {
        uint16_t* prob = BinSummFor();
        TState* s = OneState(MinContext);
        if (s->Symbol == symbol) {
            rc.EncodeBin(0, *prob);
            *prob = static_cast<uint16_t>(*prob + (1u << kIntBits) - GetMean(*prob));
            FoundState = s;
            UpdateBin();
            return;
        }
        rc.EncodeBin(*prob, kBinScale - *prob);
        *prob = static_cast<uint16_t>(*prob - GetMean(*prob));
        InitEsc = kExpEscape[*prob >> 10];
        masked[s->Symbol] = true;
        PrevSuccess = 0;
    }
    for (;;) {
        const unsigned numMasked = MinContext->NumStats;
        do {
            OrderFall++;
            if (MinContext->Suffix == 0) return;  // the end mark left the order-0 context
            MinContext = Suffix(MinContext);
        } while (MinContext->NumStats == numMasked);
        uint32_t escFreq;
        TSee* see = MakeEscFreq(numMasked, escFreq);
        TState* s = Stats(MinContext);
        uint32_t sum = 0;
        TState* found = nullptr;
        uint32_t low = 0;
        for (unsigned i = MinContext->NumStats; i != 0; --i, ++s) {
            if (masked[s->Symbol]) continue;
            if (s->Symbol == symbol) {
                found = s;
                low = sum;
            }
            sum += s->Freq;
            masked[s->Symbol] = true;
        }
        if (found != nullptr) {
            rc.Encode(low, found->Freq, sum + escFreq);
            see->Update();
            FoundState = found;
            Update2();
            return;
        }
        rc.Encode(sum, escFreq, sum + escFreq);
        see->Summ = static_cast<uint16_t>(see->Summ + sum + escFreq);
    }
}

int TPpmModel::DecodeSymbol(TRangeDecoder& rc) {
    bool masked[256] = {};
    if (MinContext->NumStats != 1) {
        TState* s = Stats(MinContext);
        const uint32_t total = MinContext->SummFreq;
        uint32_t count = rc.GetThreshold(total);
        uint32_t hiCnt = s->Freq;
        if (count < hiCnt) {
            rc.Decode(0, s->Freq);
            FoundState = s;
            const int symbol = s->Symbol;
            Update1_0();
            return symbol;
        }
        PrevSuccess = 0;
        unsigned i = MinContext->NumStats - 1u;
        do {
            if ((hiCnt += (++s)->Freq) > count) {
                rc.Decode(hiCnt - s->Freq, s->Freq);
                FoundState = s;
                const int symbol = s->Symbol;
                Update1();
                return symbol;
            }
        } while (--i);
        if (count >= total) return -2;
        HiBitsFlag = Tables().HB2Flag[FoundState->Symbol];
        rc.Decode(hiCnt, total - hiCnt);
        for (TState* m = Stats(MinContext); m <= s; ++m) masked[m->Symbol] = true;
    } else {
        uint16_t* prob = BinSummFor();
        if (rc.GetBinThreshold() < *prob) {
            rc.Decode(0, *prob);
            *prob = static_cast<uint16_t>(*prob + (1u << kIntBits) - GetMean(*prob));
            FoundState = OneState(MinContext);
            const int symbol = FoundState->Symbol;
            UpdateBin();
            return symbol;
        }
        rc.Decode(*prob, kBinScale - *prob);
        *prob = static_cast<uint16_t>(*prob - GetMean(*prob));
        InitEsc = kExpEscape[*prob >> 10];
        masked[OneState(MinContext)->Symbol] = true;
        PrevSuccess = 0;
    }
    for (;;) {
        const unsigned numMasked = MinContext->NumStats;
        do {
            OrderFall++;
            if (MinContext->Suffix == 0) return -1;
            MinContext = Suffix(MinContext);
        } while (MinContext->NumStats == numMasked);
        TState* candidates[256];
        unsigned num = 0;
        uint32_t hiCnt = 0;
        TState* s = Stats(MinContext);
        for (unsigned i = MinContext->NumStats; i != 0; --i, ++s) {
            if (masked[s->Symbol]) continue;
            hiCnt += s->Freq;
            candidates[num++] = s;
        }
        uint32_t escFreq;
        TSee* see = MakeEscFreq(numMasked, escFreq);
        const uint32_t freqSum = escFreq + hiCnt;
        const uint32_t count = rc.GetThreshold(freqSum);
        if (count < hiCnt) {
            unsigned k = 0;
            for (hiCnt = candidates[0]->Freq; hiCnt <= count; hiCnt += candidates[++k]->Freq) {
            }
            s = candidates[k];
            rc.Decode(hiCnt - s->Freq, s->Freq);
            see->Update();
            FoundState = s;
            const int symbol = s->Symbol;
            Update2();
            return symbol;
        }
        if (count >= freqSum) return -2;
        rc.Decode(hiCnt, freqSum - hiCnt);
        see->Summ = static_cast<uint16_t>(see->Summ + freqSum);
        for (unsigned k = 0; k < num; ++k) masked[candidates[k]->Symbol] = true;
    }
}

}  // namespace

uint32_t PpmInfoWord(int32_t maxOrder, int32_t memoryMiB) {
    return static_cast<uint32_t>((maxOrder - 1) & 0xF) |
           static_cast<uint32_t>(((memoryMiB - 1) & 0xFF) << 4) | (uint32_t{'G' - 'A'} << 12);
}

int32_t PpmEncodeBuffer(const uint8_t* inBuf, int32_t inSize, uint8_t* outBuf, int32_t outCapacity,
                        int32_t maxOrder, int32_t memoryMiB, int32_t* restarts) {
    if (inBuf == nullptr || outBuf == nullptr || inSize < 0 || outCapacity < 8 || maxOrder < 2 ||
        maxOrder > kMaxOrder || memoryMiB < 1 || memoryMiB > 256) {
        return 0;
    }
    const uint32_t info = PpmInfoWord(maxOrder, memoryMiB);
    for (int i = 0; i < 4; ++i) outBuf[i] = static_cast<uint8_t>(info >> (8 * i));
    auto model = std::make_unique<TPpmModel>(maxOrder, static_cast<uint32_t>(memoryMiB) << 20);
    if (!model->Allocate()) return 0;
    TRangeEncoder rc(outBuf, outCapacity, 4);
    for (int32_t i = 0; i < inSize && !rc.Overflow; ++i) model->EncodeSymbol(rc, inBuf[i]);
    model->EncodeSymbol(rc, -1);
    rc.Flush();
    if (restarts != nullptr) *restarts = model->Restarts;
    return rc.Overflow ? 0 : rc.Pos;
}

int32_t PpmDecodeBuffer(const uint8_t* inBuf, int32_t inSize, uint8_t* outBuf,
                        int32_t outCapacity) {
    if (inBuf == nullptr || outBuf == nullptr || inSize < 4 || outCapacity < 0) return 0;
    const uint32_t info = static_cast<uint32_t>(inBuf[0]) | static_cast<uint32_t>(inBuf[1]) << 8 |
                          static_cast<uint32_t>(inBuf[2]) << 16 |
                          static_cast<uint32_t>(inBuf[3]) << 24;
    const int maxOrder = static_cast<int>(info & 0xF) + 1;
    const int memoryMiB = static_cast<int>((info >> 4) & 0xFF) + 1;
    if ((info >> 12) != uint32_t{'G' - 'A'} || maxOrder < 2) return 0;
    auto model = std::make_unique<TPpmModel>(maxOrder, static_cast<uint32_t>(memoryMiB) << 20);
    if (!model->Allocate()) return 0;
    TRangeDecoder rc(inBuf, inSize, 4);
    int32_t written = 0;
    for (;;) {
        const int symbol = model->DecodeSymbol(rc);
        if (symbol == -1) return written;
        // Damaged data, or more plain bytes than the caller expects.
        if (symbol < 0 || written >= outCapacity) return 0;
        outBuf[written++] = static_cast<uint8_t>(symbol);
    }
}
