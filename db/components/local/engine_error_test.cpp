/*
 * Checks the error of the record-level result codes from two sides: the exact message each kind of
 * code produces, and the place of the exception in the class hierarchy. The messages are read
 * through CheckEngineError, the way a caller meets them.
 */
#include "db/components/local/engine_error.h"

#include <gtest/gtest.h>

#include "db/foundation/errors/exception.h"

namespace {

std::string MessageOf(int32_t Code, const std::string& Text) {
    try {
        CheckEngineError(Code, Text);
    } catch (const EVDBEngineError& E) {
        return E.what();
    }
    return "<none>";
}

// The texts passed with 0, -12 and -99 must not show up in the result; only -8 keeps its own. For
// -99 the expected message ends in a space.
TEST(EngineErrorTest, MessagesCarryThePrefixTheCodeAndTheTextOfTheTable) {
    struct TCase {
        int32_t Code;
        std::string Text;
        std::string Expected;
    } Cases[] = {
        {0, "ignored", "<none>"},
        {-4, "",
         "Database Engine Error # -4 Error updating record - record was modified by other "
         "process"},
        {-8, "Constraint C_PK$ID violated",
         "Database Engine Error # -8 Constraint C_PK$ID violated"},
        {-12, "any text", "Database Engine Error # -12 Record is locked"},
        {-13, "", "Database Engine Error # -13 Table is locked"},
        {-11, "", "Database Engine Error # -11 Cannot cancel operation in temporary mode"},
        {-99, "dropped", "Database Engine Error # -99 "},
    };
    for (const TCase& C : Cases) EXPECT_EQ(MessageOf(C.Code, C.Text), C.Expected) << C.Code;
}

TEST(EngineErrorTest, IsADatabaseErrorOfTheFrameworkAndNotAnEngineException) {
    try {
        RaiseEngineError(-6, "");
    } catch (const EVDBException&) {
        FAIL() << "caught as an engine exception";
    } catch (const EDatabaseError& E) {
        const auto* Engine = dynamic_cast<const EVDBEngineError*>(&E);
        ASSERT_NE(Engine, nullptr);
        EXPECT_EQ(Engine->ErrorCode, -6);
        EXPECT_EQ(Engine->ErrorText, "Error updating record - record was deleted by other process");
    }
}

}  // namespace
