// The chaining modes against a model that runs them one block at a time over
// the algorithm's single-block function: the paths that hand runs of blocks
// to the library (two blocks a call in mode 0, whole chains in modes 1 and 6,
// scratch runs in mode 0's decipher and MAC) must give the same bytes, the
// same feedback and the same work block as the plain definition, at every
// length, in place and apart.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "db/foundation/protection/cipher_types.h"
#include "db/foundation/protection/ciphers.h"

namespace {

std::vector<uint8_t> PatternBytes(size_t Size, uint32_t Seed) {
    std::vector<uint8_t> Bytes(Size);
    for (uint8_t& Byte : Bytes) {
        Seed = Seed * 1103515245u + 12345u;
        Byte = static_cast<uint8_t>(Seed >> 16);
    }
    return Bytes;
}

// Each mode written out block by block (byte by byte in the 8-bit modes),
// over a second cipher of the same key in ECB, which on one whole block is
// the bare algorithm. F and B are the cipher's feedback and work block.
class TModeModel {
public:
    TModeModel(uint8_t Type, const std::string& Password)
        : Raw(CreateEngineCipher(Type, Password)), N(Raw->BufSize()) {
        Raw->Mode = cmECB;
    }

    std::vector<uint8_t> F, B;

    void Run(uint8_t Mode, bool Encipher, const uint8_t* Source, uint8_t* Dest, int32_t Size) {
        const int32_t Whole = Size / N * N;
        std::vector<uint8_t> Block(static_cast<size_t>(N));
        switch (Mode) {
            case cmCTS:
            case cmCBC:
                for (int32_t I = 0; I < Whole; I += N) {
                    const std::vector<uint8_t> In(Source + I, Source + I + N);
                    if (Encipher) {
                        Block = E(Xor(In, F));
                        F = Mode == cmCTS ? Xor(F, Block) : Block;
                        std::memcpy(Dest + I, Block.data(), static_cast<size_t>(N));
                    } else {
                        Block = Xor(D(In), F);
                        F = Mode == cmCTS ? Xor(F, In) : In;
                        std::memcpy(Dest + I, Block.data(), static_cast<size_t>(N));
                    }
                }
                Tail(Source, Dest, Whole, Size);
                break;
            case cmCFB:
            case cmOFB:
            case cmCFBMAC:
                for (int32_t I = 0; I < Size; ++I) {
                    B = E(F);
                    const uint8_t In = Source[I];
                    const uint8_t Out = In ^ B[0];
                    if (Mode != cmCFBMAC) Dest[I] = Out;
                    const uint8_t Next = Mode == cmOFB                  ? B[0]
                                         : (Mode == cmCFB && !Encipher) ? In
                                                                        : Out;
                    F.erase(F.begin());
                    F.push_back(Next);
                }
                break;
            case cmECB:
                for (int32_t I = 0; I < Whole; I += N) {
                    const std::vector<uint8_t> In(Source + I, Source + I + N);
                    Block = Encipher ? E(In) : D(In);
                    std::memcpy(Dest + I, Block.data(), static_cast<size_t>(N));
                }
                if (Whole < Size) {
                    std::memcpy(B.data(), Source + Whole, static_cast<size_t>(Size - Whole));
                    B = E(B);
                    std::memcpy(Dest + Whole, B.data(), static_cast<size_t>(Size - Whole));
                }
                break;
            case cmCTSMAC:
            case cmCBCMAC:
                for (int32_t I = 0; I < Whole; I += N) {
                    B = E(Xor(std::vector<uint8_t>(Source + I, Source + I + N), F));
                    F = Mode == cmCTSMAC ? Xor(F, B) : B;
                }
                Tail(Source, nullptr, Whole, Size);
                break;
            default:
                break;
        }
    }

private:
    std::vector<uint8_t> E(std::vector<uint8_t> Block) {
        Raw->EncipherBuffer(Block.data(), Block.data(), N);
        return Block;
    }
    std::vector<uint8_t> D(std::vector<uint8_t> Block) {
        Raw->DecipherBuffer(Block.data(), Block.data(), N);
        return Block;
    }
    static std::vector<uint8_t> Xor(std::vector<uint8_t> A, const std::vector<uint8_t>& Other) {
        for (size_t K = 0; K < A.size(); ++K) A[K] ^= Other[K];
        return A;
    }
    // The block modes' tail: B := E(F), data xor B, F := B xor F.
    void Tail(const uint8_t* Source, uint8_t* Dest, int32_t Whole, int32_t Size) {
        if (Whole == Size) return;
        B = E(F);
        if (Dest != nullptr) {
            for (int32_t K = Whole; K < Size; ++K) Dest[K] = Source[K] ^ B[K - Whole];
        }
        F = Xor(B, F);
    }

    std::unique_ptr<TCipher> Raw;
    int32_t N;
};

// The lengths a call meets: around one and two blocks (the first block and
// the pairs of mode 0), odd tails, and the page sizes, with a block more or
// less and past the 4 KB scratch run. The 8-bit modes run one block per byte
// and take the short ones.
std::vector<int32_t> LengthsFor(uint8_t Mode) {
    std::vector<int32_t> Lengths = {1,  7,  8,  9,  15, 16, 17, 23, 24,  25,  31, 32,
                                    33, 40, 47, 48, 49, 64, 72, 80, 100, 111, 512};
    if (Mode == cmCFB || Mode == cmOFB || Mode == cmCFBMAC) return Lengths;
    for (const int32_t Size :
         {1024, 2048, 4000, 4096, 4097, 4104, 4120, 8192, 8192 + 40, 12288 + 8})
        Lengths.push_back(Size);
    return Lengths;
}

TEST(CipherChaining, EveryModeMatchesTheBlockAtATimeModel) {
    const std::string Password = "chain";
    for (uint8_t Type = 0; Type < EngineCipherTypeCount; ++Type) {
        for (uint8_t Mode = 0; Mode <= cmCFBMAC; ++Mode) {
            SCOPED_TRACE(CipherTypeName(Type) + " mode " + std::to_string(Mode));
            std::unique_ptr<TCipher> Cipher = CreateEngineCipher(Type, Password);
            const auto N = static_cast<size_t>(Cipher->BufSize());
            TModeModel Model(Type, Password);

            // One byte of mode 0 leaves a known chain: B = E(V), F = B xor V.
            Cipher->Mode = cmCTS;
            Model.F.assign(Cipher->Vector(), Cipher->Vector() + N);
            Model.B.assign(N, 0);
            uint8_t Byte = 0x3C, ModelByte = 0x3C;
            Cipher->EncipherBuffer(&Byte, &Byte, 1);
            Model.Run(cmCTS, true, &ModelByte, &ModelByte, 1);
            ASSERT_EQ(Byte, ModelByte);
            Cipher->Mode = Mode;

            // One call after another without a reset: each call starts from
            // the chain the one before left.
            uint32_t Seed = 1;
            for (const int32_t Size : LengthsFor(Mode)) {
                for (const bool Encipher : {true, false}) {
                    for (const bool InPlace : {true, false}) {
                        SCOPED_TRACE(std::to_string(Size) + (Encipher ? " encipher" : " decipher") +
                                     (InPlace ? " in place" : " apart"));
                        const std::vector<uint8_t> Source =
                            PatternBytes(static_cast<size_t>(Size), Seed++);
                        std::vector<uint8_t> Expected = Source;
                        Model.Run(Mode, Encipher, Source.data(), Expected.data(), Size);
                        std::vector<uint8_t> Actual = Source;
                        std::vector<uint8_t> Apart = Source;
                        if (!InPlace) {
                            // What the mode leaves alone stays as the caller had it.
                            std::vector<uint8_t> Out = Source;
                            const uint8_t* From = Apart.data();
                            if (Encipher)
                                Cipher->EncipherBuffer(From, Out.data(), Size);
                            else
                                Cipher->DecipherBuffer(From, Out.data(), Size);
                            EXPECT_EQ(Apart, Source) << "source changed";
                            Actual = Out;
                        } else if (Encipher) {
                            Cipher->EncipherBuffer(Actual.data(), Actual.data(), Size);
                        } else {
                            Cipher->DecipherBuffer(Actual.data(), Actual.data(), Size);
                        }
                        ASSERT_EQ(Actual, Expected);
                        ASSERT_EQ(std::vector<uint8_t>(Cipher->Feedback(), Cipher->Feedback() + N),
                                  Model.F);
                    }
                }
            }
            // The work block shows in an ECB tail, which pads with its bytes.
            Cipher->Mode = cmECB;
            std::vector<uint8_t> Tail = {1, 2, 3}, ModelTail = Tail;
            Cipher->EncipherBuffer(Tail.data(), Tail.data(), 3);
            Model.Run(cmECB, true, ModelTail.data(), ModelTail.data(), 3);
            EXPECT_EQ(Tail, ModelTail) << "work block";
        }
    }
}

}  // namespace
