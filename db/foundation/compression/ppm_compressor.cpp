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
// At 12 bytes each, 196608 bytes are held back at the start of the unit area until ordinary
// allocation fails.
constexpr unsigned kReserveUnits = 16384;
constexpr uint32_t kTop = 1u << 24;
// Both coders keep Range at or above this value between symbols. It is twice kBinScale, so the
// shift by kTotBits always leaves at least 2 and a binary step can never end up with an empty
// range.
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

// Stats and Suffix are offsets from the start of the heap block, and a Suffix of 0 marks the
// order-0 context. With one state, the six bytes of SummFreq and Stats hold that state, so neither
// field may be read then; Suffix stays valid in both forms.
struct __attribute__((may_alias)) TContext {
    uint16_t NumStats;
    uint16_t SummFreq;  // with NumStats == 1 the single state sits here
    uint32_t Stats;
    uint32_t Suffix;
};
static_assert(sizeof(TContext) == kUnitSize);

// A free block keeps its list link in its first 4 bytes, so whatever it held there is lost once it
// is inserted.
struct __attribute__((may_alias)) TNode {
    uint32_t Next;
};

// An adaptive average of the escape frequency, stored as Summ scaled by 2 to the power Shift. Mean
// takes a share out, and an escape adds the observed total back in, so the estimate rises with
// escapes and falls when symbols are found.
struct TSee {
    uint16_t Summ;
    uint8_t Shift;
    uint8_t Count;
    // The escape frequency this context estimates.
    unsigned Mean() {
        // With Summ 80 and Shift 3 the result is 10 and 70 remains. A result of 0 is raised to 1,
        // because an escape of frequency 0 would have no interval to be coded in.
        unsigned R = Summ >> Shift;
        Summ = static_cast<uint16_t>(Summ - R);
        return R + (R == 0);
    }
    // Runs when a symbol was found instead of escaped. Summ doubles together with Shift, so the
    // mean is kept while later changes weigh less: from Shift 3 the next period is 24 calls, then
    // 48. Once Shift reaches kPeriodBits the record no longer slows down.
    void Update() {
        if (Shift < kPeriodBits && --Count == 0) {
            Summ = static_cast<uint16_t>(Summ << 1);
            Count = static_cast<uint8_t>(3 << Shift++);
        }
    }
};

uint32_t Successor(const TState* S) {
    return static_cast<uint32_t>(S->SuccessorLow) | static_cast<uint32_t>(S->SuccessorHigh) << 16;
}
void SetSuccessor(TState* S, uint32_t V) {
    S->SuccessorLow = static_cast<uint16_t>(V);
    S->SuccessorHigh = static_cast<uint16_t>(V >> 16);
}
TState* OneState(TContext* C) {
    return reinterpret_cast<TState*>(&C->SummFreq);
}

// Tables shared by every model, built once.
struct TTables {
    uint8_t Indx2Units[kNumIndexes];
    uint8_t Units2Indx[128];
    uint8_t NS2Indx[256];
    uint8_t NS2BSIndx[256];
    uint8_t HB2Flag[256];
    TTables() {
        // The size classes hold 1 to 4 units in steps of 1, up to 12 in steps of 2, up to 24 in
        // steps of 3 and up to 128 in steps of 4. Units2Indx rounds up: 5 units give class 4,
        // which holds 6.
        for (unsigned I = 0, K = 0; I < kNumIndexes; ++I) {
            unsigned Step = I >= 12 ? 4 : (I >> 2) + 1;
            do {
                Units2Indx[K++] = static_cast<uint8_t>(I);
            } while (--Step);
            Indx2Units[I] = static_cast<uint8_t>(K);
        }
        NS2BSIndx[0] = 0;
        NS2BSIndx[1] = 2;
        std::memset(NS2BSIndx + 2, 4, 9);
        std::memset(NS2BSIndx + 11, 6, 256 - 11);
        // Escape contexts by the number of unmasked symbols: one row each for
        // 1 to 3 symbols, then rows covering three groups of equal width.
        unsigned I = 0;
        for (; I < 3; ++I) NS2Indx[I] = static_cast<uint8_t>(I);
        // Indexes 3, 4 and 5 get a row each, 6-7, 8-9 and 10-11 share rows 6 to 8, and 12-14 get
        // row 9. The last index, 255, lands in row 40, inside the table.
        for (unsigned Row = 3, Width = 1, Left = 1, Groups = 0; I < 256; ++I) {
            NS2Indx[I] = static_cast<uint8_t>(Row < kSeeRows ? Row : kSeeRows - 1);
            if (--Left == 0) {
                ++Row;
                if (++Groups == 3) {
                    Groups = 0;
                    ++Width;
                }
                Left = Width;
            }
        }
        std::memset(HB2Flag, 0, 0x40);
        std::memset(HB2Flag + 0x40, 8, 0x100 - 0x40);
    }
};

const TTables& Tables() {
    // Built on the first call; the language makes other threads wait until the constructor has
    // finished.
    static const TTables tables;
    return tables;
}

// ---- range coder (carry-less) ----------------------------------------------------------

class TRangeEncoder {
public:
    TRangeEncoder(uint8_t* out, int32_t capacity, int32_t pos)
        : Pos(pos), Out(out), Capacity(capacity) {}
    void Encode(uint32_t Start, uint32_t size, uint32_t Total) {
        Range /= Total;
        // A total beyond the coder's precision cannot be coded.
        if (Range == 0) Overflow = true;
        Low += Start * Range;
        Range *= size;
        Normalize();
    }
    // The total is fixed at kBinScale here, so a shift replaces the division. Start and size have
    // to stay within that scale.
    void EncodeBin(uint32_t Start, uint32_t size) {
        Range >>= kTotBits;
        Low += Start * Range;
        Range *= size;
        Normalize();
    }
    // Sends all four bytes of Low, the same number the decoder's constructor reads ahead.
    void Flush() {
        for (int I = 0; I < 4; ++I) {
            Put(static_cast<uint8_t>(Low >> 24));
            Low <<= 8;
        }
    }
    bool Overflow = false;
    int32_t Pos;

private:
    // A byte goes out once the top bytes of both interval ends agree. If they differ while Range
    // is below kBot, Range is cut so the interval ends at the boundary, which avoids ever carrying
    // into sent bytes. With Low 0x12FFF000 and Range 0x2000, Range becomes 0x1000, 0x12 is sent,
    // and Range grows to 0x100000.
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
    // Once the buffer is full, further bytes are dropped and Overflow stays set. Pos never passes
    // Capacity, so callers need to check only the flag at the end.
    void Put(uint8_t Byte) {
        if (Pos < Capacity) {
            Out[Pos++] = Byte;
        } else {
            Overflow = true;
        }
    }
    uint8_t* Out;
    int32_t Capacity;
    uint32_t Low = 0;
    uint32_t Range = 0xFFFFFFFFu;
};

// Repeats the encoder's arithmetic on Low and Range step by step, with Code as the window on the
// input. Code - Low tells which symbol's share the encoder picked.
class TRangeDecoder {
public:
    TRangeDecoder(const uint8_t* in, int32_t size, int32_t pos) : In(in), Size(size), Pos(pos) {
        for (int I = 0; I < 4; ++I) Code = (Code << 8) | Next();
    }
    // A count at or beyond Total means the data is damaged.
    uint32_t GetThreshold(uint32_t Total) {
        // Range stays divided for the Decode call that follows, so this has to run exactly once
        // per coding step and with the encoder's total. If the division leaves 0, Total is
        // returned, which callers already treat as damage.
        Range /= Total;
        return Range == 0 ? Total : (Code - Low) / Range;
    }
    // Range is scaled down in place, as Decode expects, and it is still at least 2 here, so the
    // division is defined.
    uint32_t GetBinThreshold() { return (Code - Low) / (Range >>= kTotBits); }
    // Start and size have to be the values the encoder used for the same symbol. The loop mirrors
    // the encoder's Normalize, cut included; any difference between the two would put all later
    // symbols out of step.
    void Decode(uint32_t Start, uint32_t size) {
        Low += Start * Range;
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
    // Takes no memory yet. Allocate has to succeed before the first symbol is coded.
    TPpmModel(int maxOrder, uint32_t MemoryBytes) : MaxOrder(maxOrder), Size(MemoryBytes) {}
    ~TPpmModel() { std::free(Base); }
    // The model owns Base and holds many raw pointers into it, so a copy would share and later
    // free the same block.
    TPpmModel(const TPpmModel&) = delete;
    TPpmModel& operator=(const TPpmModel&) = delete;

    bool Allocate() {
        Base = static_cast<uint8_t*>(std::calloc(Size + kUnitSize, 1));
        if (Base == nullptr) return false;
        RestartModel();
        // With Shift already at kPeriodBits, Update leaves this record alone. It serves contexts
        // holding all 256 symbols, where the escape frequency is fixed at 1 and Summ is not
        // consulted.
        DummySee.Shift = kPeriodBits;
        DummySee.Summ = 0;
        DummySee.Count = 64;
        return true;
    }

    // Codes one symbol, or the end mark (-1).
    void EncodeSymbol(TRangeEncoder& Rc, int symbol);
    // The decoded symbol, -1 for the end mark, -2 for damaged data.
    int DecodeSymbol(TRangeDecoder& Rc);

    int Restarts = 0;

private:
    // Links inside the model are offsets from Base, with 0 for none. No context or state can have
    // offset 0, because the block begins with the text area.
    uint32_t Ref(const void* P) const {
        return static_cast<uint32_t>(static_cast<const uint8_t*>(P) - Base);
    }
    TContext* Ctx(uint32_t ref) const { return reinterpret_cast<TContext*>(Base + ref); }
    TState* Stats(const TContext* C) const { return reinterpret_cast<TState*>(Base + C->Stats); }
    TContext* Suffix(const TContext* C) const { return Ctx(C->Suffix); }
    unsigned I2U(unsigned Indx) const { return Tables().Indx2Units[Indx]; }
    unsigned U2I(unsigned Nu) const { return Tables().Units2Indx[Nu - 1]; }

    // -- sub-allocator
    void InsertNode(void* Node, unsigned Indx) {
        reinterpret_cast<TNode*>(Node)->Next = FreeList[Indx];
        FreeList[Indx] = Ref(Node);
    }
    // The caller has to know that the list is not empty; an offset of 0 would hand out the start
    // of the text area.
    void* RemoveNode(unsigned Indx) {
        TNode* Node = reinterpret_cast<TNode*>(Base + FreeList[Indx]);
        FreeList[Indx] = Node->Next;
        return Node;
    }
    // Keeps the front of the block as class NewIndx and frees the rest. If no class has exactly
    // that size, the rest is cut in two: splitting 28 units down to 1 leaves 27, which become a
    // block of 24 and one of 3. The second piece has at most 3 units, so its class index is its
    // size minus 1.
    void SplitBlock(void* Ptr, unsigned OldIndx, unsigned NewIndx) {
        unsigned Nu = I2U(OldIndx) - I2U(NewIndx);
        uint8_t* Rest = static_cast<uint8_t*>(Ptr) + I2U(NewIndx) * kUnitSize;
        unsigned I = U2I(Nu);
        if (I2U(I) != Nu) {
            unsigned K = I2U(--I);
            InsertNode(Rest + K * kUnitSize, Nu - K - 1);
        }
        InsertNode(Rest, I);
    }
    void* AllocUnitsRare(unsigned Indx) {
        if (!ReserveUsed) {
            // The reserve goes out once, as blocks of the largest class.
            ReserveUsed = true;
            for (unsigned B = 0; B < kReserveUnits / 128; ++B) {
                InsertNode(UnitsStart + B * 128 * kUnitSize, kNumIndexes - 1);
            }
            if (FreeList[Indx] != 0) return RemoveNode(Indx);
        }
        // Takes a block from the nearest larger class that has one and returns the surplus to the
        // lists. A null result means nothing large enough is free, and the caller then restarts
        // the model.
        unsigned I = Indx;
        do {
            if (++I == kNumIndexes) return nullptr;
        } while (FreeList[I] == 0);
        void* Block = RemoveNode(I);
        SplitBlock(Block, I, Indx);
        return Block;
    }
    // State arrays are cut from the low end of the gap between LoUnit and HiUnit, after freed
    // blocks of the same class have been tried.
    void* AllocUnits(unsigned Indx) {
        if (FreeList[Indx] != 0) return RemoveNode(Indx);
        uint32_t Bytes = I2U(Indx) * kUnitSize;
        if (Bytes <= static_cast<uint32_t>(HiUnit - LoUnit)) {
            void* Block = LoUnit;
            LoUnit += Bytes;
            return Block;
        }
        return AllocUnitsRare(Indx);
    }
    // Contexts are taken from the high end of the gap, one unit at a time. Both ends move in whole
    // units, so they meet exactly and the test for inequality is enough. The order of attempts is
    // part of the format, since encoder and decoder have to run out of memory at the same symbol.
    TContext* AllocContext() {
        if (HiUnit != LoUnit) return reinterpret_cast<TContext*>(HiUnit -= kUnitSize);
        if (FreeList[0] != 0) return static_cast<TContext*>(RemoveNode(0));
        return static_cast<TContext*>(AllocUnitsRare(0));
    }
    void* ShrinkUnits(void* OldPtr, unsigned OldNu, unsigned NewNu) {
        unsigned I0 = U2I(OldNu);
        unsigned I1 = U2I(NewNu);
        if (I0 == I1) return OldPtr;
        // A free block of the smaller class is preferred to splitting, which keeps the larger
        // block whole. The copy has to come before InsertNode, which writes its link into the old
        // block.
        if (FreeList[I1] != 0) {
            void* Ptr = RemoveNode(I1);
            std::memcpy(Ptr, OldPtr, NewNu * kUnitSize);
            InsertNode(OldPtr, I0);
            return Ptr;
        }
        SplitBlock(OldPtr, I0, I1);
        return OldPtr;
    }

    // -- model
    void RestartModel();
    TContext* CreateSuccessors(bool Skip);
    void UpdateModel();
    void Rescale();
    void NextContext();
    void Update1();
    void Update1_0();
    void UpdateBin();
    void Update2();
    uint16_t* BinSummFor();
    TSee* MakeEscFreq(unsigned NumMasked, uint32_t& EscFreq);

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

// Drops all contexts and statistics and starts again with the order-0 context alone. Every pointer
// into the block is stale afterwards, so code that calls this returns at once. It runs at the
// start and whenever the text area or the units run out.
void TPpmModel::RestartModel() {
    std::memset(FreeList, 0, sizeof(FreeList));
    Text = Base;
    HiUnit = Base + Size;
    // About an eighth of the block is left for text and the rest is whole units. For 1 MiB, 10922
    // * 7 units take 917448 bytes and the text gets 131128.
    LoUnit = UnitsStart = HiUnit - Size / 8 / kUnitSize * 7 * kUnitSize;
    // The first kReserveUnits stay below LoUnit, out of reach of ordinary allocation, until
    // AllocUnitsRare releases them.
    LoUnit += kReserveUnits * kUnitSize;
    ReserveUsed = false;

    OrderFall = MaxOrder;
    RunLength = InitRL = -(MaxOrder < 12 ? MaxOrder : 12) - 1;
    PrevSuccess = 0;

    MinContext = MaxContext = reinterpret_cast<TContext*>(HiUnit -= kUnitSize);
    MinContext->Suffix = 0;
    MinContext->NumStats = 256;
    // 256 symbols of frequency 1 plus 1 for the escape, which at this level only the end mark
    // uses.
    MinContext->SummFreq = 256 + 1;
    // 256 states of 6 bytes fill 128 units, the largest size class.
    FoundState = reinterpret_cast<TState*>(LoUnit);
    LoUnit += (256 / 2) * kUnitSize;
    MinContext->Stats = Ref(FoundState);
    for (unsigned I = 0; I < 256; ++I) {
        TState* S = &FoundState[I];
        S->Symbol = static_cast<uint8_t>(I);
        S->Freq = 1;
        SetSuccessor(S, 0);
    }
    for (unsigned I = 0; I < 128; ++I) {
        for (unsigned K = 0; K < 16; ++K) {
            // The prediction for a state seen more often starts nearer to certainty, as the table
            // value is divided by I + 2. For the first cell that is 16384 - 15581 / 2 = 8594.
            BinSumm[I][K] = static_cast<uint16_t>(kBinScale - kInitBinEsc[K] / (I + 2));
        }
    }
    for (unsigned I = 0; I < kSeeRows; ++I) {
        for (unsigned K = 0; K < kSeeColumns; ++K) {
            TSee& S = See[I][K];
            S.Shift = kPeriodBits - 4;
            S.Summ = static_cast<uint16_t>((5 * I + 10) << S.Shift);
            S.Count = 4;
        }
    }
}

// Turns a successor that still points into the text into real contexts, one for each shorter
// context with the same pending link. It walks the suffixes while their state for the found symbol
// has the same successor and collects those states in Ps. Skip leaves out FoundState itself, whose
// link the caller then sets. Null means the units ran out, possibly with only some of the contexts
// made.
TContext* TPpmModel::CreateSuccessors(bool Skip) {
    TContext* C = MinContext;
    const uint32_t UpBranch = Successor(FoundState);
    TState* Ps[kMaxOrder + 1];
    unsigned NumPs = 0;
    if (!Skip) Ps[NumPs++] = FoundState;
    while (C->Suffix != 0) {
        C = Suffix(C);
        TState* S;
        if (C->NumStats != 1) {
            for (S = Stats(C); S->Symbol != FoundState->Symbol; ++S) {
            }
        } else {
            S = OneState(C);
        }
        uint32_t successor = Successor(S);
        // A different successor here is already a context, so the new chain can hang from it. If
        // nothing was collected, it is the answer.
        if (successor != UpBranch) {
            C = Ctx(successor);
            if (NumPs == 0) return C;
            break;
        }
        // The chain of contexts is never deeper than the model order.
        if (NumPs >= kMaxOrder + 1) return nullptr;
        Ps[NumPs++] = S;
    }
    TState UpState;
    // The new contexts have one state: the symbol that followed in the text, pointing one position
    // further on.
    UpState.Symbol = Base[UpBranch];
    SetSuccessor(&UpState, UpBranch + 1);
    if (C->NumStats == 1) {
        UpState.Freq = OneState(C)->Freq;
    } else {
        TState* S;
        for (S = Stats(C); S->Symbol != UpState.Symbol; ++S) {
        }
        // The first frequency is inherited from the shorter context according to the symbol's
        // share there. With Cf 3 and S0 10 the result is 2; with Cf 10 and S0 4 it is 1 + 31 / 8 =
        // 4. S0 is raised to 1 to keep the division defined.
        uint32_t Cf = S->Freq - 1u;
        uint32_t S0 = C->SummFreq - C->NumStats - Cf;
        if (S0 == 0) S0 = 1;
        UpState.Freq = static_cast<uint8_t>(
            1 + ((2 * Cf <= S0) ? (5 * Cf > S0) : ((2 * Cf + 3 * S0 - 1) / (2 * S0))));
    }
    // Ps was filled from the longest context to the shortest and is emptied from its end, so each
    // new context can take the one made just before as its suffix.
    do {
        TContext* C1 = AllocContext();
        if (C1 == nullptr) return nullptr;
        C1->NumStats = 1;
        *OneState(C1) = UpState;
        C1->Suffix = Ref(C);
        SetSuccessor(Ps[--NumPs], Ref(C1));
        C = C1;
    } while (NumPs != 0);
    return C;
}

// Learns the symbol just coded: raises it in the next shorter context, finds or makes the context
// to continue from, and adds the symbol to each context that was escaped from. Encoder and decoder
// both run it after every such symbol, so any change in its order or rounding makes stored data
// unreadable.
void TPpmModel::UpdateModel() {
    uint32_t FSuccessor = Successor(FoundState);
    if (FoundState->Freq < kMaxFreq / 4 && MinContext->Suffix != 0) {
        TContext* C = Suffix(MinContext);
        if (C->NumStats == 1) {
            TState* S = OneState(C);
            if (S->Freq < 32) S->Freq++;
        } else {
            TState* S = Stats(C);
            if (S->Symbol != FoundState->Symbol) {
                do {
                    ++S;
                } while (S->Symbol != FoundState->Symbol);
                // Moves the state up one place at most, which keeps frequent symbols near the
                // front where the linear searches begin.
                if (S[0].Freq >= S[-1].Freq) {
                    std::swap(S[0], S[-1]);
                    --S;
                }
            }
            if (S->Freq < kMaxFreq - 9) {
                S->Freq = static_cast<uint8_t>(S->Freq + 2);
                C->SummFreq = static_cast<uint16_t>(C->SummFreq + 2);
            }
        }
    }
    // At full order no longer context is wanted. The link is only turned into a real context, and
    // nothing has been escaped, so there is no chain to add the symbol to.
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
    // A link at or below the end of the text is a position in raw text, a higher one is a context.
    // Comparing offsets is the only way the two kinds are told apart.
    uint32_t successor = Ref(Text);
    if (Text >= UnitsStart) {
        ++Restarts;
        RestartModel();
        return;
    }
    if (FSuccessor != 0) {
        if (FSuccessor <= successor) {
            // Still raw text: make the contexts it stands for.
            TContext* Cs = CreateSuccessors(false);
            if (Cs == nullptr) {
                ++Restarts;
                RestartModel();
                return;
            }
            FSuccessor = Ref(Cs);
        }
        // The context being entered has full order. States added below link to it directly, so
        // when there are such states the text byte just written is taken back.
        if (--OrderFall == 0) {
            successor = FSuccessor;
            Text -= (MaxContext != MinContext);
        }
    } else {
        // First time the symbol is followed from here: remember only the text position and go on
        // from the current context.
        SetSuccessor(FoundState, successor);
        FSuccessor = Ref(MinContext);
    }
    const unsigned Ns = MinContext->NumStats;
    // The part of MinContext's total not due to the found symbol, used below to scale its
    // frequency for the longer contexts.
    const uint32_t S0 = MinContext->SummFreq - Ns - (FoundState->Freq - 1u);
    // Visits just the contexts that were escaped from. Without an escape MaxContext equals
    // MinContext and nothing is added.
    for (TContext* C = MaxContext; C != MinContext; C = Suffix(C)) {
        unsigned Ns1 = C->NumStats;
        if (Ns1 != 1) {
            if ((Ns1 & 1) == 0) {
                // The states fill their units: grow by one unit.
                unsigned OldNu = Ns1 >> 1;
                unsigned I = U2I(OldNu);
                // A move is needed only if the present class has no spare unit. 8 states fill 4
                // units, an exact class, so they move to one of 6; 10 states use 5 of those 6 and
                // stay where they are.
                if (I != U2I(OldNu + 1)) {
                    void* Ptr = AllocUnits(I + 1);
                    if (Ptr == nullptr) {
                        ++Restarts;
                        RestartModel();
                        return;
                    }
                    void* OldPtr = Stats(C);
                    std::memcpy(Ptr, OldPtr, OldNu * kUnitSize);
                    InsertNode(OldPtr, I);
                    C->Stats = Ref(Ptr);
                }
            }
            // Raises the escape share of a context that knows far fewer symbols than MinContext.
            // With 2 symbols against 10 and a SummFreq of 12, both terms apply and it becomes 15.
            C->SummFreq = static_cast<uint16_t>(C->SummFreq + (2 * Ns1 < Ns) +
                                                2 * ((4 * Ns1 <= Ns) & (C->SummFreq <= 8 * Ns1)));
        } else {
            TState* S = static_cast<TState*>(AllocUnits(0));
            if (S == nullptr) {
                ++Restarts;
                RestartModel();
                return;
            }
            *S = *OneState(C);
            C->Stats = Ref(S);
            // The lone state moves into an array of its own. Its frequency is doubled below 30 and
            // set to 120 otherwise, as binary frequencies are counted on another scale.
            if (S->Freq < kMaxFreq / 4 - 1) {
                S->Freq = static_cast<uint8_t>(S->Freq << 1);
            } else {
                S->Freq = kMaxFreq - 4;
            }
            // These bytes belonged to the inline state until now, so the total is set afresh, with
            // InitEsc from this symbol's binary escape as the escape share.
            C->SummFreq = static_cast<uint16_t>(S->Freq + InitEsc + (Ns > 3));
        }
        // Estimates a starting frequency from the symbol's weight in MinContext. With Freq 5,
        // SummFreq 10 and S0 20, Cf is 160 and Sf is 30; 160 is below 180 and at least 120, so the
        // symbol starts at 3 and the total grows by 3.
        uint32_t Cf = 2u * FoundState->Freq * (C->SummFreq + 6u);
        uint32_t Sf = S0 + C->SummFreq;
        if (Cf < 6 * Sf) {
            Cf = 1 + (Cf > Sf) + (Cf >= 4 * Sf);
            C->SummFreq = static_cast<uint16_t>(C->SummFreq + 3);
        } else {
            Cf = 4 + (Cf >= 9 * Sf) + (Cf >= 12 * Sf) + (Cf >= 15 * Sf);
            C->SummFreq = static_cast<uint16_t>(C->SummFreq + Cf);
        }
        TState* S = Stats(C) + Ns1;
        SetSuccessor(S, successor);
        S->Symbol = FoundState->Symbol;
        S->Freq = static_cast<uint8_t>(Cf);
        C->NumStats = static_cast<uint16_t>(Ns1 + 1);
    }
    MaxContext = MinContext = Ctx(FSuccessor);
}

// Halves all frequencies once one has passed kMaxFreq, so they stay within a byte and recent
// symbols weigh more. The found state goes to the front first, and FoundState is valid again on
// return although the states may have moved.
void TPpmModel::Rescale() {
    TState* stats = Stats(MinContext);
    TState* S = FoundState;
    {
        TState Tmp = *S;
        for (; S != stats; --S) S[0] = S[-1];
        *S = Tmp;
    }
    unsigned EscFreq = MinContext->SummFreq - S->Freq;
    S->Freq = static_cast<uint8_t>(S->Freq + 4);
    // Below full order the halving rounds up, so a frequency of 1 survives. At full order it drops
    // to 0 and the symbol is removed.
    const unsigned Adder = OrderFall != 0;
    S->Freq = static_cast<uint8_t>((S->Freq + Adder) >> 1);
    unsigned SumFreq = S->Freq;
    unsigned I = MinContext->NumStats - 1u;
    do {
        EscFreq -= (++S)->Freq;
        S->Freq = static_cast<uint8_t>((S->Freq + Adder) >> 1);
        SumFreq += S->Freq;
        // An insertion step that restores descending order, on which the search for zeros at the
        // end of the array relies.
        if (S[0].Freq > S[-1].Freq) {
            TState* S1 = S;
            TState Tmp = *S1;
            do {
                S1[0] = S1[-1];
            } while (--S1 != stats && Tmp.Freq > S1[-1].Freq);
            *S1 = Tmp;
        }
    } while (--I);
    if (S->Freq == 0) {
        const unsigned numStats = MinContext->NumStats;
        do {
            ++I;
        } while ((--S)->Freq == 0);
        // Each dropped symbol adds 1 to the escape share.
        EscFreq += I;
        MinContext->NumStats = static_cast<uint16_t>(MinContext->NumStats - I);
        if (MinContext->NumStats == 1) {
            TState Tmp = *stats;
            // Going back to one inline state, its frequency is halved as often as the escape share
            // is. With an escape share of 5 and a frequency of 31 it goes to 16 and then 8.
            do {
                Tmp.Freq = static_cast<uint8_t>(Tmp.Freq - (Tmp.Freq >> 1));
                EscFreq >>= 1;
            } while (EscFreq > 1);
            // The array is freed before the state is written into the context, because that write
            // covers the Stats field.
            InsertNode(stats, U2I((numStats + 1) >> 1));
            *(FoundState = OneState(MinContext)) = Tmp;
            return;
        }
        const unsigned N0 = (numStats + 1) >> 1;
        const unsigned N1 = (MinContext->NumStats + 1u) >> 1;
        if (N0 != N1) MinContext->Stats = Ref(ShrinkUnits(stats, N0, N1));
    }
    // The escape share is halved as well, rounding up: 5 becomes 3.
    MinContext->SummFreq = static_cast<uint16_t>(SumFreq + EscFreq - (EscFreq >> 1));
    FoundState = Stats(MinContext);
}

void TPpmModel::NextContext() {
    TContext* C = Ctx(Successor(FoundState));
    // Only at full order with a successor that is already a context can the model move on without
    // learning anything new, which makes this the fast path.
    if (OrderFall == 0 && reinterpret_cast<uint8_t*>(C) > Text) {
        MinContext = MaxContext = C;
    } else {
        UpdateModel();
    }
}

// For a symbol found behind the first place, so S[-1] exists. The states are sorted and none
// exceeds kMaxFreq, so the limit can be passed only by a state that also overtakes its neighbour;
// checking inside the swap is enough.
void TPpmModel::Update1() {
    TState* S = FoundState;
    S->Freq = static_cast<uint8_t>(S->Freq + 4);
    MinContext->SummFreq = static_cast<uint16_t>(MinContext->SummFreq + 4);
    if (S[0].Freq > S[-1].Freq) {
        std::swap(S[0], S[-1]);
        FoundState = --S;
        if (S->Freq > kMaxFreq) Rescale();
    }
    NextContext();
}

void TPpmModel::Update1_0() {
    // Judged on the frequencies before they are raised: the success counts only if the symbol held
    // more than half of the total.
    PrevSuccess = 2u * FoundState->Freq > MinContext->SummFreq;
    RunLength += static_cast<int32_t>(PrevSuccess);
    MinContext->SummFreq = static_cast<uint16_t>(MinContext->SummFreq + 4);
    FoundState->Freq = static_cast<uint8_t>(FoundState->Freq + 4);
    if (FoundState->Freq > kMaxFreq) Rescale();
    NextContext();
}

void TPpmModel::UpdateBin() {
    // The frequency selects one of the 128 rows of BinSumm, so it stops at 128.
    FoundState->Freq = static_cast<uint8_t>(FoundState->Freq + (FoundState->Freq < 128 ? 1 : 0));
    PrevSuccess = 1;
    RunLength++;
    NextContext();
}

// For a symbol found after at least one escape. It goes straight to UpdateModel, because the
// contexts that were left still have to receive the symbol.
void TPpmModel::Update2() {
    FoundState->Freq = static_cast<uint8_t>(FoundState->Freq + 4);
    MinContext->SummFreq = static_cast<uint16_t>(MinContext->SummFreq + 4);
    if (FoundState->Freq > kMaxFreq) Rescale();
    RunLength = InitRL;
    UpdateModel();
}

uint16_t* TPpmModel::BinSummFor() {
    const TTables& T = Tables();
    TState* S = OneState(MinContext);
    HiBitsFlag = T.HB2Flag[FoundState->Symbol];
    // The column is a sum of parts that do not overlap: 0 or 1 for the last success, 0, 2, 4 or 6
    // for the number of symbols in the suffix context, and 0 or 8 for the previous symbol. It
    // therefore stays within 0 to 15. FoundState must still be the state of the previous symbol
    // here.
    return &BinSumm[S->Freq - 1]
                   [PrevSuccess + T.NS2BSIndx[Suffix(MinContext)->NumStats - 1] + HiBitsFlag];
}

// Picks the escape estimate for a context in which NumMasked symbols are already ruled out. The
// row follows the number of symbols left, and three yes-or-no tests add 1, 2 and 4 for the column.
// At least one symbol has to be left, which the callers ensure by skipping contexts of equal size.
TSee* TPpmModel::MakeEscFreq(unsigned NumMasked, uint32_t& EscFreq) {
    const unsigned numStats = MinContext->NumStats;
    const unsigned NonMasked = numStats - NumMasked;
    if (numStats == 256) {
        EscFreq = 1;
        return &DummySee;
    }
    TSee* see = See[Tables().NS2Indx[NonMasked - 1]] +
                (NonMasked < static_cast<unsigned>(Suffix(MinContext)->NumStats) - numStats) +
                2 * static_cast<unsigned>(MinContext->SummFreq < 11 * numStats) +
                4 * static_cast<unsigned>(NumMasked > NonMasked);
    EscFreq = see->Mean();
    return see;
}

// Divides by 128, adding 32 first. A probability of 8192 gives 64, so a hit moves it to 8256 and a
// miss to 8128. The steps vanish near both ends, so neither outcome ever loses its whole interval.
constexpr unsigned GetMean(unsigned Prob) {
    return (Prob + (1u << (kPeriodBits - 2))) >> kPeriodBits;
}

// Tries the current context first and, while the symbol is missing, codes an escape and moves to a
// shorter one. Each interval is coded from the frequencies as they stood before the update, since
// those are all the decoder knows. The value -1 matches no state, so it escapes all the way out.
void TPpmModel::EncodeSymbol(TRangeEncoder& Rc, int symbol) {
    bool Masked[256] = {};
    if (MinContext->NumStats != 1) {
        TState* S = Stats(MinContext);
        if (S->Symbol == symbol) {
            Rc.Encode(0, S->Freq, MinContext->SummFreq);
            FoundState = S;
            Update1_0();
            return;
        }
        PrevSuccess = 0;
        uint32_t Sum = S->Freq;
        unsigned I = MinContext->NumStats - 1u;
        do {
            if ((++S)->Symbol == symbol) {
                Rc.Encode(Sum, S->Freq, MinContext->SummFreq);
                FoundState = S;
                Update1();
                return;
            }
            Sum += S->Freq;
        } while (--I);
        HiBitsFlag = Tables().HB2Flag[FoundState->Symbol];
        // S is at the last state here, so every symbol of the context is masked: the escape has
        // just told the decoder that it is none of them.
        for (TState* M = Stats(MinContext); M <= S; ++M) Masked[M->Symbol] = true;
        Rc.Encode(Sum, MinContext->SummFreq - Sum, MinContext->SummFreq);
    } else {
        uint16_t* Prob = BinSummFor();
        TState* S = OneState(MinContext);
        if (S->Symbol == symbol) {
            Rc.EncodeBin(0, *Prob);
            *Prob = static_cast<uint16_t>(*Prob + (1u << kIntBits) - GetMean(*Prob));
            FoundState = S;
            UpdateBin();
            return;
        }
        Rc.EncodeBin(*Prob, kBinScale - *Prob);
        *Prob = static_cast<uint16_t>(*Prob - GetMean(*Prob));
        InitEsc = kExpEscape[*Prob >> 10];
        Masked[S->Symbol] = true;
        PrevSuccess = 0;
    }
    for (;;) {
        const unsigned NumMasked = MinContext->NumStats;
        do {
            OrderFall++;
            if (MinContext->Suffix == 0) return;  // the end mark left the order-0 context
            // A suffix context knows every symbol of the longer one. Equal counts therefore mean
            // the same symbols, all masked, and nothing could be coded there.
            MinContext = Suffix(MinContext);
        } while (MinContext->NumStats == NumMasked);
        uint32_t EscFreq;
        TSee* see = MakeEscFreq(NumMasked, EscFreq);
        TState* S = Stats(MinContext);
        uint32_t Sum = 0;
        TState* Found = nullptr;
        uint32_t low = 0;
        // The scan continues after a match because the coder needs the total of all unmasked
        // symbols. The start of the match's interval is kept in low meanwhile.
        for (unsigned I = MinContext->NumStats; I != 0; --I, ++S) {
            if (Masked[S->Symbol]) continue;
            if (S->Symbol == symbol) {
                Found = S;
                low = Sum;
            }
            Sum += S->Freq;
            Masked[S->Symbol] = true;
        }
        if (Found != nullptr) {
            Rc.Encode(low, Found->Freq, Sum + EscFreq);
            see->Update();
            FoundState = Found;
            Update2();
            return;
        }
        Rc.Encode(Sum, EscFreq, Sum + EscFreq);
        // Only an escape adds to the estimate, which raises the next Mean.
        see->Summ = static_cast<uint16_t>(see->Summ + Sum + EscFreq);
    }
}

// Follows EncodeSymbol branch by branch and makes the same model updates, so both sides hold equal
// models before each symbol. A threshold takes the place of the known symbol in choosing the
// interval.
int TPpmModel::DecodeSymbol(TRangeDecoder& Rc) {
    bool Masked[256] = {};
    if (MinContext->NumStats != 1) {
        TState* S = Stats(MinContext);
        const uint32_t Total = MinContext->SummFreq;
        uint32_t count = Rc.GetThreshold(Total);
        uint32_t HiCnt = S->Freq;
        if (count < HiCnt) {
            Rc.Decode(0, S->Freq);
            FoundState = S;
            // Read before the update, which may swap states, move them or restart the model.
            const int symbol = S->Symbol;
            Update1_0();
            return symbol;
        }
        PrevSuccess = 0;
        unsigned I = MinContext->NumStats - 1u;
        do {
            if ((HiCnt += (++S)->Freq) > count) {
                Rc.Decode(HiCnt - S->Freq, S->Freq);
                FoundState = S;
                const int symbol = S->Symbol;
                Update1();
                return symbol;
            }
        } while (--I);
        // Such a count lies outside everything the encoder can have produced. Stopping before
        // Decode keeps it from spoiling the interval.
        if (count >= Total) return -2;
        HiBitsFlag = Tables().HB2Flag[FoundState->Symbol];
        Rc.Decode(HiCnt, Total - HiCnt);
        for (TState* M = Stats(MinContext); M <= S; ++M) Masked[M->Symbol] = true;
    } else {
        uint16_t* Prob = BinSummFor();
        if (Rc.GetBinThreshold() < *Prob) {
            Rc.Decode(0, *Prob);
            *Prob = static_cast<uint16_t>(*Prob + (1u << kIntBits) - GetMean(*Prob));
            FoundState = OneState(MinContext);
            const int symbol = FoundState->Symbol;
            UpdateBin();
            return symbol;
        }
        Rc.Decode(*Prob, kBinScale - *Prob);
        *Prob = static_cast<uint16_t>(*Prob - GetMean(*Prob));
        InitEsc = kExpEscape[*Prob >> 10];
        Masked[OneState(MinContext)->Symbol] = true;
        PrevSuccess = 0;
    }
    for (;;) {
        const unsigned NumMasked = MinContext->NumStats;
        do {
            OrderFall++;
            if (MinContext->Suffix == 0) return -1;
            MinContext = Suffix(MinContext);
        } while (MinContext->NumStats == NumMasked);
        // Remembers the unmasked states in model order, as their intervals depend on the full
        // total, which is known only after the scan.
        TState* Candidates[256];
        unsigned Num = 0;
        uint32_t HiCnt = 0;
        TState* S = Stats(MinContext);
        for (unsigned I = MinContext->NumStats; I != 0; --I, ++S) {
            if (Masked[S->Symbol]) continue;
            HiCnt += S->Freq;
            Candidates[Num++] = S;
        }
        uint32_t EscFreq;
        TSee* see = MakeEscFreq(NumMasked, EscFreq);
        const uint32_t FreqSum = EscFreq + HiCnt;
        const uint32_t count = Rc.GetThreshold(FreqSum);
        if (count < HiCnt) {
            unsigned K = 0;
            // Ends within the list, since count is below the sum of all candidate frequencies.
            for (HiCnt = Candidates[0]->Freq; HiCnt <= count; HiCnt += Candidates[++K]->Freq) {
            }
            S = Candidates[K];
            Rc.Decode(HiCnt - S->Freq, S->Freq);
            see->Update();
            FoundState = S;
            const int symbol = S->Symbol;
            Update2();
            return symbol;
        }
        if (count >= FreqSum) return -2;
        Rc.Decode(HiCnt, FreqSum - HiCnt);
        see->Summ = static_cast<uint16_t>(see->Summ + FreqSum);
        for (unsigned K = 0; K < Num; ++K) Masked[Candidates[K]->Symbol] = true;
    }
}

}  // namespace

// Bits 0-3 hold the order less 1, bits 4-11 the memory in MiB less 1, and the bits from 12 up the
// variant. Order 6 with 10 MiB gives 0x6095.
uint32_t PpmInfoWord(int32_t maxOrder, int32_t MemoryMiB) {
    return static_cast<uint32_t>((maxOrder - 1) & 0xF) |
           static_cast<uint32_t>(((MemoryMiB - 1) & 0xFF) << 4) | (uint32_t{'G' - 'A'} << 12);
}

// Writes the info word, the coded symbols, the end mark and the last bytes of the coder, and
// returns the length of it all. 0 means bad arguments, no memory or too small a buffer; the buffer
// may then hold a partial result. The minimum of 8 covers the info word and the four flushed
// bytes.
int32_t PpmEncodeBuffer(const uint8_t* InBuf, int32_t InSize, uint8_t* OutBuf, int32_t OutCapacity,
                        int32_t maxOrder, int32_t MemoryMiB, int32_t* restarts) {
    if (InBuf == nullptr || OutBuf == nullptr || InSize < 0 || OutCapacity < 8 || maxOrder < 2 ||
        maxOrder > kMaxOrder || MemoryMiB < 1 || MemoryMiB > 256) {
        return 0;
    }
    const uint32_t Info = PpmInfoWord(maxOrder, MemoryMiB);
    // Stored byte by byte with the lowest first, so the form does not depend on the machine.
    for (int I = 0; I < 4; ++I) OutBuf[I] = static_cast<uint8_t>(Info >> (8 * I));
    auto Model = std::make_unique<TPpmModel>(maxOrder, static_cast<uint32_t>(MemoryMiB) << 20);
    if (!Model->Allocate()) return 0;
    TRangeEncoder Rc(OutBuf, OutCapacity, 4);
    for (int32_t I = 0; I < InSize && !Rc.Overflow; ++I) Model->EncodeSymbol(Rc, InBuf[I]);
    // The end mark is how the decoder learns where to stop, as the plain length is not stored.
    Model->EncodeSymbol(Rc, -1);
    Rc.Flush();
    if (restarts != nullptr) *restarts = Model->Restarts;
    return Rc.Overflow ? 0 : Rc.Pos;
}

// Rebuilds the model from the order and memory size in the info word, so the caller passes
// neither. Returns the number of plain bytes, or 0 on failure; an encoded empty input also yields
// 0. After a failure OutBuf may already contain some decoded bytes.
int32_t PpmDecodeBuffer(const uint8_t* InBuf, int32_t InSize, uint8_t* OutBuf,
                        int32_t OutCapacity) {
    if (InBuf == nullptr || OutBuf == nullptr || InSize < 4 || OutCapacity < 0) return 0;
    const uint32_t Info = static_cast<uint32_t>(InBuf[0]) | static_cast<uint32_t>(InBuf[1]) << 8 |
                          static_cast<uint32_t>(InBuf[2]) << 16 |
                          static_cast<uint32_t>(InBuf[3]) << 24;
    const int maxOrder = static_cast<int>(Info & 0xF) + 1;
    const int MemoryMiB = static_cast<int>((Info >> 4) & 0xFF) + 1;
    // The variant has to fill all the upper bits, so stray bits there are refused. Four bits give
    // orders up to 16, the size of the model's limit, and order 1 is refused as it is when
    // encoding.
    if ((Info >> 12) != uint32_t{'G' - 'A'} || maxOrder < 2) return 0;
    auto Model = std::make_unique<TPpmModel>(maxOrder, static_cast<uint32_t>(MemoryMiB) << 20);
    if (!Model->Allocate()) return 0;
    TRangeDecoder Rc(InBuf, InSize, 4);
    int32_t Written = 0;
    // Ends at the latest when a symbol no longer fits, so damaged data cannot keep it running:
    // input past the end goes on delivering bytes, but OutCapacity bounds the loop.
    for (;;) {
        const int symbol = Model->DecodeSymbol(Rc);
        if (symbol == -1) return Written;
        // Damaged data, or more plain bytes than the caller expects.
        if (symbol < 0 || Written >= OutCapacity) return 0;
        OutBuf[Written++] = static_cast<uint8_t>(symbol);
    }
}
