// A comparison of a record's field with a constant reads the field's bytes
// in place where the two have one type, and AND and OR evaluate such
// comparisons without a call through the node protocol. This table holds
// them to what the general comparison of the two values answers: every
// field type against constants of its own and of other types, boundary
// values, Null on either side, every operator raw and non-raw, the field on
// either side, text with and without letter case, texts that fill the
// field up to its terminator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "db/expr/testing/expr_test_util.h"
#include "db/foundation/streams/endian.h"

namespace field_constant_compare {

using TSetter = std::function<void(TVDBVariant&)>;

struct TFieldKind {
    const char* Name;
    uint8_t AdvancedType;
    int32_t TextSize;  // a text field's bytes, its terminator's included; 0 for others
    std::vector<TSetter> Values;
};

TSetter Text(const std::string& S) {
    return [S](TVDBVariant& V) { V.SetAsString(S); };
}

const std::vector<TSetter> Texts = {Text(""),         Text("abc"),   Text("ABC"),     Text("abd"),
                                    Text("ab"),       Text("Zebra"), Text("zebra"),   Text("co-op"),
                                    Text("coop"),     Text("\xE9t\xE9"), Text("etc"),
                                    Text("K0000042"), Text("K0000041"), Text("k0000042")};

std::vector<TFieldKind> FieldKinds() {
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double Infinity = std::numeric_limits<double>::infinity();
    return {
        {"ShortInt", adtShortInt, 0,
         {[](TVDBVariant& V) { V.SetAsShortInt(-128); }, [](TVDBVariant& V) { V.SetAsShortInt(-1); },
          [](TVDBVariant& V) { V.SetAsShortInt(5); }, [](TVDBVariant& V) { V.SetAsShortInt(127); }}},
        {"SmallInt", adtSmallInt, 0,
         {[](TVDBVariant& V) { V.SetAsSmallInt(-32768); }, [](TVDBVariant& V) { V.SetAsSmallInt(0); },
          [](TVDBVariant& V) { V.SetAsSmallInt(5); },
          [](TVDBVariant& V) { V.SetAsSmallInt(32767); }}},
        {"Integer", adtInteger, 0,
         {[](TVDBVariant& V) { V.SetAsInteger(std::numeric_limits<int32_t>::min()); },
          [](TVDBVariant& V) { V.SetAsInteger(-1); }, [](TVDBVariant& V) { V.SetAsInteger(0); },
          [](TVDBVariant& V) { V.SetAsInteger(5); },
          [](TVDBVariant& V) { V.SetAsInteger(std::numeric_limits<int32_t>::max()); }}},
        {"LargeInt", adtLargeInt, 0,
         {[](TVDBVariant& V) { V.SetAsLargeInt(std::numeric_limits<int64_t>::min()); },
          [](TVDBVariant& V) { V.SetAsLargeInt(5); },
          [](TVDBVariant& V) { V.SetAsLargeInt(int64_t{1} << 40); },
          [](TVDBVariant& V) { V.SetAsLargeInt(std::numeric_limits<int64_t>::max()); }}},
        {"Byte", adtByte, 0,
         {[](TVDBVariant& V) { V.SetAsByte(0); }, [](TVDBVariant& V) { V.SetAsByte(5); },
          [](TVDBVariant& V) { V.SetAsByte(200); }, [](TVDBVariant& V) { V.SetAsByte(255); }}},
        {"Word", adtWord, 0,
         {[](TVDBVariant& V) { V.SetAsWord(0); }, [](TVDBVariant& V) { V.SetAsWord(5); },
          [](TVDBVariant& V) { V.SetAsWord(60000); }}},
        {"Cardinal", adtCardinal, 0,
         {[](TVDBVariant& V) { V.SetAsCardinal(0); }, [](TVDBVariant& V) { V.SetAsCardinal(5); },
          [](TVDBVariant& V) { V.SetAsCardinal(4000000000u); }}},
        {"Float", adtFloat, 0,
         {[](TVDBVariant& V) { V.SetAsDouble(-1e300); }, [](TVDBVariant& V) { V.SetAsDouble(-0.0); },
          [](TVDBVariant& V) { V.SetAsDouble(2.5); }, [](TVDBVariant& V) { V.SetAsDouble(5.0); },
          [NaN](TVDBVariant& V) { V.SetAsDouble(NaN); },
          [Infinity](TVDBVariant& V) { V.SetAsDouble(Infinity); }}},
        {"Date", adtDate, 0,
         {[](TVDBVariant& V) { V.SetAsDateInt(1); }, [](TVDBVariant& V) { V.SetAsDateInt(730000); },
          [](TVDBVariant& V) { V.SetAsDateInt(740000); }}},
        {"Time", adtTime, 0,
         {[](TVDBVariant& V) { V.SetAsTimeInt(0); }, [](TVDBVariant& V) { V.SetAsTimeInt(3600000); }}},
        {"Logical", adtLogical, 0,
         {[](TVDBVariant& V) { V.SetAsBoolean(false); }, [](TVDBVariant& V) { V.SetAsBoolean(true); }}},
        {"Currency", adtCurrency, 0,
         {[](TVDBVariant& V) { V.SetAsCurrency(5); }, [](TVDBVariant& V) { V.SetAsCurrency(-2.5); }}},
        // Eight characters and the terminator: "K0000042" fills the field.
        {"String", adtString, 9, Texts},
        {"Char", adtChar, 9, Texts},
    };
}

std::vector<TSetter> Constants() {
    return {
        [](TVDBVariant& V) { V.Clear(btInteger); },
        [](TVDBVariant& V) { V.Clear(btString); },
        [](TVDBVariant& V) { V.SetAsInteger(5); },
        [](TVDBVariant& V) { V.SetAsInteger(-1); },
        [](TVDBVariant& V) { V.SetAsInteger(200); },
        [](TVDBVariant& V) { V.SetAsLargeInt(int64_t{1} << 40); },
        [](TVDBVariant& V) { V.SetAsLargeInt(-(int64_t{1} << 40)); },
        [](TVDBVariant& V) { V.SetAsDouble(5.0); },
        [](TVDBVariant& V) { V.SetAsDouble(2.5); },
        [](TVDBVariant& V) { V.SetAsDouble(-0.0); },
        [](TVDBVariant& V) { V.SetAsShortInt(-128); },
        [](TVDBVariant& V) { V.SetAsByte(255); },
        [](TVDBVariant& V) { V.SetAsCardinal(4000000000u); },
        [](TVDBVariant& V) { V.SetAsDateInt(730000); },
        [](TVDBVariant& V) { V.SetAsTimeInt(3600000); },
        [](TVDBVariant& V) { V.SetAsBoolean(true); },
        [](TVDBVariant& V) { V.SetAsCurrency(5); },
        Text("abc"),
        Text("ABC"),
        Text(""),
        Text("K0000042"),
        Text("co-op"),
        Text("\xC9T\xC9"),
        [](TVDBVariant& V) { V.SetAsWideString(u"abc"); },
        [](TVDBVariant& V) { V.SetAsWideString(u"ABD"); },
    };
}

const uint8_t Operators[] = {opEqual, opNotEqual,       opGreater,
                             opLess,  opGreaterOrEqual, opLessOrEqual};

// "T", "F" or "E" (an exception) for one evaluation.
std::string Answer(const std::function<bool()>& Evaluate) {
    try {
        return Evaluate() ? "T" : "F";
    } catch (const std::exception&) {
        return "E";
    }
}

// The general path's answer: the two values compared as variants, the
// field's as the field node reads it.
std::string Expected(const TVDBVariant& FieldValue, const TVDBVariant& Constant, bool FieldLeft,
                     uint8_t Kind, bool Raw, bool CaseInsensitive) {
    return Answer([&] {
        TVDBCompareOptions Options;
        Options.RawResult = Raw;
        Options.CaseInsensitive = CaseInsensitive;
        const int Outcome = FieldLeft ? FieldValue.Compare(Constant, Options)
                                      : Constant.Compare(FieldValue, Options);
        bool Known = false;
        return OutcomeMatches(Kind, Outcome, Raw, Known);
    });
}

// The field's bytes: its text size, or the size of its type's values.
int32_t FieldSize(const TFieldKind& Kind) {
    if (Kind.TextSize > 0) return Kind.TextSize;
    TVDBVariant Value;
    Kind.Values.front()(Value);
    return Value.GetDataSize();
}

// The record: the null bits in byte 0, the field from byte 1; Null without
// a value.
std::vector<uint8_t> RecordOf(const TFieldKind& Kind, const TSetter* Set) {
    const int32_t Size = FieldSize(Kind);
    std::vector<uint8_t> Record(1 + static_cast<size_t>(Size), 0);
    if (!Set) {
        Record[0] = 1;
        return Record;
    }
    TVDBVariant Value;
    (*Set)(Value);
    if (Kind.TextSize > 0) {
        const std::string S = Value.GetAsString();
        std::memcpy(Record.data() + 1, S.data(), std::min(S.size(), static_cast<size_t>(Size - 1)));
    } else {
        EXPECT_EQ(Value.GetDataSize(), Size) << Kind.Name;
        std::memcpy(Record.data() + 1, Value.GetDataPointer(), static_cast<size_t>(Size));
    }
    return Record;
}

// AND over TRUE and the comparison, or OR over FALSE and it: either answers
// as the comparison, through the boolean node's own evaluation of its
// comparison children.
std::unique_ptr<TVDBExprNode> Around(std::unique_ptr<TVDBExprNode> Comparison, bool UseAnd) {
    auto Boolean = std::make_unique<TVDBExprNodeBoolean>(UseAnd ? opAnd : opOr);
    auto Neutral = std::make_unique<TVDBExprNodeConst>();
    Neutral->Value.SetAsBoolean(UseAnd);
    Boolean->AddChild(std::move(Neutral));
    Boolean->AddChild(std::move(Comparison));
    return Boolean;
}

TEST(FieldConstantCompare, AnswersAsTheGeneralComparisonForEveryTypePair) {
    int Checked = 0;
    for (const TFieldKind& Kind : FieldKinds()) {
        // Null first, then each value.
        std::vector<std::vector<uint8_t>> Records;
        Records.push_back(RecordOf(Kind, nullptr));
        for (const TSetter& Set : Kind.Values) Records.push_back(RecordOf(Kind, &Set));
        const int32_t Size = FieldSize(Kind);
        const std::vector<TSetter> ConstantSetters = Constants();
        for (size_t C = 0; C < ConstantSetters.size(); ++C) {
            for (const uint8_t Operator : Operators) {
                for (const bool Raw : {false, true}) {
                    for (const bool CaseInsensitive : {false, true}) {
                        for (const bool FieldLeft : {true, false}) {
                            auto Field = std::make_unique<TVDBExprNodeField>(nullptr, "", "F");
                            Field->BindToRecordField(0, 1, Kind.AdvancedType, Size);
                            TVDBExprNodeField* FieldNode = Field.get();
                            auto Constant = std::make_unique<TVDBExprNodeConst>();
                            ConstantSetters[C](Constant->Value);
                            TVDBExprNodeConst* ConstantNode = Constant.get();
                            auto Comparison = std::make_unique<TVDBExprNodeComparison>(
                                Operator, false, CaseInsensitive, Raw,
                                FieldLeft ? std::unique_ptr<TVDBExprNode>(std::move(Field))
                                          : std::unique_ptr<TVDBExprNode>(std::move(Constant)),
                                FieldLeft ? std::unique_ptr<TVDBExprNode>(std::move(Constant))
                                          : std::unique_ptr<TVDBExprNode>(std::move(Field)));
                            TVDBExprNodeComparison* ComparisonNode = Comparison.get();
                            TVDBSQLExpression Expression(
                                Around(std::move(Comparison), (C + FieldLeft) % 2 == 0));
                            try {
                                Expression.GetRoot()->Prepare();
                            } catch (const std::exception&) {
                            }
                            for (size_t R = 0; R < Records.size(); ++R) {
                                Expression.AssignRecordBuffer(Records[R].data(), 0);
                                TVDBVariant FieldValue;
                                FieldValue.Assign(FieldNode->GetDataValue(), true);
                                const std::string Want =
                                    Expected(FieldValue, ConstantNode->Value, FieldLeft, Operator,
                                             Raw, CaseInsensitive);
                                SCOPED_TRACE(std::string(Kind.Name) + " value " +
                                             std::to_string(R) + " constant " + std::to_string(C) +
                                             " " + GetOperatorName(Operator) + " raw " +
                                             std::to_string(Raw) + " case-insensitive " +
                                             std::to_string(CaseInsensitive) + " field left " +
                                             std::to_string(FieldLeft));
                                EXPECT_EQ(Answer([&] { return Expression.GetBooleanValue(); }),
                                          Want);
                                EXPECT_EQ(Answer([&] { return ComparisonNode->GetTruth() == 1; }),
                                          Want);
                                EXPECT_EQ(Answer([&] {
                                              return ComparisonNode->GetDataValue().GetAsBoolean();
                                          }),
                                          Want);
                                ++Checked;
                            }
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(Checked, 50000);
}

// A damaged record whose last field is a text filling its nine bytes with
// no terminator, the record a heap block ending where the field ends: every
// way of comparing it, the in-place shortcut and the general path with its
// conversions alike, reads the field's nine characters and nothing past them
// (AddressSanitizer watches).
TEST(FieldConstantCompare, ATextFillingItsFieldWithoutTerminatorIsReadNoFurther) {
    using TMakeCondition = std::function<std::unique_ptr<TVDBExprNode>(std::unique_ptr<TVDBExprNode>)>;
    const auto ConstantOf = [](const TSetter& Set) {
        auto Constant = std::make_unique<TVDBExprNodeConst>();
        Set(Constant->Value);
        return Constant;
    };
    const auto Comparing = [&](uint8_t Kind, TSetter Set, bool Partial = false) -> TMakeCondition {
        return [=](std::unique_ptr<TVDBExprNode> Field) {
            return std::make_unique<TVDBExprNodeComparison>(Kind, Partial, false, true,
                                                            std::move(Field), ConstantOf(Set));
        };
    };
    const auto Listing = [&](uint8_t Kind, std::vector<TSetter> Items) -> TMakeCondition {
        return [=](std::unique_ptr<TVDBExprNode> Field) {
            auto Node = std::make_unique<TVDBExprNodeBoolean>(Kind);
            Node->AddChild(std::move(Field));
            for (const TSetter& Item : Items) Node->AddChild(ConstantOf(Item));
            return Node;
        };
    };
    const auto Wide = [](std::u16string S) {
        return TSetter([S](TVDBVariant& V) { V.SetAsWideString(S); });
    };
    struct TCase {
        const char* Name;
        TMakeCondition Make;
        bool Holds;
    };
    const TCase Cases[] = {
        {"equal, in place", Comparing(opEqual, Text("K00000420")), true},
        {"greater, in place", Comparing(opGreater, Text("K0000042")), true},
        {"less, in place", Comparing(opLess, Text("K000004200")), true},
        {"equal to wide text, converted", Comparing(opEqual, Wide(u"K00000420")), true},
        {"less than wide text, converted", Comparing(opLess, Wide(u"K0000042")), false},
        {"partial", Comparing(opEqual, Text("K0000"), true), true},
        {"partial longer than the field", Comparing(opEqual, Text("K00000420X"), true), false},
        {"between", Listing(opBetween, {Text("K"), Text("K00000420")}), true},
        {"in", Listing(opIn, {Text("K0000042"), Text("K00000420")}), true},
        {"like", Listing(opLike, {Text("K%20")}), true},
    };
    constexpr int32_t FieldSize = 9;
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        auto Record = std::make_unique<uint8_t[]>(1 + FieldSize);
        Record[0] = 0;
        std::memcpy(Record.get() + 1, "K00000420", FieldSize);
        auto Field = std::make_unique<TVDBExprNodeField>(nullptr, "", "F");
        Field->BindToRecordField(0, 1, adtString, FieldSize);
        TVDBSQLExpression Expression(Around(Case.Make(std::move(Field)), true));
        Expression.AssignRecordBuffer(Record.get(), 0);
        EXPECT_EQ(Answer([&] { return Expression.GetBooleanValue(); }), Case.Holds ? "T" : "F");
    }
}

// What GetBooleanValue works out once for a tree (which operand is the
// field, its place and null bit, the operator's outcomes) must follow every
// change between two evaluations: a constant's value changed in place or to
// another type or to Null, a field bound to another place or type, the case
// rule, a cast inserted over the field, an operand replaced, Null records.
TEST(FieldConstantCompare, EvaluationFollowsEveryChangeBetweenRecords) {
    // F0 FLOAT 7.5 at 1, F1 INTEGER 3 at 9, F2 STRING(8) "abc" at 13, F3
    // FLOAT 2.0 at 22; the null bits in byte 0.
    std::vector<uint8_t> Record(30, 0);
    StoreDouble(Record.data() + 1, 7.5);
    StoreInt32(Record.data() + 9, 3);
    std::memcpy(Record.data() + 13, "abc", 4);
    StoreDouble(Record.data() + 22, 2.0);

    auto Field = std::make_unique<TVDBExprNodeField>(nullptr, "", "F");
    Field->BindToRecordField(0, 1, adtFloat, 8);
    TVDBExprNodeField* FieldNode = Field.get();
    auto Constant = std::make_unique<TVDBExprNodeConst>();
    Constant->Value.SetAsDouble(7.5);
    TVDBVariant& ConstantValue = Constant->Value;
    auto Comparison = std::make_unique<TVDBExprNodeComparison>(
        opNotEqual, false, false, false, std::move(Field), std::move(Constant));
    TVDBExprNodeComparison* ComparisonNode = Comparison.get();
    TVDBSQLExpression Expression(Around(std::move(Comparison), true));
    TVDBExprNode* Root = Expression.GetRoot();
    Expression.AssignRecordBuffer(Record.data(), 0);

    const auto Holds = [&](const char* Step, bool Want) {
        SCOPED_TRACE(Step);
        // Twice: the second evaluation is the one a cached answer would spoil.
        EXPECT_EQ(Expression.GetBooleanValue(), Want);
        EXPECT_EQ(Expression.GetBooleanValue(), Want);
    };
    Holds("7.5 <> 7.5", false);
    ConstantValue.SetAsDouble(7.0);
    Holds("constant changed in place", true);
    ConstantValue.SetAsDouble(7.5);
    Holds("constant changed back", false);
    ConstantValue.Clear(btInteger);
    ConstantValue.SetAsInteger(7);
    ASSERT_EQ(ConstantValue.GetDataType(), btInteger);
    Holds("constant of another type", true);
    ConstantValue.Clear(btFloat);
    Holds("Null constant (sorts first)", true);
    ConstantValue.SetAsDouble(7.5);
    ASSERT_EQ(ConstantValue.GetDataType(), btFloat);
    Record[0] = 1;
    Holds("Null field (sorts first)", true);
    Record[0] = 0;
    Holds("field present again", false);
    FieldNode->BindToRecordField(3, 22, adtFloat, 8);
    Holds("field bound to another FLOAT field", true);
    ConstantValue.SetAsDouble(2.0);
    Holds("the other field's value", false);
    Record[0] = 8;
    Holds("the other field's null bit", true);
    Record[0] = 0;
    FieldNode->BindToRecordField(1, 9, adtInteger, 4);
    ConstantValue.Clear(btInteger);
    ConstantValue.SetAsInteger(3);
    Holds("field bound to an INTEGER field", false);
    FieldNode->BindToRecordField(2, 13, adtString, 9);
    ConstantValue.Clear(btString);
    ConstantValue.SetAsString("ABC");
    Holds("field bound to a text field", true);
    ComparisonNode->CaseInsensitive = 1;
    Holds("letter case ignored", false);
    ComparisonNode->CaseInsensitive = 0;
    FieldNode->BindToRecordField(0, 1, adtFloat, 8);
    ConstantValue.Clear(btFloat);
    ConstantValue.SetAsDouble(7.5);
    Holds("back to the FLOAT field", false);
    WrapInCast(*ComparisonNode, FieldNode, btInteger);
    Holds("the field cast to INTEGER", true);

    // An operand replaced: the constant on the left, the field on the right.
    auto Other = std::make_unique<TVDBExprNodeField>(nullptr, "", "G");
    Other->BindToRecordField(3, 22, adtFloat, 8);
    auto Two = std::make_unique<TVDBExprNodeConst>();
    Two->Value.SetAsDouble(2.5);
    auto Replacement = std::make_unique<TVDBExprNodeComparison>(
        opGreater, false, false, true, std::move(Two), std::move(Other));
    std::unique_ptr<TVDBExprNode> Old = Root->ReplaceChild(ComparisonNode, std::move(Replacement));
    Old.reset();
    Expression.TreeChanged();
    Expression.AssignRecordBuffer(Record.data(), 0);
    Holds("2.5 > F3 after the operand was replaced", true);
}

// A comparison as the root, without AND or OR around it.
TEST(FieldConstantCompare, AComparisonAtTheRootAnswersAlone) {
    std::vector<uint8_t> Record(9, 0);
    StoreDouble(Record.data() + 1, 7.5);
    auto Field = std::make_unique<TVDBExprNodeField>(nullptr, "", "F");
    Field->BindToRecordField(0, 1, adtFloat, 8);
    auto Constant = std::make_unique<TVDBExprNodeConst>();
    Constant->Value.SetAsDouble(5);
    TVDBVariant& ConstantValue = Constant->Value;
    TVDBSQLExpression Expression(std::make_unique<TVDBExprNodeComparison>(
        opGreater, false, false, true, std::move(Field), std::move(Constant)));
    Expression.AssignRecordBuffer(Record.data(), 0);
    EXPECT_TRUE(Expression.GetBooleanValue());
    ConstantValue.SetAsDouble(8);
    EXPECT_FALSE(Expression.GetBooleanValue());
    Record[0] = 1;
    ConstantValue.SetAsDouble(-1e300);
    EXPECT_FALSE(Expression.GetBooleanValue());  // raw: a Null field holds for nothing
}

}  // namespace field_constant_compare
