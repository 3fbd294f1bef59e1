// No text of any window is cut at the window's default size, in any of the
// four languages: every caption, group title, button caption, grid column
// title and cell, and the value of every edit, by its font's metrics
// against the control's width (app/shell/testing/text_fit.h). The work
// windows open from the main window as a user opens them, over customers
// and measurements whose values are as long as real ones get; the dialogs
// and the other windows of the program open at their own sizes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/records/customers/customers_window.h"
#include "app/records/heatingcheck/heating_check_window.h"
#include "app/records/measurements/measurements_window.h"
#include "app/records/testing/sample_check.h"
#include "app/shell/global/glb.h"
#include "app/shell/lang/every_window.h"
#include "app/shell/mainwindow/device_editors.h"
#include "app/shell/testing/text_fit.h"
#include "app/shell/testing/work_area_bed.h"
#include "db/components/database/database_component.h"
#include "db/components/datasets/vdb_table.h"
#include "platform/dataset/field.h"
#include "platform/datetime/datetime.h"
#include "platform/ui/qt_text.h"

namespace {

// The value names the instrument's record definitions of language Lang give,
// as they are stored: the name columns of every field line, blanks cut.
std::vector<std::string> ValueNames(const std::string& Lang) {
    std::set<std::string> Names;
    for (const auto& Entry : std::filesystem::directory_iterator(SourceDir() + "/data/rdf/" + Lang)) {
        std::ifstream File(Entry.path(), std::ios::binary);
        for (std::string Line; std::getline(File, Line);) {
            if (Line.size() < 31 || Line[0] != 'F') continue;
            std::string Name = Line.substr(10, 20);
            Name.erase(Name.find_last_not_of(' ') + 1);
            if (!Name.empty()) Names.insert(Name);
        }
    }
    return {Names.begin(), Names.end()};
}

void OpenTable(TVDBTable& Table, const char* Name) {
    Table.SetDatabaseName("QLVDB");
    Table.SetSessionName("Default");
    Table.SetTableName(Name);
    Table.Open();
}

class WindowTextsFit : public TWorkAreaBed {
protected:
    // A customer and a measurement with values as long as real ones get, the
    // measurement's values named with every value name of Lang, the widest
    // first (a grid's column fits what it shows in its first rows as much
    // as its last).
    void Seed(const std::string& Lang) {
        Glb->VdbVostral->SetDatabaseFileName(AppDir() + "Daten/Vostral23.vdb");
        TVDBTable Anlagen, Messung, Messwert;
        OpenTable(Anlagen, "Anlagen");
        OpenTable(Messung, "messung");
        OpenTable(Messwert, "messwert");
        for (TVDBTable* Table : {&Anlagen, &Messung, &Messwert})
            while (!Table->IsEmpty()) Table->Delete();
        Anlagen.Append();
        const char* const Customer[][2] = {
            {"KndNr", "00000001"},
            {"KName", "Reparaci\xF3n de calderas Mu\xF1oz"},
            {"KStrasse", "Avenida de la Paz 128"},
            {"KPLZ", "26200"},
            {"KOrt", "Haro (La Rioja)"},
            {"KTel", "+34 941 31 22 45"},
            {"KEmail", "info@calderas-munoz.es"},
            {"AName", "Comunidad Calle Mayor"},
            {"AStrasse", "Calle Mayor 14"},
            {"APLZ", "26200"},
            {"AOrt", "Haro"},
            {"AnlagenArt", "Caldera de gas"},
        };
        for (const auto& [Field, Value] : Customer) Anlagen.FieldByName(Field)->SetAsString(Value);
        Anlagen.FieldByName("LetzteMessung")->SetAsDateTime(*TryEncodeDate(2026, 12, 12));
        Anlagen.FieldByName("NaechsteMessung")->SetAsDateTime(*TryEncodeDate(2027, 12, 12));
        Anlagen.FieldByName("Mark")->SetAsBoolean(true);
        Anlagen.Post();

        Messung.Append();
        Messung.FieldByName("ID")->SetAsInteger(1);
        Messung.FieldByName("Typ")->SetAsInteger(1);
        Messung.FieldByName("Bezeichnung")->SetAsString("Medici\xF3n de gases");
        Messung.FieldByName("Zeit")->SetAsDateTime(*TryEncodeDate(2026, 12, 12) + 0.5);
        Messung.FieldByName("KndNr")->SetAsString("00000001");
        Messung.FieldByName("Name")->SetAsString(Customer[1][1]);
        Messung.FieldByName("Strasse")->SetAsString(Customer[2][1]);
        Messung.FieldByName("PlzOrt")->SetAsString("26200 Haro (La Rioja)");
        Messung.FieldByName("Messnr")->SetAsString("00001/0001");
        Messung.Post();

        QFont Font;
        QFontMetrics Metrics(Font);
        std::vector<std::string> Names = ValueNames(Lang);
        std::stable_sort(Names.begin(), Names.end(), [&](const std::string& A, const std::string& B) {
            return Metrics.horizontalAdvance(Cp1252ToQString(A)) >
                   Metrics.horizontalAdvance(Cp1252ToQString(B));
        });
        const char* const Values[] = {"3, geregelt, zu hoch", "Heizoel EL", "165,4", "-12,5"};
        for (size_t I = 0; I < Names.size() && I < 12; ++I) {
            Messwert.Append();
            Messwert.FieldByName("MasterID")->SetAsInteger(1);
            Messwert.FieldByName("Nr")->SetAsInteger(static_cast<int32_t>(I + 1));
            Messwert.FieldByName("Bezeichnung")->SetAsString(Names[I]);
            Messwert.FieldByName("Wert")->SetAsString(Values[I % std::size(Values)]);
            Messwert.FieldByName("Einheit")->SetAsString(I % 2 ? "mg/kWh" : "Vol%");
            Messwert.Post();
        }
        for (TVDBTable* Table : {&Anlagen, &Messung, &Messwert}) Table->Close();
    }
};

std::string Report(const std::string& Lang, const QWidget& Window, const std::string& Cut) {
    if (Cut.empty()) return {};
    return Lang + " " + Window.objectName().toStdString() + ":\n" + Cut;
}

// The rows the records windows show come with their first search or view.
void ShowRows(QWidget& Form) {
    if (auto* Customers = qobject_cast<TFormKunden*>(&Form)) {
        Customers->Register().ApplySearch();
        Customers->Register().TableMain().First();
    }
    if (auto* Measurements = qobject_cast<TFormMData*>(&Form)) {
        Measurements->Register().ApplyView();
        Measurements->Register().TableMessung().First();
    }
    QCoreApplication::processEvents();
}

// The measurement window's two dialogs, opened as a user opens them: the
// record picker from the customer filter's button, the heating check by a
// double click on a heating-check measurement (its fields filled as long as
// real ones get) and the picker again from the check's address button.
std::string CutInMeasurementDialogs(TFormMain& Main, const std::string& Lang) {
    std::string Cut;
    Main.BtMData->click();
    QCoreApplication::processEvents();
    QMdiSubWindow* Frame = Main.MdiArea->currentSubWindow();
    auto* Measurements = Frame ? qobject_cast<TFormMData*>(Frame->widget()) : nullptr;
    if (Measurements == nullptr) return Lang + " no measurement window\n";
    TMeasurementRegister& Register = Measurements->Register();
    Register.ApplyView();
    AddSampleMeasurement(Register.TableMessung(), Register.TableMesswert(), 2, FixtureValues(),
                         "26200 Haro (La Rioja)");
    // Checks the picker once it shows over Opener, then cancels it.
    const auto CheckPicker = [&Cut, Lang](QWidget* Opener) {
        QTimer::singleShot(0, [&Cut, Lang, Opener] {
            auto* Picker = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (Picker == nullptr || Picker == Opener) {
                Cut += Lang + " no record picker\n";
                return;
            }
            QCoreApplication::processEvents();
            Cut += Report(Lang, *Picker, CutTexts(*Picker));
            Picker->reject();
        });
    };
    CheckPicker(nullptr);
    Measurements->BtKundennr->click();
    QTimer::singleShot(0, [&] {
        auto* Check = qobject_cast<TFormHcheck*>(QApplication::activeModalWidget());
        if (Check == nullptr) {
            Cut += Lang + " no heating check\n";
            return;
        }
        Check->Check().TableMain().Edit();
        FillDescription(Check->Check().TableMain());
        QCoreApplication::processEvents();
        Cut += Report(Lang, *Check, CutTexts(*Check));
        CheckPicker(Check);
        Check->BtOwner->click();
        Check->reject();
    });
    Register.DbGridMessungDblClick();
    // A dialog that never showed says so here, while Cut is still there.
    QCoreApplication::processEvents();
    Main.MdiArea->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return Cut;
}

TEST_F(WindowTextsFit, NoTextIsCutInAnyWindowAtItsDefaultSizeInAnyLanguage) {
    std::string Cut;
    for (const char* Lang : kInterfaceLanguages) {
        Seed(Lang);
        TFormMain Main;
        OpenInLanguage(Main, Lang);
        Cut += Report(Lang, Main, CutTexts(Main));
        std::set<std::string> Opened;
        for (QPushButton* Button : WindowButtons(Main)) {
            Button->click();
            QCoreApplication::processEvents();
            QMdiSubWindow* Frame = Main.MdiArea->currentSubWindow();
            ASSERT_NE(Frame, nullptr) << Button->objectName().toStdString();
            QWidget& Form = *Frame->widget();
            ShowRows(Form);
            Opened.insert(Form.objectName().toStdString());
            Cut += Report(Lang, Form, CutTexts(Form));
            Main.MdiArea->closeAllSubWindows();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        Cut += CutInMeasurementDialogs(Main, Lang);
        // The program's other windows, each at its own size.
        for (const std::unique_ptr<QWidget>& Window : MakeEveryWindow(ShellDeviceWindowContext())) {
            if (Opened.count(Window->objectName().toStdString()) ||
                Window->objectName() == QLatin1String("FormMain"))
                continue;
            ApplyLanguage(Window.get());
            Window->show();
            QCoreApplication::processEvents();
            Cut += Report(Lang, *Window, CutTexts(*Window));
            Window->hide();
        }
    }
    EXPECT_EQ(Cut, "") << "texts cut at the windows' default sizes";
}

}  // namespace
