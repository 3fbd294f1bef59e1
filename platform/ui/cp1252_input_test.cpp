// Text widgets bound to stored texts take only what CP1252 holds: a
// character the code page lacks is refused where the user types or pastes
// it, in every kind of text widget a field is bound to and in a grid's
// cells, and never reaches the field as "?".
#include "platform/ui/cp1252_input.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <memory>

#include "platform/dataset/testing/test_support.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/field_bindings.h"
#include "platform/ui/testing/type_keys.h"

namespace {

// "ş" (U+015F), "ł" (U+0142) and a letter beyond the BMP have no CP1252
// byte; "ü", "€" and "Œ" have one.
const QString kTyped = QString::fromUtf8("G\xC3\xBCzel, Ay\xC5\x9F" "e \xE2\x82\xAC \xC5\x81\xC3\xB3" "d\xC5\xBA \xF0\x9F\x98\x80 \xC5\x92");
const QString kTaken = QString::fromUtf8("G\xC3\xBCzel, Aye \xE2\x82\xAC \xC3\xB3" "d  \xC5\x92");
const std::string kStored = "G\xFCzel, Aye \x80 \xF3" "d  \x8C";

class Cp1252InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ds.FieldDefs().Add("ID", ftInteger, 0, true);
        ds.FieldDefs().Add("Name", ftString, 40);
        ds.FieldDefs().Add("Notes", ftMemo);
        ds.Open();
        ds.AppendRecord({1, "Anna"});
        ds.First();
        source.SetDataSet(&ds);
    }
    TMemoryDataSet ds;
    TDataSource source;
};

}  // namespace

TEST(Cp1252Fit, TellsWhatTheCodePageHolds) {
    EXPECT_TRUE(FitsCp1252(u""));
    EXPECT_TRUE(FitsCp1252(QString::fromUtf8("M\xC3\xBCller \xE2\x82\xAC \xC5\x92 \xC2\xA0 \t")));
    EXPECT_FALSE(FitsCp1252(QString::fromUtf8("Ay\xC5\x9F" "e")));
    EXPECT_FALSE(FitsCp1252(QString::fromUtf8("\xF0\x9F\x98\x80")));
    EXPECT_FALSE(FitsCp1252(QString(QChar(0xD800))));  // a broken surrogate
}

TEST_F(Cp1252InputTest, EveryBoundTextWidgetRefusesWhatTheFieldCannotHold) {
    enum TKind { LineEdit, EditableCombo, Memo };
    for (TKind Kind : {LineEdit, EditableCombo, Memo}) {
        SCOPED_TRACE(Kind);
        const char* Field = Kind == Memo ? "Notes" : "Name";
        ds.Edit();
        ds.FieldByName(Field)->SetAsString("");
        ds.Post();
        QLineEdit Line;
        QComboBox Combo;
        Combo.setEditable(true);
        QPlainTextEdit Text;
        std::unique_ptr<TFieldBinding> Binding;
        if (Kind == LineEdit) Binding = std::make_unique<TLineEditBinding>(&Line, &source, Field);
        if (Kind == EditableCombo)
            Binding = std::make_unique<TComboBoxBinding>(&Combo, &source, Field);
        if (Kind == Memo) Binding = std::make_unique<TMemoBinding>(&Text, &source, Field);
        QLineEdit* Typed = Kind == EditableCombo ? Combo.lineEdit() : &Line;
        auto Shown = [&] { return Kind == Memo ? Text.toPlainText() : Typed->text(); };

        TypeKeys(Kind == Memo ? static_cast<QWidget*>(&Text) : Typed, kTyped);
        EXPECT_EQ(Shown(), kTaken);
        // A paste that holds "ş": a line edit takes none of it, a memo all
        // but that character.
        const QString Pasted = QString::fromUtf8(" Ay\xC5\x9F" "e");
        if (Kind == Memo) Text.insertPlainText(Pasted);
        else Typed->insert(Pasted);
        EXPECT_EQ(Shown(), Kind == Memo ? kTaken + QStringLiteral(" Aye") : kTaken);
        ds.Post();
        EXPECT_EQ(ds.FieldByName(Field)->AsString(), Kind == Memo ? kStored + " Aye" : kStored);
    }
}

TEST_F(Cp1252InputTest, AMemoUndoTakesBackAPasteWithTheCharactersItDropped) {
    QPlainTextEdit Memo;
    TMemoBinding Binding(&Memo, &source, "Notes");
    Memo.insertPlainText(QStringLiteral("Anna"));
    Memo.insertPlainText(QString::fromUtf8("\nAy\xC5\x9F" "e"));
    EXPECT_EQ(Memo.toPlainText(), QStringLiteral("Anna\nAye"));
    Memo.undo();
    EXPECT_EQ(Memo.toPlainText(), QStringLiteral("Anna"));
}

TEST_F(Cp1252InputTest, AGridCellTakesOnlyWhatTheFieldCanHold) {
    TDBGrid Grid;
    Grid.SetDataSource(&source);
    Grid.Model().ReadOnly = false;
    const QModelIndex Name = Grid.Model().index(0, 1);
    std::unique_ptr<QWidget> Editor(
        Grid.itemDelegate()->createEditor(Grid.viewport(), QStyleOptionViewItem(), Name));
    auto* Edit = qobject_cast<QLineEdit*>(Editor.get());
    ASSERT_NE(Edit, nullptr);
    TypeKeys(Edit, kTyped);
    EXPECT_EQ(Edit->text(), kTaken);
    // What reaches the model by another way is refused whole.
    EXPECT_FALSE(Grid.Model().setData(Name, QString::fromUtf8("Ay\xC5\x9F" "e")));
    EXPECT_EQ(ds.FieldByName("Name")->AsString(), "Anna");
    EXPECT_TRUE(Grid.Model().setData(Name, kTaken));
    EXPECT_EQ(ds.FieldByName("Name")->AsString(), kStored);
    Grid.SetDataSource(nullptr);
}
