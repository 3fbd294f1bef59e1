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

std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

std::string ToHex(const uint8_t* data, size_t size) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 15];
    }
    return text;
}

std::string ToHex(const std::vector<uint8_t>& bytes) {
    return ToHex(bytes.data(), bytes.size());
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

struct PrimitiveVector {
    const char* name;
    std::unique_ptr<TCipher> (*create)();
    const char* key;
    const char* plain;
    const char* cipher;
};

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
    for (const PrimitiveVector& v : kPrimitives) {
        std::unique_ptr<TCipher> cipher = v.create();
        std::vector<uint8_t> key = FromHex(v.key);
        cipher->Init(key.data(), static_cast<int32_t>(key.size()), nullptr);
        cipher->Mode = cmECB;
        std::vector<uint8_t> block = FromHex(v.plain);
        cipher->EncipherBuffer(block.data(), block.data(), static_cast<int32_t>(block.size()));
        EXPECT_EQ(ToHex(block), Lower(v.cipher)) << v.name;
        cipher->DecipherBuffer(block.data(), block.data(), static_cast<int32_t>(block.size()));
        EXPECT_EQ(ToHex(block), Lower(v.plain)) << v.name;
    }
}

// The validation sets shipped with Crypto++ (libcrypto++-utils): one line per
// case, key, plain and cipher text in hexadecimal. (Its triple-DES set mixes
// EDE2, EDE3 and DESX keys; the EDE3 case is among the vectors above.)
TEST(Ciphers, CryptoPPValidationSets) {
    struct Set {
        const char* file;
        std::unique_ptr<TCipher> (*create)();
        size_t keyBytes;  // 0: any length the class takes
    };
    const Set sets[] = {{"rijndael.dat", Make<TCipher_Rijndael>, 0},
                        {"twofishv.dat", Make<TCipher_Twofish>, 0},
                        {"squareva.dat", Make<TCipher_Square>, 16},
                        {"descert.dat", Make<TCipher_1DES>, 8}};
    const std::string folder = "/usr/share/crypto++/TestData/";
    if (!std::ifstream(folder + "rijndael.dat")) GTEST_SKIP() << "no Crypto++ TestData";
    for (const Set& set : sets) {
        std::ifstream file(folder + set.file);
        ASSERT_TRUE(file) << set.file;
        int cases = 0;
        for (std::string line; std::getline(file, line);) {
            std::istringstream fields(line);
            std::string key, plain, cipher;
            if (!(fields >> key >> plain >> cipher)) continue;
            std::vector<uint8_t> keyBytes = FromHex(key);
            if (set.keyBytes != 0 && keyBytes.size() != set.keyBytes) continue;
            std::unique_ptr<TCipher> c = set.create();
            c->Init(keyBytes.data(), static_cast<int32_t>(keyBytes.size()), nullptr);
            c->Mode = cmECB;
            std::vector<uint8_t> block = FromHex(plain);
            c->EncipherBuffer(block.data(), block.data(), static_cast<int32_t>(block.size()));
            EXPECT_EQ(ToHex(block), Lower(cipher)) << set.file << ": " << line;
            c->DecipherBuffer(block.data(), block.data(), static_cast<int32_t>(block.size()));
            EXPECT_EQ(ToHex(block), Lower(plain)) << set.file << ": " << line;
            ++cases;
        }
        EXPECT_GT(cases, 0) << set.file;
    }
}

TEST(Ciphers, TripleDesBlockIsThreeDesBlocksWithExchangedWords) {
    std::vector<uint8_t> key = FromHex("0123456789abcdeffedcba987654321089abcdef01234567");
    TCipher_3TDES wide;
    wide.Init(key.data(), 24, nullptr);
    wide.Mode = cmECB;
    TCipher_1DES k[3];
    for (int i = 0; i < 3; ++i) {
        k[i].Init(key.data() + 8 * i, 8, nullptr);
        k[i].Mode = cmECB;
    }
    std::vector<uint8_t> block(24);
    for (int i = 0; i < 24; ++i) block[i] = static_cast<uint8_t>(i * 11 + 3);
    std::vector<uint8_t> expected = block;
    auto exchange = [&] {
        for (int i = 0; i < 4; ++i) std::swap(expected[4 + i], expected[8 + i]);
    };
    for (int b = 0; b < 3; ++b) k[0].EncipherBuffer(&expected[8 * b], &expected[8 * b], 8);
    exchange();
    for (int b = 0; b < 3; ++b) k[1].DecipherBuffer(&expected[8 * b], &expected[8 * b], 8);
    exchange();
    for (int b = 0; b < 3; ++b) k[2].EncipherBuffer(&expected[8 * b], &expected[8 * b], 8);

    std::vector<uint8_t> actual = block;
    wide.EncipherBuffer(actual.data(), actual.data(), 24);
    EXPECT_EQ(ToHex(actual), ToHex(expected));
    wide.DecipherBuffer(actual.data(), actual.data(), 24);
    EXPECT_EQ(ToHex(actual), ToHex(block));
}

TEST(Ciphers, RijndaelRoundsFollowKeyLength) {
    uint8_t key[32] = {};
    TCipher_Rijndael cipher;
    cipher.Init(key, 16, nullptr);
    EXPECT_EQ(cipher.Rounds, 10);
    cipher.Init(key, 20, nullptr);
    EXPECT_EQ(cipher.Rounds, 12);
    cipher.Init(key, 32, nullptr);
    EXPECT_EQ(cipher.Rounds, 14);
    cipher.Init(key, 99, nullptr);  // cut to the largest key, not refused
    EXPECT_EQ(cipher.Rounds, 14);
}

TEST(Ciphers, EngineVectorTypeZero) {
    std::unique_ptr<TCipher> cipher = CreateEngineCipher(0, "secret");
    std::string digest = HashDigest(THash_RipeMD128::Create, "secret", 6);
    EXPECT_EQ(ToHex(reinterpret_cast<const uint8_t*>(digest.data()), 16),
              "9664cd2fff28a0db6bae5a0d0293fa7d");
    EXPECT_EQ(ToHex(cipher->Vector(), 16), std::string(32, 'f'));
    uint8_t data[20] = {};
    cipher->EncipherBuffer(data, data, 20);
    EXPECT_EQ(ToHex(data, 20), "43f285255877d00433a23ffd96882ccee8e089cd");

    uint8_t page[20] = {};
    ASSERT_TRUE(EncipherWithCipherType(0, page, 20, "secret"));
    EXPECT_EQ(ToHex(page, 20), "43f285255877d00433a23ffd96882ccee8e089cd");
}

std::vector<uint8_t> TestPage(size_t size) {
    std::vector<uint8_t> page(size);
    uint32_t state = 12345;
    for (uint8_t& byte : page) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(state >> 16);
    }
    return page;
}

TEST(Ciphers, EveryEngineTypeRoundTripsAPage) {
    const std::vector<uint8_t> plain = TestPage(4056);
    for (uint8_t type = 0; type < EngineCipherTypeCount; ++type) {
        SCOPED_TRACE(CipherTypeName(type));
        std::vector<uint8_t> cached = plain;
        ASSERT_TRUE(EncipherWithCipherType(type, cached.data(), 4056, "Kennwort"));
        EXPECT_NE(cached, plain);

        // A fresh object keyed the same way gives the same bytes: the cached
        // cipher starts every buffer from the fresh chaining state.
        std::vector<uint8_t> fresh = plain;
        CreateEngineCipher(type, "Kennwort")->EncipherBuffer(fresh.data(), fresh.data(), 4056);
        EXPECT_EQ(fresh, cached);
        std::vector<uint8_t> again = plain;
        ASSERT_TRUE(EncipherWithCipherType(type, again.data(), 4056, "Kennwort"));
        EXPECT_EQ(again, cached);

        ASSERT_TRUE(DecipherWithCipherType(type, cached.data(), 4056, "Kennwort"));
        EXPECT_EQ(cached, plain);
        std::vector<uint8_t> wrong = fresh;
        ASSERT_TRUE(DecipherWithCipherType(type, wrong.data(), 4056, "kennwort"));
        EXPECT_NE(wrong, plain);
    }
    EXPECT_EQ(CipherTypeName(0), "Rijndael_128");
    EXPECT_EQ(CipherTypeName(7), "Square");
    EXPECT_EQ(CipherTypeName(8), "");
    uint8_t byte = 0;
    EXPECT_FALSE(EncipherWithCipherType(8, &byte, 1, "x"));
}

TEST(Ciphers, TripleDesPageEndsInASixteenByteTail) {
    // 4096 = 170 blocks of 24 bytes + 16: the blocks do not depend on the tail.
    const std::vector<uint8_t> plain = TestPage(4096);
    std::vector<uint8_t> whole = plain;
    ASSERT_TRUE(EncipherWithCipherType(3, whole.data(), 4096, "pw"));
    std::vector<uint8_t> blocks(plain.begin(), plain.begin() + 4080);
    ASSERT_TRUE(EncipherWithCipherType(3, blocks.data(), 4080, "pw"));
    EXPECT_TRUE(std::equal(blocks.begin(), blocks.end(), whole.begin()));
}

TEST(Ciphers, ChainingModesRoundTripAndMacsLeaveData) {
    const std::vector<uint8_t> plain = TestPage(100);  // six blocks and a 4-byte tail
    for (uint8_t mode = 0; mode <= cmCFBMAC; ++mode) {
        SCOPED_TRACE(static_cast<int>(mode));
        std::unique_ptr<TCipher> enc = CreateEngineCipher(5, "mode");
        std::unique_ptr<TCipher> dec = CreateEngineCipher(5, "mode");
        enc->Mode = dec->Mode = mode;
        std::vector<uint8_t> data = plain;
        const size_t length = mode == cmECB ? 96 : 100;  // ECB cannot restore a tail
        enc->EncipherBuffer(data.data(), data.data(), static_cast<int32_t>(length));
        if (mode >= cmCTSMAC) {
            EXPECT_EQ(data, plain);
            dec->DecipherBuffer(plain.data(), data.data(), static_cast<int32_t>(length));
            EXPECT_EQ(ToHex(enc->Feedback(), 16), ToHex(dec->Feedback(), 16));
            EXPECT_NE(ToHex(enc->Feedback(), 16), ToHex(enc->Vector(), 16));
        } else {
            EXPECT_NE(data, plain);
            dec->DecipherBuffer(data.data(), data.data(), static_cast<int32_t>(length));
            EXPECT_EQ(data, plain);
        }
    }
}

TEST(Ciphers, TwentyBytesThroughASixteenByteBlockCipher) {
    std::vector<uint8_t> data = TestPage(20);
    const std::vector<uint8_t> plain = data;
    CreateEngineCipher(1, "x")->EncipherBuffer(data.data(), data.data(), 20);
    CreateEngineCipher(1, "x")->DecipherBuffer(data.data(), data.data(), 20);
    EXPECT_EQ(data, plain);
}

TEST(Ciphers, UnkeyedCipherRefusesWork) {
    TCipher_Square cipher;
    uint8_t data[16] = {};
    try {
        cipher.EncipherBuffer(data, data, 16);
        FAIL() << "no exception";
    } catch (const ECipherException& e) {
        EXPECT_EQ(e.ErrorCode, 3);
        EXPECT_STREQ(e.what(),
                     "TCipher_Square is not initialized call Init() or InitKey() before.");
    }
    cipher.InitKey("", nullptr);  // the hash of no bytes is a key like any other
    cipher.EncipherBuffer(data, data, 16);
    cipher.WipeKeyMaterial();
    EXPECT_THROW(cipher.DecipherBuffer(data, data, 16), ECipherException);
}

TEST(Ciphers, PasswordOutsideCodePageIsRefused) {
    EXPECT_EQ(CipherPasswordFromUtf16(u"Gr\u00FC\u00DFe \u20AC"),
              "Gr\xFC\xDF"
              "e \x80");
    try {
        CipherPasswordFromUtf16(u"ab\u4E2D");
        FAIL() << "no exception";
    } catch (const ECipherException& e) {
        EXPECT_EQ(e.ErrorCode, 5);
        EXPECT_NE(std::string(e.what()).find("U+4E2D at position 3"), std::string::npos);
    }
    EXPECT_THROW(CipherPasswordFromUtf16(u"\U0001F600"), ECipherException);
}

TEST(Ciphers, ProtectionChainRefusesCycles) {
    auto first = std::make_shared<TCipher_Rijndael>("a");
    auto second = std::make_shared<TCipher_Twofish>("b");
    second->SetChained(first);
    EXPECT_THROW(first->SetChained(second), EProtection);
    EXPECT_THROW(first->SetChained(first), EProtection);
    EXPECT_EQ(first->GetChained(), nullptr);

    // A chain decodes in the reverse order of its encoding.
    std::string data = "chained protections restore the input";
    const std::string plain = data;
    auto* bytes = reinterpret_cast<uint8_t*>(data.data());
    second->TransformBuffer(bytes, static_cast<int32_t>(data.size()), paEncode);
    EXPECT_NE(data, plain);
    second->TransformBuffer(bytes, static_cast<int32_t>(data.size()), paDecode);
    EXPECT_EQ(data, plain);
    second->SetChained(nullptr);
}

// Every type in every mode, both directions, whole pages and pieces with
// tails, one call after another without a chain reset: the RIPEMD-128 of the
// outputs and of the feedback after each call. The expected digests were
// taken from the block-at-a-time implementation, so a faster path that
// changes a single byte of any mode shows here.
TEST(Ciphers, EveryModeKeepsItsBytes) {
    const char* expected[EngineCipherTypeCount][cmCFBMAC + 1] = {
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
    const std::vector<uint8_t> page = TestPage(4096 + 100 + 7);
    for (uint8_t type = 0; type < EngineCipherTypeCount; ++type) {
        for (uint8_t mode = 0; mode <= cmCFBMAC; ++mode) {
            std::unique_ptr<TCipher> cipher = CreateEngineCipher(type, "modes");
            cipher->Mode = mode;
            std::string trace;
            for (const bool encipher : {true, false}) {
                for (const int32_t size : {4096, 100, 7, 0, 48}) {
                    std::vector<uint8_t> data(page.begin(), page.begin() + size);
                    if (encipher)
                        cipher->EncipherBuffer(data.data(), data.data(), size);
                    else
                        cipher->DecipherBuffer(data.data(), data.data(), size);
                    trace.append(data.begin(), data.end());
                    trace.append(reinterpret_cast<const char*>(cipher->Feedback()),
                                 static_cast<size_t>(cipher->BufSize()));
                }
            }
            // Source and destination apart: the source stays as it was.
            std::vector<uint8_t> apart(4096);
            cipher->DecipherBuffer(page.data(), apart.data(), 4096);
            trace.append(apart.begin(), apart.end());
            const std::string digest = HashDigest(THash_RipeMD128::Create, trace.data(),
                                                  static_cast<int32_t>(trace.size()));
            const std::string actual =
                ToHex(reinterpret_cast<const uint8_t*>(digest.data()), digest.size());
            EXPECT_EQ(actual, expected[type][mode])
                << CipherTypeName(type) << " mode " << static_cast<int>(mode);
        }
    }
}

}  // namespace
