// Truth tables: AND, OR and NOT over true, false and Null, and every
// comparison operator over every pairing of Null and present operands with
// raw and with non-raw comparison, each through the value protocol and
// through the truth answer a filter takes, with constants and with a field
// of a record.
#include <gtest/gtest.h>

#include <string>

#include "db/expr/testing/expr_test_util.h"
#include "db/foundation/streams/endian.h"

namespace {

const char* const Truths[] = {"TRUE", "FALSE", "NULL"};

// "T", "F" or "N" for a value; the truth answer must say the same.
std::string Letter(TVDBSQLExpression& Expression) {
    const TVDBVariant& Value = *Expression.GetValue(true);
    const std::string Result = Value.IsNull() ? "N" : Value.GetAsBoolean() ? "T" : "F";
    EXPECT_EQ(Expression.GetRoot()->GetTruth(), Result == "N" ? -1 : Result == "T" ? 1 : 0);
    return Result;
}

}  // namespace

TEST(TruthTables, AndOrNotOverThreeValues) {
    // Rows: left TRUE, FALSE, NULL; columns: right in the same order.
    const char* const And[] = {"TFN", "FFF", "NFN"};
    const char* const Or[] = {"TTT", "TFN", "TNN"};
    const char* const Not = "FTN";
    for (int L = 0; L < 3; ++L) {
        for (int R = 0; R < 3; ++R) {
            for (const auto& [Word, Table] : {std::pair{"AND", And}, std::pair{"OR", Or}}) {
                const std::string Text = std::string(Truths[L]) + " " + Word + " " + Truths[R];
                auto Expression = ParseCondition(Text);
                EXPECT_EQ(Letter(*Expression), std::string(1, Table[L][R])) << Text;
                // A filter takes Null as false.
                EXPECT_EQ(Expression->GetBooleanValue(), Table[L][R] == 'T') << Text;
            }
        }
        const std::string Text = std::string("NOT ") + Truths[L];
        auto Expression = ParseCondition(Text);
        EXPECT_EQ(Letter(*Expression), std::string(1, Not[L])) << Text;
    }
    // Three operands: false anywhere decides AND, true anywhere decides OR.
    EXPECT_EQ(Letter(*ParseCondition("NULL AND TRUE AND FALSE")), "F");
    EXPECT_EQ(Letter(*ParseCondition("NULL OR FALSE OR TRUE")), "T");
    EXPECT_EQ(Letter(*ParseCondition("NOT (NULL AND TRUE)")), "N");
}

namespace {

// The pairings: both Null, left Null, right Null, less, equal, greater.
struct TPairing {
    bool LeftNull, RightNull;
    int32_t Left, Right;
};
const TPairing Pairings[] = {{true, true, 0, 0},   {true, false, 0, 5},  {false, true, 5, 0},
                             {false, false, 3, 5}, {false, false, 5, 5}, {false, false, 7, 5}};
const uint8_t Operators[] = {opEqual, opNotEqual,       opGreater,
                             opLess,  opGreaterOrEqual, opLessOrEqual};
// Per operator, the answer for each pairing in order.
const char* const RawAnswers[] = {"FFFFTF", "FFFTFT", "FFFFFT", "FFFTFF", "FFFFTT", "FFFTTF"};
const char* const NonRawAnswers[] = {"TFFFTF", "FTTTFT", "FFTFFT", "FTFTFF", "TFTFTT", "TTFTTF"};

std::unique_ptr<TVDBExprNode> IntegerConstant(bool Null, int32_t Number) {
    auto Node = std::make_unique<TVDBExprNodeConst>();
    Node->Value.Clear(btInteger);
    if (!Null) Node->Value.SetAsInteger(Number);
    return Node;
}

}  // namespace

TEST(TruthTables, ComparisonsRawAndNonRaw) {
    for (int Raw = 0; Raw < 2; ++Raw) {
        for (int O = 0; O < 6; ++O) {
            for (int P = 0; P < 6; ++P) {
                const TPairing& Pair = Pairings[P];
                const bool Expected = (Raw ? RawAnswers : NonRawAnswers)[O][P] == 'T';
                SCOPED_TRACE(GetOperatorName(Operators[O]) + " raw " + std::to_string(Raw) +
                             " pairing " + std::to_string(P));
                // Two constants.
                TVDBSQLExpression Constants(std::make_unique<TVDBExprNodeComparison>(
                    Operators[O], false, false, Raw != 0, IntegerConstant(Pair.LeftNull, Pair.Left),
                    IntegerConstant(Pair.RightNull, Pair.Right)));
                EXPECT_EQ(Letter(Constants), Expected ? "T" : "F");

                // A field of a record against a constant, the field on either
                // side; the field's null bit makes it Null.
                for (const bool FieldLeft : {true, false}) {
                    uint8_t Record[5] = {};
                    const bool FieldNull = FieldLeft ? Pair.LeftNull : Pair.RightNull;
                    Record[0] = FieldNull ? 1 : 0;
                    StoreInt32(Record + 1, FieldLeft ? Pair.Left : Pair.Right);
                    auto Field = std::make_unique<TVDBExprNodeField>(nullptr, "", "F");
                    Field->BindToRecordField(0, 1, adtInteger, 4);
                    auto Constant = FieldLeft ? IntegerConstant(Pair.RightNull, Pair.Right)
                                              : IntegerConstant(Pair.LeftNull, Pair.Left);
                    TVDBSQLExpression WithField(std::make_unique<TVDBExprNodeComparison>(
                        Operators[O], false, false, Raw != 0,
                        FieldLeft ? std::move(Field) : std::move(Constant),
                        FieldLeft ? std::move(Constant) : std::move(Field)));
                    WithField.AssignRecordBuffer(Record, 0);
                    EXPECT_EQ(WithField.GetBooleanValue(), Expected) << "field left " << FieldLeft;
                    EXPECT_EQ(Letter(WithField), Expected ? "T" : "F")
                        << "field left " << FieldLeft;
                }
            }
        }
    }
}
