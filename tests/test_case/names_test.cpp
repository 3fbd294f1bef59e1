// The kinds of case whose full name GoogleTest makes at run time, for
// scripts/test-case's test (test_case_check.py): a typed case
// ("TypedNames/1.ZeroIsTheDefault"), a type-parameterised one
// ("Widths/ParameterisedTypeNames/0.MaxIsAboveZero") and a
// value-parameterised one with names from a generator
// ("Cases/ValueNames.AreAboveZero/case2").
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

template <typename T>
class TypedNames : public ::testing::Test {};
using TTypes = ::testing::Types<int8_t, int64_t>;
TYPED_TEST_SUITE(TypedNames, TTypes);

TYPED_TEST(TypedNames, ZeroIsTheDefault) { EXPECT_EQ(TypeParam{}, 0); }

template <typename T>
class ParameterisedTypeNames : public ::testing::Test {};
TYPED_TEST_SUITE_P(ParameterisedTypeNames);

TYPED_TEST_P(ParameterisedTypeNames, MaxIsAboveZero) {
    EXPECT_GT(std::numeric_limits<TypeParam>::max(), 0);
}
REGISTER_TYPED_TEST_SUITE_P(ParameterisedTypeNames, MaxIsAboveZero);
INSTANTIATE_TYPED_TEST_SUITE_P(Widths, ParameterisedTypeNames, TTypes);

class ValueNames : public ::testing::TestWithParam<int> {};

TEST_P(ValueNames, AreAboveZero) { EXPECT_GT(GetParam(), 0); }

INSTANTIATE_TEST_SUITE_P(Cases, ValueNames, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& Info) {
                             return "case" + std::to_string(Info.param);
                         });

}  // namespace
