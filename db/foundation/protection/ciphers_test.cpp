// Known answers of the block primitives, the chaining modes and the engine's
// cipher types.
#include "db/foundation/protection/ciphers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "db/foundation/protection/cipher_types.h"

namespace {

// Checks the block ciphers from the inside out. Published hex vectors run through ECB pin the raw
// block functions, round trips and digests pin the chaining modes, and calls by type number pin
// the ciphers the engine uses for stored pages. The tests share small helpers for hex text, for
// making an unkeyed cipher and for a repeatable pseudo-random page. A cipher object carries its
// chaining register from one call to the next, so the mode round trips use a separate object for
// each direction, while the last test relies on that carry-over.
std::vector<uint8_t> FromHex(const std::string& Hex) {
    std::vector<uint8_t> Bytes;
    for (size_t I = 0; I + 1 < Hex.size(); I += 2) {
        Bytes.push_back(static_cast<uint8_t>(std::stoi(Hex.substr(I, 2), nullptr, 16)));
    }
    return Bytes;
}

// Writes the high half of each byte first and in lower case, so 0x5A becomes "5a". Expected
// strings in capitals have to pass through Lower before they are compared with this.
std::string ToHex(const uint8_t* Data, size_t Size) {
    static const char* Digits = "0123456789abcdef";
    std::string Text;
    for (size_t I = 0; I < Size; ++I) {
        Text += Digits[Data[I] >> 4];
        Text += Digits[Data[I] & 15];
    }
    return Text;
}

std::string ToHex(const std::vector<uint8_t>& Bytes) {
    return ToHex(Bytes.data(), Bytes.size());
}

std::string Lower(std::string Text) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char above 127 may be.
    for (char& C : Text) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    return Text;
}

// One case, with key, plain and cipher as hex text in either letter case. The plain and cipher
// texts are one block long, so the block size of the class decides their length.
struct PrimitiveVector {
    const char* name;
    std::unique_ptr<TCipher> (*create)();
    const char* key;
    const char* plain;
    const char* cipher;
};

// Gives the tables one plain function pointer type for all cipher classes. The default password is
// empty, which leaves the cipher unkeyed, so Init must run before any buffer goes through it.
template <class T>
std::unique_ptr<TCipher> Make() {
    return std::make_unique<T>();
}

// Published known answers (FIPS 197, the DES and Blowfish validation sets,
// and the Twofish, Square and triple-DES sets shipped with Crypto++).
const PrimitiveVector kPrimitives[] = {
    {"AES-128", Make<TCipher_Rijndael>, "000102030405060708090a0b0c0d0e0f",
     "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"AES-256", Make<TCipher_Rijndael>,
     "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
    {"DES", Make<TCipher_1DES>, "133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
    {"3DES", Make<TCipher_3DES>, "0123456789abcdeffedcba987654321089abcdef01234567",
     "0123456789abcde7", "de0b7c06ae5e0ed5"},
    {"Blowfish zero", Make<TCipher_Blowfish>, "0000000000000000", "0000000000000000",
     "4EF997456198DD78"},
    {"Blowfish ones", Make<TCipher_Blowfish>, "FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF",
     "51866FD5B85ECB8A"},
    {"Blowfish", Make<TCipher_Blowfish>, "3000000000000000", "1000000000000001",
     "7D856F9A613063F2"},
    {"Twofish-128", Make<TCipher_Twofish>, "00000000000000000000000000000000",
     "00000000000000000000000000000000", "9F589F5CF6122C32B6BFEC2F2AE8C35A"},
    {"Twofish-192", Make<TCipher_Twofish>, "000000000000000000000000000000000000000000000000",
     "00000000000000000000000000000000", "EFA71F788965BD4453F860178FC19101"},
    {"Twofish-256", Make<TCipher_Twofish>,
     "0123456789ABCDEFFEDCBA987654321000112233445566778899AABBCCDDEEFF",
     "00000000000000000000000000000000", "37527BE0052334B89F0CFCCAE87CFA20"},
    {"Square", Make<TCipher_Square>, "000102030405060708090A0B0C0D0E0F",
     "00000000000000000000000000000000", "FF596FA668BFC3014200AE01E2BBA0A0"},
    {"Square 2", Make<TCipher_Square>, "000102030405060708090A0B0C0D0E0F",
     "000102030405060708090A0B0C0D0E0F", "7C3491D94994E70F0EC2E7A5CCB5A14F"},
};

TEST(Ciphers, PrimitiveKnownAnswers) {
    for (const PrimitiveVector& V : kPrimitives) {
        std::unique_ptr<TCipher> Cipher = V.create();
        std::vector<uint8_t> Key = FromHex(V.key);
        Cipher->Init(Key.data(), static_cast<int32_t>(Key.size()), nullptr);
        // ECB has no chaining, so a one-block buffer shows the bare block function and the nil
        // vector passed to Init has no influence on the result.
        Cipher->Mode = cmECB;
        std::vector<uint8_t> Block = FromHex(V.plain);
        Cipher->EncipherBuffer(Block.data(), Block.data(), static_cast<int32_t>(Block.size()));
        EXPECT_EQ(ToHex(Block), Lower(V.cipher)) << V.name;
        // Deciphers the block just computed rather than V.cipher, so a wrong encipher step can
        // make this second check fail as well.
        Cipher->DecipherBuffer(Block.data(), Block.data(), static_cast<int32_t>(Block.size()));
        EXPECT_EQ(ToHex(Block), Lower(V.plain)) << V.name;
    }
}

// The validation sets shipped with Crypto++ (libcrypto++-utils): one line per
// case, key, plain and cipher text in hexadecimal. (Its triple-DES set mixes
// EDE2, EDE3 and DESX keys; the EDE3 case is among the vectors above.)
TEST(Ciphers, CryptoPPValidationSets) {
    struct Set {
        const char* file;
        std::unique_ptr<TCipher> (*create)();
        // Lines with another key length are skipped, because Init would cut or pad such a key and
        // the published answer would no longer apply.
        size_t keyBytes;  // 0: any length the class takes
    };
    const Set Sets[] = {{"rijndael.dat", Make<TCipher_Rijndael>, 0},
                        {"twofishv.dat", Make<TCipher_Twofish>, 0},
                        {"squareva.dat", Make<TCipher_Square>, 16},
                        {"descert.dat", Make<TCipher_1DES>, 8}};
    const std::string Folder = "/usr/share/crypto++/TestData/";
    // One file stands for the whole folder: if it is absent the test is skipped, but once it is
    // found, any other missing file is a failure.
    if (!std::ifstream(Folder + "rijndael.dat")) GTEST_SKIP() << "no Crypto++ TestData";
    for (const Set& set : Sets) {
        std::ifstream File(Folder + set.file);
        ASSERT_TRUE(File) << set.file;
        int Cases = 0;
        for (std::string Line; std::getline(File, Line);) {
            std::istringstream Fields(Line);
            std::string Key, Plain, Cipher;
            // Lines with fewer than three fields, such as blank ones, are not cases and are passed
            // over.
            if (!(Fields >> Key >> Plain >> Cipher)) continue;
            std::vector<uint8_t> KeyBytes = FromHex(Key);
            if (set.keyBytes != 0 && KeyBytes.size() != set.keyBytes) continue;
            std::unique_ptr<TCipher> C = set.create();
            C->Init(KeyBytes.data(), static_cast<int32_t>(KeyBytes.size()), nullptr);
            C->Mode = cmECB;
            std::vector<uint8_t> Block = FromHex(Plain);
            C->EncipherBuffer(Block.data(), Block.data(), static_cast<int32_t>(Block.size()));
            EXPECT_EQ(ToHex(Block), Lower(Cipher)) << set.file << ": " << Line;
            C->DecipherBuffer(Block.data(), Block.data(), static_cast<int32_t>(Block.size()));
            EXPECT_EQ(ToHex(Block), Lower(Plain)) << set.file << ": " << Line;
            ++Cases;
        }
        // Without this check a file whose lines were all skipped would pass with nothing tested.
        EXPECT_GT(Cases, 0) << set.file;
    }
}

// Rebuilds the wide block from three single DES ciphers, so the expected bytes come from a
// separate path and not from TCipher_3TDES itself.
TEST(Ciphers, TripleDesBlockIsThreeDesBlocksWithExchangedWords) {
    std::vector<uint8_t> Key = FromHex("0123456789abcdeffedcba987654321089abcdef01234567");
    TCipher_3TDES Wide;
    Wide.Init(Key.data(), 24, nullptr);
    Wide.Mode = cmECB;
    TCipher_1DES K[3];
    for (int I = 0; I < 3; ++I) {
        // K[0], K[1] and K[2] take key bytes 0-7, 8-15 and 16-23, the same split the wide cipher
        // makes of its 24 bytes.
        K[I].Init(Key.data() + 8 * I, 8, nullptr);
        K[I].Mode = cmECB;
    }
    std::vector<uint8_t> Block(24);
    // Byte 0 is 3, byte 1 is 14, and byte 23 is 256, which wraps to 0. All 24 values differ, so a
    // word moved to the wrong place changes the result.
    for (int I = 0; I < 24; ++I) Block[I] = static_cast<uint8_t>(I * 11 + 3);
    std::vector<uint8_t> Expected = Block;
    auto Exchange = [&] {
        // Swaps bytes 4-7 with bytes 8-11, the second word of the first DES block with the first
        // word of the second. Bytes 16-23 stay put, so the third block gets ordinary triple DES.
        for (int I = 0; I < 4; ++I) std::swap(Expected[4 + I], Expected[8 + I]);
    };
    for (int B = 0; B < 3; ++B) K[0].EncipherBuffer(&Expected[8 * B], &Expected[8 * B], 8);
    Exchange();
    // The middle pass deciphers, as in encrypt-decrypt-encrypt. Exchanging words both before and
    // after it is part of the format; leaving out either one changes the first two blocks.
    for (int B = 0; B < 3; ++B) K[1].DecipherBuffer(&Expected[8 * B], &Expected[8 * B], 8);
    Exchange();
    for (int B = 0; B < 3; ++B) K[2].EncipherBuffer(&Expected[8 * B], &Expected[8 * B], 8);

    std::vector<uint8_t> Actual = Block;
    Wide.EncipherBuffer(Actual.data(), Actual.data(), 24);
    EXPECT_EQ(ToHex(Actual), ToHex(Expected));
    Wide.DecipherBuffer(Actual.data(), Actual.data(), 24);
    EXPECT_EQ(ToHex(Actual), ToHex(Block));
}

TEST(Ciphers, RijndaelRoundsFollowKeyLength) {
    uint8_t Key[32] = {};
    TCipher_Rijndael Cipher;
    Cipher.Init(Key, 16, nullptr);
    EXPECT_EQ(Cipher.Rounds, 10);
    // A 20-byte key falls between two AES sizes: it is padded to 24 bytes and gets the 12 rounds
    // of that size.
    Cipher.Init(Key, 20, nullptr);
    EXPECT_EQ(Cipher.Rounds, 12);
    Cipher.Init(Key, 32, nullptr);
    EXPECT_EQ(Cipher.Rounds, 14);
    // The size also exceeds the 32-byte array, so Init has to cut it to KeySize before it reads
    // the key.
    Cipher.Init(Key, 99, nullptr);  // cut to the largest key, not refused
    EXPECT_EQ(Cipher.Rounds, 14);
}

// Pins the password digest, the starting vector and the output one after another, so the first
// failing line tells which stage has changed.
TEST(Ciphers, EngineVectorTypeZero) {
    std::unique_ptr<TCipher> Cipher = CreateEngineCipher(0, "secret");
    std::string Digest = HashDigest(THash_RipeMD128::Create, "secret", 6);
    EXPECT_EQ(ToHex(reinterpret_cast<const uint8_t*>(Digest.data()), 16),
              "9664cd2fff28a0db6bae5a0d0293fa7d");
    // Thirty-two digits "f" are 16 bytes of 0xFF, the vector this type starts from.
    EXPECT_EQ(ToHex(Cipher->Vector(), 16), std::string(32, 'f'));
    uint8_t Data[20] = {};
    // Twenty bytes are one 16-byte block and a 4-byte tail, so the expected text covers the
    // handling of the tail too.
    Cipher->EncipherBuffer(Data, Data, 20);
    EXPECT_EQ(ToHex(Data, 20), "43f285255877d00433a23ffd96882ccee8e089cd");

    uint8_t Page[20] = {};
    // The call by type number must give the same bytes as the cipher object made above.
    ASSERT_TRUE(EncipherWithCipherType(0, Page, 20, "secret"));
    EXPECT_EQ(ToHex(Page, 20), "43f285255877d00433a23ffd96882ccee8e089cd");
}

// A linear congruential generator with a fixed seed, so each run sees the same bytes. Unsigned
// arithmetic wraps by definition. The first state is 3554416254; shifted right by 16 it is 54236,
// whose low byte is 220. Size does not enter the sequence, so a shorter page is a prefix of a
// longer one.
std::vector<uint8_t> TestPage(size_t Size) {
    std::vector<uint8_t> Page(Size);
    uint32_t State = 12345;
    for (uint8_t& Byte : Page) {
        State = State * 1103515245u + 12345u;
        // Takes bits 16 to 23, because the lowest bits of such a generator repeat after very few
        // steps.
        Byte = static_cast<uint8_t>(State >> 16);
    }
    return Page;
}

TEST(Ciphers, EveryEngineTypeRoundTripsAPage) {
    // 4056 is 169 blocks of 24 bytes or 507 of 8, but 253 blocks of 16 and 8 bytes over, so the
    // 16-byte ciphers meet a tail here.
    const std::vector<uint8_t> Plain = TestPage(4056);
    for (uint8_t Type = 0; Type < EngineCipherTypeCount; ++Type) {
        SCOPED_TRACE(CipherTypeName(Type));
        std::vector<uint8_t> Cached = Plain;
        ASSERT_TRUE(EncipherWithCipherType(Type, Cached.data(), 4056, "Kennwort"));
        EXPECT_NE(Cached, Plain);

        // A fresh object keyed the same way gives the same bytes: the cached
        // cipher starts every buffer from the fresh chaining state.
        std::vector<uint8_t> Fresh = Plain;
        CreateEngineCipher(Type, "Kennwort")->EncipherBuffer(Fresh.data(), Fresh.data(), 4056);
        EXPECT_EQ(Fresh, Cached);
        std::vector<uint8_t> Again = Plain;
        // A second call with the same password must not continue from the chaining register the
        // first one left, or a page would depend on what was enciphered before it.
        ASSERT_TRUE(EncipherWithCipherType(Type, Again.data(), 4056, "Kennwort"));
        EXPECT_EQ(Again, Cached);

        ASSERT_TRUE(DecipherWithCipherType(Type, Cached.data(), 4056, "Kennwort"));
        EXPECT_EQ(Cached, Plain);
        std::vector<uint8_t> Wrong = Fresh;
        // Only the case of the first letter differs. The call still returns true: a wrong password
        // yields wrong bytes, not an error, so success says nothing about the password.
        ASSERT_TRUE(DecipherWithCipherType(Type, Wrong.data(), 4056, "kennwort"));
        EXPECT_NE(Wrong, Plain);
    }
    EXPECT_EQ(CipherTypeName(0), "Rijndael_128");
    EXPECT_EQ(CipherTypeName(7), "Square");
    // Type 8 is the first number past the table: its name is empty and the request to encipher is
    // refused.
    EXPECT_EQ(CipherTypeName(8), "");
    uint8_t Byte = 0;
    EXPECT_FALSE(EncipherWithCipherType(8, &Byte, 1, "x"));
}

TEST(Ciphers, TripleDesPageEndsInASixteenByteTail) {
    // 4096 = 170 blocks of 24 bytes + 16: the blocks do not depend on the tail.
    const std::vector<uint8_t> Plain = TestPage(4096);
    std::vector<uint8_t> Whole = Plain;
    ASSERT_TRUE(EncipherWithCipherType(3, Whole.data(), 4096, "pw"));
    std::vector<uint8_t> Blocks(Plain.begin(), Plain.begin() + 4080);
    ASSERT_TRUE(EncipherWithCipherType(3, Blocks.data(), 4080, "pw"));
    // The comparison ends with Blocks, at byte 4080, so the 16 tail bytes of Whole are left out of
    // it.
    EXPECT_TRUE(std::equal(Blocks.begin(), Blocks.end(), Whole.begin()));
}

TEST(Ciphers, ChainingModesRoundTripAndMacsLeaveData) {
    const std::vector<uint8_t> Plain = TestPage(100);  // six blocks and a 4-byte tail
    for (uint8_t mode = 0; mode <= cmCFBMAC; ++mode) {
        SCOPED_TRACE(static_cast<int>(mode));
        // Enciphering moves the chaining register, so deciphering needs an object of its own that
        // still has the starting state.
        std::unique_ptr<TCipher> Enc = CreateEngineCipher(5, "mode");
        std::unique_ptr<TCipher> Dec = CreateEngineCipher(5, "mode");
        Enc->Mode = Dec->Mode = mode;
        std::vector<uint8_t> Data = Plain;
        const size_t Length = mode == cmECB ? 96 : 100;  // ECB cannot restore a tail
        Enc->EncipherBuffer(Data.data(), Data.data(), static_cast<int32_t>(Length));
        // The MAC modes are the last values of the enumeration, so this comparison selects 5 to 7.
        // They leave their result in the feedback register and the data as it was.
        if (mode >= cmCTSMAC) {
            EXPECT_EQ(Data, Plain);
            Dec->DecipherBuffer(Plain.data(), Data.data(), static_cast<int32_t>(Length));
            // Both directions read the same plain bytes in a MAC mode and must end with the same
            // register. The next check makes sure that register is no longer just the vector.
            EXPECT_EQ(ToHex(Enc->Feedback(), 16), ToHex(Dec->Feedback(), 16));
            EXPECT_NE(ToHex(Enc->Feedback(), 16), ToHex(Enc->Vector(), 16));
        } else {
            EXPECT_NE(Data, Plain);
            Dec->DecipherBuffer(Data.data(), Data.data(), static_cast<int32_t>(Length));
            EXPECT_EQ(Data, Plain);
        }
    }
}

TEST(Ciphers, TwentyBytesThroughASixteenByteBlockCipher) {
    std::vector<uint8_t> Data = TestPage(20);
    const std::vector<uint8_t> Plain = Data;
    // Each temporary lives for one statement, so the second call starts from a freshly keyed state
    // and not from the register the first one left.
    CreateEngineCipher(1, "x")->EncipherBuffer(Data.data(), Data.data(), 20);
    CreateEngineCipher(1, "x")->DecipherBuffer(Data.data(), Data.data(), 20);
    EXPECT_EQ(Data, Plain);
}

TEST(Ciphers, UnkeyedCipherRefusesWork) {
    TCipher_Square Cipher;
    uint8_t Data[16] = {};
    // Caught by hand instead of with EXPECT_THROW, so that the error code and the text can be
    // checked too.
    try {
        Cipher.EncipherBuffer(Data, Data, 16);
        FAIL() << "no exception";
    } catch (const ECipherException& E) {
        EXPECT_EQ(E.ErrorCode, 3);
        EXPECT_STREQ(E.what(),
                     "TCipher_Square is not initialized call Init() or InitKey() before.");
    }
    // InitKey keys the cipher even from an empty password, whereas the constructor takes an empty
    // password to mean no key at all.
    Cipher.InitKey("", nullptr);  // the hash of no bytes is a key like any other
    Cipher.EncipherBuffer(Data, Data, 16);
    // Wiping drops the keyed block functions, so the object is back in the state in which it
    // refuses work.
    Cipher.WipeKeyMaterial();
    EXPECT_THROW(Cipher.DecipherBuffer(Data, Data, 16), ECipherException);
}

TEST(Ciphers, PasswordOutsideCodePageIsRefused) {
    // The euro sign becomes the single byte 0x80, as in Windows-1252. The literal is split after
    // \xDF because a hex escape takes in every hex digit that follows, and the letter "e" is one.
    EXPECT_EQ(CipherPasswordFromUtf16(u"Gr\u00FC\u00DFe \u20AC"),
              "Gr\xFC\xDF"
              "e \x80");
    try {
        CipherPasswordFromUtf16(u"ab\u4E2D");
        FAIL() << "no exception";
    } catch (const ECipherException& E) {
        EXPECT_EQ(E.ErrorCode, 5);
        // Positions count from 1: after "a" and "b" the refused character is the third.
        EXPECT_NE(std::string(E.what()).find("U+4E2D at position 3"), std::string::npos);
    }
    // This character lies beyond U+FFFF and takes two UTF-16 units, a surrogate pair, which must
    // be refused as well.
    EXPECT_THROW(CipherPasswordFromUtf16(u"\U0001F600"), ECipherException);
}

TEST(Ciphers, ProtectionChainRefusesCycles) {
    auto First = std::make_shared<TCipher_Rijndael>("a");
    auto Second = std::make_shared<TCipher_Twofish>("b");
    Second->SetChained(First);
    // Second already leads to First, so this link would close a loop, and linking First to itself
    // would be the shortest one. Both are refused, and First is left without a link.
    EXPECT_THROW(First->SetChained(Second), EProtection);
    EXPECT_THROW(First->SetChained(First), EProtection);
    EXPECT_EQ(First->GetChained(), nullptr);

    // A chain decodes in the reverse order of its encoding.
    std::string Data = "chained protections restore the input";
    const std::string Plain = Data;
    auto* Bytes = reinterpret_cast<uint8_t*>(Data.data());
    Second->TransformBuffer(Bytes, static_cast<int32_t>(Data.size()), paEncode);
    EXPECT_NE(Data, Plain);
    Second->TransformBuffer(Bytes, static_cast<int32_t>(Data.size()), paDecode);
    EXPECT_EQ(Data, Plain);
    Second->SetChained(nullptr);
}

// Every type in every mode, both directions, whole pages and pieces with
// tails, one call after another without a chain reset: the RIPEMD-128 of the
// outputs and of the feedback after each call. The expected digests were
// taken from the block-at-a-time implementation, so a faster path that
// changes a single byte of any mode shows here.
TEST(Ciphers, EveryModeKeepsItsBytes) {
    // Rows follow the type number and columns the mode value, so a new type or mode needs its
    // digests added at the matching place.
    const char* Expected[EngineCipherTypeCount][cmCFBMAC + 1] = {
        {"b7974ea46b98d187e0c6eb0267ec780e", "fa41e277bd2410343764cff97d25621c",
         "53b8a4071ae91184292bf6bd9fd3d5aa", "f6e79799f4e1be08007b379e27626a60",
         "46955233fef5913aadcd5ddad39dbf4a", "c35199b1712e1abd3a7988bcf173e21e",
         "fb05ffae8f1e3bb0f33482386a3df0df", "f69b358a720caf236fe9e99887f932ba"},
        {"9186869ebacf80fa2bec75345602a8dc", "835688b4ce97282342fe969122cd8479",
         "a3a011d857ae94312d76a08b72f6e60e", "6cf830a281ca4e8418ab886f5ab39150",
         "3007f154649e708695d4429e83045f5a", "1588498d77301b0acee6ffa7ea4337b2",
         "fca170167ac2a941a988e2604899d6ea", "31eaeb779fb77f6ec6ae3a7f29859742"},
        {"fe52a3dbf0912892f4ec711be01cdaae", "f52cd16042e5ea8672fa48f4466b5504",
         "0660e35951b0cb74d1874101dc29a2c0", "c1cb146cd068d0d402d29b50901fa4cb",
         "3a2f8818ae5d7345e68a9fdd8991c85f", "b76a88dfba458f4228117b7028a4dbc6",
         "367d3d3463332c900880b141de5c3717", "98333b9bc8526023cb862ed83df0245f"},
        {"b539f3e53fff7cbdd4da82ea5b4ac145", "19313ed83d0aaaa468a6c8246e9e8093",
         "c2c577f4f1741a3ae99ec3a360e559d3", "91940fb606bf654010bfe4b45aded5ac",
         "a620c8a8149eac5a1a1317fed10ae944", "0ec0bea9a0859f46819510971e6cc1ce",
         "43aa54b27a65d7ecd72d9a477c924263", "d9f3b91c8e06d7e166862ef8cb852e3e"},
        {"259567f7286f21c857de3cd2df4196d3", "9599617c83090dc166f0e636f6872ab3",
         "31f49487d232b09dff37e491660bf6c3", "82104aa1740185f07086ae8ff18f8c70",
         "6c59477e748490a0bb70d49a6ecd744a", "8a5621bbcfab29e89eb2e44f5449fd8e",
         "02410149b0c67caada3e2914e376a933", "2450f8d6db171b55197e96dd1ff1bbf0"},
        {"1fb8478b0f06b58158f0d8a3c7312b6d", "10e2390bfd609daed4e438f3f67098d9",
         "8409f49c3959648c2e3e456697f6919d", "06fc60b9bf67f7ca51c3c26f5256ffec",
         "b8c8a6d081f912253f6897af8fc70240", "785864a594eb7fc8441d286e87f43290",
         "e1363167f399aa1a570c1ffd87bbe1fb", "171ead69d815732ce0ff03e4b999294b"},
        {"4325a837ebfc9fed8ad5c8b804ef0ae1", "739be5ef6c683931f24d1c5c943768d8",
         "67e506efb12d7cca1fe6d4de7d604fd8", "b597320aa6c735d366aef10eb8aa1889",
         "55757b7e2c7a163bc7fa399603c1cb70", "a14673504139b1442ef003b6b16a8962",
         "77c6c88e514ad13c43d19db89922352f", "10c7cb3b6e42a3064e9afd7f6c087250"},
        {"1cc7cd5af34bf0b6b20fb5306f58665e", "e9d1377380a2edb3905cce7593bd622b",
         "6c6b79987717c40e933254d078738309", "8589822559730786d6446fd2f9b8942a",
         "279085c21dd8e37a7779233bf9613158", "08e86d5119668719961cb4f8dbd252c5",
         "a36cdac104c863b87bdc6c36eba270eb", "2d464fc3d9ad4a51508ead82afc65be6"},
    };
    const std::vector<uint8_t> Page = TestPage(4096 + 100 + 7);
    for (uint8_t Type = 0; Type < EngineCipherTypeCount; ++Type) {
        for (uint8_t mode = 0; mode <= cmCFBMAC; ++mode) {
            std::unique_ptr<TCipher> Cipher = CreateEngineCipher(Type, "modes");
            Cipher->Mode = mode;
            std::string Trace;
            // Both directions run on one object, and the second works on the same page bytes
            // rather than on the enciphered ones. Nothing is restored here; the digest pins the
            // bytes, and reordering the calls would change it.
            for (const bool Encipher : {true, false}) {
                // 4096 leaves a tail only for the 24-byte block, 100 leaves 4 bytes for blocks of
                // 8, 16 and 24, 7 is shorter than any of them, 0 is empty and 48 is whole for all
                // three. Coming last, 48 also shows the register left by the short calls.
                for (const int32_t Size : {4096, 100, 7, 0, 48}) {
                    std::vector<uint8_t> Data(Page.begin(), Page.begin() + Size);
                    if (Encipher)
                        Cipher->EncipherBuffer(Data.data(), Data.data(), Size);
                    else
                        Cipher->DecipherBuffer(Data.data(), Data.data(), Size);
                    Trace.append(Data.begin(), Data.end());
                    // MAC modes do not change the data, so without the register their digests
                    // would say nothing about the cipher.
                    Trace.append(reinterpret_cast<const char*>(Cipher->Feedback()),
                                 static_cast<size_t>(Cipher->BufSize()));
                }
            }
            // Source and destination apart: the source stays as it was.
            std::vector<uint8_t> Apart(4096);
            Cipher->DecipherBuffer(Page.data(), Apart.data(), 4096);
            Trace.append(Apart.begin(), Apart.end());
            const std::string Digest = HashDigest(THash_RipeMD128::Create, Trace.data(),
                                                  static_cast<int32_t>(Trace.size()));
            const std::string Actual =
                ToHex(reinterpret_cast<const uint8_t*>(Digest.data()), Digest.size());
            EXPECT_EQ(Actual, Expected[Type][mode])
                << CipherTypeName(Type) << " mode " << static_cast<int>(mode);
        }
    }
}

}  // namespace
