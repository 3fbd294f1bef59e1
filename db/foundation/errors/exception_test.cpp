// Message texts and codes of the engine exception.
#include "db/foundation/errors/exception.h"

#include <gtest/gtest.h>

#include "db/foundation/errors/error_codes.h"

// The precision in "%.5d" is a minimum digit count, so 7 becomes 00007 and 2011 becomes 02011,
// while 30004 stays as it is.
TEST(EVDBException, CreatePadsTheCodeWithZeros) {
    EXPECT_STREQ(EVDBException(30004, "Disk full").what(), "Disk full - Native error: 30004");
    EXPECT_STREQ(EVDBException::Create(7, "x").what(), "x - Native error: 00007");
    EXPECT_STREQ(EVDBException(2011, "y").what(), "y - Native error: 02011");
}

TEST(EVDBException, CreateFmtPadsTheCodeWithBlanks) {
    const auto E = EVDBException::CreateFmt(VDBError::FieldNameExpected, VDBMsg::FieldNameExpected,
                                            "ab", 3, 4);
    // Two blanks stand before 2156: one ends the separator, the other pads four digits to a width
    // of five.
    EXPECT_EQ(E.Message(),
              "Field name expected, but 'ab' found at line 3, column 4 - Native error:  2156");
    EXPECT_EQ(E.NativeError, 2156);
}

TEST(EVDBException, CreateFmtFallsBackWhenArgumentsDoNotFit) {
    const auto Missing = EVDBException::CreateFmt(10146, "Bytes Read = %d");
    EXPECT_EQ(Missing.Message(), "Bytes Read = %d Arguments are invalid! - Native error: 10146");
    // An integer given for %s counts as a misfit just as a missing argument does: the raw format
    // is kept and 12 appears nowhere.
    const auto WrongKind = EVDBException::CreateFmt(30050, "Unknown DataType: '%s'", 12);
    EXPECT_EQ(WrongKind.Message(),
              "Unknown DataType: '%s' Arguments are invalid! - Native error: 30050");
}

TEST(EVDBException, NativeErrorIsTheCodeGiven) {
    // Zero, a negative and a six-digit code show that padding touches only the text, never
    // NativeError.
    for (int32_t Code : {0, 7, 2156, 30004, -1, 123456}) {
        EXPECT_EQ(EVDBException(Code, "m").NativeError, Code);
        EXPECT_EQ(EVDBException::CreateFmt(Code, "%s", "m").NativeError, Code);
    }
}

TEST(EVDBException, CaughtAsStdException) {
    try {
        throw EVDBException::CreateFmt(30004, "Memory limit exceeded (Limit = %d bytes)", 1000);
    } catch (const std::exception& E) {
        EXPECT_STREQ(E.what(), "Memory limit exceeded (Limit = 1000 bytes) - Native error: 30004");
    }
}
