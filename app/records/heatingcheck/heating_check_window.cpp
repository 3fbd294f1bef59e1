// The heating-check window.
#include "app/records/heatingcheck/heating_check_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "app/base/dialogs/event_guard.h"
#include "app/base/dialogs/message_dialogs.h"
#include "app/base/dialogs/pending_edits.h"
#include "app/records/common/edit_items.h"
#include "app/records/picker/lookup_result.h"
#include "app/records/picker/select_list_window.h"
#include "app/reports/print/print_producer.h"
#include "db/components/datasets/vdb_table.h"
#include "db/components/local/engine_error.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/database_error.h"
#include "platform/dataset/field.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/field_bindings.h"
#include "platform/ui/qt_text.h"

namespace {

// The byte escapes in these tables are Cp1252 codes. A literal is split where the next letter is
// also a hex digit: in "Stra\xDF" "e" the escape would otherwise run on and take in the e. Keep
// that split when adding captions.
const TEditItem kOwnerEdits[] = {
    {"LabelAdr1name1", "Name", "EditAdr1name1", "adr1name1"},
    {"LabelAdr1name2", "Name 2", "EditAdr1name2", "adr1name2"},
    {"LabelAdr1strasse", "Stra\xDF" "e", "EditAdr1strasse", "adr1strasse"},
    {"LabelAdr1plz", "PLZ", "EditAdr1plz", "adr1plz"},
    {"LabelAdr1ort", "Ort", "EditAdr1ort", "adr1ort"},
};
const TEditItem kOperatorEdits[] = {
    {"LabelAdr2name1", "Name", "EditAdr2name1", "adr2name1"},
    {"LabelAdr2name2", "Name 2", "EditAdr2name2", "adr2name2"},
    {"LabelAdr2strasse", "Stra\xDF" "e", "EditAdr2strasse", "adr2strasse"},
    {"LabelAdr2plz", "PLZ", "EditAdr2plz", "adr2plz"},
    {"LabelAdr2ort", "Ort", "EditAdr2ort", "adr2ort"},
};
const TEditItem kBuildingEdits[] = {
    {"LabelGebbaujahr", "Baujahr", "EditGebbaujahr", "gebbaujahr"},
    {"LabelGebwschutz", "W\xE4rmeschutzstandard", "EditGebwschutz", "gebwschutz"},
    {"LabelGebgeschosshoehe", "Geschossh\xF6he (m)", "EditGebgeschosshoehe", "gebgeschosshoehe"},
    {"LabelGebgeschosszahl", "Geschosszahl", "EditGebgeschosszahl", "gebgeschosszahl"},
    {"LabelGebart", "Geb\xE4udeart", "EditGebart", "gebart"},
    {"LabelGebheizflaeche", "Beheizte Fl\xE4" "che (m\xB2)", "EditGebheizflaeche", "gebheizflaeche"},
    {"LabelGebwohneinheiten", "Wohneinheiten", "EditGebwohneinheiten", "gebwohneinheiten"},
};
const TEditItem kGeneratorEdits[] = {
    {"LabelWekessel", "Hersteller, Typ, Nr.", "EditWekessel", "wekessel"},
    {"LabelWeerrichtung", "Errichtung", "EditWeerrichtung", "weerrichtung"},
    {"LabelWebrennstoff", "Brennstoff", "EditWebrennstoff", "webrennstoff"},
    {"LabelWeleistung", "Nennleistung (kW)", "EditWeleistung", "weleistung"},
    {"LabelWefeuerstaettenart", "Feuerst\xE4ttenart", "EditWefeuerstaettenart",
     "wefeuerstaettenart"},
    {"LabelWebetriebsweise", "Betriebsweise", "EditWebetriebsweise", "webetriebsweise"},
    {"LabelWeanlageart", "Art der Anlage", "EditWeanlageart", "weanlageart"},
};
// These totals are bound a second time: page 2 shows psumme1 to psumme3 again under its groups,
// through widgets of its own. Both copies read the same field, so neither has to be updated from
// the other.
const TEditItem kSumEdits[] = {
    {"LabelPsumme1", "1. W\xE4rmeerzeugung", "EditPsumme1", "psumme1", true},
    {"LabelPsumme2", "2. W\xE4rmeverteilung", "EditPsumme2", "psumme2", true},
    {"LabelPsumme3", "3. W\xE4rme\xFC" "bergabe", "EditPsumme3", "psumme3", true},
    {"LabelPsumme", "Gesamt", "EditPsumme", "psumme", true},
};

// One row of page 2: a loss (its edit) or an assessment (its list), then
// its points.
struct TRatingRow {
    // Object name of the label widget, not its text.
    const char* Label;
    const char* Caption;
    const char* Value;  // the loss's field, or null for an assessment
    int32_t Group;      // the assessment, or -1 for a loss
    // Field holding the row's points. It also forms the edit's object name, so "pqa" gives
    // "Editpqa".
    const char* Points;
};
// One group box of page 2: its rows from top to bottom, then a subtotal line whose label, edit and
// field are the last three members.
struct TRatingGroup {
    const char* Box;
    const char* Title;
    std::vector<TRatingRow> Rows;
    const char* SumLabel;
    const char* SumEdit;
    const char* Sum;
};
// The assessment numbers 0 to 7 each occur once here. They index kHeatingCheckAssessments for the
// field and texts, and the window's Assessments for the list widget, so a number must stay below
// kHeatingCheckAssessmentCount. Numbers 2 and 6 are also used by value where the check boxes are
// placed.
const TRatingGroup kRatingGroups[] = {
    {"GroupErzeugung",
     "1. W\xE4rmeerzeuger",
     {{"LabelResqa", "Abgasverlust (%)", "resqa", -1, "pqa"},
      {"LabelResof", "Oberfl\xE4" "chenverluste (%)", "resof", -1, "pof"},
      {"LabelResvl", "Ventilationsverluste (%)", "resvl", -1, "pvl"},
      {"LabelResbrennwert", "Brennwertnutzung", nullptr, 0, "pbrennwert"},
      {"LabelReskessldim", "Kessel \xFC" "berdimensioniert", nullptr, 1, "pkesseldim"},
      {"LabelReskesselregelung", "Kessel Regelung", nullptr, 2, "pkesselregelung"}},
     "LabelSumme1",
     "EditSumme1",
     "psumme1"},
    {"GroupVerteilung",
     "2. W\xE4rmeverteilung",
     {{"LabelResphdrab", "Hydraulischer Abgleich", nullptr, 3, "phydrab"},
      {"LabelRespumpe", "Pumpe", nullptr, 4, "ppumpe"},
      {"LabelResrohrdaemm", "Rohrd\xE4mmung", nullptr, 5, "prohrdaemm"}},
     "LabelSumme2",
     "EditSumme2",
     "psumme2"},
    {"GroupUebergabe",
     "3. W\xE4rme\xFC" "bergabe",
     {{"LabelResheizventil", "Heizk\xF6rperregelung", nullptr, 6, "pheizventil"},
      {"LabelResfussb", "Fussbodenheizung", nullptr, 7, "pfussb"}},
     "LabelSumme3",
     "EditSumme3",
     "psumme3"},
};

// For texts the user reads: the tables hold them as Cp1252 bytes, which would come out wrong if
// read as UTF-8.
QString Q(const char* Cp1252) {
    return Cp1252ToQString(Cp1252);
}

// For object names, which are plain ASCII here, so Latin-1 converts them unchanged.
QString Name(const char* Text) {
    return QString::fromLatin1(Text);
}

// A drop-down list that stores the index of the chosen item in an integer
// field. An index outside the list shows as the nearest item, as the next
// post clamps it.
class TComboIndexBinding : public TFieldBinding {
public:
    // The list must already hold its items when a row is shown, since Show clamps against its
    // count.
    TComboIndexBinding(QComboBox* Widget, TDataSource* Source, std::string FieldName)
        : TFieldBinding(Source, std::move(FieldName)), Widget_(Widget) {
        Attach(Widget);
    }

protected:
    void Connect() override {
        // Qt emits activated only for a choice by the user, not for setCurrentIndex. Show can
        // therefore move the list without the value being written back. A choice is committed at
        // once rather than when the list loses focus.
        connections_.push_back(QObject::connect(Widget_, &QComboBox::activated, [this] {
            UserChanged();
            Commit();
        }));
    }
    // Without a field the list goes blank (-1); a null value shows the first item. Otherwise the
    // index is clamped: with three items, a stored 7 shows item 2 and a stored -1 shows item 0.
    // Only the widget changes here, the field keeps its value. An empty list would give clamp an
    // upper bound of -1, below its lower one, so at least one item is required.
    void Show(TField* Field) override {
        if (Field == nullptr || Field->IsNull()) {
            Widget_->setCurrentIndex(Field == nullptr ? -1 : 0);
            return;
        }
        Widget_->setCurrentIndex(std::clamp(Field->AsInteger(), 0, Widget_->count() - 1));
    }
    // A blank list has index -1 and is stored as 0, so no negative index reaches the field.
    void Store(TField* Field) override { Field->SetAsInteger(std::max(0, Widget_->currentIndex())); }
    // A combo box has no read-only mode of its own, so it is disabled instead.
    void SetWidgetReadOnly(bool ReadOnly) override { Widget_->setEnabled(!ReadOnly); }

private:
    QComboBox* Widget_;
};

}  // namespace

// Builds all widgets and binds them to a data source that has no dataset yet. The fields get their
// values only when AttachRow connects the table, after the check has been prepared.
TFormHcheck::TFormHcheck(const THeatingCheckContext& Context, QWidget* Parent)
    : QDialog(Parent), Context_(Context) {
    setObjectName(QStringLiteral("FormHcheck"));
    setWindowTitle(QStringLiteral("Heizungscheck"));
    setModal(true);
    Check_ = std::make_unique<THeatingCheck>(Context_.DatabaseName);
    // Must exist before the first binding, as each one is given its raw pointer.
    Source_ = std::make_unique<TDataSource>();

    auto AddEdits = [this](QGroupBox* Box, QGridLayout* Grid, std::span<const TEditItem> Items,
                           int Column) {
        const std::vector<QLineEdit*> Edits =
            AddBoundEdits(Box, Grid, Items, Source_.get(), Bindings_, Column);
        for (size_t I = 0; I < Items.size(); ++I) Edits_.emplace_back(Items[I].Field, Edits[I]);
    };
    auto MakeGroup = [](QWidget* Parent, const char* ObjectName, const char* Title) {
        auto* Box = new QGroupBox(Q(Title), Parent);
        Box->setObjectName(Name(ObjectName));
        return Box;
    };

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // Created without a parent; addTab below hands the page to the tab widget, which then owns it.
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    PageControl1->addTab(TabSheet1, QStringLiteral("Seite 1"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Seite 2"));

    // Page 1.
    auto* Owner = MakeGroup(TabSheet1, "GroupOwner", "Eigent\xFCmer / Verwalter");
    auto* OwnerGrid = new QGridLayout(Owner);
    AddEdits(Owner, OwnerGrid, kOwnerEdits, 0);
    BtOwner = MakeRecordButton(Owner, "BtOwner", "Aus Kundenliste",
                         "Anschrift aus der Kundenverwaltung \xFC" "bernehmen");
    // The row count is read after the edits are in the grid, so the button lands below them
    // however many the table lists.
    OwnerGrid->addWidget(BtOwner, OwnerGrid->rowCount(), 1, Qt::AlignRight);
    auto* Operator = MakeGroup(TabSheet1, "GroupOperator", "Betreiber");
    auto* OperatorGrid = new QGridLayout(Operator);
    AddEdits(Operator, OperatorGrid, kOperatorEdits, 0);
    BtOperator = MakeRecordButton(Operator, "BtOperator", "Aus Kundenliste",
                            "Anschrift der Anlage aus der Kundenverwaltung \xFC" "bernehmen");
    OperatorGrid->addWidget(BtOperator, OperatorGrid->rowCount(), 1, Qt::AlignRight);
    auto* Building = MakeGroup(TabSheet1, "GroupBuilding", "Wohngeb\xE4ude");
    AddEdits(Building, new QGridLayout(Building), kBuildingEdits, 0);
    auto* Generator = MakeGroup(TabSheet1, "GroupGenerator", "W\xE4rmeerzeuger");
    AddEdits(Generator, new QGridLayout(Generator), kGeneratorEdits, 0);
    auto* Rating = MakeGroup(TabSheet1, "GroupRating", "Bewertung");
    AddEdits(Rating, new QGridLayout(Rating), kSumEdits, 0);
    auto* Advice = MakeGroup(TabSheet1, "GroupEmpfehlung", "Empfehlung");
    auto* AdviceGrid = new QGridLayout(Advice);
    auto* DateLabel = new QLabel(QStringLiteral("Tag der Inspektion"), Advice);
    DateLabel->setObjectName(QStringLiteral("LabelDatum"));
    EditDatum = new QDateEdit(Advice);
    EditDatum->setObjectName(QStringLiteral("EditDatum"));
    EditDatum->setCalendarPopup(true);
    EditDatum->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    MemoEmpfehlung = new QPlainTextEdit(Advice);
    MemoEmpfehlung->setObjectName(QStringLiteral("MemoEmpfehlung"));
    AdviceGrid->addWidget(DateLabel, 0, 0);
    AdviceGrid->addWidget(EditDatum, 0, 1);
    // One row high and two columns wide, so the memo runs under both the date label and the date.
    AdviceGrid->addWidget(MemoEmpfehlung, 1, 0, 1, 2);
    Bindings_.push_back(std::make_unique<TDateEditBinding>(EditDatum, Source_.get(), "datum"));
    Bindings_.push_back(std::make_unique<TMemoBinding>(MemoEmpfehlung, Source_.get(), "empfehlung"));
    auto* Page1 = new QGridLayout(TabSheet1);
    Page1->addWidget(Owner, 0, 0);
    Page1->addWidget(Operator, 0, 1);
    Page1->addWidget(Building, 1, 0);
    Page1->addWidget(Generator, 1, 1);
    Page1->addWidget(Rating, 2, 0);
    Page1->addWidget(Advice, 2, 1);

    // Page 2.
    auto* Page2 = new QVBoxLayout(TabSheet2);
    // Sized before the loop, because the lists are stored by assessment number and not appended.
    Assessments.assign(kHeatingCheckAssessmentCount, nullptr);
    for (const TRatingGroup& Group : kRatingGroups) {
        auto* Box = MakeGroup(TabSheet2, Group.Box, Group.Title);
        auto* Grid = new QGridLayout(Box);
        // The same columns in every group, so the lists line up.
        Grid->setColumnMinimumWidth(0, 200);
        // Column 2 takes the subtotal label and, in two of the groups, a check box. Its width is
        // reserved in the middle group as well, which has no check box.
        Grid->setColumnMinimumWidth(2, 110);
        Grid->setColumnStretch(1, 1);
        int Row = 0;
        for (const TRatingRow& Item : Group.Rows) {
            auto* Label = new QLabel(Q(Item.Caption), Box);
            Label->setObjectName(Name(Item.Label));
            Grid->addWidget(Label, Row, 0);
            // The field name decides the kind of row. "Abgasverlust (%)" carries "resqa" and gets
            // an edit bound to that field; "Pumpe" carries null and number 4, so it gets a list
            // filled from assessment 4 and kept in Assessments[4].
            if (Item.Value != nullptr) {
                auto* Edit = new QLineEdit(Box);
                Edit->setObjectName(QStringLiteral("Edit") + Name(Item.Value));
                Grid->addWidget(Edit, Row, 1);
                Label->setBuddy(Edit);
                Bindings_.push_back(
                    std::make_unique<TLineEditBinding>(Edit, Source_.get(), Item.Value));
                Edits_.emplace_back(Item.Value, Edit);
            } else {
                const THeatingCheckAssessment& A =
                    kHeatingCheckAssessments[static_cast<size_t>(Item.Group)];
                auto* List = new QComboBox(Box);
                List->setObjectName(QStringLiteral("Combo") + Name(A.OptionField));
                // Null entries are skipped. The stored value is the position in the list, so it
                // matches the position in Items only while nulls stand after the last text; one in
                // between would shift the later choices.
                for (const char* Text : A.Items)
                    if (Text != nullptr) List->addItem(Q(Text));
                Grid->addWidget(List, Row, 1);
                Bindings_.push_back(
                    std::make_unique<TComboIndexBinding>(List, Source_.get(), A.OptionField));
                Assessments[static_cast<size_t>(Item.Group)] = List;
            }
            auto* Points = new QLineEdit(Box);
            Points->setObjectName(QStringLiteral("Edit") + Name(Item.Points));
            Points->setMaximumWidth(60);
            Grid->addWidget(Points, Row, 3);
            auto Binding = std::make_unique<TLineEditBinding>(Points, Source_.get(), Item.Points);
            // Points are shown but not typed. The binding is told, not the widget, and this has to
            // happen before the move below, which leaves Binding empty.
            Binding->SetReadOnly(true);
            Bindings_.push_back(std::move(Binding));
            Edits_.emplace_back(Item.Points, Points);
            ++Row;
        }
        auto* SumLabel = new QLabel(QStringLiteral("Zwischensumme"), Box);
        SumLabel->setObjectName(Name(Group.SumLabel));
        auto* Sum = new QLineEdit(Box);
        Sum->setObjectName(Name(Group.SumEdit));
        Sum->setMaximumWidth(60);
        // Row now equals the number of rows placed, so the subtotal goes right beneath them: the
        // first group fills rows 0 to 5 and has its subtotal in row 6.
        Grid->addWidget(SumLabel, Row, 2, Qt::AlignRight);
        Grid->addWidget(Sum, Row, 3);
        // The subtotal edit is not entered in Edits_. EditOf("psumme1") therefore yields the edit
        // on page 1, which was recorded earlier.
        auto Binding = std::make_unique<TLineEditBinding>(Sum, Source_.get(), Group.Sum);
        Binding->SetReadOnly(true);
        Bindings_.push_back(std::move(Binding));
        Page2->addWidget(Box);
    }
    CbRegelung = new QCheckBox(QStringLiteral("Zu hoch"), TabSheet2);
    CbRegelung->setObjectName(QStringLiteral("CbRegelung"));
    CbHeizventil = new QCheckBox(QStringLiteral("Ung\u00FCnstig"), TabSheet2);
    CbHeizventil->setObjectName(QStringLiteral("CbHeizventil"));
    // Each check box beside the list whose points it raises.
    auto PlaceBeside = [](QCheckBox* Box, QComboBox* List) {
        // The cast holds because every list was put in a group box laid out by a QGridLayout. A
        // list moved into another kind of layout would break it.
        auto* Grid = static_cast<QGridLayout*>(List->parentWidget()->layout());
        const int Index = Grid->indexOf(List);
        int Row = 0, Column = 0, RowSpan = 0, ColumnSpan = 0;
        // The row is looked up from the list's place in the grid, so rows can be reordered in the
        // table without touching this. Assessment 2 is found in row 5 of its group, assessment 6
        // in row 0.
        Grid->getItemPosition(Index, &Row, &Column, &RowSpan, &ColumnSpan);
        Box->setParent(List->parentWidget());
        Grid->addWidget(Box, Row, 2);
    };
    PlaceBeside(CbRegelung, Assessments[2]);
    PlaceBeside(CbHeizventil, Assessments[6]);
    Bindings_.push_back(std::make_unique<TCheckBoxBinding>(CbRegelung, Source_.get(), "zregelung"));
    Bindings_.push_back(
        std::make_unique<TCheckBoxBinding>(CbHeizventil, Source_.get(), "zheizventil"));
    Page2->addStretch(1);

    // The bottom row.
    Navigator = new TDBNavigator(this);
    Navigator->setObjectName(QStringLiteral("Navigator"));
    // With these buttons hidden the navigator offers no step to another row, and no insert or
    // delete.
    for (TNavigateBtn Button : {nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit,
                                nbRefresh})
        Navigator->SetButtonVisible(Button, false);
    Navigator->SetDataSource(Source_.get());
    BtPrint = MakeRecordButton(this, "BtPrint", "Drucken", "Protokoll drucken");
    BtClose = MakeRecordButton(this, "BtClose", "Schlie\xDF" "en", "Fenster schlie\xDF" "en");
    auto* Bottom = new QHBoxLayout;
    Bottom->addWidget(Navigator);
    Bottom->addStretch(1);
    Bottom->addWidget(BtPrint);
    Bottom->addWidget(BtClose);
    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(PageControl1, 1);
    Layout->addLayout(Bottom);

    // Enter in a field ends nothing and opens nothing: a dialog would take
    // its first button (the owner's "Aus Kundenliste") as the one Enter
    // presses, so typing a year and Enter opened the customer picker.
    for (QPushButton* Button : findChildren<QPushButton*>()) {
        // Push buttons in a QDialog are auto-default unless told otherwise. The search covers only
        // buttons that exist by now, so one created further down would react to Enter again.
        Button->setAutoDefault(false);
        Button->setDefault(false);
    }

    // Within the main window at its default size, so the check opens over it
    // rather than past its edge; never larger than the screen (the layout's
    // minimum still holds on a smaller one).
    QSize Size = kHeatingCheckDefaultSize;
    // Width and height are limited separately: were the default 1000 by 800, a free area of 1280
    // by 720 would give 1000 by 720. Without a known screen the default stands.
    if (QScreen* Screen = screen()) Size = Size.boundedTo(Screen->availableGeometry().size());
    resize(Size);

    connect(BtOwner, &QPushButton::clicked, this, Guarded([this] { BtOwnerClick(); }));
    connect(BtOperator, &QPushButton::clicked, this, Guarded([this] { BtOperatorClick(); }));
    connect(BtPrint, &QPushButton::clicked, this, Guarded([this] { BtPrintClick(); }));
    connect(BtClose, &QPushButton::clicked, this, Guarded([this] { BtCloseClick(); }));
}

// Takes the connections apart from the outside in. The child widgets are deleted by the QDialog
// base only after this class's members are gone, so the navigator has to let go of Source_ first.
TFormHcheck::~TFormHcheck() {
    Navigator->SetDataSource(nullptr);
    // The bindings hold raw pointers to widgets and source. Clearing them here, while both still
    // exist, makes the order of the member declarations irrelevant.
    Bindings_.clear();
    Source_->SetDataSet(nullptr);
}

// To be called once Prepare has succeeded and before the window is shown. From here on the
// bindings have a table behind them, and the handlers for refused edits and posts are in place.
void TFormHcheck::AttachRow() {
    Source_->SetDataSet(&Check_->TableMain());
    // Another user may store the same check meanwhile (the window is open
    // on two PCs). What was typed cannot go over a row it was not typed on:
    // once the refusal is shown, the row is shown as stored, as its text
    // says, and the next try starts from it; before, every try was refused
    // and the window could not be closed. A check deleted meanwhile keeps
    // what was typed: reading the table again would put the window on
    // another measurement's check.
    TVDBTable& Table = Check_->TableMain();
    // Capturing Table by reference outlives this function, since it refers to the table owned by
    // Check_ and not to a local object. The handler is stored in that same table.
    auto ShowStored = [&Table](TDataSet&, EDatabaseError& Error, TDataAction&) {
        const auto* Engine = dynamic_cast<const EVDBEngineError*>(&Error);
        // Any other error passes through untouched. The action argument is not changed in either
        // case, so showing the stored row does not hide the refusal itself.
        if (Engine == nullptr || Engine->ErrorCode != VDBEngineResult::ModifiedOnUpdate) return;
        // The typed changes are dropped before the row is read again. The state is tested because
        // a refused edit can arrive while the table is not yet in an editing state.
        if (Table.State() == dsEdit || Table.State() == dsInsert) Table.Cancel();
        Table.Refresh();
    };
    Table.OnEditError = ShowStored;
    Table.OnPostError = ShowStored;
}

// The first entry with exactly this name wins. Only line edits are recorded, so the fields of
// lists, check boxes, the date and the memo give null, and callers have to expect that.
QLineEdit* TFormHcheck::EditOf(const std::string& FieldName) const {
    for (const auto& [Field, Edit] : Edits_)
        if (Field == FieldName) return Edit;
    return nullptr;
}

void TFormHcheck::Adopt(bool Owner) {
    // The columns differ by prefix, k for the owner and a for the operator, but their order is the
    // same. It has to match the picker's headings: number, name, street, town.
    const std::vector<std::string> Fields = Owner
        ? std::vector<std::string>{"Kndnr", "kName", "kStrasse", "kOrt"}
        : std::vector<std::string>{"Kndnr", "aName", "aStrasse", "aOrt"};
    bool Chosen = false;
    // A chooser supplied in the context takes the place of the picker window. It must leave its
    // choice in LookupResult() as well, because that is read below on both paths.
    if (Context_.ChooseCustomer) {
        Chosen = Context_.ChooseCustomer(Fields);
    } else {
        Chosen = ShowSelectList(Context_.DatabaseName, "Anlagen", "KndNr",
                                {"Kndnr.", "Name", "Strasse", "Ort"}, {100, 200, 200, 200}, Fields,
                                "Kundenauswahl", Context_.LangCode, this);
    }
    // A cancelled choice leaves the address in the check as it was.
    if (!Chosen) return;
    if (Owner)
        Check_->AdoptOwner(LookupResult());
    else
        Check_->AdoptOperator(LookupResult());
}

void TFormHcheck::BtOwnerClick() {
    Adopt(true);
}

void TFormHcheck::BtOperatorClick() {
    Adopt(false);
}

void TFormHcheck::BtPrintClick() {
    // The context's output comes first, then the general one. With neither, nothing is printed,
    // but pending input is still posted.
    TPrintProducer* Output = Context_.Output ? Context_.Output : PrintOutput();
    if (Output == nullptr) {
        Check_->PostPending();
        return;
    }
    Check_->PrintReport(*Output);
}

void TFormHcheck::BtCloseClick() {
    done(QDialog::Accepted);
}

// QDialog brings accept, reject and the title bar's close button through here, so Esc stores
// pending input just as the close button does, and does not discard it. If posting fails the
// window stays open with its result unset.
void TFormHcheck::done(int Result) {
    TPendingEdits Pending;
    Pending.Add(Check_->TableMain());
    if (!Pending.Post()) return;
    QDialog::done(Result);
}

// Runs one check from start to end: build the window, prepare the row, attach it, show it, close
// it. The result tells only whether the check could be prepared, not what the user did in the
// window.
bool ShowHeatingCheck(TDataSet& Measurements, TDataSet& Values, const THeatingCheckContext& Context,
                      QWidget* Parent) {
    TFormHcheck Form(Context, Parent);
    if (!Form.Check().Prepare(Measurements, Values)) {
        ShowErrorBox(kHeatingCheckBuildError);
        // AttachRow has not run at this point, so only the table needs closing.
        Form.Check().TableMain().Close();
        return false;
    }
    Form.AttachRow();
    Form.PageControl1->setCurrentIndex(0);
    // A supplied Run gets the finished form in place of the modal loop; whatever it does, the
    // check is closed afterwards unless it throws.
    if (Context.Run)
        Context.Run(Form);
    else
        Form.exec();
    // Comes before Form goes out of scope, as the check belongs to the form and is destroyed with
    // it.
    Form.Check().Close();
    return true;
}
