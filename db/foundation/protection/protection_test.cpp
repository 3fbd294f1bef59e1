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

std::string Sample(size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 31 + i / 7);
    return data;
}

TEST(Protection, StreamTransformMatchesBufferTransform) {
    const std::string plain = Sample(10000);  // two full chunks and a part
    std::string expected = plain;
    TCipher_Twofish reference("pw");
    reference.TransformBuffer(reinterpret_cast<uint8_t*>(expected.data()), 10000, paEncode);

    TCipher_Twofish cipher("pw");
    TVDBMemoryStream stream;
    stream.Write(plain.data(), 10000);
    cipher.TransformStream(&stream, nullptr, -1, paEncode);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(stream.GetMemory()), 10000), expected);
    cipher.TransformStream(&stream, nullptr, -1, paDecode);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(stream.GetMemory()), 10000), plain);

    // A check value leaves the data alone.
    cipher.TransformStream(&stream, nullptr, -1, paCalcMAC);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(stream.GetMemory()), 10000), plain);
}

TEST(Protection, FileTransformIntoAnotherFileAndInPlace) {
    char dir[] = "/tmp/vostral-protXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string source = std::string(dir) + "/plain.bin";
    const std::string dest = std::string(dir) + "/secret.bin";
    const std::string plain = Sample(5000);
    std::ofstream(source, std::ios::binary) << plain;
    std::ofstream(dest, std::ios::binary) << std::string(9000, 'x');  // longer: cut afterwards

    auto read = [](const std::string& name) {
        std::stringstream text;
        text << std::ifstream(name, std::ios::binary).rdbuf();
        return text.str();
    };
    TCipher_Rijndael cipher("pw");
    cipher.TransformFile(source, dest, paEncode);
    const std::string secret = read(dest);
    EXPECT_EQ(secret.size(), 5000u);
    EXPECT_NE(secret, plain);
    cipher.TransformFile(dest, "", paDecode);
    EXPECT_EQ(read(dest), plain);
    unlink(source.c_str());
    unlink(dest.c_str());
    rmdir(dir);
}

TEST(Protection, NoiseHelpers) {
    uint8_t a[4] = {1, 2, 3, 4};
    uint8_t b[4] = {1, 2, 3, 4};
    EXPECT_EQ(RndXORBuffer(77, a, 4), RndXORBuffer(77, b, 4));
    EXPECT_EQ(std::string(a, a + 4), std::string(b, b + 4));
    uint8_t c[4] = {1, 2, 3, 4};
    RndXORBuffer(78, c, 4);
    EXPECT_NE(std::string(a, a + 4), std::string(c, c + 4));
    EXPECT_EQ(ROL(0x80000001u, 1), 0x00000003u);
    EXPECT_EQ(ROR(0x00000003u, 1), 0x80000001u);
    EXPECT_EQ(SwapInteger(0x11223344u), 0x44332211u);
}

}  // namespace
