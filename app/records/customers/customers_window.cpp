// The customer window.
#include "app/records/customers/customers_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <vector>

#include "app/base/dialogs/event_guard.h"
#include "app/base/dialogs/file_filter.h"
#include "app/base/dialogs/message_dialogs.h"
#include "app/records/common/area_window.h"
#include "app/records/common/edit_items.h"
#include "db/components/datasets/vdb_table.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/field.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/field_bindings.h"
#include "platform/ui/qt_text.h"

namespace {

// Where an edit stands in its box's grid of two label and edit pairs: row,
// column (0 or 2) and the columns the edit spans (1, or 3 for the whole
// width).
struct TEditPlace {
    // An edit goes with its place by index, not by name, so a new edit needs an entry at the same
    // position in the places array of its box.
    int Row, Column, Span;
};

// The order here picks the place in kCustomerPlaces: KTel is entry 5, whose place {0, 2, 1} puts
// it in row 0 beside the customer number, although it is listed after the town. The street caption
// is split into two literals because the "e" is itself a hex digit and would be read as part of
// the \xDF escape.
const TEditItem kCustomerEdits[] = {
    {"LabelKndNr", "Kundennr.", "EditKndNr", "KndNr", true},
    {"LabelKName", "Name", "EditKName", "KName"},
    {"LabelKStrasse", "Stra\xDF" "e", "EditKStrasse", "KStrasse"},
    {"LabelKPLZ", "PLZ", "EditKPLZ", "KPLZ"},
    {"LabelKOrt", "Ort", "EditKOrt", "KOrt"},
    {"LabelKTel", "Telefon", "EditKTel", "KTel"},
    {"LabelKFax", "Fax", "EditKFax", "KFax"},
    {"LabelKMobil", "Mobil", "EditKMobil", "KMobil"},
    {"LabelKEmail", "E-Mail", "EditKEmail", "KEmail"},
};
// A name, a street and an e-mail address as long as real ones get
// ("Reparaci\xF3n de calderas Mu\xF1oz") take the box's whole width.
const TEditPlace kCustomerPlaces[] = {{0, 0, 1}, {1, 0, 3}, {2, 0, 3}, {3, 0, 1}, {3, 2, 1},
                                      {0, 2, 1}, {4, 0, 1}, {4, 2, 1}, {5, 0, 3}};
// Runs in parallel with kPlantPlaces: AnlagenArt is entry 5 and so lands in row 3, column 2, to
// the right of the telephone.
const TEditItem kPlantEdits[] = {
    {"LabelAName", "Name", "EditAName", "AName"},
    {"LabelAStrasse", "Stra\xDF" "e", "EditAStrasse", "AStrasse"},
    {"LabelAPLZ", "PLZ", "EditAPLZ", "APLZ"},
    {"LabelAOrt", "Ort", "EditAOrt", "AOrt"},
    {"LabelATel", "Telefon", "EditATel", "ATel"},
    {"LabelAnlagenArt", "Anlagenart", "EditAnlagenArt", "AnlagenArt"},
};
const TEditPlace kPlantPlaces[] = {{0, 0, 3}, {1, 0, 3}, {2, 0, 1}, {2, 2, 1}, {3, 0, 1}, {3, 2, 1}};

// The grid's columns as wide as their values get, in kCustomerGridColumns'
// order; a column's title widens it where the title is wider.
const std::vector<int> kCustomerColumnWidths = {90,  200, 160, 60,  150, 130, 200, 160, 60, 150,
                                                130, 130, 180, 130, 160, 110, 110, 150, 30};

// Room for a customer number or a name being typed.
constexpr int kSearchMinWidth = 160;
// An address edit shows some 14 characters of its 40 at the least: little
// enough that the longest labels (Spanish) still leave the window inside
// the main window's work area; with short labels the edits take the rest.
constexpr int kAddressMinWidth = 100;
// The two limits hold the notes between 40 and 60 pixels, so the height gained when the window
// grows goes to the grid, the one stretched item in the main layout.
constexpr int kNotesMinHeight = 40;
constexpr int kNotesMaxHeight = 60;
// The window's first size: the main window's frame at its default size.
constexpr int kDesignWidth = 570;
constexpr int kDesignHeight = 640;

// The menu owns the action. The caption is Cp1252 text and is converted, while the name is plain
// ASCII and becomes the object name under which findChild can reach the action.
QAction* MakeAction(QMenu* Menu, const char* Name, const char* Caption) {
    QAction* Action = Menu->addAction(Cp1252ToQString(Caption));
    Action->setObjectName(QString::fromLatin1(Name));
    return Action;
}

}  // namespace

// Builds from the data outwards: the register with its table, the source on that table, then the
// grid, edits, check box and memo that take the source's pointer. The timer starts last, when
// everything its tick can touch exists. Nothing here opens the table.
TFormKunden::TFormKunden(const TCustomerWindowContext& Context, QWidget* Parent)
    : QWidget(Parent), Context_(Context) {
    setObjectName(QStringLiteral("FormKunden"));
    setWindowTitle(QStringLiteral("Kundenverwaltung"));
    resize(kDesignWidth, kDesignHeight);

    // A local copy, so the default busy cursor reaches the register while Context_.Hooks stays as
    // the caller gave it.
    TCustomerRegisterHooks hooks = Context_.Hooks;
    if (!hooks.SetBusyCursor) hooks.SetBusyCursor = SetHourglass;
    Register_ = std::make_unique<TCustomerRegister>(hooks);
    Source_ = std::make_unique<TDataSource>();
    Source_->SetDataSet(&Register_->TableMain());
    // Registers the table with the guard that closeEvent asks before the window may close.
    PendingEdits_.Add(Register_->TableMain());
    // The grid shows a mark as "X" and no mark as a blank.
    Register_->TableMain().AfterOpen = [](TDataSet& Table) {
        // The handler belongs to the field, so it is set after the table opens and again at a
        // later open; a table without this field is left alone.
        if (TField* Mark = Table.FindField("Mark")) {
            // Display tells the two uses apart: a marked row gives "X" for display and "True"
            // otherwise, an unmarked one a blank for display and "False" otherwise.
            Mark->OnGetText = [](TField& Field, std::string& Text, bool Display) {
                Text = Field.AsBoolean() ? "X" : (Display ? " " : "False");
                if (!Display) Text = Field.AsBoolean() ? "True" : "False";
            };
        }
    };

    auto* Top = new QHBoxLayout;
    auto* SearchLabel = new QLabel(QStringLiteral("Suche"), this);
    SearchLabel->setObjectName(QStringLiteral("LabelSuch"));
    EditSuch = new QLineEdit(this);
    EditSuch->setObjectName(QStringLiteral("EditSuch"));
    BtNeu = MakeRecordButton(this, "BtNeu", "Neu", "Neuen Kunden anlegen");
    // The hint is split after \xFC because the following "b" is a hex digit and would be taken
    // into the escape.
    BtGleich = MakeRecordButton(this, "BtGleich", "Gleiche Adresse wie Kunde",
                          "Anlagenadresse aus der Kundenadresse \xFC" "bernehmen");
    BtMark = MakeRecordButton(this, "BtMark", "Markieren", "Markierung umschalten");
    BtSenden = MakeRecordButton(this, "BtSenden", "Senden", "Markierte Kunden an das Ger\xE4t senden");
    BtLeeren = MakeRecordButton(this, "BtLeeren", "Ger\xE4t leeren", "Kundenspeicher des Ger\xE4ts leeren");
    BtMessdaten = MakeRecordButton(this, "BtMessdaten", "Messdaten", "Messungen des Kunden zeigen");
    BtMenu = MakeRecordButton(this, "BtMenu", "Men\xFC", "Weitere Funktionen");
    // The search has a line of its own, so that the buttons never squeeze it
    // and each button keeps room for its caption in every language.
    Top->addWidget(SearchLabel);
    Top->addWidget(EditSuch, 1);
    EditSuch->setMinimumWidth(kSearchMinWidth);
    auto* Buttons = new QHBoxLayout;
    // BtGleich is left out because it goes into the plant box further down, next to the address it
    // fills.
    for (QPushButton* B : {BtNeu, BtMark, BtSenden, BtLeeren, BtMessdaten, BtMenu})
        Buttons->addWidget(B);
    Buttons->addStretch(1);

    PopMain = new QMenu(this);
    PopMain->setObjectName(QStringLiteral("PopMain"));
    Kundeduplizieren1 = MakeAction(PopMain, "Kundeduplizieren1", "Kunde duplizieren");
    Kundeloeschen1 = MakeAction(PopMain, "Kundeloeschen1", "Kunde l\xF6schen");
    Alle1 = MakeAction(PopMain, "Alle1", "Alle Markierungen aufheben");
    MnImport = MakeAction(PopMain, "MnImport", "Import");
    OpenDialog1 = new TFileFilter(QStringLiteral("OpenDialog1"),
                                  QStringLiteral("Kunden Import (*.csv)|*.csv|Alle Dateien (*.*)|*.*"),
                                  this);

    DBGrid1 = new TDBGrid(this);
    DBGrid1->setObjectName(QString::fromLatin1(kCustomerGridName));
    Model_ = &DBGrid1->Model();
    // Values are changed through the bound edits below or the register's own commands, not in the
    // grid's cells.
    Model_->ReadOnly = true;
    std::vector<TDataSetModel::TColumn> Columns;
    for (const TCustomerColumn& Column : kCustomerGridColumns)
        Columns.push_back({Column.Field, Column.Title});
    Model_->SetColumns(std::move(Columns));
    Model_->SetDataSource(Source_.get());
    DBGrid1->SetColumnWidths(kCustomerColumnWidths);
    DBGrid1->verticalHeader()->hide();

    // Fills a box with its bound edits. Items and Places are read with the same index, so Places
    // must have at least as many entries as Items. The layout is returned so that the caller can
    // add rows below the edits.
    auto AddEdits = [this](QGroupBox* Box, std::span<const TEditItem> Items,
                           std::span<const TEditPlace> Places) {
        auto* Grid = new QGridLayout(Box);
        for (size_t I = 0; I < Items.size(); ++I)
            AddBoundEdit(Box, Grid, Items[I], Source_.get(), Bindings_, Places[I].Row,
                         Places[I].Column, Places[I].Span);
        // Labels stand in columns 0 and 2, edits in 1 and 3; only the edit columns stretch, so
        // spare width goes to the text and not to the captions.
        Grid->setColumnStretch(1, 1);
        Grid->setColumnStretch(3, 1);
        return Grid;
    };
    auto* CustomerBox = new QGroupBox(QStringLiteral("Kunde"), this);
    CustomerBox->setObjectName(QStringLiteral("GroupKunde"));
    AddEdits(CustomerBox, kCustomerEdits, kCustomerPlaces);
    auto* PlantBox = new QGroupBox(QStringLiteral("Anlage"), this);
    PlantBox->setObjectName(QStringLiteral("GroupAnlage"));
    QGridLayout* PlantGrid = AddEdits(PlantBox, kPlantEdits, kPlantPlaces);
    CbMark = new QCheckBox(QStringLiteral("Markiert"), PlantBox);
    CbMark->setObjectName(QStringLiteral("CbMark"));
    // Taken once, before anything is added, so that the check box and BtGleich share the first
    // free row: the plant edits end in row 3, which makes it row 4.
    const int MarkRow = PlantGrid->rowCount();
    PlantGrid->addWidget(CbMark, MarkRow, 1);
    Bindings_.push_back(std::make_unique<TCheckBoxBinding>(CbMark, Source_.get(), "Mark"));
    // Adding the button to this layout also moves it from the window into PlantBox as its parent.
    PlantGrid->addWidget(BtGleich, MarkRow, 2, 1, 2, Qt::AlignRight);
    auto* NotesBox = new QGroupBox(QStringLiteral("Notizen"), this);
    NotesBox->setObjectName(QStringLiteral("GroupNotizen"));
    MemoNotizen = new QPlainTextEdit(NotesBox);
    MemoNotizen->setObjectName(QStringLiteral("MemoNotizen"));
    (new QVBoxLayout(NotesBox))->addWidget(MemoNotizen);
    Bindings_.push_back(std::make_unique<TMemoBinding>(MemoNotizen, Source_.get(), "Notizen"));

    // Customer, plant and notes one under the other, each the window's
    // whole width: side by side, a name of real length was cut in the
    // longer languages.
    auto* Bottom = new QVBoxLayout;
    Bottom->addWidget(CustomerBox);
    Bottom->addWidget(PlantBox);
    Bottom->addWidget(NotesBox);
    MemoNotizen->setMinimumHeight(kNotesMinHeight);
    MemoNotizen->setMaximumHeight(kNotesMaxHeight);
    // Has to run after both AddEdits calls, as it finds only edits that already exist. The search
    // edit keeps its own, wider minimum.
    for (QLineEdit* Edit : findChildren<QLineEdit*>())
        if (Edit != EditSuch) Edit->setMinimumWidth(kAddressMinWidth);
    auto* Layout = new QVBoxLayout(this);
    Layout->addLayout(Top);
    Layout->addLayout(Buttons);
    Layout->addWidget(DBGrid1, 1);
    Layout->addLayout(Bottom);

    Timer1 = new QTimer(this);
    // The register works in ticks, not in time: another user's changes reach the list after
    // kTableWatchTicks ticks, so a different interval also changes how soon they show.
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, Guarded([this] { Register_->Timer1Timer(); }));
    // textEdited fires for typing only, so setting the search text from code does not start a
    // search.
    connect(EditSuch, &QLineEdit::textEdited, this, [this](const QString& Text) {
        Register_->EditSuchChange(QStringToCp1252(Text));
    });
    connect(BtNeu, &QPushButton::clicked, this, Guarded([this] { Register_->BtNeuClick(); }));
    connect(BtGleich, &QPushButton::clicked, this, Guarded([this] { Register_->BtGleichClick(); }));
    connect(BtMark, &QPushButton::clicked, this, Guarded([this] { Register_->BtMarkClick(); }));
    connect(BtSenden, &QPushButton::clicked, this, Guarded([this] { Register_->BtSendenClick(); }));
    connect(BtLeeren, &QPushButton::clicked, this, Guarded([this] { Register_->BtLeerenClick(); }));
    connect(BtMessdaten, &QPushButton::clicked, this,
            Guarded([this] { Register_->BtMessdatenClick(); }));
    connect(BtMenu, &QPushButton::clicked, this, Guarded([this] { BtMenuClick(); }));
    connect(Kundeduplizieren1, &QAction::triggered, this,
            Guarded([this] { Register_->Kundeduplizieren1Click(); }));
    connect(Kundeloeschen1, &QAction::triggered, this,
            Guarded([this] { Register_->Kundeloeschen1Click(); }));
    connect(Alle1, &QAction::triggered, this, Guarded([this] { Register_->Alle1Click(); }));
    connect(MnImport, &QAction::triggered, this, Guarded([this] { MnImportClick(); }));

    // The table opens at the first search, which ShowCustomers schedules.
    Timer1->start();
}

// Takes the links apart by hand because the child widgets are deleted only in the QWidget
// destructor, after members such as Source_ are gone. The timer stops first so that no tick meets
// a half-dismantled window; then the bindings go, and the grid's model and the source let go of
// what they point to.
TFormKunden::~TFormKunden() {
    Timer1->stop();
    Bindings_.clear();
    Model_->SetDataSource(nullptr);
    Source_->SetDataSet(nullptr);
}

// When AllowClose refuses, the handler returns without saving the placement or calling the base
// class, so whether the window stays open rests on what AllowClose did with the event.
void TFormKunden::closeEvent(QCloseEvent* Event) {
    if (!PendingEdits_.AllowClose(*Event)) return;
    // Saved under the same key that ShowCustomers restores from; the two must stay equal.
    if (Context_.SavePlacement) Context_.SavePlacement(*this, QStringLiteral("Kunden"));
    QWidget::closeEvent(Event);
}

void TFormKunden::BtMenuClick() {
    // popup returns at once; the chosen entry runs later through its triggered connection. The
    // point is 20 pixels in from the button's top left corner.
    PopMain->popup(BtMenu->mapToGlobal(QPoint(20, 20)));
}

// Asks for a file, imports it and reports the outcome in one box, an error or the register's
// summary. A ChooseFile hook takes the place of the file dialog.
void TFormKunden::MnImportClick() {
    const QString Initial = Cp1252ToQString(LastImportFile_.empty() ? Context_.AppDir : LastImportFile_);
    std::string File;
    if (Context_.ChooseFile) {
        File = Context_.ChooseFile(Initial, OpenDialog1->NameFilters());
    } else {
        File = QFileDialog::getOpenFileName(this, QString(), Initial,
                                            OpenDialog1->NameFilters().join(QStringLiteral(";;")))
                   .toStdString();
    }
    // An empty name means the choice was cancelled: nothing is imported and the remembered file
    // stays.
    if (File.empty()) return;
    // Remembered before the import runs, so a failed import also leaves this file as the
    // remembered one.
    LastImportFile_ = File;
    const TCustomerImportResult Result = Register_->Import(File);
    if (!Result.Error.empty())
        ShowErrorBox(Result.Error);
    else
        ShowInfoBox(Register_->ImportMessage(Result));
}

// Keeps a single customer window. The pointer turns null when the window is destroyed, and the
// next call then builds a new one. While the window lives, a call only moves it to the customer
// and to the front, and the Context passed in is not used.
TFormKunden* ShowCustomers(QMdiArea* Area, const TCustomerWindowContext& Context,
                           const std::string& Customer) {
    static QPointer<TFormKunden> Instance;
    if (!Instance) {
        Instance = new TFormKunden(Context);
        AddAreaWindow(Area, Instance);
        if (Context.ApplyLanguage) Context.ApplyLanguage(Instance);
        // Comes after the constructor's resize and the language change, so a stored placement has
        // the last word over the default 570 by 640.
        if (Context.RestorePlacement) Context.RestorePlacement(*Instance, QStringLiteral("Kunden"));
    }
    // Only schedules the search: a new window has no open table yet when this function returns,
    // which is why the tests run timer ticks before they read a field.
    Instance->Register().ShowCustomer(Customer);
    BringAreaWindowToFront(Area, Instance);
    return Instance;
}
