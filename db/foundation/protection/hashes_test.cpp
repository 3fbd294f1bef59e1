// Known answers of the key hashes, and the buffering that feeds them.
#include "db/foundation/protection/hashes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Takes the bytes as unsigned char, because a plain char above 0x7F may be negative and C >> 4
// would then index before the start of Digits.
std::string Hex(const std::string& Bytes) {
    static const char* Digits = "0123456789abcdef";
    std::string Text;
    for (unsigned char C : Bytes) {
        Text += Digits[C >> 4];
        Text += Digits[C & 15];
    }
    return Text;
}

// The length comes from Text.size(), so zero bytes inside the text are digested like others.
std::string Digest(THashClass HashClass, const std::string& Text) {
    return Hex(HashDigest(HashClass, Text.data(), static_cast<int32_t>(Text.size())));
}

// hashClass holds a Create function, so the hashes share one table and each digest can start from
// a fresh object. The input converts to std::string up to its terminating zero, so a vector can't
// contain zero bytes.
struct Vector {
    THashClass hashClass;
    const char* input;
    const char* digest;
};

// The test inputs published with each algorithm.
const Vector kPublished[] = {
    {THash_MD4::Create, "", "31d6cfe0d16ae931b73c59d7e0c089c0"},
    {THash_MD4::Create, "a", "bde52cb31de33e46245e05fbdbd6fb24"},
    {THash_MD4::Create, "abc", "a448017aaf21d8525fc10ae87aa6729d"},
    {THash_MD4::Create, "message digest", "d9130a8164549fe818874806e1c7014b"},
    {THash_MD4::Create, "abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
    {THash_RipeMD128::Create, "", "cdf26213a150dc3ecb610f18f6b38b46"},
    {THash_RipeMD128::Create, "a", "86be7afa339d0fc7cfc785e72f578d33"},
    {THash_RipeMD128::Create, "abc", "c14a12199c66e4ba84636b0f69144c77"},
    {THash_RipeMD128::Create, "message digest", "9e327b3d6e523062afc1132d7df9d1b8"},
    {THash_RipeMD256::Create, "",
     "02ba4c4e5f8ecd1877fc52d64d30e37a2d9774fb1e5d026380ae0168e3c5522d"},
    {THash_RipeMD256::Create, "a",
     "f9333e45d857f5d90a91bab70a1eba0cfb1be4b0783c9acfcd883a9134692925"},
    {THash_RipeMD256::Create, "abc",
     "afbd6e228b9d8cbbcef5ca2d03e6dba10ac0bc7dcbe4680e1e42d2e975459b65"},
    {THash_RipeMD256::Create, "message digest",
     "87e971759a1ce47a514d5c914c392c9018c7c46bc14465554afcdf54a5070c0e"},
};

TEST(Hashes, PublishedVectors) {
    for (const Vector& V : kPublished) {
        EXPECT_EQ(Digest(V.hashClass, V.input), V.digest) << V.input;
    }
}

// 1000000 bytes are exactly 15625 blocks of 64, so the buffer is empty when the digest is finished
// and the padding fills a block of its own.
TEST(Hashes, MillionAs) {
    std::string Input(1000000, 'a');
    EXPECT_EQ(Digest(THash_RipeMD128::Create, Input), "4a7f5723f954eba1216c9d8f6320431f");
}

// One object per class computes all the digests of its round, so the test also relies on
// StartDigest clearing the byte count and state left by the digest before.
TEST(Hashes, SplitUpdatesEqualOneUpdate) {
    for (THashClass HashClass :
         {THash_MD4::Create, THash_RipeMD128::Create, THash_RipeMD256::Create}) {
        std::unique_ptr<THash> Hash = HashClass();
        Hash->StartDigest();
        Hash->UpdateDigest("ab", 2);
        Hash->UpdateDigest("c", 1);
        // Sizes 0 and -5 must add nothing, although the pointer is valid; the digest must still be
        // that of "abc".
        Hash->UpdateDigest("x", 0);
        Hash->UpdateDigest("x", -5);
        Hash->FinishDigest();
        std::string Split(reinterpret_cast<const char*>(Hash->GetDigest()), Hash->GetDigestSize());
        EXPECT_EQ(Hex(Split), Digest(HashClass, "abc"));

        // Lengths around the padding boundary (55 fits one final block, 56 needs
        // two) and updates that straddle a block in odd pieces.
        for (size_t Length : {55u, 56u, 63u, 64u, 65u, 200u}) {
            std::string Input(Length, 'q');
            // Since 7 is odd, I * 7 + 1 gives different bytes for up to 256 positions, so a lost,
            // repeated or misplaced piece changes the digest.
            for (size_t I = 0; I < Length; ++I) Input[I] = static_cast<char>(I * 7 + 1);
            Hash->StartDigest();
            // 13 does not divide 64: the fifth piece covers bytes 52 to 64 and so crosses the
            // first block boundary when Length is 65 or 200. The last piece is shorter where
            // needed, such as 3 bytes for Length 55.
            for (size_t Done = 0; Done < Length; Done += 13) {
                Hash->UpdateDigest(Input.data() + Done,
                                   static_cast<int32_t>(std::min<size_t>(13, Length - Done)));
            }
            Hash->FinishDigest();
            std::string Pieces(reinterpret_cast<const char*>(Hash->GetDigest()),
                               Hash->GetDigestSize());
            EXPECT_EQ(Hex(Pieces), Digest(HashClass, Input)) << Length;
        }
    }
}

// Works because TransformBuffer runs StartCoding on each call, so the second pass begins from the
// same state as the first. The text has 55 bytes, more than one 16-byte digest could cover.
TEST(Hashes, KeyStreamActionRoundTrips) {
    // Encoding and decoding with a hash XORs the same key stream.
    std::string Plain = "the quick brown fox jumps over the lazy dog, twice over";
    std::string Data = Plain;
    THash_RipeMD128 Hash;
    Hash.TransformBuffer(reinterpret_cast<uint8_t*>(Data.data()), static_cast<int32_t>(Data.size()),
                         paEncode);
    EXPECT_NE(Data, Plain);
    Hash.TransformBuffer(reinterpret_cast<uint8_t*>(Data.data()), static_cast<int32_t>(Data.size()),
                         paDecode);
    EXPECT_EQ(Data, Plain);
}

// The digest is read after TransformBuffer has returned, so FinishCoding must leave it in place,
// and the data itself must stay unchanged.
TEST(Hashes, CalcMacDigestsTheData) {
    THash_RipeMD256 Hash;
    std::string Data = "abc";
    Hash.TransformBuffer(reinterpret_cast<uint8_t*>(Data.data()), 3, paCalcMAC);
    EXPECT_EQ(Data, "abc");
    EXPECT_EQ(Hex(std::string(reinterpret_cast<const char*>(Hash.GetDigest()), 32)),
              Digest(THash_RipeMD256::Create, "abc"));
}

}  // namespace
