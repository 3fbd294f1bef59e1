#include "db/components/local/quick_cast.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace {

struct TBase {
    virtual ~TBase() = default;
};
struct TExact : TBase {};
struct TDerived : TExact {};
struct TOther : TBase {};

// The exact class, a class derived from it, an unrelated class and nil: each
// answered as dynamic_cast answers it, in both forms.
TEST(QuickCast, AnswersAsDynamicCast) {
    TExact Exact;
    TDerived Derived;
    TOther Other;
    for (TBase* Object : {static_cast<TBase*>(&Exact), static_cast<TBase*>(&Derived),
                          static_cast<TBase*>(&Other), static_cast<TBase*>(nullptr)}) {
        EXPECT_EQ(QuickCast<TExact>(Object), dynamic_cast<TExact*>(Object));
        const TBase* Const = Object;
        EXPECT_EQ(QuickCast<const TExact>(Const), dynamic_cast<const TExact*>(Const));
        if (Object == nullptr) continue;
        if (dynamic_cast<TExact*>(Object) != nullptr) {
            EXPECT_EQ(&QuickCastRef<TExact>(*Object), dynamic_cast<TExact*>(Object));
        } else {
            EXPECT_THROW(QuickCastRef<TExact>(*Object), std::bad_cast);
        }
    }
}

}  // namespace
