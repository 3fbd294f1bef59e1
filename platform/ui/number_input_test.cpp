// Line edits bound to number fields take only what the field holds: digits,
// a leading sign where the range has negatives, one decimal separator of
// the program's settings in a float; a value outside the range is refused
// once more digits cannot bring it back. A value that is still no number
// when the record is posted is refused naming the field by its caption.
#include "platform/ui/number_input.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <vector>

#include "platform/dataset/fields.h"
#include "platform/dataset/testing/test_support.h"
#include "platform/ui/field_bindings.h"
#include "platform/ui/testing/type_keys.h"

namespace {

struct TTypingCase {
    const char* Field;
    const char* Typed;
    const char* Taken;
};

// Fields: ID integer, Small smallint, Count word, Amount float, Share float
// 0..100, Name string 20.
const TTypingCase kTypingCases[] = {
    {"ID", "1978", "1978"},
    {"ID", "19a78", "1978"},
    {"ID", "abcd", ""},
    {"ID", "-12", "-12"},
    {"ID", "+7", "+7"},
    {"ID", "1-2", "12"},
    {"ID", "2,5", "25"},
    {"ID", " 12", "12"},
    {"ID", "2147483647", "2147483647"},
    {"ID", "21474836470", "2147483647"},
    {"ID", "-21474836489", "-2147483648"},
    {"Small", "32767", "32767"},
    {"Small", "327670", "32767"},
    {"Small", "99999", "9999"},
    {"Count", "-1", "1"},
    {"Count", "65536", "6553"},
    {"Amount", "2,75", "2,75"},
    {"Amount", "2.75", "275"},
    {"Amount", "2,7,5", "2,75"},
    {"Amount", "-0,5", "-0,5"},
    {"Amount", ",5", ",5"},
    {"Amount", "1e5", "15"},
    {"Amount", "12abc", "12"},
    {"Share", "100", "100"},
    {"Share", "100,5", "100,"},
    {"Share", "101", "10"},
    {"Share", "-1", "1"},
    {"Name", "19a78, ok", "19a78, ok"},
};

class NumberTyping : public ::testing::TestWithParam<TTypingCase> {
protected:
    void SetUp() override {
        ds.FieldDefs().Add("ID", ftInteger);
        ds.FieldDefs().Add("Small", ftSmallint);
        ds.FieldDefs().Add("Count", ftWord);
        ds.FieldDefs().Add("Amount", ftFloat);
        ds.FieldDefs().Add("Share", ftFloat);
        ds.FieldDefs().Add("Name", ftString, 20);
        ds.Open();
        static_cast<TFloatField*>(ds.FieldByName("Share"))->MaxValue = 100;
        ds.AppendRecord({});
        ds.First();
        source.SetDataSet(&ds);
    }
    TMemoryDataSet ds;
    TDataSource source;
};

TEST_P(NumberTyping, TakesOnlyWhatTheFieldHolds) {
    const TTypingCase& C = GetParam();
    QLineEdit Edit;
    TLineEditBinding Binding(&Edit, &source, C.Field);
    TypeKeys(&Edit, QString::fromLatin1(C.Typed));
    EXPECT_EQ(Edit.text(), QString::fromLatin1(C.Taken));
    // What the edit took, the field stores.
    if (ds.State() == dsEdit) {
        EXPECT_NO_THROW(ds.Post()) << C.Typed;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, NumberTyping, ::testing::ValuesIn(kTypingCases),
                         [](const auto& Info) { return "case" + std::to_string(Info.index); });

class NumberBinding : public NumberTyping {};

// What is on its way to a number may be typed; posting it is refused with
// the caption of the label beside the edit, and the record keeps its value.
TEST_F(NumberBinding, ATextThatIsNoNumberYetIsRefusedAtThePostByItsCaption) {
    const char* const KUnfinished[][2] = {{"ID", "-"}, {"Amount", ","}, {"Amount", "-,"},
                                          {"ID", "+"}};
    for (const auto& [Field, Typed] : KUnfinished) {
        QWidget Window;
        auto* Label = new QLabel(QStringLiteral("&Baujahr:"), &Window);
        auto* Edit = new QLineEdit(&Window);
        Label->setBuddy(Edit);
        TLineEditBinding Binding(Edit, &source, Field);
        TypeKeys(Edit, QString::fromLatin1(Typed));
        ASSERT_EQ(Edit->text(), QString::fromLatin1(Typed)) << Field;
        try {
            ds.Post();
            ADD_FAILURE() << Typed << " was posted";
        } catch (const EFieldValueError& Error) {
            EXPECT_EQ(Error.FieldCaption(), "Baujahr");
            EXPECT_EQ(Error.Value(), Typed);
        }
        ds.Cancel();
        EXPECT_TRUE(ds.FieldByName(Field)->IsNull()) << Field;
    }
}

TEST_F(NumberBinding, WithoutALabelTheFieldIsNamed) {
    QLineEdit Edit;
    TLineEditBinding Binding(&Edit, &source, "Amount");
    TypeKeys(&Edit, QStringLiteral("-"));
    try {
        ds.Post();
        ADD_FAILURE() << "posted";
    } catch (const EFieldValueError& Error) {
        EXPECT_EQ(Error.FieldCaption(), "Amount");
    }
    ds.Cancel();
}

// A field's own validator stays; the number validator follows the field
// when the edit is bound to another data set with another type.
TEST_F(NumberBinding, FollowsTheFieldAndKeepsAWindowsOwnValidator) {
    QLineEdit Own;
    auto* Mine = new QIntValidator(0, 9, &Own);
    Own.setValidator(Mine);
    TLineEditBinding OwnBinding(&Own, &source, "Amount");
    EXPECT_EQ(Own.validator(), Mine);

    QLineEdit Edit;
    TLineEditBinding Binding(&Edit, &source, "Amount");
    const QValidator* First = Edit.validator();
    ASSERT_NE(dynamic_cast<const TNumberValidator*>(First), nullptr);
    ds.Next();  // the same field: the same validator
    EXPECT_EQ(Edit.validator(), First);
    TMemoryDataSet Texts;
    Texts.FieldDefs().Add("Amount", ftString, 10);
    Texts.Open();
    Texts.AppendRecord({"a,b"});
    source.SetDataSet(nullptr);
    source.SetDataSet(&Texts);
    EXPECT_EQ(dynamic_cast<const TNumberValidator*>(Edit.validator()), nullptr);
    TypeKeys(&Edit, QStringLiteral("x"));
    EXPECT_EQ(Edit.text(), QStringLiteral("a,bx"));
    source.SetDataSet(nullptr);
}

}  // namespace
