// Stream and file transforms of a protection, and the noise helpers.
#include "db/foundation/protection/protection.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "db/foundation/protection/ciphers.h"
#include "db/foundation/streams/memory_stream.h"

namespace {

// The I / 7 term shifts the pattern as it goes on, so it does not repeat every 256 bytes and
// swapped or repeated chunks would show.
std::string Sample(size_t Size) {
    std::string Data(Size, '\0');
    for (size_t I = 0; I < Size; ++I) Data[I] = static_cast<char>(I * 31 + I / 7);
    return Data;
}

// The reference enciphers all 10000 bytes in one call while the stream passes 4096, 4096 and 1808,
// so equality shows that the cipher state runs on across chunks.
TEST(Protection, StreamTransformMatchesBufferTransform) {
    const std::string Plain = Sample(10000);  // two full chunks and a part
    std::string Expected = Plain;
    TCipher_Twofish Reference("pw");
    Reference.TransformBuffer(reinterpret_cast<uint8_t*>(Expected.data()), 10000, paEncode);

    TCipher_Twofish Cipher("pw");
    TVDBMemoryStream Stream;
    Stream.Write(Plain.data(), 10000);
    // Size -1 takes the stream from position 0, wherever Write left it.
    Cipher.TransformStream(&Stream, nullptr, -1, paEncode);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Stream.GetMemory()), 10000), Expected);
    Cipher.TransformStream(&Stream, nullptr, -1, paDecode);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Stream.GetMemory()), 10000), Plain);

    // A check value leaves the data alone.
    Cipher.TransformStream(&Stream, nullptr, -1, paCalcMAC);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Stream.GetMemory()), 10000), Plain);
}

TEST(Protection, FileTransformIntoAnotherFileAndInPlace) {
    // mkdtemp writes the final name over the XXXXXX, so this must be a writable array and not a
    // pointer to a literal.
    char Dir[] = "/tmp/vostral-protXXXXXX";
    ASSERT_NE(mkdtemp(Dir), nullptr);
    const std::string Source = std::string(Dir) + "/plain.bin";
    const std::string Dest = std::string(Dir) + "/secret.bin";
    const std::string Plain = Sample(5000);
    // The temporary stream closes at the end of the statement, so the data is in the file before
    // TransformFile opens it.
    std::ofstream(Source, std::ios::binary) << Plain;
    std::ofstream(Dest, std::ios::binary) << std::string(9000, 'x');  // longer: cut afterwards

    auto Read = [](const std::string& Name) {
        std::stringstream Text;
        Text << std::ifstream(Name, std::ios::binary).rdbuf();
        return Text.str();
    };
    TCipher_Rijndael Cipher("pw");
    Cipher.TransformFile(Source, Dest, paEncode);
    const std::string Secret = Read(Dest);
    // 5000 and not 9000 shows that the old tail was cut. It is also no multiple of the 16-byte
    // cipher block, so the partial last block must keep its length.
    EXPECT_EQ(Secret.size(), 5000u);
    EXPECT_NE(Secret, Plain);
    // The empty destination name selects the in-place path.
    Cipher.TransformFile(Dest, "", paDecode);
    EXPECT_EQ(Read(Dest), Plain);
    unlink(Source.c_str());
    unlink(Dest.c_str());
    // rmdir removes empty directories only, so both files have to go first.
    rmdir(Dir);
}

// The returned seeds must match as well as the bytes, since a caller can pass the result on to the
// next call.
TEST(Protection, NoiseHelpers) {
    uint8_t A[4] = {1, 2, 3, 4};
    uint8_t B[4] = {1, 2, 3, 4};
    EXPECT_EQ(RndXORBuffer(77, A, 4), RndXORBuffer(77, B, 4));
    EXPECT_EQ(std::string(A, A + 4), std::string(B, B + 4));
    uint8_t C[4] = {1, 2, 3, 4};
    RndXORBuffer(78, C, 4);
    EXPECT_NE(std::string(A, A + 4), std::string(C, C + 4));
    // The top bit wraps round to bit 0: the shift gives 2 and the wrapped bit adds 1.
    EXPECT_EQ(ROL(0x80000001u, 1), 0x00000003u);
    EXPECT_EQ(ROR(0x00000003u, 1), 0x80000001u);
    EXPECT_EQ(SwapInteger(0x11223344u), 0x44332211u);
}

}  // namespace
