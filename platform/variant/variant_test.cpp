// TVariant: conversions between kinds and the error of a value that does not
// convert, and the number texts beside it.
#include "platform/variant/variant.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/variant/variant_error.h"

namespace {

// The first test compares the results of conversions that succeed. The second keeps failing
// conversions as lambdas in a table and runs them in a loop, so that one failed case does not hide
// the next, and compares the complete error text.
TEST(Variant, ConvertsBetweenKinds) {
    EXPECT_EQ(TVariant("12").AsInteger(), 12);
    // Blanks around the number are skipped and a comma is accepted as the decimal separator.
    EXPECT_EQ(TVariant(" 1,5 ").AsFloat(), 1.5);
    EXPECT_TRUE(TVariant("true").AsBoolean());
    EXPECT_EQ(TVariant(2.5).AsString(), "2.5");
    EXPECT_EQ(TVariant::DateTime(3.25).AsFloat(), 3.25);
    EXPECT_EQ(TVariant::DateTime(3.25).GetKind(), TVariant::vkDateTime);
    // An empty variant reads as 0 and raises nothing.
    EXPECT_EQ(TVariant().AsInteger(), 0);
    EXPECT_NE(TVariant::DateTime(1), TVariant(1.0));  // a date stays a date
}

TEST(Variant, AValueThatDoesNotConvertRaisesTheVariantError) {
    // Declared outside the table because one lambda captures it by reference.
    const std::vector<TVariant> Array{1, 2};
    const struct Case {
        std::function<void()> convert;
        const char* message;
    } Cases[] = {
        {[] { TVariant("zwei").AsInteger(); },
         "Could not convert variant value 'zwei' to type Integer"},
        {[] { TVariant("1.2.3").AsFloat(); },
         "Could not convert variant value '1.2.3' to type Double"},
        {[] { TVariant("vielleicht").AsBoolean(); },
         "Could not convert variant value 'vielleicht' to type Boolean"},
        {[] { TVariant(1e300).AsInteger(); },
         "Could not convert variant value '1e+300' to type Integer"},
        {[&] { TVariant(Array).AsString(); },
         "Could not convert variant value 'array' to type String"},
        {[] { TVariant(7).AsArray(); }, "Could not convert variant value '7' to type Array"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.message);
        try {
            C.convert();
            // Reached only when the conversion returned normally; without it such a case would
            // pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const EVariantError& E) {
            EXPECT_STREQ(E.what(), C.message);
        }
    }
}

}  // namespace
