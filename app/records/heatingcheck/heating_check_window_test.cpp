// The heating-check window over a copy of the built main database: opened
// for a type-15 measurement, its lists storing the chosen index, the
// addresses from the picker, printing, closing, and the refusal when no row
// can be built.
#include "app/records/heatingcheck/heating_check_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "app/base/dialogs/event_guard.h"
#include "app/base/testing/message_box_recorder.h"
#include "app/records/measurements/measurement_register.h"
#include "app/records/picker/lookup_result.h"
#include "app/records/testing/heating_check_fixture.h"
#include "app/reports/print/print_producer.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/testing/type_keys.h"

namespace {

class HeatingCheckWindow : public HeatingCheckTest {
protected:
    // Opens the check of the current measurement; Act runs on the shown
    // window.
    bool Show(const std::function<void(TFormHcheck&)>& Act) {
        context_.Output = &output_;
        context_.Run = [&](TFormHcheck& Form) {
            ++runs_;
            Act(Form);
        };
        return ShowHeatingCheck(*messung_, *messwert_, context_);
    }
    // One field of the stored row of measurement Id.
    std::string Stored(int32_t Id, const char* Field) {
        auto Table = Open(kHeatingCheckTableName, "id");
        return Table->FindKey({TVariant(Id)}) ? Table->FieldByName(Field)->AsString() : "no row";
    }
    static std::string Text(QLineEdit* Edit) { return QStringToCp1252(Edit->text()); }

    THeatingCheckContext context_;
    TRecordingPrintProducer output_;
    TMessageBoxRecorder boxes_;
    int runs_ = 0;
};

TEST_F(HeatingCheckWindow, ShowsTheBuiltRowOnTheFirstPage) {
    AddMeasurement(41, FixtureValues());
    ASSERT_TRUE(Show([](TFormHcheck& Form) {
        EXPECT_EQ(Form.windowTitle(), QStringLiteral("Heizungscheck"));
        EXPECT_TRUE(Form.isModal());
        EXPECT_EQ(Form.PageControl1->currentIndex(), 0);
        EXPECT_EQ(Text(Form.EditOf("adr1name1")), "M\xFCller Hans");
        EXPECT_EQ(Text(Form.EditOf("adr1plz")), "39100");
        EXPECT_EQ(Text(Form.EditOf("psumme")), "51");
        EXPECT_TRUE(Form.EditOf("psumme")->isReadOnly());
        EXPECT_TRUE(Form.EditOf("pqa")->isReadOnly());
        EXPECT_FALSE(Form.EditOf("resqa")->isReadOnly());
        EXPECT_EQ(Text(Form.EditOf("resqa")), "8,5");
        EXPECT_EQ(Form.EditDatum->date(), QDate(2026, 3, 14));
        EXPECT_EQ(Form.Assessments[2]->currentIndex(), 3);
        EXPECT_EQ(Form.Assessments[2]->currentText(), QStringLiteral("Raumgef./Zeit"));
        EXPECT_EQ(Form.Assessments[7]->currentIndex(), 3);
        EXPECT_TRUE(Form.CbRegelung->isChecked());
        EXPECT_FALSE(Form.CbHeizventil->isChecked());
    }));
    EXPECT_EQ(runs_, 1);
    EXPECT_TRUE(boxes_.Boxes.empty());
}

TEST_F(HeatingCheckWindow, TheListsHoldTheirItemsInOrder) {
    AddMeasurement(42, FixtureValues());
    ASSERT_TRUE(Show([](TFormHcheck& Form) {
        ASSERT_EQ(Form.Assessments.size(), 8u);
        for (size_t G = 0; G < Form.Assessments.size(); ++G) {
            const THeatingCheckAssessment& A = kHeatingCheckAssessments[G];
            QComboBox* List = Form.Assessments[G];
            ASSERT_EQ(List->count(), A.MaxOption + 1) << A.OptionField;
            for (int I = 0; I < List->count(); ++I)
                EXPECT_EQ(QStringToCp1252(List->itemText(I)), A.Items[static_cast<size_t>(I)]);
        }
        EXPECT_EQ(Form.Assessments[3]->itemText(2), QStringLiteral("ann\u00E4hernd druchgef\u00FChrt"));
    }));
}

TEST_F(HeatingCheckWindow, AChosenItemStoresItsIndexAndThePointsFollowOnPost) {
    AddMeasurement(43, FixtureValues());
    ASSERT_TRUE(Show([](TFormHcheck& Form) {
        Form.Assessments[2]->setCurrentIndex(1);
        emit Form.Assessments[2]->activated(1);
        Form.Assessments[6]->setCurrentIndex(1);
        emit Form.Assessments[6]->activated(1);
        Form.CbHeizventil->click();
        Form.BtCloseClick();
    }));
    EXPECT_EQ(Stored(43, "reskesselregelung"), "1");
    EXPECT_EQ(Stored(43, "pkesselregelung"), "10");
    EXPECT_EQ(Stored(43, "resheizventil"), "1");
    EXPECT_EQ(Stored(43, "pheizventil"), "15");
    EXPECT_EQ(Stored(43, "psumme3"), "15");
}

TEST_F(HeatingCheckWindow, WhatWasTypedIsKeptWhenTheWindowCloses) {
    AddMeasurement(44, FixtureValues());
    ASSERT_TRUE(Show([](TFormHcheck& Form) {
        QLineEdit* Edit = Form.EditOf("gebart");
        Edit->setText(QStringLiteral("Einfamilienhaus"));
        emit Edit->textEdited(Edit->text());
        Form.MemoEmpfehlung->setPlainText(QStringLiteral("Pumpe tauschen"));
        Form.reject();  // the window's own close box
    }));
    EXPECT_EQ(Stored(44, "gebart"), "Einfamilienhaus");
}

TEST_F(HeatingCheckWindow, ARefusedStoreKeepsTheWindowOpenWithTheEnginesMessage) {
    AddMeasurement(46, FixtureValues());
    ASSERT_TRUE(Show([&](TFormHcheck& Form) {
        QLineEdit* Edit = Form.EditOf("gebart");
        Edit->setText(QStringLiteral("Einfamilienhaus"));
        emit Edit->textEdited(Edit->text());
        {
            // Another user deletes the check meanwhile.
            auto Other = Open(kHeatingCheckTableName, "id");
            ASSERT_TRUE(Other->FindKey({TVariant(46)}));
            Other->Delete();
        }
        Form.setResult(-1);
        Form.BtCloseClick();
        EXPECT_EQ(Form.result(), -1);  // still open
        ASSERT_EQ(boxes_.Boxes.size(), 1u);
        EXPECT_EQ(boxes_.Boxes[0].Kind, TMessageBoxKind::Error);
        EXPECT_EQ(Text(Edit), "Einfamilienhaus");
        Form.Check().TableMain().Cancel();
        Form.BtCloseClick();
        EXPECT_EQ(Form.result(), QDialog::Accepted);
    }));
}

TEST_F(HeatingCheckWindow, PrintingPostsAndHandsOverTheProtocol) {
    AddMeasurement(45, FixtureValues());
    ASSERT_TRUE(Show([](TFormHcheck& Form) {
        QLineEdit* Edit = Form.EditOf("resqa");
        Edit->setText(QStringLiteral("10,0"));
        emit Edit->textEdited(Edit->text());
        Form.BtPrint->click();
        EXPECT_EQ(Text(Form.EditOf("pqa")), "12");
    }));
    ASSERT_FALSE(output_.lines.empty());
    EXPECT_EQ(output_.lines.front(), "TIHeizungscheck");
    EXPECT_EQ(output_.finish_count, 1);
    EXPECT_EQ(Stored(45, "pqa"), "12");
}

TEST_F(HeatingCheckWindow, TheAddressButtonsTakeTheChosenCustomer) {
    AddMeasurement(46, FixtureValues());
    std::vector<std::vector<std::string>> Asked;
    context_.ChooseCustomer = [&](const std::vector<std::string>& Fields) {
        Asked.push_back(Fields);
        LookupResult().Init(4);
        LookupResult().SetItem(0, TVariant(std::string("KName")), TVariant(std::string("Kofler")));
        LookupResult().SetItem(1, TVariant(std::string("AName")), TVariant(std::string("Pichler")));
        LookupResult().SetItem(2, TVariant(std::string("KPLZ")), TVariant(std::string("39040")));
        LookupResult().SetItem(3, TVariant(std::string("AOrt")), TVariant(std::string("Meran")));
        return Asked.size() < 3;  // the third choice is cancelled
    };
    ASSERT_TRUE(Show([](TFormHcheck& Form) {
        Form.BtOwner->click();
        EXPECT_EQ(Text(Form.EditOf("adr1name1")), "Kofler");
        EXPECT_EQ(Text(Form.EditOf("adr1plz")), "39040");
        Form.BtOperator->click();
        EXPECT_EQ(Text(Form.EditOf("adr2name1")), "Pichler");
        EXPECT_EQ(Text(Form.EditOf("adr2ort")), "Meran");
        Form.BtOperator->click();
        EXPECT_EQ(Text(Form.EditOf("adr2name1")), "Pichler");
    }));
    ASSERT_EQ(Asked.size(), 3u);
    EXPECT_EQ(Asked[0], (std::vector<std::string>{"Kndnr", "kName", "kStrasse", "kOrt"}));
    EXPECT_EQ(Asked[1], (std::vector<std::string>{"Kndnr", "aName", "aStrasse", "aOrt"}));
    EXPECT_EQ(Stored(46, "adr1name1"), "Kofler");
    EXPECT_EQ(Stored(46, "adr2ort"), "Meran");
}

TEST_F(HeatingCheckWindow, NoRowAndTooFewValuesGiveTheErrorBoxAndNoWindow) {
    AddMeasurement(47, std::vector<std::string>(33, "1"));
    EXPECT_FALSE(Show([](TFormHcheck&) {}));
    EXPECT_EQ(runs_, 0);
    ASSERT_EQ(boxes_.Boxes.size(), 1u);
    EXPECT_EQ(boxes_.Boxes[0].Message, "Datenaufbau nicht m\xF6glich");
    EXPECT_EQ(Stored(47, "id"), "no row");
}

TEST_F(HeatingCheckWindow, TheSecondOpeningShowsTheStoredRow) {
    AddMeasurement(48, FixtureValues());
    ASSERT_TRUE(Show([](TFormHcheck& Form) {
        QLineEdit* Edit = Form.EditOf("adr1name1");
        Edit->setText(QStringLiteral("Neu"));
        emit Edit->textEdited(Edit->text());
        Form.BtCloseClick();
    }));
    ASSERT_TRUE(Show([](TFormHcheck& Form) { EXPECT_EQ(Text(Form.EditOf("adr1name1")), "Neu"); }));
    EXPECT_EQ(runs_, 2);
}

// The program's one record picker, first opened from a check, opens again
// from the next check: closing the first check must not take the picker
// with it (the second address button then crashed on a destroyed window).
TEST_F(HeatingCheckWindow, ThePickerOpensAgainAfterTheCheckThatFirstOpenedItClosed) {
    AddMeasurement(49, FixtureValues());
    int Pickers = 0;
    const auto ClickOwnerAndCancel = [&](TFormHcheck& Form) {
        QTimer::singleShot(0, [&] {
            QWidget* Picker = QApplication::activeModalWidget();
            if (Picker == nullptr || Picker == &Form) return;
            ++Pickers;
            EXPECT_EQ(Picker->objectName(), QStringLiteral("FormSelectList"));
            static_cast<QDialog*>(Picker)->reject();
        });
        Form.BtOwner->click();
    };
    ASSERT_TRUE(Show(ClickOwnerAndCancel));
    ASSERT_TRUE(Show(ClickOwnerAndCancel));
    EXPECT_EQ(Pickers, 2);
    EXPECT_TRUE(boxes_.Boxes.empty());
}

// The measurement window's logic opens the check through its hook, for a
// type-15 measurement only.
TEST_F(HeatingCheckWindow, TheMeasurementWindowOpensTheCheckOfATypeFifteenMeasurement) {
    AddMeasurement(51, FixtureValues());
    AddMeasurement(52, FixtureValues(), "1010 Wien");
    messung_->Append();
    messung_->FieldByName("ID")->SetAsInteger(53);
    messung_->FieldByName("Typ")->SetAsInteger(1);
    messung_->Post();
    std::vector<std::string> Shown;
    context_.Run = [&](TFormHcheck& Form) {
        Shown.push_back(Text(Form.EditOf("adr1plz")) + " " + Text(Form.EditOf("adr1ort")));
    };
    TMeasurementRegisterHooks Hooks;
    const char* Source = std::getenv("VOSTRAL_SOURCE_DIR");
    ASSERT_NE(Source, nullptr);
    Hooks.DefinitionFolder = std::string(Source) + "/data/rdf/DE";
    Hooks.ShowHeatingCheck = [this](TVDBTable& Measurements, TVDBTable& Values) {
        ShowHeatingCheck(Measurements, Values, context_);
    };
    TMeasurementRegister Register(std::move(Hooks));
    ASSERT_EQ(Register.DefinitionError(), "");
    Register.ApplyView();
    TVDBTable& Table = Register.TableMessung();
    ASSERT_TRUE(Table.Locate("ID", TVariant(52), {}));
    Register.DbGridMessungDblClick();
    ASSERT_TRUE(Table.Locate("ID", TVariant(51), {}));
    Register.MnFormDruckenClick();
    ASSERT_TRUE(Table.Locate("ID", TVariant(53), {}));
    Register.DbGridMessungDblClick();
    EXPECT_EQ(Shown, (std::vector<std::string>{"1010 Wien", "39100 Bozen"}));
    EXPECT_EQ(Stored(53, "id"), "no row");
    EXPECT_TRUE(boxes_.Boxes.empty());
}

}  // namespace

namespace {

template <class... Kinds>
bool IsOneOf(QWidget* Widget) {
    return (qobject_cast<Kinds*>(Widget) || ...);
}

}  // namespace

// The check opens within the main window at its default size (734 x 783),
// and at that size every control of both pages is shown whole: inside its
// page, no narrower than it asks to be, so no label, list item or field is
// cut. The window's texts are German in every interface language; the
// record picker's language is the only one it is given.
TEST_F(HeatingCheckWindow, OpensWithinTheMainWindowWithEveryFieldWhole) {
    constexpr QSize kMainWindowDefault(734, 783);
    int Id = 51;
    for (const char* Lang : {"DE", "EN"}) {
        context_.LangCode = Lang;
        AddMeasurement(Id, FixtureValues());
        ASSERT_TRUE(Show([&](TFormHcheck& Form) {
            Form.show();
            EXPECT_LE(Form.width(), kMainWindowDefault.width()) << Lang;
            EXPECT_LE(Form.height(), kMainWindowDefault.height()) << Lang;
            EXPECT_GE(Form.width(), Form.minimumSizeHint().width()) << Lang;
            EXPECT_GE(Form.height(), Form.minimumSizeHint().height()) << Lang;
            EXPECT_EQ(Form.windowTitle(), QStringLiteral("Heizungscheck")) << Lang;
            int Checked = 0;
            for (QWidget* Page : {Form.TabSheet1, Form.TabSheet2}) {
                Form.PageControl1->setCurrentWidget(Page);
                QApplication::processEvents();
                for (QWidget* Control : Page->findChildren<QWidget*>()) {
                    // A date edit's or a list's own line edit goes with it.
                    if (!IsOneOf<QLineEdit, QComboBox, QCheckBox, QDateEdit, QLabel, QPushButton,
                                 QPlainTextEdit>(Control) ||
                        IsOneOf<QComboBox, QDateEdit>(Control->parentWidget()))
                        continue;
                    const std::string Name = Lang + (" " + Control->objectName().toStdString());
                    EXPECT_TRUE(Control->isVisible()) << Name;
                    const QRect Placed(Control->mapTo(Page, QPoint(0, 0)), Control->size());
                    EXPECT_TRUE(Page->rect().contains(Placed)) << Name;
                    // Texts are read whole: labels, buttons, check boxes and
                    // lists at their full width, edits at least at their least.
                    const QSize Wanted = IsOneOf<QLabel, QPushButton, QCheckBox, QComboBox>(Control)
                                             ? Control->sizeHint()
                                             : Control->minimumSizeHint();
                    EXPECT_GE(Control->width(), Wanted.width()) << Name;
                    ++Checked;
                }
            }
            // The addresses, building, generator, sums, day and advice; the
            // losses, eight lists, two check boxes and the points.
            EXPECT_GT(Checked, 100) << Lang;
        }));
        ++Id;
    }
}

// Enter in a field of either page neither opens the customer picker (the
// owner's button came first among the dialog's buttons, so Enter pressed it),
// nor prints, nor closes the window; what was typed stays in the field.
TEST_F(HeatingCheckWindow, EnterInAFieldPressesNoButton) {
    int Picks = 0;
    context_.ChooseCustomer = [&](const std::vector<std::string>&) {
        ++Picks;
        return false;
    };
    AddMeasurement(53, FixtureValues());
    ASSERT_TRUE(Show([&](TFormHcheck& Form) {
        Form.show();
        for (const char* Field : {"gebbaujahr", "adr2name1", "resqa"}) {
            QLineEdit* Edit = Form.EditOf(Field);
            Form.PageControl1->setCurrentWidget(
                Form.TabSheet2->isAncestorOf(Edit) ? Form.TabSheet2 : Form.TabSheet1);
            Edit->setFocus();
            Edit->setText(QStringLiteral("1985"));
            emit Edit->textEdited(Edit->text());
            for (int Key : {Qt::Key_Return, Qt::Key_Enter}) {
                QKeyEvent Press(QEvent::KeyPress, Key, Qt::NoModifier);
                QApplication::sendEvent(Edit, &Press);
            }
            EXPECT_EQ(Picks, 0) << Field;
            EXPECT_TRUE(output_.lines.empty()) << Field;
            EXPECT_TRUE(Form.isVisible()) << Field;
            EXPECT_EQ(Edit->text(), QStringLiteral("1985")) << Field;
        }
        Form.BtCloseClick();
    }));
    EXPECT_EQ(Stored(53, "gebbaujahr"), "1985");
}

// Another user stores the same check while the window shows it: storing what
// was typed is refused once, with the box, and the window then shows the row
// as stored (it kept the old values, and every next try was refused too).
TEST_F(HeatingCheckWindow, ARowChangedByAnotherUserIsShownAsStoredAfterTheRefusal) {
    AddMeasurement(54, FixtureValues());
    ASSERT_TRUE(Show([&](TFormHcheck& Form) {
        {
            auto Other = Open(kHeatingCheckTableName, "id");
            ASSERT_TRUE(Other->FindKey({TVariant(int32_t(54))}));
            Other->Edit();
            Other->FieldByName("gebbaujahr")->SetAsInteger(1985);
            Other->Post();
        }
        QLineEdit* Edit = Form.EditOf("gebbaujahr");
        EXPECT_EQ(Edit->text(), QStringLiteral("1994"));  // as the instrument recorded it
        // As the user types: an error goes to the program's box.
        auto Type = [Edit](const char* Text) {
            RunGuarded([&] {
                Edit->setText(QString::fromLatin1(Text));
                emit Edit->textEdited(Edit->text());
            });
        };
        Type("1990");
        // Printing stores the row first: refused, nothing printed.
        RunGuarded([&] { Form.BtPrintClick(); });
        ASSERT_EQ(boxes_.Boxes.size(), 1u);
        EXPECT_TRUE(output_.lines.empty());
        EXPECT_EQ(Edit->text(), QStringLiteral("1985"));
        // The next try works on the stored row.
        Type("1990");
        Form.BtCloseClick();
        EXPECT_EQ(boxes_.Boxes.size(), 1u);
    }));
    EXPECT_EQ(Stored(54, "gebbaujahr"), "1990");
}

// The building and heat-generator data the instrument recorded is on the
// first page.
TEST_F(HeatingCheckWindow, ShowsTheBuildingDataTheInstrumentRecorded) {
    AddMeasurement(61, BuildingFixtureValues());
    ASSERT_TRUE(Show([](TFormHcheck& Form) {
        const char* const KShown[][2] = {
            {"gebbaujahr", "1978"},       {"gebgeschosshoehe", "2,75"}, {"gebgeschosszahl", "2"},
            {"gebheizflaeche", "142,5"},  {"gebwohneinheiten", "2"},    {"weleistung", "24"},
            {"weerrichtung", "2005"},     {"webrennstoff", "Erdgas E"},
        };
        for (const auto& [Field, Shown] : KShown)
            EXPECT_EQ(Text(Form.EditOf(Field)), Shown) << Field;
    }));
}

// The number fields take only numbers: letters and a second separator do
// not appear. A value still unfinished when the row is stored ("-") is
// refused in the language texts' words, naming the field by its label, and
// the window stays open; the corrected value is stored.
TEST_F(HeatingCheckWindow, NumberFieldsTakeOnlyNumbersAndAnUnfinishedOneIsNamedByItsLabel) {
    AddMeasurement(62, FixtureValues());
    ASSERT_TRUE(Show([&](TFormHcheck& Form) {
        auto Type = [&Form](const char* Field, const char* Keys) {
            QLineEdit* Edit = Form.EditOf(Field);
            Edit->selectAll();
            TypeKeys(Edit, QString::fromLatin1(Keys));
            return Text(Edit);
        };
        EXPECT_EQ(Type("gebbaujahr", "abcd"), "1994");  // letters do not even replace it
        EXPECT_EQ(Type("gebbaujahr", "19x7e8"), "1978");
        EXPECT_EQ(Type("gebgeschosshoehe", "2.7,5,0"), "27,50");
        EXPECT_EQ(Type("gebheizflaeche", "142,5m"), "142,5");
        EXPECT_EQ(Type("weleistung", "24 kW"), "24");
        EXPECT_EQ(Type("resqa", "8,5%"), "8,5");
        EXPECT_EQ(Type("gebwohneinheiten", "-"), "-");
        Form.BtCloseClick();
        ASSERT_EQ(boxes_.Boxes.size(), 1u);
        EXPECT_EQ(boxes_.Boxes[0].Message,
                  "Wohneinheiten: '-' ist kein g\xFCltiger Wert f\xFCr dieses Feld.");
        Type("gebwohneinheiten", "2");
        Form.BtCloseClick();
        EXPECT_EQ(boxes_.Boxes.size(), 1u);
    }));
    EXPECT_EQ(Stored(62, "gebbaujahr"), "1978");
    EXPECT_EQ(Stored(62, "gebgeschosshoehe"), "27,5");
    EXPECT_EQ(Stored(62, "gebwohneinheiten"), "2");
}
