// The text formats of raw bytes, and the string transform of a protection.
#include "db/foundation/protection/string_formats.h"

#include <gtest/gtest.h>

#include "db/foundation/protection/ciphers.h"

namespace {

// Checks the text formats against exact strings, error messages and round trips. Most cases go
// through StrToFormat and FormatToStr, which find the shared format object by its id, so a wrong
// table or a wrong registration fails here as well. The last test reaches the same formats through
// a cipher, where encoded text must decode back to the plain input.
TEST(StringFormats, IdsNamesAndAlphabets) {
    struct Case {
        int32_t id;
        const char* name;
        size_t alphabet;
    };
    // The last column is the length of the whole string GetAlphabet returns, not the number of
    // digits: 48 for hexadecimal rather than 16.
    const Case Cases[] = {{fmtCOPY, "copy Input to Output", 0},
                          {fmtHEX, "Hexadecimal", 48},
                          {fmtHEXL, "Hexadecimal lowercase", 48},
                          {fmtMIME64, "MIME Base 64", 85},
                          {fmtUU, "UU Coding", 68},
                          {fmtXX, "XX Coding", 74}};
    for (const Case& C : Cases) {
        const TStringFormat* Format = StringFormat(C.id);
        ASSERT_NE(Format, nullptr) << C.id;
        EXPECT_EQ(Format->GetFormatId(), C.id);
        EXPECT_EQ(Format->GetFormatName(), C.name);
        EXPECT_EQ(Format->GetAlphabet().size(), C.alphabet) << C.name;
    }
    // An unregistered id gives nullptr from the lookup, but an exception from the conversions.
    EXPECT_EQ(StringFormat(17), nullptr);
    EXPECT_THROW(StrToFormat("x", 17), EStringFormat);
    try {
        FormatToStr("x", 99);
    } catch (const EStringFormat& E) {
        EXPECT_STREQ(E.what(), "String Format \"99\" not exists.");
    }
    EXPECT_EQ(StrToFormat("abc", fmtNONE), "");
    // A null pointer gives empty text even with a positive length.
    EXPECT_EQ(StrToFormat(nullptr, 5, fmtHEX), "");
    EXPECT_EQ(StrToFormat("ab\0cd", -1, fmtHEX), "6162");  // runs to the zero byte
}

TEST(StringFormats, Base64) {
    // Three bytes fill four 6-bit characters; two bytes need three and one "=", one byte needs two
    // and "==".
    EXPECT_EQ(StrToFormat("abc", fmtMIME64), "YWJj");
    EXPECT_EQ(StrToFormat("ab", fmtMIME64), "YWI=");
    EXPECT_EQ(StrToFormat("a", fmtMIME64), "YQ==");
    EXPECT_EQ(FormatToStr("YWJj", fmtMIME64), "abc");
    // With the white space dropped, YWJjYQ remains: YWJj is "abc" and YQ is "a".
    EXPECT_EQ(FormatToStr("YW\r\nJ j\tYQ", fmtMIME64), "abca");  // missing "=" supplied
    EXPECT_EQ(FormatToStr("YWI=", fmtMIME64), "ab");
    try {
        FormatToStr("YW#J", fmtMIME64);
        FAIL();
    } catch (const EStringFormat& E) {
        EXPECT_STREQ(E.what(), "Input is not an valid MIME Base 64 Format.");
    }
}

TEST(StringFormats, Hexadecimal) {
    EXPECT_EQ(StrToFormat("\x1f\xab", fmtHEX), "1FAB");
    EXPECT_EQ(StrToFormat("\x1f\xab", fmtHEXL), "1fab");
    for (int32_t Id : {fmtHEX, fmtHEXL}) {
        // Both prefixes and both letter cases decode under either id, since the lowercase format
        // inherits the decoder.
        EXPECT_EQ(FormatToStr("$1f", Id), "\x1f");
        EXPECT_EQ(FormatToStr("0x1F", Id), "\x1f");
        EXPECT_EQ(FormatToStr("1F AB", Id), "\x1f\xab");
        EXPECT_EQ(FormatToStr("1FA", Id), std::string("\x1f\xa0", 2));  // odd digit: high nibble
    }
    EXPECT_THROW(FormatToStr("1G", fmtHEX), EStringFormat);
}

TEST(StringFormats, UUAndXXRoundTrip) {
    std::string Data;
    // The values wrap at 256, so the data starts with a zero byte and includes bytes above 0x7F.
    for (int I = 0; I < 100; ++I) Data += static_cast<char>(I * 37);
    for (int32_t Id : {fmtUU, fmtXX}) {
        // 1 to 3 cover the partial and full three-byte groups; 44 to 46 straddle the 45 bytes of a
        // full classic UU line.
        for (size_t Length : {1u, 2u, 3u, 44u, 45u, 46u, 100u}) {
            std::string Text = StrToFormat(Data.substr(0, Length), Id);
            EXPECT_EQ(FormatToStr(Text, Id), Data.substr(0, Length)) << Id << " " << Length;
        }
    }
    // "Cat" is the classic example: count character '#' (3), then 0V%T.
    EXPECT_EQ(StrToFormat("Cat", fmtUU), "#0V%T");
    // "Cat" splits into the 6-bit values 16, 54, 5 and 52; adding 32 gives 0V%T. The trailing line
    // break is ignored.
    EXPECT_EQ(FormatToStr("#0V%T\r\n", fmtUU), "Cat");
    EXPECT_THROW(FormatToStr("#0V%", fmtUU), EStringFormat);  // a character short
}

TEST(StringFormats, ProtectionStringTransform) {
    TCipher_Rijndael Cipher("pw");
    std::string Text = Cipher.TransformString("some bytes", paEncode, fmtHEX);
    // Ten bytes give twenty digits, so the cipher must keep the length.
    EXPECT_EQ(Text.size(), 20u);
    EXPECT_EQ(Text.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(Cipher.TransformString(Text, paDecode, fmtHEX), "some bytes");
}

}  // namespace
