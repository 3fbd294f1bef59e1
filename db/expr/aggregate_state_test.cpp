// Aggregates accumulating into states given to them (one per group, the
// rows of the groups mixed) against the same rows taken group after group
// in the node's own state: the same values and types, whichever way each
// row's argument is taken (lent from its place or read as a value).
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "db/expr/expr_node_aggregate.h"
#include "db/expr/testing/expr_test_util.h"
#include "db/foundation/values/data_types.h"

namespace {

// An argument whose value the test sets per row; Lends: it lends its bytes
// as a stored field does, else the aggregate reads the value.
class TRowArgument : public TVDBExprNodeConst {
public:
    bool Lends = false;
    bool PeekValue(const void*& Data, int32_t& Size, uint8_t& Type) override {
        if (!Lends) return false;
        Data = Value.IsNull() ? nullptr : Value.GetDataPointer();
        Size = Value.GetDataSize();
        Type = Value.GetDataType();
        return true;
    }
};

// One row: its group and its argument (none: Null); Double: a FLOAT value,
// else an INTEGER.
struct TRow {
    int Group;
    std::optional<double> Number;
    bool Double = false;
};

class AggregateStateTest : public ::testing::TestWithParam<bool> {
protected:
    static void SetArgument(TRowArgument& Argument, const TRow& Row) {
        if (!Row.Number) {
            Argument.Value.Clear(Row.Double ? btFloat : btInteger);
        } else if (Row.Double) {
            Argument.Value.Clear(0);
            Argument.Value.SetAsDouble(*Row.Number);
        } else {
            Argument.Value.Clear(0);
            Argument.Value.SetAsInteger(static_cast<int32_t>(*Row.Number));
        }
    }
    static std::unique_ptr<TVDBExprNodeAggregated> Node(uint8_t Kind, bool Distinct,
                                                        TRowArgument*& Argument) {
        if (Kind == opCountAll) {
            Argument = nullptr;
            return std::make_unique<TVDBExprNodeAggregated>(Kind, Distinct, nullptr);
        }
        auto Owned = std::make_unique<TRowArgument>();
        Argument = Owned.get();
        return std::make_unique<TVDBExprNodeAggregated>(Kind, Distinct, std::move(Owned));
    }
};

TEST_P(AggregateStateTest, StatesPerGroupGiveWhatGroupAfterGroupGives) {
    const bool Lends = GetParam();
    // Group 0 takes floating values (its sum runs in the value), group 1
    // whole numbers (its sum runs in 64 bits), group 2 only Nulls, group 3
    // repeats.
    const std::vector<TRow> Rows = {
        {0, 2.5, true}, {1, 7},  {2, std::nullopt}, {1, -3}, {3, 4}, {0, 1e16, true},
        {3, 4},         {1, 7},  {0, -1e16, true},  {3, 9}, {2, std::nullopt, true},
        {0, 1, true},   {1, 2147483647},
    };
    constexpr int KGroups = 4;
    struct TKind {
        uint8_t Kind;
        bool Distinct;
    };
    const TKind Kinds[] = {{opSum, false}, {opAvg, false}, {opMin, false}, {opMax, false},
                           {opCount, false}, {opCountAll, false}, {opSum, true}, {opCount, true}};
    for (const TKind& Kind : Kinds) {
        // Group after group in the node's own state.
        TRowArgument* Argument = nullptr;
        auto Sequential = Node(Kind.Kind, Kind.Distinct, Argument);
        if (Argument != nullptr) Argument->Lends = Lends;
        std::vector<std::string> Expected;
        for (int Group = 0; Group < KGroups; ++Group) {
            Sequential->ResetAggregate();
            for (const TRow& Row : Rows) {
                if (Row.Group != Group) continue;
                if (Argument != nullptr) SetArgument(*Argument, Row);
                Sequential->Accumulate();
            }
            Expected.push_back(DescribeValue(Sequential->GetDataValue()));
        }
        // The rows mixed, each into its group's state.
        auto Mixed = Node(Kind.Kind, Kind.Distinct, Argument);
        if (Argument != nullptr) Argument->Lends = Lends;
        Mixed->ResetAggregate();
        TVDBAggregateState States[KGroups];
        for (const TRow& Row : Rows) {
            Mixed->UseState(&States[Row.Group]);
            if (Argument != nullptr) SetArgument(*Argument, Row);
            Mixed->Accumulate();
        }
        // Read in an order other than the rows', one twice: a whole sum
        // read after a floating one is a LARGEINT all the same.
        for (const int Group : {3, 0, 1, 2, 1}) {
            Mixed->UseState(&States[Group]);
            EXPECT_EQ(DescribeValue(Mixed->GetDataValue()), Expected[static_cast<size_t>(Group)])
                << GetOperatorName(Kind.Kind) << (Kind.Distinct ? " DISTINCT" : "") << " group "
                << Group;
        }
        // Its own state took nothing.
        Mixed->UseState(nullptr);
        EXPECT_EQ(DescribeValue(Mixed->GetDataValue()),
                  Kind.Kind == opCount || Kind.Kind == opCountAll ? "INTEGER:0" : "NULL")
            << GetOperatorName(Kind.Kind);
    }
}

INSTANTIATE_TEST_SUITE_P(Arguments, AggregateStateTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& Info) {
                             return Info.param ? std::string("Lent") : std::string("Read");
                         });

}  // namespace
